// The thumbnail toolbar's About button and the taskbar timers of the shared resource form, through a
// recording taskbar object (Wine's taskbar object accepts every call and shows nothing).
#include "base/engine_error.h"
#include "base/os_identity.h"
#include "dialogs/shared_resource_form.h"
#include "dialogs/taskbar_list.h"
#include "script/run_state.h"
#include "script/script_globals.h"
#include "ui/application.h"
#include "ui/timer.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <shobjidl.h>

#include <cwchar>
#include <vector>

using namespace dialogs;

namespace {

// Works the shared form's thumbnail button, taskbar timers and tray clicks, and checks what
// reaches a recording taskbar object and the wizard's window. The fixture pretends to be Windows
// 7, registers a plain popup as the executor's dialog window and creates the form. The handlers
// take their target from that registered window, so tests steer them by changing it. Most handlers
// are called directly; one test lets its timer fire through the message loop.
class RecordingTaskbar : public TaskbarObject {
public:
    HRESULT SetProgressState(HWND window, int state) override {
        states.push_back(state);
        (void)window;
        return S_OK;
    }
    HRESULT SetProgressValue(HWND, ULONGLONG, ULONGLONG) override { return S_OK; }
    HRESULT SetOverlayIcon(HWND, HICON, const std::wstring&) override { return S_OK; }
    HRESULT ThumbBarSetImageList(HWND window, HIMAGELIST images) override {
        imageWindows.push_back(window);
        imageLists.push_back(images);
        return S_OK;
    }
    HRESULT ThumbBarAddButtons(HWND window, UINT count, THUMBBUTTON* buttons) override {
        buttonWindows.push_back(window);
        // Copies the array because the pointer belongs to the caller and need not outlive the
        // call. A refused call is recorded as well.
        added.assign(buttons, buttons + count);
        return refuseButtons ? E_FAIL : S_OK;
    }
    std::vector<int> states;
    std::vector<HWND> imageWindows, buttonWindows;
    std::vector<HIMAGELIST> imageLists;
    std::vector<THUMBBUTTON> added;
    bool refuseButtons = false;
};

class ThumbButton : public ::testing::Test {
protected:
    void SetUp() override {
        ui::InitApplication();
        script::ResetTaskbarLinks();
        OsIdentity os;
        os.major = 6;
        os.minor = 1;
        OverrideOsIdentity(os);
        script::TaskbarLinks().taskbar = [this]() -> script::TaskbarButtonAccess* { return &taskbar; };
        // Created without WS_VISIBLE, so it starts hidden; the handlers need a real window handle,
        // not a real wizard.
        window = CreateWindowExA(0, "STATIC", "Wizard", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        Executor().DialogWindowHandle = window;
        pool = &EnsureImageListPool();
    }
    void TearDown() override {
        // The form goes first, while the window and taskbar object that its timers use still
        // exist. The executor's handle is then cleared before the window it names is destroyed.
        FreeImageListPool();
        Executor().DialogWindowHandle = nullptr;
        DestroyWindow(window);
        ResetSharedLinks();
        script::ResetTaskbarLinks();
        ResetOsIdentity();
    }
    RecordingTaskbar taskbar;
    HWND window = nullptr;
    TImageListPool* pool = nullptr;
};

} // namespace

TEST(ThumbButtons, OneAboutButtonThatDismissesThePreview) {
    ThumbButtonList buttons = BuildThumbButtons();
    ASSERT_EQ(1u, buttons.size());
    // The mask names the fields the shell is to read: flags, image index and tooltip. The icon
    // handle stays null because the picture comes from the image list, at index 0.
    EXPECT_EQ(static_cast<DWORD>(THB_FLAGS | THB_BITMAP | THB_TOOLTIP), static_cast<DWORD>(buttons[0].dwMask));
    EXPECT_EQ(0u, buttons[0].iId);
    EXPECT_EQ(0u, buttons[0].iBitmap);
    EXPECT_EQ(nullptr, buttons[0].hIcon);
    EXPECT_STREQ(L"About Kovalta", buttons[0].szTip);
    EXPECT_EQ(static_cast<DWORD>(THBF_DISMISSONCLICK), static_cast<DWORD>(buttons[0].dwFlags));
}

TEST_F(ThumbButton, TheOneShotTimerAddsTheButtonToTheDialogWindowOnce) {
    pool->TimerWin7->SetEnabled(true);
    EXPECT_EQ(314, pool->TimerWin7->Interval());
    // The timer's handler runs from the message loop, so messages are handled until the button
    // arrives or three seconds pass. The unsigned difference stays right even if the tick count
    // wraps.
    const DWORD start = GetTickCount();
    while (taskbar.buttonWindows.empty() && GetTickCount() - start < 3000) ui::HandleMessage();
    ASSERT_EQ(1u, taskbar.buttonWindows.size());
    // The handler switches its own timer off, which is what makes it fire once.
    EXPECT_FALSE(pool->TimerWin7->Enabled());
    EXPECT_EQ(window, taskbar.buttonWindows[0]);
    EXPECT_EQ(window, taskbar.imageWindows[0]);
    EXPECT_EQ(pool->ImageListWin7, taskbar.imageLists[0]);
    EXPECT_EQ(1, ImageList_GetImageCount(pool->ImageListWin7));
    ASSERT_EQ(1u, taskbar.added.size());
    EXPECT_STREQ(L"About Kovalta", taskbar.added[0].szTip);
    // The taskbar takes a window's buttons once: showing the same window again adds nothing.
    pool->TimerWin7Timer();
    EXPECT_EQ(1u, taskbar.buttonWindows.size());
}

TEST_F(ThumbButton, ARefusedButtonIsAnError) {
    // Unlike a failing progress call, a refusal here is not swallowed: E_FAIL comes out as an
    // EngineError.
    taskbar.refuseButtons = true;
    EXPECT_THROW(pool->TimerWin7Timer(), EngineError);
}

TEST_F(ThumbButton, NothingBeforeWindows7) {
    OsIdentity os;
    os.major = 6;
    os.minor = 0;
    // Replaces the version after the form already exists, so the handler has to look at it when it
    // runs.
    OverrideOsIdentity(os);
    pool->TimerWin7Timer();
    EXPECT_TRUE(taskbar.buttonWindows.empty());
}

TEST_F(ThumbButton, OnlyTheButtonsClickOnTheDialogOpensTheAboutBox) {
    std::vector<HWND> owners;
    SharedLinks().showAboutBox = [&owners](HWND owner) { owners.push_back(owner); };
    // The low word holds the button's id 0 and the high word the notification code. The other two
    // messages each differ in one point, the code or the window, so both must match before the box
    // opens.
    MSG click{window, WM_COMMAND, MAKEWPARAM(0, THBN_CLICKED), 0, 0, {}};
    MSG otherCommand{window, WM_COMMAND, MAKEWPARAM(0, BN_CLICKED), 0, 0, {}};
    MSG otherWindow{nullptr, WM_COMMAND, MAKEWPARAM(0, THBN_CLICKED), 0, 0, {}};
    // True means the message was taken; the two that are not the button's return false and stay
    // available for normal handling.
    EXPECT_TRUE(pool->ApplicationEventsMessage(click));
    EXPECT_FALSE(pool->ApplicationEventsMessage(otherCommand));
    EXPECT_FALSE(pool->ApplicationEventsMessage(otherWindow));
    EXPECT_EQ(std::vector<HWND>{window}, owners);
}

TEST_F(ThumbButton, Win7TimerPutsBackTheProgressStateABalloonChanged) {
    GlobalVariables().SetValue("PROGRESSMODE", "MARQUEE");
    // Changes the mode to PAUSE and sends state 8, while the earlier MARQUEE is kept for the timer
    // to put back.
    script::SetTaskbarProgressState(true, false);
    EXPECT_EQ("PAUSE", GetVariable("PROGRESSMODE"));
    pool->Win7Timer->SetEnabled(true);
    // Called directly instead of waiting for the interval; the timer was enabled first so that the
    // handler can be seen switching it off.
    pool->Win7TimerTimer();
    EXPECT_FALSE(pool->Win7Timer->Enabled());
    EXPECT_EQ("MARQUEE", GetVariable("PROGRESSMODE"));
    // 8 is the paused state from the change, 1 the indeterminate state that belongs to the
    // restored MARQUEE.
    EXPECT_EQ((std::vector<int>{8, 1}), taskbar.states);
}

TEST_F(ThumbButton, ATrayClickRestoresTheWizardFromTheTray) {
    ShowWindow(window, SW_HIDE);
    Executor().MinimizedToTray = true;
    // One click has to do both: show the hidden window and clear the flag that says the wizard
    // sits in the tray.
    pool->TrayClick();
    EXPECT_FALSE(Executor().MinimizedToTray);
    EXPECT_TRUE(IsWindowVisible(window));
    // Without a dialog window nothing happens.
    Executor().DialogWindowHandle = nullptr;
    ShowWindow(window, SW_HIDE);
    pool->TrayDblClick();
    EXPECT_FALSE(IsWindowVisible(window));
}
