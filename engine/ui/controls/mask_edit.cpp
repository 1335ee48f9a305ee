/*
 * An edit field that can hold its text to a mask. Caption() keeps the whole edit text, with
 * literals and blanks, and Text() derives the value from it through mask_. Setters bring new text
 * into the mask's shape before storing it. User input is caught by a window subclass: MaskedProc
 * turns keys, paste and cut into changes on a copy of the text, and UserEdit writes the result
 * back to the window. The subclass is installed in AfterCreate and removed in BeforeDestroy or on
 * WM_NCDESTROY. Without a mask, or when read-only, the edit's own handling applies.
 */
#include "ui/controls/mask_edit.h"
#include "base/system_libraries.h"

#include "ui/application.h"
#include "ui/property_builders.h"

#include <commctrl.h>

#include <algorithm>

namespace ui {

namespace {

// comctl32 names the subclass calls from version 5.80 on (Internet Explorer 5); Windows 95 and NT 4.0
// without it have none, and the edit then takes its text unmasked rather than failing to load.
using SetSubclassFn = BOOL(WINAPI*)(HWND, SUBCLASSPROC, UINT_PTR, DWORD_PTR);
using RemoveSubclassFn = BOOL(WINAPI*)(HWND, SUBCLASSPROC, UINT_PTR);
using DefSubclassFn = LRESULT(WINAPI*)(HWND, UINT, WPARAM, LPARAM);

// Either all three pointers are set or none is, so testing one of them is enough.
struct SubclassCalls {
    SetSubclassFn set = nullptr;
    RemoveSubclassFn remove = nullptr;
    DefSubclassFn def = nullptr;
};

const SubclassCalls& Subclassing() {
    // Looked up once, on first use. The library is not released here, as the pointers are used for
    // as long as the program runs.
    static const SubclassCalls calls = [] {
        SubclassCalls c;
        if (HMODULE library = LoadSystemLibrary("comctl32.dll")) {
            auto find = [library](const char* name) { return reinterpret_cast<void*>(GetProcAddress(library, name)); };
            c.set = reinterpret_cast<SetSubclassFn>(find("SetWindowSubclass"));
            c.remove = reinterpret_cast<RemoveSubclassFn>(find("RemoveWindowSubclass"));
            c.def = reinterpret_cast<DefSubclassFn>(find("DefSubclassProc"));
            // A partial set is dropped: a subclass that could not pass messages on or be removed
            // would be worse than none.
            if (!c.set || !c.remove || !c.def) c = SubclassCalls();
        }
        return c;
    }();
    return calls;
}

// FALSE also stands for missing system calls; AfterCreate keeps the result in subclassed_.
BOOL SubclassEdit(HWND window, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR data) {
    return Subclassing().set ? Subclassing().set(window, proc, id, data) : FALSE;
}
BOOL UnsubclassEdit(HWND window, SUBCLASSPROC proc, UINT_PTR id) {
    return Subclassing().remove ? Subclassing().remove(window, proc, id) : FALSE;
}
LRESULT CallSubclassed(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return Subclassing().def ? Subclassing().def(window, message, wParam, lParam)
                             : DefWindowProcA(window, message, wParam, lParam);
}

// The system identifies a subclass by procedure and id together, so removal must use the same pair
// as installation.
constexpr UINT_PTR SubclassId = 0x4D41534B; // "MASK"

std::string ApplyCase(std::string text, EditCharCase charCase) {
    if (text.empty()) return text;
    if (charCase == EditCharCase::Upper) CharUpperBuffA(text.data(), static_cast<DWORD>(text.size()));
    if (charCase == EditCharCase::Lower) CharLowerBuffA(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

// Returns an empty string when the clipboard holds no text or cannot be opened.
std::string ClipboardText(HWND owner) {
    std::string text;
    if (!IsClipboardFormatAvailable(CF_TEXT) || !OpenClipboard(owner)) return text;
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
        if (const char* chars = static_cast<const char*>(GlobalLock(data))) {
            // The length is bounded by the memory block, in case the text has no terminating zero.
            // The handle stays the clipboard's, so it is unlocked but not freed.
            text.assign(chars, strnlen(chars, GlobalSize(data)));
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

} // namespace

const ClassInfo& MaskEdit::StaticClass() {
    static const ClassInfo info = [] {
        // The parent is that of Edit's class information, not Edit's own entry, so the properties
        // Edit lists itself are not reached through this chain and the ones wanted are listed
        // below.
        static const ClassInfo custom{"TCustomMaskEdit", Edit::StaticClass().parent, {}, {}};
        ClassInfo c{"TMaskEdit", &custom, {}, Creator<MaskEdit>()};
        c.properties = {
            Ord("AutoSelect", &MaskEdit::AutoSelect, &MaskEdit::SetAutoSelect, PropKind::Boolean),
            Ord("AutoSize", &MaskEdit::AutoSize, &MaskEdit::SetAutoSize, PropKind::Boolean),
            Ord("BorderStyle", &MaskEdit::BorderStyle, &MaskEdit::SetBorderStyle, PropKind::Enum, {"bsNone", "bsSingle"}),
            Ord("CharCase", &MaskEdit::CharCase, &MaskEdit::SetCharCase, PropKind::Enum,
                {"ecNormal", "ecUpperCase", "ecLowerCase"}),
            Str("EditMask", &MaskEdit::EditMaskText, &MaskEdit::SetEditMask),
            Ord("MaxLength", &MaskEdit::MaxLength, &MaskEdit::SetMaxLength),
            Ord("PasswordChar", &MaskEdit::PasswordChar, &MaskEdit::SetPasswordChar, PropKind::Char),
            Ord("ReadOnly", &MaskEdit::ReadOnly, &MaskEdit::SetReadOnly, PropKind::Boolean),
            Str("Text", &MaskEdit::Text, &MaskEdit::SetText),
            Str("EditText", &MaskEdit::EditText, &MaskEdit::SetEditText),
            EventProp("OnChange", &MaskEdit::onChange),
            EventProp("OnClick", &MaskEdit::onClick),
            EventProp("OnKeyDown", &MaskEdit::onKeyDown),
            EventProp("OnKeyUp", &MaskEdit::onKeyUp),
        };
        return c;
    }();
    return info;
}

MaskEdit::MaskEdit(Component* owner) : Edit(StaticClass(), owner) {}

// Done here while mask_ and this class's overrides still exist; in the base destructor, virtual
// calls would no longer reach them.
MaskEdit::~MaskEdit() { DestroyWindowTree(); }

// ---- values -------------------------------------------------------------------------------------------

void MaskEdit::SetEditMask(const std::string& mask) {
    if (mask == mask_.Text()) return;
    // Read before mask_ is replaced, because the old mask is needed to get the value out of the
    // caption.
    std::string value = Text();
    mask_ = ui::EditMask(mask);
    if (window_) SendMessageA(window_, EM_LIMITTEXT, IsMasked() ? mask_.Length() : static_cast<WPARAM>(MaxLength()), 0);
    // The value stays, shown in the new mask's form; OnChange only when the mask changed the value.
    std::string text = IsMasked() ? mask_.EditTextOf(value) : value;
    if (text != Caption()) Control::SetCaption(text);
    // Compares values, not edit texts: new literals alone change the caption but are no change for
    // OnChange.
    if (Text() != value) Change();
}

std::string MaskEdit::Text() const { return IsMasked() ? mask_.ValueOf(Caption()) : Caption(); }

// Unmasked text is stored here, masked text in SetEditText. Each passes on only the other's case,
// so the two do not call each other endlessly.
void MaskEdit::SetText(const std::string& text) {
    if (!IsMasked()) {
        std::string cased = ApplyCase(text, charCase_);
        if (cased == Caption()) return;
        Control::SetCaption(cased);
        Change();
        return;
    }
    SetEditText(mask_.EditTextOf(text));
}

// An edit text in the mask's shape: literals where the mask has them, characters that fit elsewhere.
std::string MaskEdit::Normalized(const std::string& editText) const {
    std::string text = mask_.EmptyEditText();
    for (size_t i = 0; i < text.size() && i < editText.size(); ++i) {
        // Literals and blanks are already in place from the empty edit text. If that is __/__ with
        // _ as the blank and digits allowed, 1x-34 becomes 1_/34.
        if (!mask_.IsEditable(i) || editText[i] == mask_.Blank()) continue;
        // Accept returns the character to store, or zero if it does not fit, which leaves the
        // blank.
        if (char c = mask_.Accept(i, editText[i])) text[i] = c;
    }
    return text;
}

void MaskEdit::SetEditText(const std::string& editText) {
    if (!IsMasked()) return SetText(editText);
    // Text of exactly the mask's length is read position by position; any other length is treated
    // as a value to be laid out by the mask.
    std::string text = editText.size() == mask_.Length() ? Normalized(editText) : mask_.EditTextOf(editText);
    if (text == Caption()) return;
    Control::SetCaption(text);
    Change();
}

void MaskEdit::SetCharCase(EditCharCase v) {
    charCase_ = v;
    // Setting the caption again applies the new case to the text already there.
    if (!IsMasked()) SetText(Caption());
}

// ---- window -------------------------------------------------------------------------------------------

MaskEdit::WindowParams MaskEdit::CreationParams() const {
    WindowParams params = Edit::CreationParams();
    if (borderStyle_ == 0) params.exStyle &= ~static_cast<DWORD>(WS_EX_CLIENTEDGE);
    // The case styles are for unmasked text only; with a mask, characters go through the mask
    // instead.
    if (!IsMasked() && charCase_ == EditCharCase::Upper) params.style |= ES_UPPERCASE;
    if (!IsMasked() && charCase_ == EditCharCase::Lower) params.style |= ES_LOWERCASE;
    return params;
}

void MaskEdit::AfterCreate() {
    Edit::AfterCreate();
    // Sent after the base class has set up the window, so that the mask's length is the limit that
    // stays.
    if (IsMasked()) SendMessageA(window_, EM_LIMITTEXT, mask_.Length(), 0);
    subclassed_ = SubclassEdit(window_, SubclassProc, SubclassId, reinterpret_cast<DWORD_PTR>(this)) != FALSE;
}

void MaskEdit::BeforeDestroy() {
    if (subclassed_ && window_) UnsubclassEdit(window_, SubclassProc, SubclassId);
    // Cleared so that the subclass is not removed a second time; WM_NCDESTROY does the same when
    // it comes first.
    subclassed_ = false;
    Edit::BeforeDestroy();
}

int MaskEdit::SelStart() const {
    size_t start = 0, end = 0;
    Selection(start, end);
    return static_cast<int>(start);
}

int MaskEdit::SelLength() const {
    size_t start = 0, end = 0;
    Selection(start, end);
    return static_cast<int>(end - start);
}

// Gives the selection in order, start <= end, and 0 for both without a window.
void MaskEdit::Selection(size_t& start, size_t& end) const {
    start = end = 0;
    if (!window_) return;
    DWORD s = 0, e = 0;
    SendMessageA(window_, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
    start = std::min(s, e);
    end = std::max(s, e);
}

// Shows the caret as a selection of the one character it stands on. In a text of 5, position 2
// selects 2 to 3, while 5 or more puts a plain caret at the end. This is why other methods treat
// only a selection wider than one character as made by the user.
void MaskEdit::SelectPosition(size_t caret) {
    size_t length = Caption().size();
    caret = std::min(caret, length);
    SendMessageA(window_, EM_SETSEL, caret, caret < length ? caret + 1 : caret);
}

void MaskEdit::UserEdit(const std::string& editText, size_t caret) {
    if (editText != Caption()) SetWindowTextA(window_, editText.c_str()); // EN_CHANGE stores it and fires OnChange
    SelectPosition(caret);
}

void MaskEdit::TypeText(const std::string& typed) {
    size_t start = 0, end = 0;
    Selection(start, end);
    std::string text = Caption();
    if (end > start + 1) mask_.Clear(text, start, end); // a wider selection is replaced
    size_t caret = start;
    bool refused = false;
    // Refused characters do not stop the rest, so pasted text keeps what fits, with a single beep
    // for all refusals.
    for (char c : typed) refused |= !mask_.Type(text, caret, c);
    if (refused) MessageBeep(MB_OK);
    UserEdit(text, caret);
}

LRESULT CALLBACK MaskEdit::SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                        DWORD_PTR self) {
    auto* edit = reinterpret_cast<MaskEdit*>(self);
    bool handled = false;
    LRESULT result = 0;
    // Messages that arrive while window_ is not this window go straight to the default handling.
    if (edit && edit->window_ == window)
        GuardedCall([&] { result = edit->MaskedProc(message, wParam, lParam, handled); });
    // The last message a window gets, so the subclass must be gone by now; the message is still
    // passed on below.
    if (message == WM_NCDESTROY) {
        UnsubclassEdit(window, SubclassProc, SubclassId);
        if (edit) edit->subclassed_ = false;
    }
    return handled ? result : CallSubclassed(window, message, wParam, lParam);
}

// Sets handled to tell whether the result stands or the edit's own procedure must run. Key events
// fire before the mask is checked, so they also come for unmasked and read-only fields.
LRESULT MaskEdit::MaskedProc(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
    KeyArgs args;
    args.key = static_cast<int>(wParam);
    if (message == WM_KEYUP) onKeyUp.Fire(this, args);
    if (message == WM_KEYDOWN) onKeyDown.Fire(this, args);
    if (!IsMasked() || ReadOnly()) return 0;
    size_t start = 0, end = 0;
    // Assumed for the cases that return; a break leads to the end, where it is taken back.
    handled = true;
    switch (message) {
    case WM_CHAR: {
        // Unsigned, so that characters from 0x80 up are not negative and mistaken for control
        // characters below.
        auto c = static_cast<unsigned char>(wParam);
        if (c == VK_BACK) {
            Selection(start, end);
            std::string text = Caption();
            if (end > start + 1) {
                mask_.Clear(text, start, end);
                UserEdit(text, start);
            } else {
                // Steps over literals: in 12/34 with the caret at 3, the slash at 2 is skipped,
                // the 2 at position 1 is cleared and the caret moves there.
                size_t previous = mask_.PreviousEditable(start);
                if (previous == std::string::npos) {
                    MessageBeep(MB_OK);
                    SelectPosition(start);
                    return 0;
                }
                mask_.Clear(text, previous, previous + 1);
                UserEdit(text, previous);
            }
            return 0;
        }
        if (c < 0x20) break; // clipboard shortcuts and the like: the edit's own handling
        TypeText(std::string(1, static_cast<char>(c)));
        return 0;
    }
    case WM_KEYDOWN: {
        // With Shift held, these keys extend the selection or cut, which the edit does itself.
        if (GetKeyState(VK_SHIFT) < 0) break;
        Selection(start, end);
        size_t length = Caption().size();
        switch (wParam) {
        case VK_DELETE: {
            std::string text = Caption();
            // Clears at least the character at the caret when nothing is selected.
            mask_.Clear(text, start, std::max(end, start + 1));
            UserEdit(text, start);
            return 0;
        }
        case VK_LEFT: SelectPosition(start > 0 ? start - 1 : 0); return 0;
        case VK_RIGHT: SelectPosition(std::min(start + 1, length)); return 0;
        case VK_HOME: SelectPosition(0); return 0;
        case VK_END: SelectPosition(length); return 0;
        }
        break;
    }
    case WM_PASTE:
        // Sent through the mask like typed text; the edit's own paste would insert it unchecked.
        TypeText(ClipboardText(window_));
        return 0;
    case WM_CUT:
    case WM_CLEAR: {
        Selection(start, end);
        // Copies first, while the text is still there and selected.
        if (message == WM_CUT) CallSubclassed(window_, WM_COPY, 0, 0);
        std::string text = Caption();
        mask_.Clear(text, start, end);
        UserEdit(text, start);
        return 0;
    }
    case WM_SETFOCUS: {
        // The edit handles the focus first, so that the selection set afterwards is the one that
        // remains.
        LRESULT result = CallSubclassed(window_, message, wParam, lParam);
        if (autoSelect_) SendMessageA(window_, EM_SETSEL, 0, -1);
        else SelectPosition(mask_.NextEditable(0));
        return result;
    }
    case WM_LBUTTONUP: {
        LRESULT result = CallSubclassed(window_, message, wParam, lParam);
        Selection(start, end);
        // A plain click leaves an empty selection, which becomes the one-character caret; a
        // dragged selection is kept.
        if (start == end) SelectPosition(start);
        return result;
    }
    }
    handled = false;
    return 0;
}

} // namespace ui
