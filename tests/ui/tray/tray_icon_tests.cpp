// The notification-area icons on Wine's real shell: the calls are counted on their way to it, clicks come
// in through the icon's callback message as the shell sends them.
#include "ui/application.h"
#include "ui/controls/tray_icon.h"
#include "ui/controls/wq_tray_icon.h"
#include "ui/ui_error.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <string>
#include <vector>

namespace {

// Puts a function between the icons and Shell_NotifyIconA that notes each message and then either
// passes it on or refuses it. Tests count the calls by message and switch the refusal on and off
// while an icon is in use.
class TrayIcons : public ::testing::Test {
protected:
    void SetUp() override {
        ui::InitApplication();
        ui::ResetTrayIconLinks();
        ui::TrayIconLinks().notify = [this](DWORD message, NOTIFYICONDATAA* data) {
            // Noted before the refusal, so failed attempts count too. The retry test relies on
            // that.
            calls.push_back(message);
            if (refuse) return FALSE;
            return Shell_NotifyIconA(message, data);
        };
    }
    // The link holds a pointer to this fixture and must not outlive it. The icons are locals of
    // the test bodies and are gone by now.
    void TearDown() override { ui::ResetTrayIconLinks(); }
    int Count(DWORD message) const {
        int n = 0;
        for (DWORD m : calls) n += m == message;
        return n;
    }
    // The icon's id travels in wParam and the mouse or balloon message in lParam. SendMessage
    // returns only after the icon has handled it, so the counters can be read on the next line.
    static void SendMouse(HWND window, UINT callback, UINT id, UINT mouse) {
        SendMessageA(window, callback, id, static_cast<LPARAM>(mouse));
    }
    std::vector<DWORD> calls;
    bool refuse = false;
};

} // namespace

TEST_F(TrayIcons, TheIconDataHasTheShell5SizeFromTheHeaders) {
    ui::TrayIcon icon(nullptr);
    EXPECT_EQ(static_cast<DWORD>(NOTIFYICONDATAA_V2_SIZE), icon.IconData().cbSize);
#ifndef _WIN64
    // Checked for 32-bit builds only, because the structure holds a window and an icon handle,
    // which are wider in a 64-bit build.
    static_assert(NOTIFYICONDATAA_V2_SIZE == 488, "the shell 5 layout");
#endif
    EXPECT_EQ(ui::TrayIcon::kCallbackMessage, icon.IconData().uCallbackMessage);
    // The bare number is WM_USER + 1. The tests below send their clicks with it, so a changed
    // constant has to show up here first.
    EXPECT_EQ(1025u, icon.IconData().uCallbackMessage);
    EXPECT_EQ(3000, icon.BalloonTimeout());
    EXPECT_EQ(1000, icon.AnimateInterval());
    // Without an icon of its own the tray shows the application's.
    EXPECT_EQ(0, Count(NIM_ADD));
}

TEST_F(TrayIcons, VisibleTwiceAddsTheIconOnceAndHidingRemovesIt) {
    ui::TrayIcon icon(nullptr);
    icon.SetVisible(true);
    icon.SetVisible(true);
    EXPECT_EQ(1, Count(NIM_ADD));
    EXPECT_NE(nullptr, icon.IconData().hIcon);
    icon.SetVisible(false);
    icon.SetVisible(false);
    EXPECT_EQ(1, Count(NIM_DELETE));
}

TEST_F(TrayIcons, ARefusingShellIsAnErrorOnlyForShowingAndHiding) {
    ui::TrayIcon icon(nullptr);
    refuse = true;
    try {
        icon.SetVisible(true);
        // Reached only when SetVisible did not throw.
        FAIL() << "no error";
    } catch (const ui::UiError& e) {
        EXPECT_STREQ("Cannot create shell notification icon", e.what());
    }
    EXPECT_NO_THROW(icon.SetHint("tip"));
    EXPECT_NO_THROW(icon.ShowBalloonHint());
    try {
        // The icon stays marked as visible although showing it failed. Hiding an icon that is not
        // visible makes no call to the shell, so otherwise no error could come here.
        icon.SetVisible(false);
        FAIL() << "no error";
    } catch (const ui::UiError& e) {
        EXPECT_STREQ("Cannot remove shell notification icon", e.what());
    }
}

