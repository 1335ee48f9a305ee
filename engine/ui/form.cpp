#include "ui/form.h"

#include "ui/application.h"
#include "ui/property_builders.h"
#include "ui/timer.h"
#include "ui/ui_error.h"

#include <commctrl.h>

#include <algorithm>

namespace ui {

const ClassInfo& Form::StaticClass() {
    static const ClassInfo info = [] {
        static const ClassInfo scrolling{"TScrollingWinControl", &WinControl::StaticClass(), {}, {}};
        static const ClassInfo custom{"TCustomForm", &scrolling, {}, {}};
        ClassInfo c{"TForm", &custom, {}, Creator<Form>()};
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

Form::Form(const ClassInfo& info, Component* owner) : WinControl(info, owner) {
    InitApplication();
    InitCommonControlClasses();
    SetVisible(false);
    SetBounds(0, 0, 0, 0);
}

Form::~Form() {
    onDestroy.Fire(this);
    DestroyWindowTree();
}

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

SIZE Form::FrameSize() const {
    WindowParams params = CreationParams();
    RECT rc{0, 0, 100, 100};
    AdjustWindowRectEx(&rc, params.style, FALSE, params.exStyle);
    return SIZE{rc.right - rc.left - 100, rc.bottom - rc.top - 100};
}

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

void Form::AdjustSize() {
    if (!autoSize_ || adjusting_ || IsLoading()) return;
    int right = 0, bottom = 0;
    for (Control* c : Controls())
        if (c->Visible()) {
            right = std::max(right, c->Left() + c->Width());
            bottom = std::max(bottom, c->Top() + c->Height());
        }
    adjusting_ = true;
    SIZE frame = FrameSize();
    SetBounds(Left(), Top(), right + frame.cx, bottom + frame.cy);
    adjusting_ = false;
}

void Form::ChildBoundsChanged() { AdjustSize(); }

void Form::Loaded() {
    WinControl::Loaded();
    AdjustSize();
}

void Form::CreateWindowTree(HWND) {
    if (window_) return;
    Control::CreateWindowTree(nullptr);
    SetPropA(window_, FormWindowProperty, this);
    // The frame the system really draws decides the client size.
    RECT client;
    GetClientRect(window_, &client);
    if (client.right != clientWidth_ || client.bottom != clientHeight_) {
        SetWindowPos(window_, nullptr, 0, 0, Width() + clientWidth_ - client.right, Height() + clientHeight_ - client.bottom,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    CreateChildWindows();
}

void Form::DestroyWindowTree() {
    savedFocus_ = nullptr;
    if (window_) RemovePropA(window_, FormWindowProperty);
    WinControl::DestroyWindowTree();
}

void Form::PlaceOnScreen() {
    switch (position_) {
    case FormPosition::ScreenCenter:
    case FormPosition::DesktopCenter:
    case FormPosition::MainFormCenter:
    case FormPosition::OwnerFormCenter: {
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

void Form::Show() {
    bool wasShowing = window_ && IsWindowVisible(window_);
    if (!window_) CreateWindowTree(nullptr);
    if (!wasShowing) {
        PlaceOnScreen();
        onShow.Fire(this);
        SetWindowPos(window_, HWND_TOP, Left(), Top(), 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
        Control::SetVisible(true);
        FocusFirstControl();
    } else {
        SetForegroundWindow(window_);
    }
}

void Form::Hide() {
    if (window_) ShowWindow(window_, SW_HIDE);
    WinControl::SetVisible(false);
}

void Form::FocusFirstControl() {
    HWND focus = GetFocus();
    if (focus && (focus == window_ || IsChild(window_, focus))) return;
    std::vector<WinControl*> pending{this};
    while (!pending.empty()) {
        WinControl* container = pending.front();
        pending.erase(pending.begin());
        for (Control* c : container->TabOrderList()) {
            if (!c->Handle() || !c->Visible() || !c->Enabled()) continue;
            if (c->IsWindowedTabStop()) {
                SetFocus(c->Handle());
                return;
            }
            if (auto* inner = dynamic_cast<WinControl*>(c)) pending.push_back(inner);
        }
    }
    SetFocus(window_);
}

namespace {

BOOL CALLBACK CollectEnabledWindow(HWND window, LPARAM list) {
    if (IsWindowVisible(window) && IsWindowEnabled(window)) reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}

} // namespace

int Form::ShowModal() {
    if (modal_ || (window_ && IsWindowVisible(window_))) throw UiError("Cannot make a visible window modal");
    modalResult_ = mrNone;
    modal_ = true;
    // The other windows of the program wait while the form is up.
    std::vector<HWND> disabled;
    EnumThreadWindows(GetCurrentThreadId(), CollectEnabledWindow, reinterpret_cast<LPARAM>(&disabled));
    for (HWND window : disabled) EnableWindow(window, FALSE);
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
        if (!HandleMessage()) {
            modalResult_ = mrCancel;
            break;
        }
        if (modalResult_ != mrNone && !CloseQuery()) modalResult_ = mrNone;
    }
    return modalResult_;
}

void Form::Close() {
    if (!CloseQuery()) return;
    if (modal_) modalResult_ = mrCancel;
    else Hide();
}

bool Form::CloseQuery() {
    EventArgs args;
    onCloseQuery.Fire(this, args);
    return args.canClose;
}

namespace {

template <class Predicate>
Button* FindButton(const WinControl& container, Predicate predicate) {
    for (Control* c : container.Controls()) {
        if (auto* button = dynamic_cast<Button*>(c); button && predicate(*button) && button->Visible() && button->Enabled())
            return button;
        if (auto* inner = dynamic_cast<WinControl*>(c))
            if (Button* found = FindButton(*inner, predicate)) return found;
    }
    return nullptr;
}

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

LRESULT Form::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CLOSE:
        Close();
        return 0;
    case WM_ACTIVATE:
        // Like a dialog: the focus goes back to the control that had it, not to the form itself.
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focus = GetFocus();
            savedFocus_ = focus && IsChild(window_, focus) ? focus : nullptr;
        } else if (!HIWORD(wParam)) {
            if (savedFocus_ && IsWindow(savedFocus_) && IsChild(window_, savedFocus_)) SetFocus(savedFocus_);
            else FocusFirstControl();
        }
        return 0;
    case DM_GETDEFID: {
        Button* button = DefaultButton();
        return button ? MAKELRESULT(button->ControlId(), DC_HASDEFID) : 0;
    }
    case WM_COMMAND: {
        // Enter and Escape arrive from the dialog navigation as IDOK and IDCANCEL, or with the id of
        // the default button.
        if (lParam && GetPropA(reinterpret_cast<HWND>(lParam), "KvtControl")) break;
        WORD id = LOWORD(wParam);
        if (id == IDOK) {
            if (Button* button = DefaultButton()) button->Click();
            return 0;
        }
        if (id == IDCANCEL) {
            if (Button* button = CancelButton()) button->Click();
            return 0;
        }
        if (Control* control = FindControlById(id)) control->HandleCommand(HIWORD(wParam));
        return 0;
    }
    }
    return WinControl::WindowProc(message, wParam, lParam);
}

void InitCommonControlClasses() {
    static bool done = [] {
        INITCOMMONCONTROLSEX init{sizeof init, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
        return InitCommonControlsEx(&init) != FALSE;
    }();
    (void)done;
}

} // namespace ui
