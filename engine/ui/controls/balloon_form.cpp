/*
 * Builds, shows and closes the single balloon held in the Current slot. ShowBalloon fills a new
 * form, measures its contents and calls ShowAt, which places and shapes the window, fades it in,
 * and starts the anchor watch and the hide timer. Clicks, the timeout, the anchor watch and the
 * loss of activation by the program all lead to CloseBalloon. That hides the window, empties the
 * slot and queues the deletion, so a form can outlive its time as the current balloon.
 */
#include "ui/controls/balloon_form.h"

#include "base/os_identity.h"
#include "ui/application.h"
#include "ui/controls/balloon_anchor.h"
#include "ui/controls/graphic_controls.h"
#include "ui/controls/labels.h"
#include "ui/timer.h"
#include "ui/ui_error.h"
#include "base/text_compare.h"

#include <algorithm>
#include <memory>

namespace ui {

namespace {

// The cast through int32_t makes the value negative: -16777192 rather than 4278190104.
constexpr int64_t ClInfoBk = static_cast<int32_t>(0xFF000018u);
constexpr int64_t ClInfoText = static_cast<int32_t>(0xFF000017u);
constexpr int kIconLeft = 10;
constexpr int kTitleLeftBesideIcon = 34;
constexpr int kMinimumTextWidth = 350;
constexpr int kSmallIconSize = 16;
// Alpha added or taken per step. A fade from 0 to 255 takes 26 steps at the taskbar and 20
// elsewhere, so with the delay below at least 130 or 100 ms.
constexpr int kFadeStepAtTaskbar = 10;
constexpr int kFadeStepElsewhere = 13;
constexpr DWORD kFadeStepDelayMs = 5;

// The one balloon on screen. Only the main thread touches it, so the slot needs no lock of its own.
BalloonForm*& Current() {
    static BalloonForm* current = nullptr;
    return current;
}

// Layered windows arrived with Windows 2000: looked up at run time.
using SetLayeredFn = BOOL(WINAPI*)(HWND, COLORREF, BYTE, DWORD);
SetLayeredFn LayeredAttributes() {
    static const SetLayeredFn fn = reinterpret_cast<SetLayeredFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "SetLayeredWindowAttributes")));
    return fn;
}

// Must hold before LayeredAttributes() is called through, since that pointer is null where the
// function does not exist.
bool CanBlend() { return CurrentOs().major > 4 && LayeredAttributes() != nullptr; }

HICON TypeIcon(WqTrayIconInfoFlags type) {
    LPCSTR id = nullptr;
    switch (type) {
    case WqTrayIconInfoFlags::Error: id = IDI_ERROR; break;
    case WqTrayIconInfoFlags::Info: id = IDI_INFORMATION; break;
    case WqTrayIconInfoFlags::Warning: id = IDI_WARNING; break;
    case WqTrayIconInfoFlags::Application: {
        HICON own = static_cast<HICON>(
            LoadImageA(GetModuleHandleA(nullptr), "MAINICON", IMAGE_ICON, kSmallIconSize, kSmallIconSize, 0));
        // A program without a MAINICON resource falls through to the system's application icon.
        if (own) return own;
        id = IDI_APPLICATION;
        break;
    }
    case WqTrayIconInfoFlags::None: return nullptr;
    }
    return static_cast<HICON>(LoadImageA(nullptr, id, IMAGE_ICON, kSmallIconSize, kSmallIconSize, LR_SHARED));
}

