// The hidden form that all dialogs and several statements share: the watchdogs of the worker threads,
// the two notification-area icons, the taskbar's image lists and timers, and the handlers that bring the
// wizard window back from the tray and open the About box from the thumbnail toolbar. One instance per run,
// created with the dialogs and freed with them; never shown.
#pragma once

#include "dialogs/about_box.h"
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
    // 16 x 16 on a transparent ground: Image7On is the picture of the About item of every dialog's
    // system menu; Image7Off its empty counterpart.
    HBITMAP Image7Off = nullptr;
    HBITMAP Image7On = nullptr;

    void TrayClick();
    void TrayDblClick();
    void Win7TimerTimer();
    void TimerWin7Timer();
    // True when the message was the thumbnail button's click, which opens the About box. The dialog on
    // screen hands it every WM_COMMAND it receives, posted or sent.
    bool ApplicationEventsMessage(const MSG& message);
    // Image 0 of the overlay list, kept while the form lives; null when there is none.
    HICON OverlayIcon() const { return overlayIcon_; }

private:
    std::array<ui::Timer*, kWatchdogCount> watchdogs_{};
    HICON overlayIcon_ = nullptr;
    // The window the thumbnail button went to: the taskbar takes a window's buttons only once.
    HWND thumbButtonWindow_ = nullptr;
};

// The About box the thumbnail button opens. It defaults to the wizard's own box; tests replace it, since a
// modal box would wait for a user.
struct SharedFormLinks {
    std::function<void(HWND owner)> showAboutBox;
};
SharedFormLinks& SharedLinks();
void ResetSharedLinks();

// The single instance (null outside a run with dialogs).
TImageListPool* ImageListPool();
TImageListPool& EnsureImageListPool();
void FreeImageListPool();

// Brings the wizard window back from the tray (or to the front), with the dialog whose display was put
// off meanwhile.
void RestoreWizardWindow();
// Takes both notification-area icons away (nothing without the form).
void HideTrayIcons();

} // namespace dialogs
