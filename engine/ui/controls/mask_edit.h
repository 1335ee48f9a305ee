// TMaskEdit: an edit whose text follows an edit mask (see edit_mask.h). Typing fills the mask's
// positions one by one, refusing characters that do not fit and stepping over literals; the character
// under the caret is shown selected (typing overwrites it), so once every position is filled nothing is
// selected. Text is the value (literals only when the mask saves them, blanks as spaces), EditText what
// the window shows. Without a mask it is a plain edit. A TMaskEdit is not a TEdit for "is a" tests.
#pragma once

#include "ui/controls/edits.h"
#include "ui/controls/edit_mask.h"

#include <string>

namespace ui {

enum class EditCharCase { Normal, Upper, Lower };

class MaskEdit : public Edit {
public:
    explicit MaskEdit(Component* owner);
    ~MaskEdit() override;
    static const ClassInfo& StaticClass();

    const std::string& EditMaskText() const { return mask_.Text(); }
    void SetEditMask(const std::string& mask);
    bool IsMasked() const { return !mask_.Empty(); }
    const ui::EditMask& Mask() const { return mask_; }

    std::string Text() const override;
    void SetText(const std::string& text) override;
    std::string EditText() const { return Caption(); }
    void SetEditText(const std::string& text);
    // True when every required position of the mask holds a character.
    bool IsComplete() const { return mask_.IsComplete(Caption()); }

    // The window's selection (0 when there is no window).
    int SelStart() const;
    int SelLength() const;

    bool AutoSelect() const { return autoSelect_; }
    void SetAutoSelect(bool v) { autoSelect_ = v; }
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool v) { autoSize_ = v; }
    int BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(int v) { borderStyle_ = v; }
    EditCharCase CharCase() const { return charCase_; }
    void SetCharCase(EditCharCase v);

    Event onKeyDown; // KeyArgs: the virtual key
    Event onKeyUp;

protected:
    WindowParams CreationParams() const override;
    void AfterCreate() override;
    void BeforeDestroy() override;

private:
    static LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                         DWORD_PTR self);
    LRESULT MaskedProc(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
    // The text typed by the user: shown in the window (which reports the change), caret on position.
    void UserEdit(const std::string& editText, size_t caret);
    void SelectPosition(size_t caret);
    void Selection(size_t& start, size_t& end) const;
    void TypeText(const std::string& typed);
    std::string Normalized(const std::string& editText) const;

    ui::EditMask mask_;
    bool autoSelect_ = true, autoSize_ = true;
    int borderStyle_ = 1; // bsNone, bsSingle
    EditCharCase charCase_ = EditCharCase::Normal;
    bool subclassed_ = false;
};

} // namespace ui
