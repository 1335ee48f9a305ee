/*
 * These classes wrap the system BUTTON window as check boxes and radio buttons and list their
 * readable properties in class tables. The chosen state lives in a field of the control, and the
 * window is only a mirror of it: AfterCreate fills it and the setters update it with BM_SETCHECK.
 * A user's click comes back through HandleCommand and runs the same setter that code uses, so
 * onClick has one path for both. While a setter writes to the window it raises quiet_, which makes
 * the parent ignore notifications from this control.
 */
#include "ui/controls/checks.h"
#include "ui/property_builders.h"

#include <commctrl.h>

#include <algorithm>

namespace ui {

// ---- CheckBox ---------------------------------------------------------------------------------------

const ClassInfo& CheckBox::StaticClass() {
    // The table is built once, on the first call. The intermediate class is a static of its own
    // because the table keeps its address as the parent. The create slot stays empty here; the
    // tables for the concrete names below supply one.
    static const ClassInfo info = [] {
        static const ClassInfo control{"TButtonControl", &WinControl::StaticClass(), {}, {}};
        ClassInfo c{"TCustomCheckBox", &control, {}, {}};
        c.properties = {
            Ord("AllowGrayed", &CheckBox::AllowGrayed, &CheckBox::SetAllowGrayed, PropKind::Boolean),
            Str("Caption", &CheckBox::Caption, &CheckBox::SetCaption),
            Ord("Checked", &CheckBox::Checked, &CheckBox::SetChecked, PropKind::Boolean),
            Ord("State", &CheckBox::State, &CheckBox::SetState, PropKind::Enum, {"cbUnchecked", "cbChecked", "cbGrayed"}),
            EventProp("OnClick", &CheckBox::onClick),
        };
        return c;
    }();
    return info;
}

const ClassInfo& CheckBox::CheckBoxClass() {
    // The creator names CheckBoxClass() inside its own initialiser. That works because the lambda
    // body runs when a component is created, after the static is complete.
    static const ClassInfo info{"TCheckBox", &StaticClass(), {}, [](Component* owner) -> Component* {
                                    return new CheckBox(CheckBoxClass(), owner);
                                }};
    return info;
}

const ClassInfo& CheckBox::RzCheckBoxClass() {
    static const ClassInfo info{"TRzCheckBox", &StaticClass(), {}, [](Component* owner) -> Component* {
                                    return new CheckBox(RzCheckBoxClass(), owner);
                                }};
    return info;
}

CheckBox::CheckBox(const ClassInfo& info, Component* owner) : WinControl(info, owner) {
    SetTabStop(true);
    SetParentColor(true);
}

void CheckBox::SetState(CheckState state) {
    // An unchanged state ends here without an event. Setting Checked to true twice on a cleared
    // box therefore fires onClick once.
    if (state == state_) return;
    state_ = state;
    if (window_) {
        quiet_ = true;
        SendMessageA(window_, BM_SETCHECK, static_cast<WPARAM>(state_), 0);
        quiet_ = false;
    }
    // The event follows every real change, whether it came from code or from the user, and also
    // when no window exists yet.
    Click();
}

CheckBox::WindowParams CheckBox::CreationParams() const {
    // The automatic styles let the button move its own mark on a click, so HandleCommand only has
    // to read the result. The three-state style adds the grayed step to that cycle.
    return {"BUTTON", static_cast<DWORD>((allowGrayed_ ? BS_AUTO3STATE : BS_AUTOCHECKBOX) | (TabStop() ? WS_TABSTOP : 0)), 0};
}

// The state may have been set before the window existed, so it is copied in here. CreateWindowTree
// calls this with quiet_ still raised.
void CheckBox::AfterCreate() { SendMessageA(window_, BM_SETCHECK, static_cast<WPARAM>(state_), 0); }

bool CheckBox::HandleCommand(WORD code) {
    if (code != BN_CLICKED) return false;
    // The button has already advanced its mark when BN_CLICKED arrives. Its BST_ value converts
    // directly because CheckState uses the same numbers.
    auto state = static_cast<CheckState>(SendMessageA(window_, BM_GETCHECK, 0, 0));
    SetState(state);
    return true;
}

// ---- RadioButton ------------------------------------------------------------------------------------

const ClassInfo& RadioButton::StaticClass() {
    static const ClassInfo info = [] {
        static const ClassInfo control{"TButtonControl", &WinControl::StaticClass(), {}, {}};
        ClassInfo c{"TRadioButton", &control, {}, [](Component* owner) -> Component* {
                        return new RadioButton(RadioButton::StaticClass(), owner);
                    }};
        c.properties = {
            Str("Caption", &RadioButton::Caption, &RadioButton::SetCaption),
            Ord("Checked", &RadioButton::Checked, &RadioButton::SetChecked, PropKind::Boolean),
            EventProp("OnClick", &RadioButton::onClick),
        };
        return c;
    }();
    return info;
}

const ClassInfo& RadioButton::RzRadioButtonClass() {
    static const ClassInfo info = [] {
        // The copy takes over the property list, and its parent is that of TRadioButton, which
        // makes the two names siblings rather than base and descendant.
        ClassInfo c = StaticClass();
        c.name = "TRzRadioButton";
        c.parent = StaticClass().parent;
        c.create = [](Component* owner) -> Component* { return new RadioButton(RzRadioButtonClass(), owner); };
        return c;
    }();
    return info;
}

RadioButton::RadioButton(const ClassInfo& info, Component* owner) : WinControl(info, owner) {
    SetTabStop(true);
    SetParentColor(true);
}

void RadioButton::SetChecked(bool v) {
    if (v == checked_) return;
    checked_ = v;
    if (window_) {
        quiet_ = true;
        SendMessageA(window_, BM_SETCHECK, v ? BST_CHECKED : BST_UNCHECKED, 0);
        quiet_ = false;
    }
    // Clearing a button stops here: it leaves the siblings alone and fires no event. Only becoming
    // checked counts as a click.
    if (!v) return;
    // One choice per container: the others of the same parent are cleared without events.
    if (Parent())
        for (Control* sibling : Parent()->Controls())
            if (auto* radio = dynamic_cast<RadioButton*>(sibling); radio && radio != this && radio->checked_) {
                radio->checked_ = false;
                if (radio->window_) {
                    radio->quiet_ = true;
                    SendMessageA(radio->window_, BM_SETCHECK, BST_UNCHECKED, 0);
                    radio->quiet_ = false;
                }
            }
    Click();
}

RadioButton::WindowParams RadioButton::CreationParams() const {
    // This is the style without automatic marking: the system reports the click but moves no mark.
    // HandleCommand does that through SetChecked, so the group is decided by the parent's list of
    // controls and not by window styles.
    return {"BUTTON", static_cast<DWORD>(BS_RADIOBUTTON | (TabStop() ? WS_TABSTOP : 0)), 0};
}

void RadioButton::AfterCreate() { SendMessageA(window_, BM_SETCHECK, checked_ ? BST_CHECKED : BST_UNCHECKED, 0); }

bool RadioButton::HandleCommand(WORD code) {
    // A click on the button that is already chosen returns early in SetChecked, so it causes no
    // second event.
    if (code == BN_CLICKED) SetChecked(true);
    return true;
}

} // namespace ui
