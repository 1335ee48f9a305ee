/*
 * Keeps an icon in the notification area and shows balloons for it, either the shell's or a window
 * of the program. Changes to the icon rebuild data_ from the fields with FillIconData and send it
 * with Notify; balloon calls overwrite part of data_ in between. The shell reports back to the
 * component's message window, where WindowProc turns the messages into events. For an own balloon,
 * ShowInfoEx first brings a hidden taskbar into view and then looks up the icon's rectangle, which
 * the balloon is given as its place. The free functions get that geometry from the shell's
 * windows.
 */
#include "ui/controls/wq_tray_icon.h"

#include "base/os_identity.h"
#include "ui/controls/balloon_form.h"
#include "ui/controls/tray_icon.h"
#include "ui/message_window.h"
#include "ui/property_builders.h"

#include <commctrl.h>

#include <cctype>

namespace ui {

namespace {

// The shell's szInfo field has 256 characters, one of which is the closing zero.
constexpr size_t kShellBalloonTextLimit = 255;
constexpr int kBalloonAlpha = 255;

DWORD ShellInfoFlags(WqTrayIconInfoFlags type) {
    switch (type) {
    case WqTrayIconInfoFlags::Error: return NIIF_ERROR;
    case WqTrayIconInfoFlags::Info: return NIIF_INFO;
    case WqTrayIconInfoFlags::Warning: return NIIF_WARNING;
    // Application has no counterpart among the flags used here, so the shell's balloon shows it
    // with the information icon.
    case WqTrayIconInfoFlags::Application: return NIIF_INFO;
    case WqTrayIconInfoFlags::None: break;
    }
    return NIIF_NONE;
}

HWND FindTrayNotifyWindow() {
    HWND taskbar = FindWindowA("Shell_TrayWnd", nullptr);
    return taskbar ? FindWindowExA(taskbar, nullptr, "TrayNotifyWnd", nullptr) : nullptr;
}

BalloonRect FromRect(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

// Memory in another process: only the NT family has it, so the calls are looked up at run time.
struct RemoteMemoryCalls {
    LPVOID(WINAPI* allocate)(HANDLE, LPVOID, SIZE_T, DWORD, DWORD) = nullptr;
    BOOL(WINAPI* release)(HANDLE, LPVOID, SIZE_T, DWORD) = nullptr;
};

// Filled at the first call. A missing export leaves its pointer null, which FindIconInToolbar
// tests before it does anything else.
const RemoteMemoryCalls& RemoteMemory() {
    static const RemoteMemoryCalls calls = [] {
        RemoteMemoryCalls c;
        HMODULE kernel = GetModuleHandleA("kernel32.dll");
        c.allocate = reinterpret_cast<decltype(c.allocate)>(
            reinterpret_cast<void*>(GetProcAddress(kernel, "VirtualAllocEx")));
        c.release = reinterpret_cast<decltype(c.release)>(
            reinterpret_cast<void*>(GetProcAddress(kernel, "VirtualFreeEx")));
        return c;
    }();
    return calls;
}

// The icon's button in the notification area's toolbar, which lives in the shell's process.
bool FindIconInToolbar(HWND toolbar, HWND window, UINT id, BalloonRect& rect) {
    // The toolbar messages write their answer through a pointer that must be valid in the shell's
    // process. So a block is allocated there, each message fills it, and ReadProcessMemory copies
    // the content over here.
    const RemoteMemoryCalls& memory = RemoteMemory();
    if (!memory.allocate || !memory.release) return false;
    DWORD processId = 0;
    GetWindowThreadProcessId(toolbar, &processId);
    HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, processId);
    if (!process) return false;
    bool found = false;
    const LRESULT count = SendMessageA(toolbar, TB_BUTTONCOUNT, 0, 0);
    // One block serves both messages, since a RECT is smaller than a TBBUTTON. Without buttons
    // nothing is allocated and the loop does not run.
    void* remote = count > 0 ? memory.allocate(process, nullptr, sizeof(TBBUTTON), MEM_COMMIT, PAGE_READWRITE) : nullptr;
    for (LRESULT i = 0; remote && i < count; ++i) {
        TBBUTTON button{};
        SIZE_T read = 0;
        if (!SendMessageA(toolbar, TB_GETBUTTON, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(remote)) ||
            !ReadProcessMemory(process, remote, &button, sizeof button, &read))
            continue;
        // The button's dwData is taken as an address in the shell's process where a window handle
        // and an icon id stand first. Together they identify an icon, as ids are unique only
        // within one window.
        struct {
            HWND window;
            UINT id;
        } owner{};
        if (!ReadProcessMemory(process, reinterpret_cast<void*>(button.dwData), &owner, sizeof owner, &read) ||
            owner.window != window || owner.id != id)
            continue;
        // The icon is there but has no visible place, so the search ends with false and the caller
        // may fall back.
        if (button.fsState & TBSTATE_HIDDEN) break;
        RECT item{};
        if (SendMessageA(toolbar, TB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(remote)) &&
            ReadProcessMemory(process, remote, &item, sizeof item, &read)) {
            // The rectangle comes in the toolbar's client coordinates; its two corners are
            // converted to screen coordinates.
            MapWindowPoints(toolbar, nullptr, reinterpret_cast<POINT*>(&item), 2);
            rect = FromRect(item);
            found = true;
        }
        break;
    }
    // Every way out of the loop leads here, so the block and the handle are given back.
    // MEM_RELEASE demands a size of 0.
    if (remote) memory.release(process, remote, 0, MEM_RELEASE);
    CloseHandle(process);
    return found;
}

} // namespace

// With version 5 and useOwnInfo false, a text of 255 characters still goes to the shell and one of
// 256 to the own balloon.
bool NeedsOwnBalloon(bool useOwnInfo, unsigned systemMajorVersion, size_t textLength) {
    return useOwnInfo || systemMajorVersion < 5 || textLength > kShellBalloonTextLimit;
}

TaskbarEdge GetTaskbarEdge() {
    APPBARDATA bar{};
    bar.cbSize = sizeof bar;
    bar.hWnd = FindWindowA("Shell_TrayWnd", nullptr);
    // Bottom also stands for a missing taskbar or a failed query; callers cannot tell these apart.
    if (!bar.hWnd || !SHAppBarMessage(ABM_GETTASKBARPOS, &bar)) return TaskbarEdge::Bottom;
    switch (bar.uEdge) {
    case ABE_LEFT: return TaskbarEdge::Left;
    case ABE_TOP: return TaskbarEdge::Top;
    case ABE_RIGHT: return TaskbarEdge::Right;
    default: return TaskbarEdge::Bottom;
    }
}

namespace {

constexpr DWORD kTaskbarShowWaitMs = 2000;

// An auto-hiding taskbar is out of sight while the bar the shell knows for its edge does not sit where the
// taskbar says it is.
bool TaskbarHidden(UINT edge, const RECT& place) {
    APPBARDATA query{};
    query.cbSize = sizeof query;
    query.uEdge = edge;
    auto bar = reinterpret_cast<HWND>(SHAppBarMessage(ABM_GETAUTOHIDEBAR, &query));
    RECT shown{};
    // No auto-hiding bar on that edge counts as not hidden, which also ends the wait in
    // ShowHiddenTaskbar.
    return bar && GetWindowRect(bar, &shown) && !EqualRect(&shown, &place);
}

} // namespace

void ShowHiddenTaskbar() {
    APPBARDATA bar{};
    bar.cbSize = sizeof bar;
    bar.hWnd = FindWindowA("Shell_TrayWnd", nullptr);
    if (!bar.hWnd || !(SHAppBarMessage(ABM_GETSTATE, &bar) & ABS_AUTOHIDE)) return;
    if (!SHAppBarMessage(ABM_GETTASKBARPOS, &bar) || !TaskbarHidden(bar.uEdge, bar.rc)) return;
    // The shell slides the bar in when the mouse reaches it; only then has the icon a place to point at.
    POINT cursor{};
    GetCursorPos(&cursor);
    // Only the coordinate across the edge changes. With the cursor at (500, 300) and a bottom bar
    // whose top is 1040, it goes to (500, 1040).
    if (bar.uEdge == ABE_TOP || bar.uEdge == ABE_BOTTOM) SetCursorPos(cursor.x, bar.rc.top);
    else SetCursorPos(bar.rc.left, cursor.y);
    // The unsigned difference of tick counts stays right when the counter wraps around to zero
    // during the wait.
    const DWORD start = GetTickCount();
    while (TaskbarHidden(bar.uEdge, bar.rc) && GetTickCount() - start < kTaskbarShowWaitMs) Sleep(0);
}

BalloonRect GetWorkArea() {
    RECT work{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    HWND taskbar = FindWindowA("Shell_TrayWnd", nullptr);
    // A taskbar that is not on screen covers nothing.
    if (!taskbar || !IsWindowVisible(taskbar)) return FromRect(work);
    APPBARDATA state{};
    state.cbSize = sizeof state;
    const UINT flags = static_cast<UINT>(SHAppBarMessage(ABM_GETSTATE, &state));
    // The system's work area already leaves out such a taskbar. In the other cases the bar is cut
    // off below: a bottom bar starting at 1040 turns a work.bottom of 1080 into 1040.
    if ((flags & ABS_ALWAYSONTOP) && !(flags & ABS_AUTOHIDE)) return FromRect(work);
    RECT bar{};
    GetWindowRect(taskbar, &bar);
    switch (GetTaskbarEdge()) {
    case TaskbarEdge::Left: work.left = bar.right; break;
    case TaskbarEdge::Top: work.top = bar.bottom; break;
    case TaskbarEdge::Right: work.right = bar.left; break;
    case TaskbarEdge::Bottom: work.bottom = bar.top; break;
    }
    return FromRect(work);
}

bool GetTrayIconRect(HWND window, UINT id, BalloonRect& rect, bool noFallback) {
    // Emptied first, so the caller has an empty rectangle rather than old values when the result
    // is false.
    rect = {};
    HWND notify = FindTrayNotifyWindow();
    if (!notify) return false;
    if (IsWindowsNT()) {
        HWND toolbar = FindWindowExA(notify, nullptr, "ToolbarWindow32", nullptr);
        if (toolbar && FindIconInToolbar(toolbar, window, id, rect)) return true;
    }
    if (noFallback || !IsWindowsXPOrLater()) return false;
    RECT area{};
    GetWindowRect(notify, &area);
    const TaskbarEdge edge = GetTaskbarEdge();
    if (edge == TaskbarEdge::Top || edge == TaskbarEdge::Bottom) {
        // A square of 16 pixels at the left end, centred in height and moved down by one. For an
        // area with left 1700, top 1040 and bottom 1080 it spans 1701 to 1717 and 1053 to 1069.
        rect.left = area.left + 1;
        rect.right = rect.left + 16;
        rect.top = area.top + (area.bottom - area.top - 16) / 2 + 1;
        rect.bottom = rect.top + 16;
    } else {
        // On a vertical taskbar the square sits at the top end and is centred across the width.
        rect.top = area.top + 2;
        rect.bottom = rect.top + 16;
        rect.left = area.left + (area.right - area.left - 16) / 2;
        rect.right = rect.left + 16;
    }
    return true;
}

const ClassInfo& WqTrayIcon::StaticClass() {
    static const ClassInfo info = [] {
        ClassInfo c{"TWqTrayIcon", &Component::StaticClass(), {}, Creator<WqTrayIcon>()};
        // The value names of InfoFlags stand in the order of the WqTrayIconInfoFlags enumerators,
        // from Error to Application; keep the two lists in step.
        c.properties = {
            Ord("Active", &WqTrayIcon::Active, &WqTrayIcon::SetActive, PropKind::Boolean),
            Str("Tip", &WqTrayIcon::Tip, &WqTrayIcon::SetTip),
            Str("InfoText", &WqTrayIcon::InfoText, &WqTrayIcon::SetInfoText),
            Str("InfoTitle", &WqTrayIcon::InfoTitle, &WqTrayIcon::SetInfoTitle),
            Ord("InfoTimeout", &WqTrayIcon::InfoTimeout, &WqTrayIcon::SetInfoTimeout),
            Ord("InfoFlags", &WqTrayIcon::InfoFlags, &WqTrayIcon::SetInfoFlags, PropKind::Enum,
                {"niifError", "niifInfo", "niifNone", "niifWarning", "niifApplication"}),
            Ord("UseOwnInfo", &WqTrayIcon::UseOwnInfo, &WqTrayIcon::SetUseOwnInfo, PropKind::Boolean),
            Ord("FadeEffect", &WqTrayIcon::FadeEffect, &WqTrayIcon::SetFadeEffect, PropKind::Boolean),
            EventProp("OnClick", &WqTrayIcon::onClick),
            EventProp("OnDblClick", &WqTrayIcon::onDblClick),
            EventProp("OnMouseMove", &WqTrayIcon::onMouseMove),
            EventProp("OnMouseDown", &WqTrayIcon::onMouseDown),
            EventProp("OnMouseUp", &WqTrayIcon::onMouseUp),
            EventProp("OnBalloonShow", &WqTrayIcon::onBalloonShow),
            EventProp("OnBalloonHide", &WqTrayIcon::onBalloonHide),
            EventProp("OnBalloonTimeout", &WqTrayIcon::onBalloonTimeout),
            EventProp("OnBalloonUserClick", &WqTrayIcon::onBalloonUserClick),
        };
        return c;
    }();
    return info;
}

WqTrayIcon::WqTrayIcon(Component* owner) : Component(StaticClass(), owner) {
    // The window must exist before any property is set, because setters such as SetTip call
    // FillIconData, which needs its handle.
    window_ = std::make_unique<MessageWindow>(
        [this](UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
            return WindowProc(message, wParam, lParam, handled);
        });
}

WqTrayIcon::~WqTrayIcon() {
    // The current balloon may belong to another icon, so it is closed only if this one owns it.
    // The shell's icon is removed next, while the window it names still exists, as window_ goes
    // only after this body.
    if (CurrentBalloon() && CurrentBalloon()->TrayIconOwner() == this) CloseCurrentBalloon(true);
    if (active_) Notify(NIM_DELETE);
    if (icon_) DestroyIcon(icon_);
}

HWND WqTrayIcon::WindowHandle() const { return window_->Handle(); }

void WqTrayIcon::FillIconData() {
    // Starting from an empty structure drops what a balloon call left behind. After ShowInfoEx
    // uFlags is NIF_INFO alone, and sending that again would repeat the balloon instead of
    // changing the tip.
    data_ = NOTIFYICONDATAA{};
    // This size covers the layout that has the balloon fields but not the GUID added after them.
    data_.cbSize = NOTIFYICONDATAA_V2_SIZE;
    data_.hWnd = window_->Handle();
    data_.uID = kIconId;
    data_.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data_.uCallbackMessage = kCallbackMessage;
    data_.hIcon = icon_;
    CopyCut(data_.szTip, tip_);
}

bool WqTrayIcon::Notify(DWORD message) {
    while (!TrayIconLinks().notify(message, &data_)) {
        // Reset for each attempt, so the handler has to ask anew every time; without a handler the
        // first refusal is final.
        bool retry = false;
        if (onFail) onFail(*this, retry);
        if (!retry) return false;
    }
    return true;
}

void WqTrayIcon::SetActive(bool value) {
    if (value == active_) return;
    // Records the wish, not the shell's answer: it stays true when NIM_ADD is refused, and
    // WindowProc adds the icon once the taskbar is made again.
    active_ = value;
    if (value) {
        FillIconData();
        Notify(NIM_ADD);
    } else {
        // Removal goes by window and id, which data_ still holds from an earlier filling.
        Notify(NIM_DELETE);
    }
}

void WqTrayIcon::SetIcon(HICON icon) {
    if (icon_) DestroyIcon(icon_);
    // The component owns this copy and destroys it; the caller keeps its own handle.
    icon_ = icon ? CopyIcon(icon) : nullptr;
    FillIconData();
    Notify(NIM_MODIFY);
}

void WqTrayIcon::SetTip(const std::string& value) {
    tip_ = value;
    FillIconData();
    Notify(NIM_MODIFY);
}

void WqTrayIcon::SetInfoTitle(const std::string& value) {
    if (value == infoTitle_) return;
    infoTitle_ = value;
    FillIconData();
    Notify(NIM_MODIFY);
}

void WqTrayIcon::ShowInfo() { ShowInfoEx(infoText_, infoTitle_, infoFlags_); }

void WqTrayIcon::ShowInfoEx(const std::string& text, const std::string& title, WqTrayIconInfoFlags type, HICON icon,
                            const BalloonClientFactory& client) {
    if (client || NeedsOwnBalloon(useOwnInfo_, CurrentOs().major, text.size())) {
        HideBalloon(false);
        ShowHiddenTaskbar();
        BalloonRect rect;
        GetTrayIconRect(window_->Handle(), kIconId, rect, false);
        // The timeout is kept in milliseconds and passed here in whole seconds: 10000 gives 10,
        // and anything below 1000 gives 0.
        ShowBalloon(title, text, type, rect, infoTimeout_ / 1000, kBalloonAlpha, fadeEffect_, icon, this, client);
        return;
    }
    HideBalloon(true);
    // HideBalloon has just used data_ for its empty balloon, so it is filled again before the new
    // texts go in.
    FillIconData();
    data_.dwInfoFlags = ShellInfoFlags(type);
    // Replaces the flags instead of adding to them, so the shell leaves icon and tip alone.
    data_.uFlags = NIF_INFO;
    CopyCut(data_.szInfo, text);
    CopyCut(data_.szInfoTitle, title);
    data_.uTimeout = static_cast<UINT>(infoTimeout_);
    Notify(NIM_MODIFY);
}

void WqTrayIcon::HideBalloon(bool closeOwn) {
    if (closeOwn) CloseCurrentBalloon(false);
    // Systems outside the NT family have no shell balloon to clear.
    if (!IsWindowsNT()) return;
    FillIconData();
    data_.dwInfoFlags = 0;
    data_.uFlags = NIF_INFO;
    // An empty text is how the shell is told to remove the balloon it shows.
    data_.szInfo[0] = '\0';
    data_.szInfoTitle[0] = '\0';
    data_.uTimeout = static_cast<UINT>(infoTimeout_);
    Notify(NIM_MODIFY);
}

bool WqTrayIcon::GetIconRect(BalloonRect& rect) const {
    return GetTrayIconRect(window_->Handle(), kIconId, rect, true);
}

LRESULT WqTrayIcon::WindowProc(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
    (void)wParam;
    if (message == TaskbarCreatedMessage()) {
        // A restarted shell has lost its icons and announces its new taskbar with this message, so
        // an active icon is added again.
        if (active_) {
            FillIconData();
            Notify(NIM_ADD);
        }
        return 0;
    }
    if (message != kCallbackMessage) {
        // Cleared only for messages that are neither the taskbar's nor the icon's.
        handled = false;
        return 0;
    }
    const int shift = TrayKeyShift();
    // lParam carries the mouse or balloon message. The icon id in wParam is not needed, as this
    // window has just one icon.
    switch (static_cast<UINT>(lParam)) {
    case WM_MOUSEMOVE: FireTrayMouse(this, onMouseMove, 0, shift); break;
    case WM_LBUTTONDOWN:
        buttons_ |= 1;
        FireTrayMouse(this, onMouseDown, 0, shift);
        break;
    case WM_LBUTTONUP:
        // A click needs a press seen before. A double click arrives as down, up, double click, up;
        // the double click sets no bit, so the last release fires onMouseUp but no second onClick.
        if (buttons_ & 1) {
            buttons_ &= ~1;
            onClick.Fire(this);
        }
        FireTrayMouse(this, onMouseUp, 0, shift);
        break;
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK: onDblClick.Fire(this); break;
    case WM_RBUTTONDOWN:
        // buttons_ holds bits, 1 for left and 2 for right, while the events get button numbers, 0
        // and 1.
        buttons_ |= 2;
        FireTrayMouse(this, onMouseDown, 1, shift);
        break;
    case WM_RBUTTONUP:
        buttons_ &= ~2;
        FireTrayMouse(this, onMouseUp, 1, shift);
        break;
    case NIN_BALLOONSHOW: onBalloonShow.Fire(this); break;
    case NIN_BALLOONHIDE: onBalloonHide.Fire(this); break;
    case NIN_BALLOONTIMEOUT: onBalloonTimeout.Fire(this); break;
    case NIN_BALLOONUSERCLICK: onBalloonUserClick.Fire(this); break;
    default: break;
    }
    return 0;
}

} // namespace ui