// The close button: a cross in the info text colour, framed while the mouse is over it.
std::unique_ptr<Graphic> CloseCross(bool framed) {
    uint32_t* pixels = nullptr;
    auto graphic = NewDibGraphic(14, 14, &pixels);
    if (!graphic || !pixels) return graphic;
    const COLORREF ink = GetSysColor(COLOR_INFOTEXT);
    const COLORREF paper = GetSysColor(COLOR_INFOBK);
    auto bgra = [](COLORREF c) {
        // COLORREF keeps red in the low byte and the pixels keep blue there, so the two change
        // places: red 0x000000FF becomes 0xFFFF0000.
        return 0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
    };
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 14; ++x) {
            const bool edge = framed && (x == 0 || y == 0 || x == 13 || y == 13);
            // Each diagonal is two pixels thick: column 5 is inked at rows 5 and 6 for one and at
            // 7 and 8 for the other.
            const bool cross = x >= 3 && x <= 10 && (x == y || x + 1 == y || 13 - x == y || 12 - x == y);
            pixels[y * 14 + x] = bgra(edge || cross ? ink : paper);
        }
    return graphic;
}

bool IsPointInTray(POINT p) {
    char name[64];
    // The window under the point may lie deep inside the notification area, so its parents are
    // tried as well.
    for (HWND w = WindowFromPoint(p); w; w = GetParent(w)) {
        if (GetClassNameA(w, name, sizeof name) && SameTextAscii(name, "TrayNotifyWnd")) return true;
    }
    return false;
}

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    // Text of nothing but blanks comes back empty, which ShowBalloon takes as no text at all.
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

int RightOf(const Control& c) { return c.Left() + c.Width(); }

} // namespace

BalloonClientForm::BalloonClientForm(BalloonForm& balloon) : Panel(&balloon), balloon_(balloon) {
    SetBevelOuter(BevelCut::None);
    SetColor(balloon.Color());
}

void BalloonClientForm::InitClient() {
    int right = 0, bottom = 0;
    // The size is that of the farthest right and bottom edges: a control at left 8 with width 100
    // needs 108. With no controls the client becomes 0 by 0.
    for (Control* c : Controls()) {
        right = std::max(right, c->Left() + c->Width());
        bottom = std::max(bottom, c->Top() + c->Height());
    }
    SetBounds(Left(), Top(), right, bottom);
}

BalloonForm::BalloonForm(bool atTaskbar, WqTrayIcon* trayIcon) : atTaskbar_(atTaskbar), trayIcon_(trayIcon) {
    SetBorderStyle(FormBorderStyle::None);
    SetBorderIcons(0);
    SetColor(ClInfoBk);
    GetFont().SetColor(ClInfoText);
    if (IsWindowsNT()) GetFont().SetName("Tahoma");
    // Shared by the title, the text, the icon and the form itself, so a click on any of them
    // counts as a click on the balloon.
    auto clickHandler = [this](Component*, EventArgs&) { UserClicked(); };

    lblTitle = new Label(this);
    lblTitle->SetParent(this);
    lblTitle->SetBounds(kTitleLeftBesideIcon, 12, 10, 13);
    lblTitle->SetTransparent(true);
    // The title needs a font of its own to be bold, so the name and colour are set on it here
    // instead of coming from the form.
    lblTitle->SetParentFont(false);
    lblTitle->GetFont().SetName(GetFont().Name());
    lblTitle->GetFont().SetColor(ClInfoText);
    lblTitle->GetFont().SetStyle(FontBold);
    lblTitle->SetAutoSize(true);
    lblTitle->onClick.handler = clickHandler;

    lblText = new Label(this);
    lblText->SetParent(this);
    lblText->SetBounds(kIconLeft, 32, kMinimumTextWidth, 13);
    lblText->SetTransparent(true);
    lblText->SetWordWrap(true);
    lblText->SetAutoSize(true);
    lblText->onClick.handler = clickHandler;

    imgIcon = new Image(this);
    imgIcon->SetParent(this);
    imgIcon->SetBounds(kIconLeft, 10, kSmallIconSize, kSmallIconSize);
    imgIcon->SetTransparent(true);
    imgIcon->onClick.handler = clickHandler;

    imgClose = new Image(this);
    imgClose->SetParent(this);
    imgClose->SetBounds(184, 10, 14, 14);
    imgClose->GetPicture().SetGraphic(CloseCross(false));
    // Closes without onBalloonUserClick, unlike a click elsewhere on the balloon.
    imgClose->onClick.handler = [this](Component*, EventArgs&) { CloseBalloon(false); };

    tmrAutoHide = new Timer(this);
    // Stays off until ShowAt knows how long the balloon is to last.
    tmrAutoHide->SetEnabled(false);
    tmrAutoHide->SetInterval(0);
    tmrAutoHide->onTimer.handler = [this](Component*, EventArgs&) { TimedOut(); };
    onClick.handler = clickHandler;
}

