// The own balloon on a real display: shaped, always on top, laid out around its texts, one at a time,
// and gone after its time-out or a click.
#include "ui/application.h"
#include "ui/controls/balloon_anchor.h"
#include "ui/controls/balloon_form.h"
#include "ui/controls/edits.h"
#include "ui/controls/graphic_controls.h"
#include "ui/controls/labels.h"
#include "ui/controls/tray_icon.h"
#include "ui/controls/wq_tray_icon.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Serves this thread's messages until the balloon (closing, fading or timing out) has gone.
void PumpUntilGone() {
    // The condition itself serves messages, since the balloon lives on this thread and could not
    // fade, time out or close while the test only waited.
    EXPECT_TRUE(kvt::test::WaitUntil(
        [] {
            ui::ProcessMessages();
            return ui::CurrentBalloon() == nullptr;
        },
        "the balloon went"));
    // One more round takes what was still queued when the balloon went, so it does not run into
    // the next step.
    ui::ProcessMessages();
}

// The current balloon and the tray icon links are shared by the whole process. So each test starts
// with fresh links and has to end with no balloon on the display.
class BalloonForms : public ::testing::Test {
protected:
    void SetUp() override {
        ui::InitApplication();
        ui::ResetTrayIconLinks();
        // Answers success without calling the shell: the icons believe they were accepted, and
        // nothing appears in the real notification area.
        ui::TrayIconLinks().notify = [](DWORD, NOTIFYICONDATAA*) { return TRUE; };
    }
    void TearDown() override {
        // A test that stopped at a failed ASSERT may leave its balloon up, and ShowBalloon gives
        // null while one is shown, so the next test would fail too. The links are reset only after
        // the balloon has gone.
        ui::CloseCurrentBalloon(true);
        PumpUntilGone();
        ui::ResetTrayIconLinks();
    }
};

} // namespace

