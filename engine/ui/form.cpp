/*
 * Implements a top-level window whose state lives in the Form object, while the system window is
 * made on the first Show and may be destroyed and made again. Sizes are kept twice, as outer
 * bounds and as client size, with the frame computed from the border settings linking the two.
 * Keyboard messages enter through DialogKey, which moves the focus, clicks buttons or leaves the
 * message to the system's dialog handling. ShowModal runs its own message loop until modalResult_
 * is set, so buttons and Close end a modal form by setting that field. After loading, the form is
 * scaled to the screen first and fitted to its children second.
 */
#include "ui/form.h"

#include "ui/application.h"
#include "ui/property_builders.h"
#include "ui/timer.h"
#include "ui/ui_error.h"
#include "base/text_compare.h"

#include <commctrl.h>

#include <algorithm>
#include <functional>

namespace ui {

// Built once, on first use. The two ancestor entries are static as well, because the class info
// keeps pointers to them: TForm leads to TCustomForm, then TScrollingWinControl, then the class of
// WinControl.
const ClassInfo& Form::StaticClass() {
    static const ClassInfo info = [] {
        static const ClassInfo scrolling{"TScrollingWinControl", &WinControl::StaticClass(), {}, {}};
        static const ClassInfo custom{"TCustomForm", &scrolling, {}, {}};
        ClassInfo c{"TForm", &custom, {}, Creator<Form>()};
        // The value names stand in the order of the C++ enumerators, and the set names in the
        // order of the BorderIcon bits: biMinimize is name 1 and BorderIconMinimize is 1 << 1 = 2.
        // Reordering one side alone would change what stored forms mean.
        c.properties = {
            Ord("AutoSize", &Form::AutoSize, &Form::SetAutoSize, PropKind::Boolean),
            Ord("BorderIcons", &Form::BorderIcons, &Form::SetBorderIcons, PropKind::Set,
                {"biSystemMenu", "biMinimize", "biMaximize", "biHelp"}),
            Ord("BorderStyle", &Form::BorderStyle, &Form::SetBorderStyle, PropKind::Enum,
                {"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin"}),
            Str("Caption", &Form::Caption, &Form::SetCaption),
            Ord("ClientHeight", &Form::ClientHeight, &Form::SetClientHeight),
            Ord("ClientWidth", &Form::ClientWidth, &Form::SetClientWidth),
            Ord("KeyPreview", &Form::KeyPreview, &Form::SetKeyPreview, PropKind::Boolean),
            Ord("OldCreateOrder", &Form::OldCreateOrder, &Form::SetOldCreateOrder, PropKind::Boolean),
            Ord("PixelsPerInch", &Form::PixelsPerInch, &Form::SetPixelsPerInch),
            Ord("Position", &Form::Position, &Form::SetPosition, PropKind::Enum,
                {"poDesigned", "poDefault", "poDefaultPosOnly", "poDefaultSizeOnly", "poScreenCenter",
                 "poDesktopCenter", "poMainFormCenter", "poOwnerFormCenter"}),
            Ord("Scaled", &Form::Scaled, &Form::SetScaled, PropKind::Boolean),
            Ord("TextHeight", &Form::TextHeight, &Form::SetTextHeight),
            EventProp("OnCloseQuery", &Form::onCloseQuery),
            EventProp("OnCreate", &Form::onCreate),
            EventProp("OnDestroy", &Form::onDestroy),
            EventProp("OnShow", &Form::onShow),
        };
        return c;
    }();
    return info;
}

Form::Form(Component* owner) : Form(StaticClass(), owner) {}

// Starts hidden and with zero size. SetBounds clamps the client size at 0, so the frame, which is
// wider than the empty bounds, does not make it negative.
Form::Form(const ClassInfo& info, Component* owner) : WinControl(info, owner) {
    InitApplication();
    InitCommonControlClasses();
    SetVisible(false);
    SetBounds(0, 0, 0, 0);
}

// OnDestroy fires first, while the window and the controls can still be used by the handler. The
// window has to go here, since the base destructor can no longer reach Form's override of
// DestroyWindowTree.
Form::~Form() {
    onDestroy.Fire(this);
    DestroyWindowTree();
}

// Translates border style and icons into window styles. FrameSize relies on the same result, so a
// style that changes the frame must be set here for the client size arithmetic to hold.
Form::WindowParams Form::CreationParams() const {
    WindowParams params;
    bool systemMenu = borderIcons_ & BorderIconSystemMenu;
    switch (borderStyle_) {
    case FormBorderStyle::None: params.style = WS_POPUP; break;
    case FormBorderStyle::Single:
    case FormBorderStyle::ToolWindow: params.style = WS_CAPTION | WS_BORDER; break;
    case FormBorderStyle::Sizeable:
    case FormBorderStyle::SizeToolWin: params.style = WS_CAPTION | WS_THICKFRAME; break;
    case FormBorderStyle::Dialog:
        params.style = WS_CAPTION | WS_BORDER;
        params.exStyle = WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
        break;
    }
    // The minimize and maximize boxes need WS_SYSMENU to appear, so they are nested under the
    // system menu, and only the Single and Sizeable borders get them.
    if (borderStyle_ != FormBorderStyle::None && systemMenu) {
        params.style |= WS_SYSMENU;
        if (borderStyle_ == FormBorderStyle::Single || borderStyle_ == FormBorderStyle::Sizeable) {
            if (borderIcons_ & BorderIconMinimize) params.style |= WS_MINIMIZEBOX;
            if (borderIcons_ & BorderIconMaximize) params.style |= WS_MAXIMIZEBOX;
        }
    }
    if (borderStyle_ == FormBorderStyle::ToolWindow || borderStyle_ == FormBorderStyle::SizeToolWin)
        params.exStyle |= WS_EX_TOOLWINDOW;
    params.style |= WS_CLIPCHILDREN;
    return params;
}

// Lets the system grow a 100 x 100 client rectangle to its outer size and takes the 100 off again;
// what remains is the width and height of the frame alone.
SIZE Form::FrameSize() const {
    WindowParams params = CreationParams();
    RECT rc{0, 0, 100, 100};
    AdjustWindowRectEx(&rc, params.style, FALSE, params.exStyle);
    return SIZE{rc.right - rc.left - 100, rc.bottom - rc.top - 100};
}

// Takes outer sizes and derives the client size from them. The setters for client width and height
// come through here too, after adding the frame, so the two pairs stay in step.
void Form::SetBounds(int left, int top, int width, int height) {
    SIZE frame = FrameSize();
    clientWidth_ = std::max<int>(0, width - frame.cx);
    clientHeight_ = std::max<int>(0, height - frame.cy);
    WinControl::SetBounds(left, top, width, height);
}

void Form::SetClientWidth(int v) { SetBounds(Left(), Top(), v + FrameSize().cx, Height()); }
void Form::SetClientHeight(int v) { SetBounds(Left(), Top(), Width(), v + FrameSize().cy); }

void Form::SetBorderStyle(FormBorderStyle v) {
    // The client area keeps its size; the frame around it changes.
    int w = clientWidth_, h = clientHeight_;
    // The new style has to be stored before FrameSize is called, because the frame is computed
    // from borderStyle_. The base SetBounds is used since the client fields already hold the
    // wanted values.
    borderStyle_ = v;
    SIZE frame = FrameSize();
    WinControl::SetBounds(Left(), Top(), w + frame.cx, h + frame.cy);
}

void Form::SetBorderIcons(int v) {
    int w = clientWidth_, h = clientHeight_;
    borderIcons_ = v;
    SIZE frame = FrameSize();
    WinControl::SetBounds(Left(), Top(), w + frame.cx, h + frame.cy);
}

void Form::SetAutoSize(bool v) {
    autoSize_ = v;
    AdjustSize();
}

// Fits the client area to the right and bottom edges of the visible children. With children at 10
// + 75 and 20 + 100, the client width becomes 120. Nothing happens during loading, when the
// children are incomplete; Loaded calls this again.
void Form::AdjustSize() {
    if (!autoSize_ || adjusting_ || IsLoading()) return;
    int right = 0, bottom = 0;
    for (Control* c : Controls())
        if (c->Visible()) {
            right = std::max(right, c->Left() + c->Width());
            bottom = std::max(bottom, c->Top() + c->Height());
        }
    // Resizing the form can move children, and their ChildBoundsChanged leads back here; the flag
    // stops that recursion.
    adjusting_ = true;
    SIZE frame = FrameSize();
    SetBounds(Left(), Top(), right + frame.cx, bottom + frame.cy);
    adjusting_ = false;
}

void Form::ChildBoundsChanged() { AdjustSize(); }

// Scaling comes before the automatic size, so that AdjustSize measures the children at their final
// positions.
void Form::Loaded() {
    WinControl::Loaded();
    ScaleToScreen();
    AdjustSize();
}

namespace {

// Positions, sizes and own fonts of a container's children, times multiplier / divisor.
void ScaleChildren(WinControl& container, int multiplier, int divisor) {
    // Goes down through nested containers. Each level scales positions relative to its own parent,
    // so no offset is carried along.
    for (Control* c : container.Controls()) {
        c->SetBounds(MulDiv(c->Left(), multiplier, divisor), MulDiv(c->Top(), multiplier, divisor),
                     MulDiv(c->Width(), multiplier, divisor), MulDiv(c->Height(), multiplier, divisor));
        // A control that uses its parent's font is left out, as its text follows the font that is
        // scaled further up; scaling it here as well would apply the factor twice.
        if (!c->ParentFont()) c->GetFont().SetHeight(MulDiv(c->GetFont().Height(), multiplier, divisor));
        if (auto* inner = dynamic_cast<WinControl*>(c)) ScaleChildren(*inner, multiplier, divisor);
    }
}

} // namespace

// The screen device context must be released again. A device that reports nothing usable counts as
// 96, which also keeps the result positive for the scaling.
int ScreenPixelsPerInch() {
    HDC screen = GetDC(nullptr);
    int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

void Form::ScaleToScreen() {
    // Like the form library: a Scaled form drawn at another DPI keeps its proportions to its text.
    int screen = ScreenPixelsPerInch(), stored = pixelsPerInch_;
    // A stored value of 0 or less cannot serve as a divisor, and equal values need no work.
    if (!scaled_ || stored <= 0 || stored == screen) return;
    ScaleChildren(*this, screen, stored);
    // Both sizes are computed before either is applied, because SetClientWidth goes through
    // SetBounds, which rewrites both client fields. A width of 200 stored at 96 becomes 200 * 120
    // / 96 = 250 on a 120 DPI screen.
    int width = MulDiv(clientWidth_, screen, stored), height = MulDiv(clientHeight_, screen, stored);
    GetFont().SetHeight(MulDiv(GetFont().Height(), screen, stored));
    SetClientWidth(width);
    SetClientHeight(height);
    // Records the new DPI, so a second call finds both values equal and does not scale again.
    pixelsPerInch_ = screen;
}

// The parent argument is ignored, as a form is a top-level window. Calling this with a window
// already made does nothing.
void Form::CreateWindowTree(HWND) {
    if (window_) return;
    Control::CreateWindowTree(nullptr);
    SetPropA(window_, FormWindowProperty, this);
    // The frame the system really draws decides the client size.
    RECT client;
    GetClientRect(window_, &client);
    // Corrects the outer size by the difference: if the client area came out 4 pixels too narrow,
    // the window is made 4 pixels wider. This happens before the child windows are created.
    if (client.right != clientWidth_ || client.bottom != clientHeight_) {
        SetWindowPos(window_, nullptr, 0, 0, Width() + clientWidth_ - client.right, Height() + clientHeight_ - client.bottom,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    CreateChildWindows();
    glass_.Attach(window_);
}

// The saved focus is a window handle that dies with the children, so it is forgotten first. The
// glass frame and the window property are detached while the window still exists.
void Form::DestroyWindowTree() {
    savedFocus_ = nullptr;
    glass_.Attach(nullptr);
    if (window_) RemovePropA(window_, FormWindowProperty);
    WinControl::DestroyWindowTree();
}

void Form::PlaceOnScreen() {
    switch (position_) {
    case FormPosition::ScreenCenter:
    case FormPosition::DesktopCenter:
    case FormPosition::MainFormCenter:
    case FormPosition::OwnerFormCenter: {
        // Centres the outer rectangle on the primary screen: a form 400 wide on a screen of 1920
        // gets left = (1920 - 400) / 2 = 760. The default branch keeps the stored position.
        int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
        SetBounds((screenWidth - Width()) / 2, (screenHeight - Height()) / 2, Width(), Height());
        break;
    }
    default: break;
    }
}

void Form::SetVisible(bool visible) {
    // A stored form that says Visible is shown by whoever loads it, not while it is read.
    if (IsLoading()) return Control::SetVisible(visible);
    if (visible) Show();
    else Hide();
}

// A form already on screen is only brought to the front, without a second OnShow. Otherwise it is
// placed, OnShow runs while the window is still hidden, and Left and Top are read after the
// handler, so a position it sets counts.
void Form::Show() {
    bool wasShowing = window_ && IsWindowVisible(window_);
    if (!window_) CreateWindowTree(nullptr);
    if (!wasShowing) {
        PlaceOnScreen();
        onShow.Fire(this);
        SetWindowPos(window_, HWND_TOP, Left(), Top(), 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
        // Calls the base version directly; Form's own SetVisible would call Show again.
        Control::SetVisible(true);
        FocusFirstControl();
    } else {
        SetForegroundWindow(window_);
    }
}

// The window is kept, so the next Show uses it again but still places the form and fires OnShow.
void Form::Hide() {
    if (window_) ShowWindow(window_, SW_HIDE);
    WinControl::SetVisible(false);
}

void Form::FocusFirstControl() {
    HWND focus = GetFocus();
    // A focus that is already inside the form is left where it is.
    if (focus && (focus == window_ || IsChild(window_, focus))) return;
    std::vector<WinControl*> stops;
    CollectTabStops(stops);
    if (stops.empty()) SetFocus(window_);
    else FocusControl(*stops.front());
}

void Form::FocusControl(WinControl& control) {
    HWND window = control.Handle();
    if (!window) return;
    SetFocus(window);
    // A single-line edit reached by the keyboard has its text selected, ready to be typed over.
    LRESULT code = SendMessageA(window, WM_GETDLGCODE, 0, 0);
    // EM_SETSEL from 0 to -1 selects the whole text. ES_MULTILINE is tested only after
    // DLGC_HASSETSEL, because that style bit has its meaning just for edit controls.
    if ((code & DLGC_HASSETSEL) && !(GetWindowLongA(window, GWL_STYLE) & ES_MULTILINE)) SendMessageA(window, EM_SETSEL, 0, -1);
}

void Form::SelectNext(bool forward) {
    std::vector<WinControl*> stops;
    CollectTabStops(stops);
    if (stops.empty()) return;
    auto* current = dynamic_cast<WinControl*>(Control::FromHandle(GetFocus()));
    auto it = std::find(stops.begin(), stops.end(), current);
    size_t count = stops.size(), index;
    // With the focus outside the list, Tab starts at the first stop and Shift+Tab at the last.
    // Otherwise adding count - 1 steps back without going below zero: from 0 of 5 stops, (0 + 4) %
    // 5 = 4.
    if (it == stops.end()) index = forward ? 0 : count - 1;
    else index = (static_cast<size_t>(it - stops.begin()) + (forward ? 1 : count - 1)) % count;
    FocusControl(*stops[index]);
}

// Follows WM_NEXTDLGCTL: with a nonzero low word in lParam, wParam is the window to focus;
// otherwise wParam 0 means next and another value previous.
void Form::NextDialogControl(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(lParam)) {
        if (auto* control = dynamic_cast<WinControl*>(Control::FromHandle(reinterpret_cast<HWND>(wParam))))
            FocusControl(*control);
        return;
    }
    SelectNext(wParam == 0);
}

namespace {

// Walks up the parents because the focus may be in the edit field inside the combo box. Longer
// class names are cut to 15 characters, which cannot equal the 8 of the name sought.
bool IsDroppedDownCombo(HWND focus) {
    for (HWND at = focus; at; at = GetParent(at)) {
        char name[16] = {0};
        GetClassNameA(at, name, sizeof name);
        if (SameTextAscii(name, "ComboBox")) return SendMessageA(at, CB_GETDROPPEDSTATE, 0, 0) != 0;
    }
    return false;
}

// Whether the focused control keeps a key for itself: Tab when it asks for it, Enter in a memo that
// takes it for a new line.
bool KeepsKey(HWND focus, WPARAM key) {
    if (!focus) return false;
    LRESULT code = SendMessageA(focus, WM_GETDLGCODE, key, 0);
    if (key == VK_TAB) return (code & DLGC_WANTTAB) != 0;
    LONG style = GetWindowLongA(focus, GWL_STYLE);
    return (code & DLGC_HASSETSEL) && (style & ES_MULTILINE) && (style & ES_WANTRETURN);
}

// The high bit means the key is held down; the low bit is only the toggle state.
bool KeyDown(int key) { return (GetKeyState(key) & 0x8000) != 0; }

} // namespace

// In the switch, a break passes the key on to IsDialogMessageA, while return true uses it up, even
// when there was no button to press or no stop to focus. With Alt held, the switch is skipped.
bool Form::DialogKey(MSG& message) {
    if (!window_) return false;
    if (message.message == WM_KEYDOWN && !KeyDown(VK_MENU)) {
        HWND focus = GetFocus();
        switch (message.wParam) {
        case VK_TAB:
            if (KeyDown(VK_CONTROL) || KeepsKey(focus, VK_TAB)) break;
            SelectNext(!KeyDown(VK_SHIFT));
            return true;
        case VK_ESCAPE:
            if (IsDroppedDownCombo(focus)) break;
            PressCancel();
            return true;
        case VK_RETURN:
            if (IsDroppedDownCombo(focus) || KeepsKey(focus, VK_RETURN)) break;
            PressDefault();
            return true;
        }
    }
    // Arrow keys in groups, Space on buttons and the accelerators of captions.
    return IsDialogMessageA(window_, &message) != FALSE;
}

// An enabled button with the focus wins over the default button, so Enter presses the one the user
// is on.
void Form::PressDefault() {
    auto* focused = dynamic_cast<Button*>(Control::FromHandle(GetFocus()));
    Button* button = focused && focused->Enabled() ? focused : DefaultButton();
    if (button) button->Click();
}

void Form::PressCancel() {
    if (Button* button = CancelButton()) button->Click();
}

namespace {

BOOL CALLBACK CollectEnabledWindow(HWND window, LPARAM list) {
    // Windows that are already disabled stay off the list, so a nested modal form does not enable
    // them when it ends. Returning TRUE keeps the enumeration going.
    if (IsWindowVisible(window) && IsWindowEnabled(window)) reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}

} // namespace

// The form itself is not visible yet when the windows are collected, so it is not disabled along
// with them.
int Form::ShowModal() {
    if (modal_ || (window_ && IsWindowVisible(window_))) throw UiError("Cannot make a visible window modal");
    modalResult_ = mrNone;
    modal_ = true;
    // The other windows of the program wait while the form is up.
    std::vector<HWND> disabled;
    EnumThreadWindows(GetCurrentThreadId(), CollectEnabledWindow, reinterpret_cast<LPARAM>(&disabled));
    for (HWND window : disabled) EnableWindow(window, FALSE);
    // Undoes the modal state on every way out, exceptions included. The other windows are enabled
    // before the form hides, because Windows then activates another window and cannot choose a
    // disabled one. IsWindow skips those destroyed in the meantime.
    struct Restore {
        Form* form;
        std::vector<HWND>& windows;
        ~Restore() {
            for (HWND window : windows)
                if (IsWindow(window)) EnableWindow(window, TRUE);
            form->Hide();
            form->modal_ = false;
        }
    } restore{this, disabled};
    Show();
    while (modalResult_ == mrNone) {
        // When HandleMessage reports false the loop ends as cancelled, without asking CloseQuery.
        if (!HandleMessage()) {
            modalResult_ = mrCancel;
            break;
        }
        // A refused close puts the result back to mrNone, and the form stays up.
        if (modalResult_ != mrNone && !CloseQuery()) modalResult_ = mrNone;
    }
    return modalResult_;
}

// For a modal form only the result is set; the loop in ShowModal notices it and does the hiding.
void Form::Close() {
    if (!CloseQuery()) return;
    if (modal_) modalResult_ = mrCancel;
    else Hide();
}

bool Form::CloseQuery() {
    CloseQueryArgs args;
    onCloseQuery.Fire(this, args);
    return args.canClose;
}

namespace {

template <class Predicate>
Button* FindButton(const WinControl& container, Predicate predicate) {
    // Searches depth first in the order of Controls. A hidden or disabled match is passed over, so
    // a later button can take its place.
    for (Control* c : container.Controls()) {
        if (auto* button = dynamic_cast<Button*>(c); button && predicate(*button) && button->Visible() && button->Enabled())
            return button;
        if (auto* inner = dynamic_cast<WinControl*>(c))
            if (Button* found = FindButton(*inner, predicate)) return found;
    }
    return nullptr;
}

// The first match in depth-first order wins if an id occurs twice; hidden and disabled controls
// are found too.
Control* FindById(const WinControl& container, int id) {
    for (Control* c : container.Controls()) {
        if (c->ControlId() == id) return c;
        if (auto* inner = dynamic_cast<WinControl*>(c))
            if (Control* found = FindById(*inner, id)) return found;
    }
    return nullptr;
}

} // namespace

Button* Form::DefaultButton() const { return FindButton(*this, [](const Button& b) { return b.Default(); }); }
Button* Form::CancelButton() const { return FindButton(*this, [](const Button& b) { return b.Cancel(); }); }
Control* Form::FindControlById(int id) const { return FindById(*this, id); }

namespace {

void ForEachButton(const WinControl& container, const std::function<void(Button&)>& action) {
    for (Control* c : container.Controls()) {
        if (auto* button = dynamic_cast<Button*>(c)) action(*button);
        if (auto* inner = dynamic_cast<WinControl*>(c)) ForEachButton(*inner, action);
    }
}

} // namespace

// A focused button shows the default border itself; for another control it returns to the default
// button. With neither, shown is null and the border is cleared everywhere.
void Form::ControlFocused(Control* control) {
    auto* focused = dynamic_cast<Button*>(control);
    Button* shown = focused ? focused : DefaultButton();
    ForEachButton(*this, [shown](Button& button) { button.ShowDefaultBorder(&button == shown); });
}

// IDOK and IDCANCEL are taken as Enter and Escape before the ids of controls are looked up. For
// other ids the high word carries the notification code to the control.
void Form::DialogCommand(WPARAM wParam) {
    WORD id = LOWORD(wParam);
    if (id == IDOK) PressDefault();
    else if (id == IDCANCEL) PressCancel();
    else if (Control* control = FindControlById(id)) control->HandleCommand(HIWORD(wParam));
}

LRESULT Form::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CLOSE:
        Close();
        // Returning 0 keeps the default handling from destroying the window; Close decides between
        // hiding and ending the modal loop.
        return 0;
    case WM_ACTIVATE:
        // Like a dialog: the focus goes back to the control that had it, not to the form itself.
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focus = GetFocus();
            // Only a focus inside this form is remembered.
            savedFocus_ = focus && IsChild(window_, focus) ? focus : nullptr;
        } else if (!HIWORD(wParam)) {
            // The remembered control may have been destroyed meanwhile, so the handle is tested
            // before use. Nothing is focused when the high word says the window is minimized.
            if (savedFocus_ && IsWindow(savedFocus_) && IsChild(window_, savedFocus_)) SetFocus(savedFocus_);
            else FocusFirstControl();
        }
        return 0;
    case DM_GETDEFID: {
        // Tells the system's dialog code which button is the default; DC_HASDEFID in the high word
        // marks the id as valid.
        Button* button = DefaultButton();
        return button ? MAKELRESULT(button->ControlId(), DC_HASDEFID) : 0;
    }
    }
    return WinControl::WindowProc(message, wParam, lParam);
}

// The static initializer runs the registration once, on the first call; its result is not used.
void InitCommonControlClasses() {
    static bool done = [] {
        INITCOMMONCONTROLSEX init{sizeof init, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES | ICC_BAR_CLASSES | ICC_UPDOWN_CLASS | ICC_TAB_CLASSES | ICC_ANIMATE_CLASS};
        return InitCommonControlsEx(&init) != FALSE;
    }();
    (void)done;
}

} // namespace ui
