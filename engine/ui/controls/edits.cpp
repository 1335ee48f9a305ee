/*
 * Wraps the Windows EDIT control as a single-line edit and, built on it, as a memo that keeps its
 * text in a list of lines. Text travels two ways: code sets it through SetText, and the user's
 * typing arrives as EN_CHANGE in HandleCommand, which stores it through the virtual
 * StoreWindowText. Both ways end in Change, and both compare with the stored text first, so
 * setting or reporting the same text again fires nothing. Properties set before the window exists
 * are kept in fields and applied by CreationParams and AfterCreate.
 */
#include "ui/controls/edits.h"
#include "ui/property_builders.h"

#include <commctrl.h>

#include <algorithm>

namespace ui {

// ---- Edit -------------------------------------------------------------------------------------------

const ClassInfo& Edit::StaticClass() {
    // Built once, on the first call. The class between has no creator and is static as well, since
    // info keeps a pointer to it.
    static const ClassInfo info = [] {
        static const ClassInfo custom{"TCustomEdit", &WinControl::StaticClass(), {}, {}};
        ClassInfo c{"TEdit", &custom, {}, Creator<Edit>()};
        c.properties = {
            Ord("MaxLength", &Edit::MaxLength, &Edit::SetMaxLength),
            Ord("PasswordChar", &Edit::PasswordChar, &Edit::SetPasswordChar, PropKind::Char),
            Ord("ReadOnly", &Edit::ReadOnly, &Edit::SetReadOnly, PropKind::Boolean),
            Str("Text", &Edit::Text, &Edit::SetText),
            EventProp("OnChange", &Edit::onChange),
            EventProp("OnClick", &Edit::onClick),
        };
        return c;
    }();
    return info;
}

Edit::Edit(Component* owner) : Edit(StaticClass(), owner) {}
// Derived classes come in here with their own class info; the public constructor passes Edit's.
Edit::Edit(const ClassInfo& info, Component* owner) : WinControl(info, owner) {
    SetColor(ClWindow);
    SetTabStop(true);
}

void Edit::SetText(const std::string& text) {
    if (text == Caption()) return;
    // Calls the base by name: Edit's own SetCaption leads back to SetText and would recurse
    // without end.
    Control::SetCaption(text);
    Change();
}

void Edit::Change() { onChange.Fire(this); }

void Edit::SetMaxLength(int v) {
    maxLength_ = v;
    // A limit of 0 gives the control its largest length rather than none. Without a window the
    // value waits for AfterCreate.
    if (window_) SendMessageA(window_, EM_LIMITTEXT, static_cast<WPARAM>(v), 0);
}
void Edit::SetReadOnly(bool v) {
    readOnly_ = v;
    if (window_) SendMessageA(window_, EM_SETREADONLY, v, 0);
}
void Edit::SetPasswordChar(int c) {
    passwordChar_ = c;
    if (window_) {
        SendMessageA(window_, EM_SETPASSWORDCHAR, static_cast<WPARAM>(c), 0);
        Invalidate();
    }
}

Edit::WindowParams Edit::CreationParams() const {
    DWORD style = ES_AUTOHSCROLL | (TabStop() ? WS_TABSTOP : 0) | (readOnly_ ? ES_READONLY : 0);
    return {"EDIT", style, WS_EX_CLIENTEDGE};
}

// The length limit and the password character have no window style, so they are sent as messages
// once the window exists; read-only already came with the style.
void Edit::AfterCreate() {
    SendMessageA(window_, EM_LIMITTEXT, static_cast<WPARAM>(maxLength_), 0);
    if (passwordChar_) SendMessageA(window_, EM_SETPASSWORDCHAR, static_cast<WPARAM>(passwordChar_), 0);
}

// Stores without SetText, which would call Change a second time after HandleCommand's own call.
void Edit::StoreWindowText(const std::string& text) { Control::StoreText(text); }

bool Edit::HandleCommand(WORD code) {
    if (code != EN_CHANGE) return false;
    int length = GetWindowTextLengthA(window_);
    // One character more for the terminating zero that GetWindowTextA writes; the resize drops it
    // again.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    GetWindowTextA(window_, text.data(), length + 1);
    text.resize(static_cast<size_t>(length));
    // The window also reports texts that code put there. Those are stored already, so they end
    // here without a second Change.
    if (text == WindowText()) return true;
    StoreWindowText(text);
    Change();
    return true;
}

// ---- Memo -------------------------------------------------------------------------------------------

const ClassInfo& Memo::StaticClass() {
    static const ClassInfo info = [] {
        // Takes the parent of TEdit, so by class info a memo is a custom edit but no TEdit,
        // although the C++ class derives from Edit.
        static const ClassInfo custom{"TCustomMemo", Edit::StaticClass().parent, {}, {}};
        ClassInfo c{"TMemo", &custom, {}, Creator<Memo>()};
        c.properties = {
            Obj("Lines", &Memo::Lines),
            Ord("MaxLength", &Memo::MaxLength, &Memo::SetMaxLength),
            Ord("ReadOnly", &Memo::ReadOnly, &Memo::SetReadOnly, PropKind::Boolean),
            Ord("ScrollBars", &Memo::ScrollBars, &Memo::SetScrollBars, PropKind::Enum,
                {"ssNone", "ssHorizontal", "ssVertical", "ssBoth"}),
            Ord("WordWrap", &Memo::WordWrap, &Memo::SetWordWrap, PropKind::Boolean),
            EventProp("OnChange", &Memo::onChange),
            EventProp("OnClick", &Memo::onClick),
        };
        return c;
    }();
    return info;
}

namespace {

// A memo's window text: its lines joined by line breaks, without one after the last line.
std::string JoinLines(const StringList& lines) {
    std::string text = lines.Text();
    // Cuts the two characters of the final line break: "a\r\nb\r\n" becomes "a\r\nb". An empty
    // list has nothing to cut.
    if (text.size() >= 2) text.resize(text.size() - 2);
    return text;
}

} // namespace

Memo::Memo(Component* owner) : Edit(StaticClass(), owner), lines_(std::make_unique<StringList>()) {
    lines_->owner = this;
    lines_->onChange = [this] {
        // The lines are being filled from the window: it shows the text already, and HandleCommand
        // calls Change itself.
        if (pushing_) return;
        if (window_) {
            // Restores the former value instead of false, so a caller that was quiet already stays
            // so.
            bool wasQuiet = quiet_;
            quiet_ = true;
            SetWindowTextA(window_, JoinLines(*lines_).c_str());
            quiet_ = wasQuiet;
        }
        Change();
    };
}

std::string Memo::Text() const { return JoinLines(*lines_); }

void Memo::SetText(const std::string& text) {
    if (text == Text()) return;
    // No Change here: the list's onChange updates the window and calls it.
    lines_->SetText(text);
}

void Memo::StoreWindowText(const std::string& text) {
    pushing_ = true;
    lines_->SetText(text);
    pushing_ = false;
}

std::string Memo::WindowCreationText() const { return JoinLines(*lines_); }
std::string Memo::WindowText() const { return JoinLines(*lines_); }

Memo::WindowParams Memo::CreationParams() const {
    WindowParams params = Edit::CreationParams();
    // A multi-line EDIT wraps its lines only without ES_AUTOHSCROLL, so the base's flag is removed
    // and put back just for a memo that does not wrap. ES_WANTRETURN lets Enter start a new line
    // inside a dialog.
    params.style &= ~static_cast<DWORD>(ES_AUTOHSCROLL);
    params.style |= ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL;
    if (!wordWrap_) params.style |= ES_AUTOHSCROLL;
    if (scrollBars_ == ScrollStyle::Vertical || scrollBars_ == ScrollStyle::Both) params.style |= WS_VSCROLL;
    if (scrollBars_ == ScrollStyle::Horizontal || scrollBars_ == ScrollStyle::Both) params.style |= WS_HSCROLL;
    return params;
}

} // namespace ui