TEST_F(BalloonForms, ABalloonAtAControlPointsAtItAndIsShaped) {
    // The centre is (320, 510), in the lower left quadrant of a 1024 by 768 screen, for example.
    // The BottomLeft corner expected below depends on that quadrant.
    const ui::BalloonRect anchor{300, 500, 340, 520};
    // The blanks after the title and before the text are there on purpose: the captions checked
    // below must have lost them.
    ui::BalloonForm* balloon = ui::ShowBalloon("Setup  ", "  The files were copied.", ui::WqTrayIconInfoFlags::Info,
                                               anchor, 5, 255, false, nullptr, nullptr);
    ASSERT_NE(nullptr, balloon);
    ASSERT_TRUE(balloon->HandleAllocated());
    HWND window = balloon->Handle();
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_TRUE(GetWindowLongPtrA(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
    // A tool window gets no button in the taskbar and no place in the Alt+Tab list.
    EXPECT_TRUE(GetWindowLongPtrA(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    EXPECT_FALSE(GetWindowLongPtrA(window, GWL_STYLE) & WS_CAPTION);
    EXPECT_EQ("Setup", balloon->lblTitle->Caption());
    EXPECT_EQ("The files were copied.", balloon->lblText->Caption());
    EXPECT_TRUE(balloon->imgIcon->Visible());
    // With an icon the title starts at 34, without one at 10 (see the wide title test), so the
    // icon and its gap take 24 pixels.
    EXPECT_EQ(34, balloon->lblTitle->Left());
    // The text is never narrower than 350 pixels.
    EXPECT_GE(balloon->lblText->Width(), 350);
    EXPECT_GE(balloon->Width(), 360);

    const ui::BalloonPlacement& p = balloon->Placement();
    EXPECT_TRUE(p.hasPointer);
    EXPECT_EQ(static_cast<int>(ui::BalloonCorner::BottomLeft), static_cast<int>(p.corner));
    RECT placed{};
    GetWindowRect(window, &placed);
    // The left edge is 340 - 23 = 317. The bottom edge is at 500 + 3 = 503 whatever the height, so
    // the tip of the pointer reaches three pixels into the anchor.
    EXPECT_EQ(anchor.right - 23, placed.left);
    EXPECT_EQ(anchor.top - p.height + 3, placed.top);
    // The region: the body above, the pointer's tip at the bottom edge, nothing at the bottom corners.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    // GetWindowRgn copies into a region that must already exist, hence the empty one above. It
    // returns ERROR for a window that has no region.
    ASSERT_NE(ERROR, GetWindowRgn(window, region));
    EXPECT_TRUE(PtInRegion(region, 100, 20));
    // Region points count from the window's top left corner. With the pointer below, the body ends
    // 19 pixels above the window's bottom, so at height - 3 only the pointer near x = 21 is
    // inside, and the same row near the right edge is outside.
    EXPECT_TRUE(PtInRegion(region, 21, p.height - 3));
    EXPECT_FALSE(PtInRegion(region, balloon->Width() - 5, p.height - 3));
    // The region is the test's own copy, not the one the window uses, so the test has to delete
    // it.
    DeleteObject(region);

    // One balloon at a time.
    EXPECT_EQ(nullptr, ui::ShowBalloon("Second", "text", ui::WqTrayIconInfoFlags::None, anchor, 5, 255, false,
                                       nullptr, nullptr));
}

TEST_F(BalloonForms, AWideTitleWidensTheBalloon) {
    // Ninety wide letters need more than the 350 pixels the text gets at least, so here the title
    // decides the width and not the short text.
    const std::string title(90, 'W');
    ui::BalloonForm* balloon =
        ui::ShowBalloon(title, "short", ui::WqTrayIconInfoFlags::None, {}, 5, 255, false, nullptr, nullptr);
    ASSERT_NE(nullptr, balloon);
    EXPECT_FALSE(balloon->imgIcon->Visible());
    EXPECT_EQ(10, balloon->lblTitle->Left());
    const int titleRight = balloon->lblTitle->Left() + balloon->lblTitle->Width();
    EXPECT_GT(titleRight, 400);
    // The close image ends 6 pixels before the right edge, as the next check shows. The 11
    // therefore leaves at least 5 pixels between the end of the title and the image.
    EXPECT_GE(balloon->Width(), titleRight + balloon->imgClose->Width() + 11);
    EXPECT_EQ(balloon->Width() - balloon->imgClose->Width() - 6, balloon->imgClose->Left());
    // Neither an anchor rectangle nor an icon was given, so there is nothing to point at.
    EXPECT_FALSE(balloon->Placement().hasPointer);
}

TEST_F(BalloonForms, TheTimeOutClosesTheBalloonAndTellsTheIcon) {
    // The balloon reports to this local icon, so the icon has to outlive it: the test waits until
    // the balloon has gone before it returns.
    ui::WqTrayIcon icon(nullptr);
    std::vector<std::string> events;
    icon.onBalloonShow.handler = [&](ui::Component*, ui::EventArgs&) { events.push_back("show"); };
    icon.onBalloonTimeout.handler = [&](ui::Component*, ui::EventArgs&) { events.push_back("timeout"); };
    icon.onBalloonHide.handler = [&](ui::Component*, ui::EventArgs&) { events.push_back("hide"); };
    // This balloon fades in, and the call returns only when the fade is over: the alpha is read
    // straight afterwards and must already be 255.
    ui::BalloonForm* balloon =
        ui::ShowBalloon("Setup", "Done", ui::WqTrayIconInfoFlags::Warning, {}, 1, 255, true, nullptr, &icon);
    ASSERT_NE(nullptr, balloon);
    // Faded in to opaque, it is an ordinary shaped window again.
    EXPECT_EQ(255, balloon->Alpha());
    // Only a layered window can be partly transparent. The style must be dropped after the fade,
    // while the region has to survive the change.
    EXPECT_FALSE(GetWindowLongPtrA(balloon->Handle(), GWL_EXSTYLE) & WS_EX_LAYERED);
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    EXPECT_NE(ERROR, GetWindowRgn(balloon->Handle(), region));
    DeleteObject(region);
    PumpUntilGone();
    EXPECT_EQ(nullptr, ui::CurrentBalloon());
    // Comparing the whole list checks the order too, the reason before the hiding, and a second
    // time-out or hide would fail it.
    EXPECT_EQ((std::vector<std::string>{"show", "timeout", "hide"}), events);
}

TEST_F(BalloonForms, AClickOnTheTextClosesTheBalloonAsAUserClick) {
    ui::WqTrayIcon icon(nullptr);
    int userClicks = 0;
    icon.onBalloonUserClick.handler = [&](ui::Component*, ui::EventArgs&) { ++userClicks; };
    // The time-out is ten times that of the test before, so that the click comes well ahead of it.
    ui::BalloonForm* balloon =
        ui::ShowBalloon("Setup", "Click me", ui::WqTrayIconInfoFlags::Error, {}, 10, 255, false, nullptr, &icon);
    ASSERT_NE(nullptr, balloon);
    // Calls the label's click directly, so neither the mouse position nor the window under it
    // matters.
    balloon->lblText->Click();
    PumpUntilGone();
    EXPECT_EQ(1, userClicks);
    EXPECT_EQ(nullptr, ui::CurrentBalloon());
}

TEST_F(BalloonForms, LongTextsGoToTheOwnBalloonAndShortOnesToTheShell) {
    ui::WqTrayIcon icon(nullptr);
    std::vector<UINT> flags;
    ui::TrayIconLinks().notify = [&flags](DWORD, NOTIFYICONDATAA* data) {
        flags.push_back(data->uFlags);
        return TRUE;
    };
    icon.SetInfoTimeout(10000);
    // Ten characters fit the shell's 255, so on a system with shell balloons the text goes into
    // the icon's data and no own balloon comes up.
    icon.ShowInfoEx("short text", "Title", ui::WqTrayIconInfoFlags::Info);
    EXPECT_EQ(nullptr, ui::CurrentBalloon());
    EXPECT_EQ(std::string("short text"), icon.IconData().szInfo);
    EXPECT_EQ(static_cast<DWORD>(NIIF_INFO), icon.IconData().dwInfoFlags);
    // From 256 characters on the own balloon is chosen. It must get the full 300, not a text cut
    // to the shell's field.
    icon.ShowInfoEx(std::string(300, 'y'), "Title", ui::WqTrayIconInfoFlags::Info);
    ASSERT_NE(nullptr, ui::CurrentBalloon());
    EXPECT_EQ(300u, ui::CurrentBalloon()->lblText->Caption().size());
}

namespace {

// A top-level window with a button, visible on the display, for a balloon to point at the button.
struct AnchorWindow {
    // The frame has to stay declared before the button: members are initialised in the order of
    // their declaration, and the button needs the frame as its parent.
    HWND frame = CreateWindowExA(0, "STATIC", "Anchor", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 200, 200, 300, 200, nullptr,
                                 nullptr, nullptr, nullptr);
    HWND button = CreateWindowExA(0, "BUTTON", "Here", WS_CHILD | WS_VISIBLE, 40, 40, 80, 24, frame, nullptr, nullptr,
                                  nullptr);
    ~AnchorWindow() {
        // The case that closes the window has already destroyed it, so the handle is checked
        // first. Destroying the frame takes the button with it.
        if (IsWindow(frame)) DestroyWindow(frame);
    }
    ui::BalloonRect ButtonRect() const {
        RECT r{};
        // Gives screen coordinates even for a child window, which is what a balloon's anchor is
        // measured in.
        GetWindowRect(button, &r);
        return {r.left, r.top, r.right, r.bottom};
    }
};

} // namespace

TEST_F(BalloonForms, ABalloonAtAWindowClosesWhenTheWindowMovesSizesClosesOrIsMinimised) {
    // Four acts change the window's place, size or state, and the new title is the counter-example
    // that must leave the balloon up. The size goes from 300 by 200 to 320 by 220, so it really
    // changes.
    const struct {
        const char* what;
        std::function<void(HWND)> act;
        bool closes;
    } cases[] = {
        {"dragged", [](HWND w) { RECT r{}; GetWindowRect(w, &r); SendMessageA(w, WM_MOVING, WMSZ_LEFT, reinterpret_cast<LPARAM>(&r)); }, true},
        {"sized", [](HWND w) { SetWindowPos(w, nullptr, 0, 0, 320, 220, SWP_NOMOVE | SWP_NOZORDER); }, true},
        {"closed", [](HWND w) { SendMessageA(w, WM_CLOSE, 0, 0); }, true},
        {"minimised", [](HWND w) { ShowWindow(w, SW_MINIMIZE); }, true},
        {"retitled", [](HWND w) { SetWindowTextA(w, "Another title"); }, false},
    };
    for (const auto& c : cases) {
        // A fresh window for each case, since the acts move, minimise or destroy it.
        AnchorWindow anchor;
        ui::ProcessMessages();
        // The button is a child and does not get the frame's move and size messages, so the
        // top-level window around it is the one to find.
        EXPECT_EQ(anchor.frame, ui::FindAnchorWindow(anchor.button));
        ui::BalloonForm* balloon = ui::ShowBalloon("Setup", "Point at the button.", ui::WqTrayIconInfoFlags::Info,
                                                   anchor.ButtonRect(), 0, 255, false, nullptr, nullptr);
        ASSERT_NE(nullptr, balloon) << c.what;
        c.act(anchor.frame);
        // No messages are served between the act and this check: the balloon has to be gone by the
        // time the act returns.
        EXPECT_EQ(c.closes, ui::CurrentBalloon() == nullptr) << c.what;
        ui::CloseCurrentBalloon(true);
        PumpUntilGone();
    }
}

TEST_F(BalloonForms, ABalloonAwayFromTheTaskbarClosesWhenTheProgramIsDeactivated) {
    const struct {
        const char* where;
        ui::BalloonRect rect;
        bool closes;
    } cases[] = {{"at a place on the screen", {300, 500, 340, 520}, true}, {"at the taskbar", {}, false}};
    for (const auto& c : cases) {
        ui::BalloonForm* balloon =
            ui::ShowBalloon("Setup", "Another program comes.", ui::WqTrayIconInfoFlags::Info, c.rect, 0, 255, false, nullptr, nullptr);
        ASSERT_NE(nullptr, balloon) << c.where;
        // Windows sends this message with FALSE when a window of another program becomes active.
        // Sending it by hand spares the test a second program.
        SendMessageA(balloon->Handle(), WM_ACTIVATEAPP, FALSE, 0);
        EXPECT_EQ(c.closes, ui::CurrentBalloon() == nullptr) << c.where;
        ui::CloseCurrentBalloon(true);
        PumpUntilGone();
    }
}

namespace {

// A caller's content for a balloon: a drawn note and a field.
struct DetailsClient : ui::BalloonClientForm {
    explicit DetailsClient(ui::BalloonForm& balloon) : BalloonClientForm(balloon) {}
    // The lower control ends at 20 + 21 = 41, the client height the layout test expects. The field
    // asks for a tab stop here, and the base method runs after the controls exist.
    void InitClient() override {
        note = new ui::Label(this);
        note->SetParent(this);
        note->SetBounds(0, 0, 120, 13);
        note->SetCaption("Details");
        field = new ui::Edit(this);
        field->SetParent(this);
        field->SetBounds(0, 20, 200, 21);
        field->SetTabStop(true);
        BalloonClientForm::InitClient();
    }
    ui::Label* note = nullptr;
    ui::Edit* field = nullptr;
};

} // namespace

TEST_F(BalloonForms, AClientFormSitsBelowTheTextAcrossTheBalloonAndAClickOnItClosesTheBalloon) {
    ui::BalloonForm* balloon =
        ui::ShowBalloon("Setup", "With details below.", ui::WqTrayIconInfoFlags::Info, {300, 500, 340, 520}, 0, 255, false,
                        nullptr, nullptr, [](ui::BalloonForm& b) { return new DetailsClient(b); });
    ASSERT_NE(nullptr, balloon);
    // The cast gives null both for a missing client and for one of another type, so one check
    // covers the two.
    auto* client = dynamic_cast<DetailsClient*>(balloon->ClientForm());
    ASSERT_NE(nullptr, client);
    EXPECT_TRUE(client->HandleAllocated() && IsWindowVisible(client->Handle()));
    EXPECT_EQ(balloon->lblText->Left(), client->Left());
    // The client keeps the text's left margin on both sides, whatever width the balloon got.
    EXPECT_EQ(balloon->Width() - 2 * balloon->lblText->Left(), client->Width());
    EXPECT_EQ(balloon->lblText->Top() + balloon->lblText->Height() + 4, client->Top());
    EXPECT_EQ(41, client->Height());
    EXPECT_LE(client->Top() + client->Height(), balloon->Placement().body.bottom) << "the body holds the client";
    EXPECT_FALSE(client->field->TabStop()) << "a client that takes no focus stays out of the tab order";
    // Paints at once, so that the screenshot does not catch a window whose drawing is still
    // waiting in the queue.
    balloon->RepaintNow();
    kvt::test::SaveScreenshot(balloon->Handle(), "balloon-client-form");
    // The note lies two levels down, in the client inside the balloon, and its click must still
    // close the balloon. Nothing below may use the client after this.
    client->note->Click();
    EXPECT_EQ(nullptr, ui::CurrentBalloon());
}

TEST_F(BalloonForms, AClientThatCannotBeMadeLeavesTheBalloonWithoutOne) {
    // A balloon that is made but not shown, so it does not count as the current one. It only
    // serves as the wrong owner for the second case.
    ui::BalloonForm stranger(false, nullptr);
    const struct {
        const char* what;
        ui::BalloonClientFactory make;
    } cases[] = {
        {"throws", [](ui::BalloonForm&) -> ui::BalloonClientForm* { throw std::runtime_error("no details"); }},
        {"belongs to another balloon", [&stranger](ui::BalloonForm&) -> ui::BalloonClientForm* { return new DetailsClient(stranger); }},
    };
    // Neither the exception nor the foreign form may get out of ShowBalloon: the caller still
    // receives a visible balloon, just without a client.
    for (const auto& c : cases) {
        ui::BalloonForm* balloon = ui::ShowBalloon("Setup", "Plain text.", ui::WqTrayIconInfoFlags::Info, {300, 500, 340, 520},
                                                   0, 255, false, nullptr, nullptr, c.make);
        ASSERT_NE(nullptr, balloon) << c.what;
        EXPECT_EQ(nullptr, balloon->ClientForm()) << c.what;
        EXPECT_TRUE(IsWindowVisible(balloon->Handle())) << c.what;
        ui::CloseCurrentBalloon(true);
        PumpUntilGone();
    }
}

TEST_F(BalloonForms, EscapeInABalloonWithAClientClosesIt) {
    ui::BalloonForm* balloon =
        ui::ShowBalloon("Setup", "Press Escape.", ui::WqTrayIconInfoFlags::Info, {300, 500, 340, 520}, 0, 255, false, nullptr,
                        nullptr, [](ui::BalloonForm& b) { return new DetailsClient(b); });
    ASSERT_NE(nullptr, balloon);
    // Takes the form's cancel path directly, so the test needs neither a key message nor the
    // keyboard focus.
    balloon->PressCancel();
    EXPECT_EQ(nullptr, ui::CurrentBalloon());
}

TEST_F(BalloonForms, AClientThatTakesTheFocusHasItWhileTheBalloonIsUpAndGivesItBack) {
    struct FocusedClient : DetailsClient {
        using DetailsClient::DetailsClient;
        void InitClient() override {
            DetailsClient::InitClient();
            // Set after the base method has run and still honoured, so the flag is read only once
            // InitClient has returned.
            TakesFocus = true;
        }
    };
    AnchorWindow before;
    SetForegroundWindow(before.frame);
    SetFocus(before.button);
    ui::ProcessMessages();
    // Stops here if the button did not get the focus, since the last check would then say nothing
    // about giving it back.
    ASSERT_EQ(before.button, GetFocus());
    ui::BalloonForm* balloon =
        ui::ShowBalloon("Setup", "Type here.", ui::WqTrayIconInfoFlags::Info, {}, 0, 255, false, nullptr, nullptr,
                        [](ui::BalloonForm& b) { return new FocusedClient(b); });
    ASSERT_NE(nullptr, balloon);
    auto* client = dynamic_cast<FocusedClient*>(balloon->ClientForm());
    ASSERT_NE(nullptr, client);
    // The same field loses its tab stop in the plain DetailsClient. Only a client that takes the
    // focus keeps it.
    EXPECT_TRUE(client->field->TabStop());
    EXPECT_EQ(client->field->Handle(), GetFocus());
    ui::CloseCurrentBalloon(true);
    PumpUntilGone();
    EXPECT_EQ(before.button, GetFocus());
}
