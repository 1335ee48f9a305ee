/*
 * Keeps one icon in the taskbar's notification area, with its tip, balloon, frame animation and
 * mouse events. data_ is the record handed to the shell: setters change it and Notify sends it
 * whole, its uFlags telling the shell which fields count. The shell reports back through a hidden
 * window, whose WindowProc passes mouse and balloon codes to HandleMouse. A timer steps through
 * the image list while the icon is animated. icon_ is the resting picture and currentIcon_ the one
 * on show, each a copy owned here.
 */
#include "ui/controls/tray_icon.h"

#include "ui/application.h"
#include "ui/message_window.h"
#include "ui/property_builders.h"
#include "ui/timer.h"
#include "ui/ui_error.h"

namespace ui {

namespace {

constexpr int kDefaultBalloonTimeoutMs = 3000;
constexpr int kDefaultAnimateIntervalMs = 1000;

TrayLinks DefaultTrayLinks() {
    TrayLinks links;
    links.notify = [](DWORD message, NOTIFYICONDATAA* data) { return Shell_NotifyIconA(message, data); };
    return links;
}

// Both calls return shared icons, which must not be destroyed; ReplaceIcon stores a copy.
HICON ApplicationIcon() {
    HICON icon = LoadIconA(GetModuleHandleA(nullptr), "MAINICON");
    return icon ? icon : LoadIconA(nullptr, IDI_APPLICATION);
}

std::string ApplicationTitle() {
    char title[256] = "";
    if (HWND window = ApplicationWindow()) GetWindowTextA(window, title, sizeof title);
    return title;
}

// The slot owns its icon and the caller keeps its own. The old icon is destroyed before the new
// one is copied, so icon must not be the handle in the slot itself.
void ReplaceIcon(HICON& slot, HICON icon) {
    if (slot) DestroyIcon(slot);
    slot = icon ? CopyIcon(icon) : nullptr;
}

} // namespace

int TrayKeyShift() {
    int shift = 0;
    // GetKeyState sets the top bit while a key is down, which makes the value negative.
    if (GetKeyState(VK_SHIFT) < 0) shift |= kShiftShift;
    if (GetKeyState(VK_CONTROL) < 0) shift |= kShiftCtrl;
    if (GetKeyState(VK_MENU) < 0) shift |= kShiftAlt;
    return shift;
}

void FireTrayMouse(Component* sender, const Event& event, int button, int shift) {
    if (!event) return;
    POINT cursor{};
    GetCursorPos(&cursor);
    TrayMouseArgs args;
    args.x = cursor.x;
    args.y = cursor.y;
    args.button = button;
    args.shift = shift;
    event.Fire(sender, args);
}

// Notify looks the table up on every call, so a replaced link also takes effect for icons that
// already exist.
TrayLinks& TrayIconLinks() {
    static TrayLinks links = DefaultTrayLinks();
    return links;
}

void ResetTrayIconLinks() { TrayIconLinks() = DefaultTrayLinks(); }

// The taskbar broadcasts this message when it is created anew, as after a restart of the shell;
// icons added before are gone by then.
UINT TaskbarCreatedMessage() {
    static const UINT message = RegisterWindowMessageA("TaskbarCreated");
    return message;
}

const ClassInfo& TrayIcon::StaticClass() {
    static const ClassInfo info = [] {
        ClassInfo c{"TTrayIcon", &Component::StaticClass(), {}, Creator<TrayIcon>()};
        c.properties = {
            Ord("Animate", &TrayIcon::Animate, &TrayIcon::SetAnimate, PropKind::Boolean),
            Ord("AnimateInterval", &TrayIcon::AnimateInterval, &TrayIcon::SetAnimateInterval),
            Str("Hint", &TrayIcon::Hint, &TrayIcon::SetHint),
            Str("BalloonHint", &TrayIcon::BalloonHint, &TrayIcon::SetBalloonHint),
            Str("BalloonTitle", &TrayIcon::BalloonTitle, &TrayIcon::SetBalloonTitle),
            Ord("BalloonTimeout", &TrayIcon::BalloonTimeout, &TrayIcon::SetBalloonTimeout),
            Ord("BalloonFlags", &TrayIcon::GetBalloonFlags, &TrayIcon::SetBalloonFlags, PropKind::Enum,
                {"bfNone", "bfInfo", "bfWarning", "bfError"}),
            Ord("IconIndex", &TrayIcon::IconIndex, &TrayIcon::SetIconIndex),
            Ord("Visible", &TrayIcon::Visible, &TrayIcon::SetVisible, PropKind::Boolean),
            EventProp("OnClick", &TrayIcon::onClick),
            EventProp("OnDblClick", &TrayIcon::onDblClick),
            EventProp("OnMouseMove", &TrayIcon::onMouseMove),
            EventProp("OnMouseUp", &TrayIcon::onMouseUp),
            EventProp("OnMouseDown", &TrayIcon::onMouseDown),
            EventProp("OnAnimate", &TrayIcon::onAnimate),
        };
        return c;
    }();
    return info;
}

TrayIcon::TrayIcon(Component* owner) : Component(StaticClass(), owner) {
    // Its menu needs the application window in the foreground; a silent run may have made none yet.
    if (IsMainThread()) InitApplication();
    timer_ = std::make_unique<Timer>(nullptr);
    timer_->SetEnabled(false);
    timer_->SetInterval(kDefaultAnimateIntervalMs);
    timer_->onTimer.handler = [this](Component*, EventArgs&) { DoOnAnimate(); };
    window_ = std::make_unique<MessageWindow>(
        [this](UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
            return WindowProc(message, wParam, lParam, handled);
        });
    // The size of the shell 5 layout, which every shell since Windows 2000 reads with balloons.
    data_.cbSize = NOTIFYICONDATAA_V2_SIZE;
    data_.hWnd = window_->Handle();
    // The shell tells icons apart by window and number together, so neither may change while the
    // icon is shown.
    data_.uID = static_cast<UINT>(reinterpret_cast<UINT_PTR>(window_->Handle()));
    data_.uTimeout = kDefaultBalloonTimeoutMs;
    data_.uFlags = NIF_MESSAGE | NIF_ICON;
    data_.uCallbackMessage = kCallbackMessage;
    const std::string title = ApplicationTitle();
    CopyCut(data_.szTip, title);
    if (!title.empty()) data_.uFlags |= NIF_TIP;
    Refresh();
}

// The shell's entry goes first, while the window it names still exists; a failure is ignored, as
// for an icon that was never shown. The timer goes before the icons, because its handler captures
// this and swaps them.
TrayIcon::~TrayIcon() {
    Notify(NIM_DELETE);
    timer_.reset();
    if (currentIcon_) DestroyIcon(currentIcon_);
    if (icon_) DestroyIcon(icon_);
}

HWND TrayIcon::WindowHandle() const { return window_->Handle(); }

bool TrayIcon::Notify(DWORD message) { return TrayIconLinks().notify(message, &data_) != FALSE; }

// data_ only borrows the handle. SetCurrentIcon destroys the icon data_.hIcon still points to, so
// each call of it has to be followed by a refresh before anything else is sent.
void TrayIcon::Refresh() {
    data_.hIcon = currentIcon_;
    if (visible_) Notify(NIM_MODIFY);
}

void TrayIcon::SetCurrentIcon(HICON icon) { ReplaceIcon(currentIcon_, icon); }

void TrayIcon::SetDefaultIcon() {
    SetCurrentIcon(icon_ ? icon_ : ApplicationIcon());
    Refresh();
}

void TrayIcon::SetVisible(bool value) {
    if (value == visible_) return;
    visible_ = value;
    // Gives NIM_ADD a picture to show. An animated icon that already has a frame keeps it and does
    // not jump back to the resting one.
    if (!animate_ || !currentIcon_) SetDefaultIcon();
    if (visible_) {
        if (!Notify(NIM_ADD)) throw UiError("Cannot create shell notification icon");
    } else if (!IsLoading()) {
        if (!Notify(NIM_DELETE)) throw UiError("Cannot remove shell notification icon");
    }
    // Hiding pauses the animation and showing resumes it; animate_ itself is unchanged.
    if (animate_) timer_->SetEnabled(value);
}

void TrayIcon::SetHint(const std::string& value) {
    if (value == hint_) return;
    hint_ = value;
    CopyCut(data_.szTip, value);
    if (value.empty()) data_.uFlags &= ~static_cast<UINT>(NIF_TIP);
    else data_.uFlags |= NIF_TIP;
    Refresh();
}

// The new text shows at once only while NIF_INFO is set, from ShowBalloonHint until HandleMouse
// clears it; otherwise it waits in data_ for the next balloon.
void TrayIcon::SetBalloonHint(const std::string& value) {
    if (value == balloonHint_) return;
    balloonHint_ = value;
    CopyCut(data_.szInfo, value);
    Notify(NIM_MODIFY);
}

void TrayIcon::SetBalloonTitle(const std::string& value) {
    if (value == balloonTitle_) return;
    balloonTitle_ = value;
    CopyCut(data_.szInfoTitle, value);
    Notify(NIM_MODIFY);
}

int TrayIcon::BalloonTimeout() const { return static_cast<int>(data_.uTimeout); }
void TrayIcon::SetBalloonTimeout(int value) { data_.uTimeout = static_cast<UINT>(value); }

void TrayIcon::ShowBalloonHint() {
    data_.uFlags |= NIF_INFO;
    // The order bfNone, bfInfo, bfWarning, bfError matches the shell's NIIF values 0 to 3, so a
    // cast is enough.
    data_.dwInfoFlags = static_cast<DWORD>(balloonFlags_);
    Notify(NIM_MODIFY);
}

void TrayIcon::SetIcon(HICON icon) {
    ReplaceIcon(icon_, icon);
    SetCurrentIcon(icon);
    Refresh();
}

// The list is borrowed, neither copied nor destroyed here, and must outlive its use. Setting one
// leaves the picture alone until the index next changes.
void TrayIcon::SetIcons(HIMAGELIST images) {
    icons_ = images;
    if (!images) SetDefaultIcon();
}

void TrayIcon::SetAnimate(bool value) {
    if (value == animate_) return;
    animate_ = value;
    // Turned on while the icon is hidden, the timer waits for SetVisible to start it.
    if (icons_ && ImageList_GetImageCount(icons_) > 0 && visible_) timer_->SetEnabled(value);
    // The last frame stays on show.
    if (!value && currentIcon_) ReplaceIcon(icon_, currentIcon_);
}

int TrayIcon::AnimateInterval() const { return timer_->Interval(); }
void TrayIcon::SetAnimateInterval(int value) { timer_->SetInterval(value); }

void TrayIcon::SetIconIndex(int value) {
    if (value == iconIndex_) return;
    iconIndex_ = value;
    if (icons_) {
        HICON frame = ImageList_GetIcon(icons_, value, ILD_NORMAL);
        SetCurrentIcon(frame);
        // ImageList_GetIcon makes a new icon for the caller, and SetCurrentIcon has taken its own
        // copy, so this one would leak.
        if (frame) DestroyIcon(frame);
    }
    Refresh();
}

void TrayIcon::DoOnAnimate() {
    onAnimate.Fire(this);
    const int count = icons_ ? ImageList_GetImageCount(icons_) : 0;
    // Wraps at the end: with 4 frames, 2 goes to 3 and 3 to 0. The event has fired before, so its
    // handler still sees the old index.
    SetIconIndex(iconIndex_ + 1 < count ? iconIndex_ + 1 : 0);
    Refresh();
}

void TrayIcon::HandleMouse(UINT mouseMessage) {
    const int shift = TrayKeyShift();
    switch (mouseMessage) {
    case WM_MOUSEMOVE: FireTrayMouse(this, onMouseMove, 0, shift); break;
    case WM_LBUTTONDOWN:
        FireTrayMouse(this, onMouseDown, 0, shift | kShiftLeft);
        clicked_ = true;
        break;
    case WM_LBUTTONUP:
        // A click needs a press seen first. A double click arrives as down, up, double click, up;
        // with a click handler set, the first up clears clicked_, so the last one brings no second
        // click.
        if (clicked_ && onClick) {
            onClick.Fire(this);
            clicked_ = false;
        }
        FireTrayMouse(this, onMouseUp, 0, shift | kShiftLeft);
        break;
    case WM_RBUTTONDOWN: FireTrayMouse(this, onMouseDown, 1, shift | kShiftRight); break;
    case WM_RBUTTONUP:
        FireTrayMouse(this, onMouseUp, 1, shift | kShiftRight);
        if (popupMenu) {
            // In the foreground first, or the menu would not close when the user clicks elsewhere.
            SetForegroundWindow(ApplicationWindow());
            ProcessMessages();
            POINT cursor{};
            GetCursorPos(&cursor);
            popupMenu(cursor.x, cursor.y);
        }
        break;
    case WM_MBUTTONDOWN: FireTrayMouse(this, onMouseDown, 2, shift | kShiftMiddle); break;
    case WM_MBUTTONUP: FireTrayMouse(this, onMouseUp, 2, shift | kShiftMiddle); break;
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK: onDblClick.Fire(this); break;
    case NIN_BALLOONHIDE:
    case NIN_BALLOONTIMEOUT:
        // A later refresh must not bring the balloon back.
        data_.uFlags &= ~static_cast<UINT>(NIF_INFO);
        break;
    default: break;
    }
}

LRESULT TrayIcon::WindowProc(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
    (void)wParam;
    // Agrees to the end of the session; a 0 here would hold it up.
    if (message == WM_QUERYENDSESSION) return 1;
    if (message == WM_ENDSESSION) {
        // wParam is true when the session really ends. The process may then be stopped without
        // running the destructor, so the icon is removed now.
        if (wParam) Notify(NIM_DELETE);
        return 0;
    }
    if (message == kCallbackMessage) {
        // lParam is the mouse message or balloon code itself; positions come from the cursor
        // instead.
        HandleMouse(static_cast<UINT>(lParam));
        return 0;
    }
    if (message == TaskbarCreatedMessage()) {
        // The new taskbar knows nothing of the icon, so it is added again from data_, which still
        // holds its picture and tip.
        if (visible_) Notify(NIM_ADD);
        return 0;
    }
    // Reached only by messages not dealt with above; the other paths leave handled as the caller
    // set it.
    handled = false;
    return 0;
}

} // namespace ui
