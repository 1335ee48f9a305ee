// The own balloon: a borderless, always-on-top window shaped like a speech bubble, with an icon, a bold
// title, a word-wrapped text and a close button, that fades in and out and closes itself after a time.
// At most one is on screen; a new one replaces it.
#pragma once

#include "ui/controls/balloon_placement.h"
#include "ui/controls/wq_tray_icon.h"
#include "ui/form.h"

#include <string>

namespace ui {

class Image;
class Label;
class Timer;

class BalloonForm : public Form {
public:
    BalloonForm(bool atTaskbar, WqTrayIcon* trayIcon);
    ~BalloonForm() override;

    Label* lblTitle;
    Label* lblText;
    Image* imgIcon;
    Image* imgClose;
    Timer* tmrAutoHide;

    bool AtTaskbar() const { return atTaskbar_; }
    const BalloonPlacement& Placement() const { return placement_; }
    // Lays the balloon out for iconRect (empty: no position known), gives it its region and shows it;
    // it closes without fading when the anchor window (if any) moves, sizes, closes or is covered.
    void ShowAt(const BalloonPlacementInput& where, int seconds, int alpha, bool fade, HWND anchor = nullptr);
    // Closes the balloon (the manager then forgets it); fades out unless noFade.
    void CloseBalloon(bool noFade);
    int Alpha() const { return alpha_; }
    WqTrayIcon* TrayIconOwner() const { return trayIcon_; }

protected:
    WindowParams CreationParams() const override;
    void Paint(HDC dc, const RECT& client) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void ApplyRegion();
    void SetAlpha(int alpha);
    void SetLayered(bool layered);
    void Fade(int from, int to);
    void UserClicked();
    void TimedOut();

    bool atTaskbar_;
    WqTrayIcon* trayIcon_;
    BalloonPlacement placement_;
    int alpha_ = 255;
    bool fadeOnClose_ = true;
    bool closing_ = false;
};

// Shows a balloon pointing at iconRect; nothing while another own balloon is on screen.
BalloonForm* ShowBalloon(const std::string& title, const std::string& text, WqTrayIconInfoFlags type,
                         const BalloonRect& iconRect, int seconds, int alpha, bool fade, HICON icon,
                         WqTrayIcon* trayIcon);
// The balloon on screen, or null.
BalloonForm* CurrentBalloon();
void CloseCurrentBalloon(bool noFade);

} // namespace ui
