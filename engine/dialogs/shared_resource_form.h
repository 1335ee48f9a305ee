// The hidden form that all dialogs and several statements share: the watchdogs of the worker threads,
// the two notification-area icons, the taskbar's image lists and timers, and the handlers that bring the
// wizard window back from the tray and open the About box from the thumbnail toolbar. One instance per run,
// created with the dialogs and freed with them; never shown.
#pragma once

#include "dialogs/watchdogs.h"
#include "ui/form.h"

#include <windows.h>

#include <commctrl.h>

#include <array>
#include <functional>

namespace ui {
class ImageList;
class PopupMenu;
class Timer;
class TrayIcon;
class WqTrayIcon;
} // namespace ui

namespace dialogs {

class TImageListPool : public ui::Form {
public:
    TImageListPool();
    ~TImageListPool() override;

    ui::Timer& WatchdogTimer(WatchdogId id) const { return *watchdogs_[static_cast<size_t>(id)]; }

    // The pictures of feature-tree nodes (0 left out, 1 installed) and of the feature popup's items.
    ui::ImageList* ImageList;
    ui::PopupMenu* Popup;
    ui::Timer *thzTimer, *thyTimer, *thxTimer, *traxTimer, *tdemTimer, *traTimer, *tfafTimer, *plugTimer;
    ui::Timer* Win7Timer;
    ui::Timer* TimerWin7;
    ui::TrayIcon* Tray;
    ui::WqTrayIcon* TrayEx;
    // The scheduled-task statements' component, placed here by its own unit (inactive, no refresh, an
    // existing task is an error).
    ui::Component* TaskScheduler = nullptr;
    // 32 x 32: icon 0 is the taskbar overlay icon. 24 x 24: the thumbnail toolbar's image.
    HIMAGELIST ImageList7 = nullptr;
    HIMAGELIST ImageListWin7 = nullptr;

    void TrayClick();
    void TrayDblClick();
    void Win7TimerTimer();
    void TimerWin7Timer();
    // True when the message was the thumbnail button's click, which opens the About box.
    bool ApplicationEventsMessage(const MSG& message);

private:
    std::array<ui::Timer*, kWatchdogCount> watchdogs_{};
    HICON overlayIcon_ = nullptr;
};

// What the form needs from the dialog runtime, which installs it; each may stay empty.
struct SharedFormLinks {
    // Shows the dialog whose display was put off while the wizard sat in the tray.
    std::function<void()> showDeferredDialog;
    // The About box and the dedication form, owned by the given window.
    std::function<void(HWND owner)> showAboutBox;
};
SharedFormLinks& SharedLinks();
void ResetSharedLinks();

// The single instance (null outside a run with dialogs).
TImageListPool* ImageListPool();
TImageListPool& EnsureImageListPool();
void FreeImageListPool();

// Brings the wizard window back from the tray (or to the front).
void RestoreWizardWindow();

} // namespace dialogs