BalloonForm::~BalloonForm() {
    // Deletion is queued, so by now the slot may already hold a newer balloon, which must stay.
    if (Current() == this) Current() = nullptr;
}

Form::WindowParams BalloonForm::CreationParams() const {
    WindowParams params = Form::CreationParams();
    params.style = (params.style & ~static_cast<DWORD>(WS_BORDER | WS_DLGFRAME | WS_CAPTION)) | WS_POPUP;
    params.exStyle = (params.exStyle & ~static_cast<DWORD>(WS_EX_APPWINDOW | WS_EX_CONTROLPARENT)) |
                     WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
    return params;
}

void BalloonForm::Paint(HDC dc, const RECT& client) {
    Form::Paint(dc, client);
    // GetWindowRgn copies into an existing region, so an empty one is made first. It returns ERROR
    // when the window has no shape, and then no outline is drawn.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    if (GetWindowRgn(Handle(), region) != ERROR) {
        HBRUSH frame = CreateSolidBrush(GetSysColor(COLOR_INFOTEXT));
        FrameRgn(dc, region, frame, 1, 1);
        DeleteObject(frame);
    }
    DeleteObject(region);
}

// Gives the window its shape: a rounded body, joined with the pointer's triangle when there is
// one. Paint later reads the same region back to draw the outline.
void BalloonForm::ApplyRegion() {
    const BalloonPlacement& p = placement_;
    HRGN body = CreateRoundRectRgn(p.body.left, p.body.top, p.body.right, p.body.bottom, kBalloonCornerSize,
                                   kBalloonCornerSize);
    if (p.hasPointer) {
        POINT triangle[3];
        for (size_t i = 0; i < 3; ++i) triangle[i] = POINT{p.pointer[i].x, p.pointer[i].y};
        HRGN pointer = CreatePolygonRgn(triangle, 3, WINDING);
        CombineRgn(body, body, pointer, RGN_OR);
        DeleteObject(pointer);
    }
    // The window owns the region from here on.
    if (!SetWindowRgn(Handle(), body, FALSE)) DeleteObject(body);
}

void BalloonForm::SetAlpha(int alpha) {
    // Remembered because CloseBalloon starts its fade from this value.
    alpha_ = alpha;
    if (!CanBlend() || !HandleAllocated()) return;
    LayeredAttributes()(Handle(), 0, static_cast<BYTE>(alpha), LWA_ALPHA);
    // Repaints at once, since Fade handles no messages between its steps.
    UpdateWindow(Handle());
}

// The window must have the layered style before SetAlpha can take effect, so callers switch it on
// first.
void BalloonForm::SetLayered(bool layered) {
    if (!HandleAllocated()) return;
    const LONG_PTR style = GetWindowLongPtrA(Handle(), GWL_EXSTYLE);
    if (((style & WS_EX_LAYERED) != 0) == layered) return;
    SetWindowLongPtrA(Handle(), GWL_EXSTYLE, layered ? (style | WS_EX_LAYERED) : (style & ~static_cast<LONG_PTR>(WS_EX_LAYERED)));
}