TEST_F(TrayIcons, ALeftClickFiresOnClickOnceAndDoubleClicksFireOnDblClick) {
    ui::TrayIcon icon(nullptr);
    icon.SetVisible(true);
    int clicks = 0, doubleClicks = 0, downs = 0;
    icon.onClick.handler = [&](ui::Component*, ui::EventArgs&) { ++clicks; };
    icon.onDblClick.handler = [&](ui::Component*, ui::EventArgs&) { ++doubleClicks; };
    icon.onMouseDown.handler = [&](ui::Component*, ui::EventArgs& args) {
        // The callback's wParam is the icon's id and not the state of the buttons, so the
        // handler's shift value has to be put together by the icon.
        EXPECT_TRUE(args.As<ui::TrayMouseArgs>().shift & ui::kShiftLeft);
        ++downs;
    };
    HWND window = icon.WindowHandle();
    const UINT id = icon.IconData().uID;
    SendMouse(window, 1025, id, WM_LBUTTONDOWN);
    SendMouse(window, 1025, id, WM_LBUTTONUP);
    // An up without its down is no click.
    SendMouse(window, 1025, id, WM_LBUTTONUP);
    SendMouse(window, 1025, id, WM_LBUTTONDBLCLK);
    SendMouse(window, 1025, id, WM_RBUTTONDBLCLK);
    // Down and up make the one click, and the lone up adds none. The two double-click messages,
    // left and right, count as double clicks only, so downs stays at 1.
    EXPECT_EQ(1, clicks);
    EXPECT_EQ(1, downs);
    EXPECT_EQ(2, doubleClicks);
}

TEST_F(TrayIcons, ARightClickOpensThePopupAtTheCursor) {
    ui::TrayIcon icon(nullptr);
    int popups = 0;
    icon.popupMenu = [&popups](int, int) { ++popups; };
    // The icon was not made visible: its window exists and answers callbacks all the same. Down
    // and up together must open the menu once, not once each.
    SendMouse(icon.WindowHandle(), 1025, icon.IconData().uID, WM_RBUTTONDOWN);
    SendMouse(icon.WindowHandle(), 1025, icon.IconData().uID, WM_RBUTTONUP);
    EXPECT_EQ(1, popups);
}

// One text length for one field: given characters go in, kept characters must be stored.
struct CutCase {
    const char* field;
    size_t given;
    size_t kept;
};

// Adds the parameter to the TrayIcons fixture, so that these cases run with the same link to the
// shell.
class TrayIconCuts : public TrayIcons, public ::testing::WithParamInterface<CutCase> {};

TEST_P(TrayIconCuts, TextsAreCutToTheirFields) {
    ui::TrayIcon icon(nullptr);
    const CutCase& c = GetParam();
    const std::string text(c.given, 'x');
    const std::string field = c.field;
    const char* stored = nullptr;
    if (field == "hint") {
        icon.SetHint(text);
        stored = icon.IconData().szTip;
    } else if (field == "balloon text") {
        icon.SetBalloonHint(text);
        stored = icon.IconData().szInfo;
    } else {
        icon.SetBalloonTitle(text);
        stored = icon.IconData().szInfoTitle;
    }
    // Reads up to the terminating zero, so this also shows that a cut text is still terminated.
    // The limits are the field sizes less one: 127 of 128, 255 of 256 and 63 of 64.
    EXPECT_EQ(c.kept, std::string(stored).size());
}

// Each field gets one text that is too long and one that fits. The 127 and 63 fill their fields
// exactly and must lose nothing.
INSTANTIATE_TEST_SUITE_P(Fields, TrayIconCuts,
                         ::testing::Values(CutCase{"hint", 200, 127}, CutCase{"hint", 127, 127},
                                           CutCase{"balloon text", 300, 255}, CutCase{"balloon text", 20, 20},
                                           CutCase{"balloon title", 100, 63}, CutCase{"balloon title", 63, 63}));

