// The own balloon: a borderless, always-on-top window shaped like a speech bubble, with an icon, a bold
// title, a word-wrapped text and a close button, that fades in and out and closes itself after a time.
// At most one is on screen; a new one replaces it.
#pragma once

#include "ui/controls/balloon_placement.h"
#include "ui/controls/containers.h"
#include "ui/controls/wq_tray_icon.h"
#include "ui/form.h"

#include <functional>
#include <string>

namespace ui {

class Image;
class Label;
class Timer;

class BalloonForm;

// A caller's own content embedded into a balloon below its text. The balloon owns it; the caller's
// descendant lays its controls out in InitClient.
class BalloonClientForm : public Panel {
public:
    explicit BalloonClientForm(BalloonForm& balloon);
    BalloonForm& Balloon() const { return balloon_; }
    // Set by InitClient when the content takes the focus while the balloon is up; otherwise its windowed
    // controls leave the tab order and a click on its drawn ones is a click on the balloon.
    bool TakesFocus = false;
    // Lays the content out; this one sizes the client to the controls it holds.
    virtual void InitClient();

private:
    BalloonForm& balloon_;
};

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
    BalloonClientForm* ClientForm() const { return client_; }
    // Made from the factory and fitted below the text; a client that fails while it is made is left out.
    void AddClientForm(const BalloonClientFactory& make);
    // Escape in a client form closes the balloon.
    void PressCancel() override;
    void UserClicked();

protected:
    WindowParams CreationParams() const override;
    void Paint(HDC dc, const RECT& client) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void ApplyRegion();
    void SetAlpha(int alpha);
    void SetLayered(bool layered);
    void Fade(int from, int to);
    void TimedOut();
    void TakeFocusForClient();
    void GiveFocusBack();

    bool atTaskbar_;
    WqTrayIcon* trayIcon_;
    BalloonPlacement placement_;
    int alpha_ = 255;
    bool fadeOnClose_ = true;
    bool closing_ = false;
    BalloonClientForm* client_ = nullptr;
    HWND activeBefore_ = nullptr, focusBefore_ = nullptr;
};

// Shows a balloon pointing at iconRect; nothing while another own balloon is on screen.
BalloonForm* ShowBalloon(const std::string& title, const std::string& text, WqTrayIconInfoFlags type,
                         const BalloonRect& iconRect, int seconds, int alpha, bool fade, HICON icon,
                         WqTrayIcon* trayIcon, const BalloonClientFactory& client = {});
// The balloon on screen, or null.
BalloonForm* CurrentBalloon();
void CloseCurrentBalloon(bool noFade);

} // namespace ui