void BalloonForm::Fade(int from, int to) {
    // Layered only while it fades: an opaque balloon is an ordinary window, whose shape every display
    // honours.
    SetLayered(true);
    const int step = atTaskbar_ ? kFadeStepAtTaskbar : kFadeStepElsewhere;
    for (int a = from; a != to;) {
        // Clamped so that the loop ends exactly on the target: in steps of 13 it goes from 247 to
        // 255, not to 260. Without this, a != to could stay true.
        a = from < to ? std::min(to, a + step) : std::max(to, a - step);
        SetAlpha(a);
        Sleep(kFadeStepDelayMs);
    }
    // A balloon that stops at a lower alpha stays layered, as it would turn opaque otherwise.
    if (to == 255) SetLayered(false);
}

LRESULT BalloonForm::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Another program became active: a balloon pointing into this program's windows would float over it
    // without sense. One at the taskbar stays, as the shell's own balloons do.
    if (message == WM_ACTIVATEAPP && !wParam && !atTaskbar_ && Current() == this) {
        fadeOnClose_ = false;
        CloseBalloon(true);
        return 0;
    }
    return Form::WindowProc(message, wParam, lParam);
}

void BalloonForm::ShowAt(const BalloonPlacementInput& where, int seconds, int alpha, bool fade, HWND anchor) {
    // Placement comes first: the tops of the controls, the window's bounds and the shape set by
    // ApplyRegion are all taken from it.
    placement_ = PlaceBalloon(where);
    lblTitle->SetTop(placement_.titleTop);
    lblText->SetTop(placement_.textTop);
    imgIcon->SetTop(placement_.iconTop);
    imgClose->SetTop(placement_.closeTop);
    if (client_) client_->SetTop(placement_.clientTop);
    SetBounds(placement_.left, placement_.top, where.width, placement_.height);
    fadeOnClose_ = fade;
    // An alpha of 0 turns blending off, so the balloon appears opaque rather than invisible. At
    // 255 without a fade there is nothing to blend either.
    const bool blend = CanBlend() && (fade || alpha < 255) && alpha != 0;
    // The window has to exist before the next steps, because SetLayered and SetAlpha do nothing to
    // the screen without a handle.
    CreateWindowTree(nullptr);
    if (blend) {
        SetLayered(true);
        // Set before the window is shown, so it does not flash up opaque ahead of the fade.
        SetAlpha(fade ? 0 : alpha);
    }
    ApplyRegion();
    SetWindowPos(Handle(), HWND_TOPMOST, placement_.left, placement_.top, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    // Shown without activation, so the user's window keeps the focus unless TakeFocusForClient
    // moves it.
    ShowWindow(Handle(), SW_SHOWNA);
    UpdateWindow(Handle());
    if (blend && fade) Fade(0, alpha);
    if (trayIcon_) trayIcon_->onBalloonShow.Fire(trayIcon_);
    TakeFocusForClient();
    // Started after the client has taken the focus; that change of activation would otherwise pass
    // through the watch.
    WatchBalloonAnchor({Handle(), client_ && client_->HandleAllocated() ? client_->Handle() : nullptr, anchor}, [this] {
        if (Current() == this) CloseBalloon(true);
    });
    tmrAutoHide->SetInterval(seconds * 1000);
    // Zero or fewer seconds leaves the timer off, and the balloon stays until something else
    // closes it.
    tmrAutoHide->SetEnabled(seconds > 0);
}

void BalloonForm::CloseBalloon(bool noFade) {
    // Hiding may deliver activation messages that ask for the close again: the balloon is freed once.
    if (closing_) return;
    closing_ = true;
    tmrAutoHide->SetEnabled(false);
    // The watch is shared, so a form that is no longer current must not end the watch of its
    // successor.
    if (Current() == this) StopWatchingBalloonAnchor();
    if (HandleAllocated()) {
        if (!noFade && fadeOnClose_ && CanBlend()) Fade(alpha_, 0);
        ShowWindow(Handle(), SW_HIDE);
        GiveFocusBack();
    }
    // The slot is still taken while this handler runs, so a call to ShowBalloon from inside it
    // returns nullptr.
    if (trayIcon_) trayIcon_->onBalloonHide.Fire(trayIcon_);
    if (Current() == this) Current() = nullptr;
    // Freed once the handler that closed it has returned.
    Queue([this] { delete this; });
}

namespace {

// Every control inside a client form, at any depth.
void CollectControls(WinControl& container, std::vector<Control*>& found) {
    for (Control* c : container.Controls()) {
        found.push_back(c);
        if (auto* inner = dynamic_cast<WinControl*>(c)) CollectControls(*inner, found);
    }
}

} // namespace

// Adds the form made by the caller's factory. A null result means no client, and client_ is set
// only after every step has succeeded, so ClientForm() never yields a half-built one.
void BalloonForm::AddClientForm(const BalloonClientFactory& make) {
    BalloonClientForm* client = nullptr;
    try {
        client = make(*this);
        if (!client) return;
        // Caught just below: a client made for another balloon is deleted and this balloon goes on
        // without it.
        if (&client->Balloon() != this) throw UiError("Incorrect Owner for TwqBalloonClientForm");
        client->SetParent(this);
        client->InitClient();
    } catch (...) {
        // A client that cannot be made leaves the balloon as it would be without one.
        delete client;
        return;
    }
    // In a client that takes no focus, windowed controls leave the tab order, and the others act
    // as part of the balloon when clicked. A control that already has a click handler keeps it.
    if (!client->TakesFocus) {
        std::vector<Control*> controls;
        CollectControls(*client, controls);
        for (Control* c : controls) {
            if (auto* windowed = dynamic_cast<WinControl*>(c)) windowed->SetTabStop(false);
            else if (!c->onClick) c->onClick.handler = [this](Component*, EventArgs&) { UserClicked(); };
        }
    }
    client_ = client;
}

void BalloonForm::PressCancel() {
    // Cancel does nothing to a balloon without a client form.
    if (client_) CloseBalloon(false);
}

void BalloonForm::TakeFocusForClient() {
    if (!client_ || !client_->TakesFocus || !client_->HandleAllocated()) return;
    // Both are read before SetForegroundWindow, which changes them. GiveFocusBack needs the
    // earlier values.
    activeBefore_ = GetActiveWindow();
    focusBefore_ = GetFocus();
    SetForegroundWindow(Handle());
    std::vector<WinControl*> stops;
    client_->CollectTabStops(stops);
    // The first tab stop gets the focus, or the client itself when there is none with a window.
    SetFocus(!stops.empty() && stops.front()->HandleAllocated() ? stops.front()->Handle() : client_->Handle());
}

void BalloonForm::GiveFocusBack() {
    // Either window may have been destroyed while the balloon was up, hence the checks. Activation
    // goes first because it can move the focus, which the next line then puts right.
    if (activeBefore_ && IsWindow(activeBefore_)) SetActiveWindow(activeBefore_);
    if (focusBefore_ && IsWindow(focusBefore_)) SetFocus(focusBefore_);
    activeBefore_ = focusBefore_ = nullptr;
}

void BalloonForm::UserClicked() {
    // Fired before closing, so a tray icon hears of the click first and of the hiding afterwards.
    if (trayIcon_) trayIcon_->onBalloonUserClick.Fire(trayIcon_);
    CloseBalloon(false);
}

void BalloonForm::TimedOut() {
    // Switched off first, so it cannot fire again if the handler below runs a message loop.
    tmrAutoHide->SetEnabled(false);
    if (trayIcon_) trayIcon_->onBalloonTimeout.Fire(trayIcon_);
    CloseBalloon(false);
}

BalloonForm* CurrentBalloon() { return Current(); }

void CloseCurrentBalloon(bool noFade) {
    if (BalloonForm* balloon = Current()) balloon->CloseBalloon(noFade);
}

BalloonForm* ShowBalloon(const std::string& title, const std::string& text, WqTrayIconInfoFlags type,
                         const BalloonRect& iconRect, int seconds, int alpha, bool fade, HICON icon,
                         WqTrayIcon* trayIcon, const BalloonClientFactory& client) {
    // A second balloon is refused, not queued. The caller has to close the first one and must
    // expect nullptr.
    if (Current()) return nullptr;
    const POINT centre{(iconRect.left + iconRect.right) / 2, (iconRect.top + iconRect.bottom) / 2};
    // An empty rectangle means no place was given, and the balloon then goes to the taskbar.
    const bool atTaskbar = iconRect.Empty() || IsPointInTray(centre);
    auto* form = new BalloonForm(atTaskbar, trayIcon);
    Current() = form;

    // An icon from the caller wins over the one for the type. With neither, the picture is hidden
    // and the title moves from 34 to the icon's place at 10.
    HICON picture = icon ? icon : TypeIcon(type);
    if (picture) form->imgIcon->GetPicture().SetGraphic(GraphicFromIcon(picture));
    form->imgIcon->SetVisible(picture != nullptr);
    form->lblTitle->SetLeft(picture ? kTitleLeftBesideIcon : form->imgIcon->Left());
    form->lblTitle->SetCaption(Trimmed(title));
    const std::string body = Trimmed(text);
    form->lblText->SetVisible(!body.empty());
    int contentWidth = 0, contentHeight = 0;
    if (!body.empty()) {
        // The text is at least 350 wide and reaches as far as a longer title: a title ending at
        // 434 gives 434 - 10 = 424. The title's caption must therefore be set before this.
        const int width = std::max(RightOf(*form->lblTitle) - form->lblText->Left(), kMinimumTextWidth);
        form->lblText->SetWidth(width);
        form->lblText->SetCaption(body);
        // Read back after the caption is set, since the label sizes itself to its text.
        contentWidth = form->lblText->Width();
        contentHeight = form->lblText->Height();
    }
    if (client) form->AddClientForm(client);
    if (BalloonClientForm* embedded = form->ClientForm()) {
        contentWidth = std::max(contentWidth, embedded->Width());
        // The client sits below the text with a gap of 4, or takes the whole height when there is
        // no text.
        contentHeight = embedded->Height() + (body.empty() ? 0 : form->lblText->Height() + 4);
    }
    int width = std::max(form->lblText->Left() + contentWidth, RightOf(*form->lblTitle)) + 10;
    // Keeps room for the close button beside the title. With a title ending at 134 and text 350
    // wide, the line above gives 370 and this one needs only 134 + 14 + 11 = 159, so the width is
    // 370 and the button goes to 370 - 14 - 6 = 350.
    width = std::max(width, RightOf(*form->lblTitle) + form->imgClose->Width() + 11);
    form->imgClose->SetLeft(width - form->imgClose->Width() - 6);
    if (BalloonClientForm* embedded = form->ClientForm())
        embedded->SetBounds(form->lblText->Left(), embedded->Top(), width - 2 * form->lblText->Left(), embedded->Height());

    BalloonPlacementInput where;
    where.iconRect = iconRect;
    where.atTaskbar = atTaskbar;
    where.taskbarEdge = GetTaskbarEdge();
    where.workArea = GetWorkArea();
    where.screenWidth = GetSystemMetrics(SM_CXSCREEN);
    where.screenHeight = GetSystemMetrics(SM_CYSCREEN);
    where.width = width;
    where.titleHeight = form->lblTitle->Height();
    where.contentHeight = contentHeight;
    where.textVisible = !body.empty();
    where.textHeight = body.empty() ? 0 : form->lblText->Height();
    // The window under the centre is looked up before the balloon is shown, so the balloon cannot
    // be found in its place. An empty rectangle gives no anchor, and then nothing is watched.
    form->ShowAt(where, seconds, alpha, fade, iconRect.Empty() ? nullptr : FindAnchorWindow(WindowFromPoint(centre)));
    return form;
}

} // namespace ui