TEST_F(TrayIcons, AHiddenBalloonIsNotShownAgainByARefresh) {
    ui::TrayIcon icon(nullptr);
    icon.SetVisible(true);
    icon.SetBalloonTitle("Setup");
    icon.SetBalloonHint("Files copied");
    icon.SetBalloonFlags(ui::BalloonFlags::Warning);
    icon.ShowBalloonHint();
    EXPECT_TRUE(icon.IconData().uFlags & NIF_INFO);
    EXPECT_EQ(static_cast<DWORD>(NIIF_WARNING), icon.IconData().dwInfoFlags);
    // The shell's word that the balloon has gone. The icon has to drop NIF_INFO now, since its
    // data is sent again with later changes.
    SendMouse(icon.WindowHandle(), 1025, icon.IconData().uID, NIN_BALLOONTIMEOUT);
    EXPECT_FALSE(icon.IconData().uFlags & NIF_INFO);
    // A new hint sends the same data to the shell once more. With NIF_INFO still set, that would
    // bring the old balloon back.
    icon.SetHint("changed");
    EXPECT_FALSE(icon.IconData().uFlags & NIF_INFO);
}

TEST_F(TrayIcons, AnEmptyHintTakesTheTipFlagAway) {
    ui::TrayIcon icon(nullptr);
    icon.SetHint("Setup is running");
    EXPECT_TRUE(icon.IconData().uFlags & NIF_TIP);
    // Without NIF_TIP the shell ignores the tip field, so the flag has to follow whether there is
    // a text.
    icon.SetHint("");
    EXPECT_FALSE(icon.IconData().uFlags & NIF_TIP);
}

TEST_F(TrayIcons, ARestartedTaskbarGetsTheVisibleIconBack) {
    ui::TrayIcon shown(nullptr), hidden(nullptr);
    shown.SetVisible(true);
    // Forgets the first NIM_ADD, so that the count below holds only what the taskbar message
    // caused.
    calls.clear();
    SendMessageA(shown.WindowHandle(), ui::TaskbarCreatedMessage(), 0, 0);
    // The shell sends this message to top-level windows when it has made a new taskbar, which
    // knows none of the old icons. The hidden icon gets it too and must not appear.
    SendMessageA(hidden.WindowHandle(), ui::TaskbarCreatedMessage(), 0, 0);
    EXPECT_EQ(1, Count(NIM_ADD));
}

TEST_F(TrayIcons, OwnBalloonIconRetriesWhileItsFailHandlerAsks) {
    ui::WqTrayIcon icon(nullptr);
    refuse = true;
    int failures = 0;
    // The first two attempts are refused and the handler asks for another both times. At the
    // second failure it also lets the shell answer again, so the third NIM_ADD succeeds: two
    // failures, three calls. The limit of 3 ends the retries should the shell go on refusing.
    icon.onFail = [&](ui::WqTrayIcon&, bool& retry) {
        ++failures;
        retry = failures < 3;
        if (failures == 2) refuse = false;
    };
    icon.SetActive(true);
    EXPECT_EQ(2, failures);
    EXPECT_EQ(3, Count(NIM_ADD));
    EXPECT_EQ(0xB05Au, icon.IconData().uCallbackMessage);
    // An exact comparison, so NIF_INFO must not be set: making the icon active shows no balloon.
    EXPECT_EQ(static_cast<UINT>(NIF_MESSAGE | NIF_ICON | NIF_TIP), icon.IconData().uFlags);
}

