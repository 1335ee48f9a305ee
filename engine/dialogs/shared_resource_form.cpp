/*
 * Keeps a single hidden form in PoolSlot: EnsureImageListPool creates it on demand,
 * FreeImageListPool destroys it, and ImageListPool returns null while there is none. The form's
 * timers are created disabled and wait for other code to enable them. Watchdog ticks go to
 * WatchdogTick with the worker's id, tray clicks to RestoreWizardWindow, and the thumbnail
 * button's click to the About box link. Handlers that need the wizard window read its handle from
 * Executor() at the time of the call, as the dialog on screen changes during a run.
 */
#include "dialogs/shared_resource_form.h"

#include "base/os_identity.h"
#include "dialogs/dialog_runtime.h"
#include "dialogs/feature_tree.h"
#include "dialogs/pool_template.h"
#include "dialogs/taskbar_list.h"
#include "script/taskbar_state.h"
#include "script/run_state.h"
#include "ui/controls/image_lists.h"
#include "ui/controls/popup_menus.h"
#include "ui/controls/tray_icon.h"
#include "ui/controls/wq_tray_icon.h"
#include "ui/timer.h"

#include <shobjidl.h>

#include <memory>

namespace dialogs {

namespace {

constexpr int kThumbImageSize = 24;
constexpr int kOverlayImageSize = 32;
constexpr int kThumbButtonDelayMs = 314;

// A function-local static is built on first use, so it cannot be reached before its construction.
// The slot is filled only after the form's constructor has finished; code called from that
// constructor still sees ImageListPool() as null.
std::unique_ptr<TImageListPool>& PoolSlot() {
    static std::unique_ptr<TImageListPool> pool;
    return pool;
}

// The tick handler gets the timer itself, so a watchdog can switch its own timer off. The captured
// pointer stays valid because the handler is stored in that same timer.
ui::Timer* NewTimer(ui::Component* owner, const char* name, int interval, std::function<void(ui::Timer&)> onTick) {
    auto* timer = new ui::Timer(owner);
    timer->SetName(name);
    timer->SetEnabled(false);
    timer->SetInterval(interval);
    timer->onTimer.handler = [timer, onTick = std::move(onTick)](ui::Component*, ui::EventArgs&) { onTick(*timer); };
    return timer;
}

// The caller owns the list. It can be null, or empty when neither icon loads, so image 0 is not
// guaranteed.
HIMAGELIST ApplicationIconList(int size) {
    HIMAGELIST list = ImageList_Create(size, size, ILC_COLOR32 | ILC_MASK, 1, 0);
    HICON icon = static_cast<HICON>(LoadImageA(GetModuleHandleA(nullptr), "MAINICON", IMAGE_ICON, size, size, 0));
    // A null module means the system's own icon; such icons must be loaded with LR_SHARED and not
    // destroyed.
    if (!icon) icon = static_cast<HICON>(LoadImageA(nullptr, MAKEINTRESOURCEA(32512), IMAGE_ICON, size, size, LR_SHARED));
    if (list && icon) ImageList_AddIcon(list, icon);
    return list;
}

// The application's icon drawn small on the menu's colour, which the menu shows as transparent ground.
HBITMAP MenuPicture(bool withIcon) {
    constexpr int kSize = 16;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    // Made from the screen and not from the memory context, which starts with a monochrome bitmap
    // and would pass that format on.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, kSize, kSize);
    HGDIOBJ old = SelectObject(memory, bitmap);
    RECT all{0, 0, kSize, kSize};
    FillRect(memory, &all, GetSysColorBrush(COLOR_MENU));
    if (withIcon) {
        HICON icon = static_cast<HICON>(LoadImageA(GetModuleHandleA(nullptr), "MAINICON", IMAGE_ICON, kSize, kSize, 0));
        if (!icon) icon = static_cast<HICON>(LoadImageA(nullptr, MAKEINTRESOURCEA(32512), IMAGE_ICON, kSize, kSize, LR_SHARED));
        if (icon) DrawIconEx(memory, 0, 0, icon, kSize, kSize, 0, nullptr, DI_NORMAL);
    }
    // The bitmap has to leave the context before it is handed out, because a bitmap still selected
    // into one cannot be freely used or deleted elsewhere.
    SelectObject(memory, old);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return bitmap;
}

} // namespace

TImageListPool::TImageListPool() {
    SetName("ImageListPool");
    SetCaption("ImageListPool");
    ImageList = new ui::ImageList(this);
    ImageList->SetName("ImageList");
    // Entries without an image are skipped, and those after them then take lower indexes; the
    // feature tree relies on 0 and 1.
    for (const auto& image : FeatureImageSet())
        if (image) ImageList->Add(*image);
    // The popup is given its image list by name, so the text must match the SetName call above.
    Popup = NewFeaturePopup(this, "ImageList");
    thzTimer = NewTimer(this, "thzTimer", kWatchdogIntervalMs, [](ui::Timer& t) { WatchdogTick(WatchdogId::CopyMedia, t); });
    thyTimer = NewTimer(this, "thyTimer", kWatchdogIntervalMs, [](ui::Timer& t) { WatchdogTick(WatchdogId::GrabMedia, t); });
    thxTimer = NewTimer(this, "thxTimer", kWatchdogIntervalMs, [](ui::Timer& t) { WatchdogTick(WatchdogId::ExtractMedia, t); });
    traxTimer = NewTimer(this, "traxTimer", kWatchdogIntervalMs, [](ui::Timer& t) { WatchdogTick(WatchdogId::RunAs, t); });
    tdemTimer = NewTimer(this, "tdemTimer", kWatchdogIntervalMs, [](ui::Timer& t) { WatchdogTick(WatchdogId::DirectExtract, t); });
    traTimer = NewTimer(this, "traTimer", kWatchdogIntervalMs, [](ui::Timer& t) { WatchdogTick(WatchdogId::RunApp, t); });
    tfafTimer = NewTimer(this, "tfafTimer", kWatchdogIntervalMs, [](ui::Timer& t) { WatchdogTick(WatchdogId::FindFiles, t); });
    plugTimer = NewTimer(this, "plugTimer", kWatchdogIntervalMs, [](ui::Timer& t) { WatchdogTick(WatchdogId::Plugin, t); });
    // WatchdogTimer indexes this array with the numeric value of WatchdogId, so the order must
    // follow that enumeration and not the order of creation above: the Plugin timer at 0, the
    // FindFiles timer at 1, and so on.
    watchdogs_ = {plugTimer, tfafTimer, tdemTimer, thxTimer, thyTimer, thzTimer, traTimer, traxTimer};
    Win7Timer = NewTimer(this, "Win7Timer", 1000, [this](ui::Timer&) { Win7TimerTimer(); });
    TimerWin7 = NewTimer(this, "TimerWin7", kThumbButtonDelayMs, [this](ui::Timer&) { TimerWin7Timer(); });

    Tray = new ui::TrayIcon(this);
    Tray->SetName("Tray");
    Tray->onClick.handler = [this](ui::Component*, ui::EventArgs&) { TrayClick(); };
    Tray->onDblClick.handler = [this](ui::Component*, ui::EventArgs&) { TrayDblClick(); };
    TrayEx = new ui::WqTrayIcon(this);
    TrayEx->SetName("TrayEx");

    ImageList7 = ApplicationIconList(kOverlayImageSize);
    ImageListWin7 = ApplicationIconList(kThumbImageSize);
    // ImageList_GetIcon creates a new icon, separate from the list, which the destructor has to
    // destroy.
    if (ImageList7) overlayIcon_ = ImageList_GetIcon(ImageList7, 0, ILD_NORMAL);
    Image7Off = MenuPicture(false);
    Image7On = MenuPicture(true);
}

TImageListPool::~TImageListPool() {
    if (overlayIcon_) DestroyIcon(overlayIcon_);
    if (ImageList7) ImageList_Destroy(ImageList7);
    if (ImageListWin7) ImageList_Destroy(ImageListWin7);
    if (Image7Off) DeleteObject(Image7Off);
    if (Image7On) DeleteObject(Image7On);
}

void TImageListPool::TrayClick() { RestoreWizardWindow(); }
// When a double click raises the click event as well, the second call finds MinimizedToTray
// already cleared and only brings the window to the front.
void TImageListPool::TrayDblClick() { RestoreWizardWindow(); }

// Works as a one-shot: each enabling clears the taskbar state once, a second later.
void TImageListPool::Win7TimerTimer() {
    Win7Timer->SetEnabled(false);
    script::SetTaskbarProgressState(false, false);
}

void TImageListPool::TimerWin7Timer() {
    // Switched off before the checks, so a tick that finds no dialog is not repeated; the timer
    // must be enabled again for a later dialog.
    TimerWin7->SetEnabled(false);
    if (!IsWindows7OrLater()) return;
    HWND dialog = Executor().DialogWindowHandle;
    if (!dialog || dialog == thumbButtonWindow_) return;
    AddThumbButton(dialog, ImageListWin7);
    thumbButtonWindow_ = dialog;
}

// A thumbnail click arrives as WM_COMMAND with THBN_CLICKED in the high word. The button id in the
// low word is not examined, so a click on any thumbnail button counts.
bool TImageListPool::ApplicationEventsMessage(const MSG& message) {
    HWND dialog = Executor().DialogWindowHandle;
    if (message.message != WM_COMMAND || !dialog || message.hwnd != dialog ||
        HIWORD(message.wParam) != THBN_CLICKED)
        return false;
    // The message counts as handled even when the link is empty.
    if (SharedLinks().showAboutBox) SharedLinks().showAboutBox(dialog);
    return true;
}

namespace {

SharedFormLinks DefaultSharedLinks() {
    SharedFormLinks links;
    links.showAboutBox = ShowAboutBox;
    return links;
}

} // namespace

SharedFormLinks& SharedLinks() {
    static SharedFormLinks links = DefaultSharedLinks();
    return links;
}

// Assigns into the same object, so references obtained from SharedLinks() stay valid.
void ResetSharedLinks() { SharedLinks() = DefaultSharedLinks(); }

TImageListPool* ImageListPool() { return PoolSlot().get(); }

TImageListPool& EnsureImageListPool() {
    if (!PoolSlot()) PoolSlot() = std::make_unique<TImageListPool>();
    return *PoolSlot();
}

void FreeImageListPool() { PoolSlot().reset(); }

void RestoreWizardWindow() {
    ExecutorGlobals& executor = Executor();
    if (executor.MinimizedToTray) {
        // Cleared first, so that code reached through ShowDeferredDialog no longer sees the wizard
        // as being in the tray. The window handle is read only after that call, which may have put
        // another dialog on screen.
        executor.MinimizedToTray = false;
        ShowDeferredDialog();
        if (HWND dialog = executor.DialogWindowHandle) {
            ShowWindow(dialog, SW_SHOW);
            BringWindowToTop(dialog);
            SendMessageA(dialog, WM_SYSCOMMAND, SC_RESTORE, 0);
        }
    } else if (HWND dialog = executor.DialogWindowHandle) {
        ShowWindow(dialog, SW_SHOW);
        BringWindowToTop(dialog);
    }
    // Read once more, since the messages sent above run the dialog's own handlers.
    if (HWND dialog = executor.DialogWindowHandle) SetForegroundWindow(dialog);
}

void HideTrayIcons() {
    // Uses ImageListPool and not EnsureImageListPool, so hiding icons never creates the form.
    TImageListPool* pool = ImageListPool();
    if (!pool) return;
    if (pool->Tray->Visible()) pool->Tray->SetVisible(false);
    if (pool->TrayEx->Active()) pool->TrayEx->SetActive(false);
}

} // namespace dialogs
