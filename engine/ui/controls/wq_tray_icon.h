// The second notification-area icon: besides the shell's balloon it can show a balloon window of its own
// (systems before Windows 2000 have no shell balloons, and the shell cuts texts at 255 characters).
#pragma once

#include "ui/component.h"
#include "ui/controls/balloon_placement.h"

#include <windows.h>

#include <shellapi.h>

#include <functional>
#include <memory>
#include <string>

namespace ui {

class MessageWindow;
class BalloonForm;
class BalloonClientForm;

// Makes the client form of one own balloon (the balloon owns what it returns).
using BalloonClientFactory = std::function<BalloonClientForm*(BalloonForm& balloon)>;

enum class WqTrayIconInfoFlags { Error, Info, None, Warning, Application };

class WqTrayIcon : public Component {
public:
    static constexpr UINT kCallbackMessage = 0xB05A;
    static constexpr UINT kIconId = 1;

    explicit WqTrayIcon(Component* owner);
    ~WqTrayIcon() override;
    static const ClassInfo& StaticClass();

    bool Active() const { return active_; }
    void SetActive(bool value);
    void SetIcon(HICON icon);
    const std::string& Tip() const { return tip_; }
    void SetTip(const std::string& value);
    const std::string& InfoText() const { return infoText_; }
    void SetInfoText(const std::string& value) { infoText_ = value; }
    const std::string& InfoTitle() const { return infoTitle_; }
    void SetInfoTitle(const std::string& value);
    int InfoTimeout() const { return infoTimeout_; }
    void SetInfoTimeout(int value) { infoTimeout_ = value; }
    WqTrayIconInfoFlags InfoFlags() const { return infoFlags_; }
    void SetInfoFlags(WqTrayIconInfoFlags value) { infoFlags_ = value; }
    bool UseOwnInfo() const { return useOwnInfo_; }
    void SetUseOwnInfo(bool value) { useOwnInfo_ = value; }
    bool FadeEffect() const { return fadeEffect_; }
    void SetFadeEffect(bool value) { fadeEffect_ = value; }

    void ShowInfo();
    // A client form always gives the own balloon, which holds it below the text.
    void ShowInfoEx(const std::string& text, const std::string& title, WqTrayIconInfoFlags type, HICON icon = nullptr,
                    const BalloonClientFactory& client = {});
    void HideBalloon(bool closeOwn);
    // Where the icon sits in the notification area; false when the taskbar does not tell.
    bool GetIconRect(BalloonRect& rect) const;
    bool Notify(DWORD message);
    const NOTIFYICONDATAA& IconData() const { return data_; }
    HWND WindowHandle() const;

    Event onClick, onDblClick, onMouseMove, onMouseDown, onMouseUp;
    Event onBalloonShow, onBalloonHide, onBalloonTimeout, onBalloonUserClick;
    // Called while the shell refuses a call; setting retry repeats it.
    std::function<void(WqTrayIcon& sender, bool& retry)> onFail;

private:
    void FillIconData();
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);

    NOTIFYICONDATAA data_{};
    int buttons_ = 0;
    HICON icon_ = nullptr;
    bool active_ = false;
    std::string tip_, infoText_, infoTitle_;
    int infoTimeout_ = 10000;
    WqTrayIconInfoFlags infoFlags_ = WqTrayIconInfoFlags::None;
    bool useOwnInfo_ = false, fadeEffect_ = true;
    std::unique_ptr<MessageWindow> window_;
};

// Whether a text goes to the own balloon: the shell's balloon holds only 255 characters and exists only
// from Windows 2000 on.
bool NeedsOwnBalloon(bool useOwnInfo, unsigned systemMajorVersion, size_t textLength);

// The notification area as the shell's taskbar shows it.
TaskbarEdge GetTaskbarEdge();
BalloonRect GetWorkArea();
// With an auto-hiding taskbar out of sight, moves the mouse onto its edge and waits (at most two seconds)
// until the shell has slid it in, so the balloon finds its icon.
void ShowHiddenTaskbar();
// Reads the notification area's toolbar for the icon of (window, id); with fallback allowed, the first
// icon place of the notification area stands in on Windows XP and later.
bool GetTrayIconRect(HWND window, UINT id, BalloonRect& rect, bool noFallback);

} // namespace ui
