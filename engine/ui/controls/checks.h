// Check boxes and radio buttons.
#pragma once

#include "ui/controls/control.h"

#include <windows.h>

#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

namespace ui {

// The values 0, 1 and 2 equal BST_UNCHECKED, BST_CHECKED and BST_INDETERMINATE and are cast both
// ways. The same order is used for the State names in the class table, so reordering breaks both.
enum class CheckState { Unchecked, Checked, Grayed };

// Check boxes under their platform and control-pack class names.
class CheckBox : public WinControl {
public:
    // The class table is passed in so that one C++ class can appear under several class names.
    CheckBox(const ClassInfo& info, Component* owner);
    static const ClassInfo& StaticClass();  // TCustomCheckBox
    static const ClassInfo& CheckBoxClass(); // TCheckBox
    static const ClassInfo& RzCheckBoxClass(); // TRzCheckBox
    bool Checked() const { return state_ == CheckState::Checked; }
    // Grayed counts as not checked when read. Writing false to a grayed box still changes it to
    // Unchecked and fires the event.
    void SetChecked(bool v) { SetState(v ? CheckState::Checked : CheckState::Unchecked); }
    CheckState State() const { return state_; }
    void SetState(CheckState state);
    bool AllowGrayed() const { return allowGrayed_; }
    void SetAllowGrayed(bool v) { allowGrayed_ = v; }
    bool HandleCommand(WORD code) override;

protected:
    WindowParams CreationParams() const override;
    void AfterCreate() override;

private:
    CheckState state_ = CheckState::Unchecked;
    bool allowGrayed_ = false;
};

// A radio button whose choice is exclusive among the radio buttons of the same parent. Without a
// parent it changes alone.
class RadioButton : public WinControl {
public:
    RadioButton(const ClassInfo& info, Component* owner);
    static const ClassInfo& StaticClass();   // TRadioButton
    static const ClassInfo& RzRadioButtonClass();
    bool Checked() const { return checked_; }
    void SetChecked(bool v);
    bool HandleCommand(WORD code) override;

protected:
    WindowParams CreationParams() const override;
    void AfterCreate() override;

private:
    bool checked_ = false;
};

} // namespace ui