TEST_F(TrayIcons, OwnBalloonIconTurnsCallbacksIntoEvents) {
    ui::WqTrayIcon icon(nullptr);
    std::vector<std::string> events;
    // The name is captured by value because the handler outlives this call. The list is captured
    // by reference so that the handlers share it.
    auto record = [&events](const char* name) {
        return [&events, name](ui::Component*, ui::EventArgs&) { events.push_back(name); };
    };
    icon.onClick.handler = record("click");
    icon.onBalloonShow.handler = record("show");
    icon.onBalloonHide.handler = record("hide");
    icon.onBalloonTimeout.handler = record("timeout");
    icon.onBalloonUserClick.handler = record("user click");
    // The second up has no down before it and must not add a click. The balloon messages come in
    // the order they are sent here, and each gives one event.
    for (UINT m : {static_cast<UINT>(WM_LBUTTONDOWN), static_cast<UINT>(WM_LBUTTONUP), static_cast<UINT>(WM_LBUTTONUP),
                   static_cast<UINT>(NIN_BALLOONSHOW), static_cast<UINT>(NIN_BALLOONHIDE),
                   static_cast<UINT>(NIN_BALLOONTIMEOUT), static_cast<UINT>(NIN_BALLOONUSERCLICK)})
        SendMouse(icon.WindowHandle(), 0xB05A, ui::WqTrayIcon::kIconId, m);
    EXPECT_EQ((std::vector<std::string>{"click", "show", "hide", "timeout", "user click"}), events);
}

struct OwnBalloonCase {
    bool useOwnInfo;
    unsigned major;
    size_t length;
    bool own;
};

TEST(OwnBalloonChoice, OldSystemsLongTextsAndTheSwitchGiveTheOwnBalloon) {
    // The lengths 255 and 256 lie on either side of the shell's limit. Version 4 needs the own
    // balloon even for ten characters, the switch forces it on version 6, and an empty text does
    // not ask for it.
    const OwnBalloonCase cases[] = {
        {false, 5, 255, false}, {false, 5, 256, true}, {false, 4, 10, true}, {true, 6, 10, true}, {false, 6, 0, false},
    };
    for (const OwnBalloonCase& c : cases)
        EXPECT_EQ(c.own, ui::NeedsOwnBalloon(c.useOwnInfo, c.major, c.length))
            << c.useOwnInfo << " " << c.major << " " << c.length;
}

TEST_F(TrayIcons, AnimationRunsThroughTheImagesWhileVisible) {
    HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 3, 0);
    // These are shared system icons and the image list keeps copies, so there is nothing to
    // destroy here.
    for (LPCSTR id : {IDI_APPLICATION, IDI_WARNING, IDI_ERROR}) ImageList_AddIcon(images, LoadIconA(nullptr, id));
    ui::TrayIcon icon(nullptr);
    std::vector<int> shown;
    // Notes the index at each tick, so the list is the order in which the images were shown.
    icon.onAnimate.handler = [&](ui::Component*, ui::EventArgs&) { shown.push_back(icon.IconIndex()); };
    icon.SetIcons(images);
    icon.SetAnimateInterval(30);
    icon.SetVisible(true);
    icon.SetAnimate(true);
    // Five ticks of 30 ms need about 150 ms, and the 3000 only bounds a stuck run. The unsigned
    // difference stays right when the tick count wraps round.
    const DWORD start = GetTickCount();
    while (shown.size() < 5 && GetTickCount() - start < 3000) ui::HandleMessage();
    icon.SetAnimate(false);
    // Has to stop the test when there are too few ticks, because the next check reads five
    // elements from the start.
    ASSERT_GE(shown.size(), 5u);
    // Each tick moves one image on and starts again after the last.
    EXPECT_EQ((std::vector<int>{0, 1, 2, 0, 1}), std::vector<int>(shown.begin(), shown.begin() + 5));
    // At least five and not exactly five, since further ticks may come before the animation stops.
    EXPECT_GE(Count(NIM_MODIFY), 5);
    // The 150 ms that follow are five intervals long, so a timer still running would show itself.
    const size_t ticks = shown.size();
    const DWORD stopped = GetTickCount();
    while (GetTickCount() - stopped < 150) ui::ProcessMessages();
    EXPECT_EQ(ticks, shown.size()) << "no frame after the animation stopped";
    ImageList_Destroy(images);
}
