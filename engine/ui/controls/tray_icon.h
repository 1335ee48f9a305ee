// The notification-area icon of the wizard: an icon with a tip and the shell's balloon, optionally
// animated through the images of an image list, whose mouse messages become component events.
#pragma once

#include "ui/component.h"

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <functional>
#include <memory>
#include <string>

namespace ui {

class MessageWindow;
class Timer;

// Mouse events of an icon: the cursor position and the keys and button held (ssShift 1, ssAlt 2,
// ssCtrl 4, ssLeft 8, ssRight 16, ssMiddle 32).
struct TrayMouseArgs : MouseArgs {
    int shift = 0;
};
constexpr int kShiftShift = 1, kShiftAlt = 2, kShiftCtrl = 4, kShiftLeft = 8, kShiftRight = 16, kShiftMiddle = 32;

// The keys held now (Shift, Alt, Ctrl), and a mouse event of an icon fired with the cursor position.
int TrayKeyShift();
void FireTrayMouse(Component* sender, const Event& event, int button, int shift);

// The balloon's icon; the ordinal is the shell's balloon icon flag.
enum class BalloonFlags { None, Info, Warning, Error };

// The shell call, replaceable so tests can count the calls (they still reach the shell).
struct TrayLinks {
    std::function<BOOL(DWORD message, NOTIFYICONDATAA* data)> notify;
};
TrayLinks& TrayIconLinks();
void ResetTrayIconLinks();

class TrayIcon : public Component {
public:
    // The icon's callback message.
    static constexpr UINT kCallbackMessage = WM_USER + 1;

    explicit TrayIcon(Component* owner);
    ~TrayIcon() override;
    static const ClassInfo& StaticClass();

    bool Visible() const { return visible_; }
    // Showing and hiding raise UiError when the shell refuses.
    void SetVisible(bool value);
    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& value);
    const std::string& BalloonHint() const { return balloonHint_; }
    void SetBalloonHint(const std::string& value);
    const std::string& BalloonTitle() const { return balloonTitle_; }
    void SetBalloonTitle(const std::string& value);
    int BalloonTimeout() const;
    void SetBalloonTimeout(int value);
    BalloonFlags GetBalloonFlags() const { return balloonFlags_; }
    void SetBalloonFlags(BalloonFlags value) { balloonFlags_ = value; }
    // The icon shown when not animating; a copy is kept. Null: the application's icon.
    void SetIcon(HICON icon);
    // The images animation runs through (not owned).
    void SetIcons(HIMAGELIST images);
    int IconIndex() const { return iconIndex_; }
    void SetIconIndex(int value);
    bool Animate() const { return animate_; }
    void SetAnimate(bool value);
    int AnimateInterval() const;
    void SetAnimateInterval(int value);
    // Shows the menu at the cursor on a right click; empty: no menu.
    std::function<void(int x, int y)> popupMenu;

    // Shows the balloon with the text, title and time-out already set.
    void ShowBalloonHint();
    // Puts the current icon into the icon data and, while visible, into the notification area.
    void Refresh();
    // Shell_NotifyIcon with the icon data.
    bool Notify(DWORD message);

    // What the shell was last given, and the window whose messages the icon sends.
    const NOTIFYICONDATAA& IconData() const { return data_; }
    HWND WindowHandle() const;

    Event onClick, onDblClick, onMouseMove, onMouseDown, onMouseUp, onAnimate;

private:
    void SetDefaultIcon();
    void SetCurrentIcon(HICON icon);
    void DoOnAnimate();
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
    void HandleMouse(UINT mouseMessage);

    bool animate_ = false;
    NOTIFYICONDATAA data_{};
    bool clicked_ = false;
    HICON currentIcon_ = nullptr; // owned copy
    HICON icon_ = nullptr;        // owned copy
    HIMAGELIST icons_ = nullptr;
    std::unique_ptr<Timer> timer_;
    std::string hint_;
    int iconIndex_ = 0;
    bool visible_ = false;
    std::string balloonHint_, balloonTitle_;
    BalloonFlags balloonFlags_ = BalloonFlags::None;
    std::unique_ptr<MessageWindow> window_;
};

// The registered "TaskbarCreated" message: Explorer sends it after a restart.
UINT TaskbarCreatedMessage();
// Copies text into a fixed field, cut to the field's size less the terminating zero.
template <size_t N>
void CopyCut(char (&field)[N], const std::string& text) {
    const size_t length = text.size() < N - 1 ? text.size() : N - 1;
    text.copy(field, length);
    field[length] = '\0';
}

} // namespace ui
