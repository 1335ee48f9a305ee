// The taskbar progress state and overlay of the wizard, through a recording taskbar object, with the
// run's own variables and dialog window.
#include "script/taskbar_state.h"
#include "script/run_state.h"
#include "script/script_globals.h"
#include "script/variables.h"
#include "base/os_identity.h"

#include <gtest/gtest.h>

#include <vector>

using namespace script;

namespace {

// Stands in for the shell's taskbar and keeps the arguments of each state and overlay call;
// progress values are accepted but not recorded. Both kinds of call add to windows, so its
// positions need not match those of states or icons.
class RecordingTaskbar : public TaskbarButtonAccess {
public:
    HRESULT SetProgressState(HWND window, int state) override {
        states.push_back(state);
        windows.push_back(window);
        return S_OK;
    }
    HRESULT SetProgressValue(HWND, ULONGLONG, ULONGLONG) override { return S_OK; }
    HRESULT SetOverlayIcon(HWND window, HICON icon, const std::wstring& description) override {
        windows.push_back(window);
        icons.push_back(icon);
        descriptions.push_back(description);
        // The call is recorded before the failure is returned, so a test can still see what was
        // asked for.
        return failOverlay ? E_FAIL : S_OK;
    }
    std::vector<int> states;
    std::vector<HWND> windows;
    std::vector<HICON> icons;
    std::vector<std::wstring> descriptions;
    bool failOverlay = false;
};

// Gives each test a clean start: default links and state, empty variables, a recognisable window
// handle and a Windows 7 identity. The code under test reaches all of these through globals, so
// they are set up and put back around every test.
class Taskbar : public ::testing::Test {
protected:
    void SetUp() override {
        ResetTaskbarLinks();
        TaskbarState() = TaskbarStateGlobals();
        // The flag is read at each request, so a test can take the taskbar away and give it back
        // midway. The function holds a pointer to this fixture and must be dropped before the
        // fixture goes, which TearDown does by resetting the links.
        TaskbarLinks().taskbar = [this]() -> TaskbarButtonAccess* { return available ? &taskbar : nullptr; };
        ClearTestVariables();
        Executor().DialogWindowHandle = kWizardWindow;
        // A made-up handle is enough, since the recorder only stores it and nothing draws it.
        TaskbarLinks().overlayIcon = [] { return reinterpret_cast<HICON>(0x77); };
        Windows(6, 1);
    }
    void TearDown() override {
        Executor().DialogWindowHandle = savedWindow_;
        ClearTestVariables();
        ResetTaskbarLinks();
        TaskbarState() = TaskbarStateGlobals();
        ResetOsIdentity();
    }
    static void Windows(uint32_t major, uint32_t minor) {
        OsIdentity os;
        os.major = major;
        os.minor = minor;
        OverrideOsIdentity(os);
    }
    // The variable store outlives a test. An empty mode counts as the normal state, so emptying
    // the variables is a neutral start.
    static void ClearTestVariables() {
        for (const char* name : {"PROGRESSMODE", "TITLE"}) GlobalVariables().SetValue(name, "");
    }
    static inline const HWND kWizardWindow = reinterpret_cast<HWND>(0x1234);
    // Initialised while the fixture is constructed, before SetUp replaces the handle, so it holds
    // the value to put back.
    const HWND savedWindow_ = Executor().DialogWindowHandle;
    RecordingTaskbar taskbar;
    bool available = true;
};

} // namespace

// In the first case MARQUEE is saved, the variable becomes ERROR and the error state is sent; the
// restoring call writes MARQUEE back and sends the indeterminate state. The lower-case marquee
// comes back unchanged but shows as normal, so the mode's value is compared with regard to case.
TEST_F(Taskbar, FlaggedStateShowsErrorOrPauseAndRestoresTheSavedMode) {
    struct Case {
        const char* mode;
        bool error;
        const char* flaggedMode;
        int flaggedState;
        int restoredState;
    } cases[] = {
        {"MARQUEE", true, "ERROR", kTaskbarError, kTaskbarIndeterminate},
        {"MARQUEE", false, "PAUSE", kTaskbarPaused, kTaskbarIndeterminate},
        {"", true, "ERROR", kTaskbarError, kTaskbarNormal},
        {"NORMAL", false, "PAUSE", kTaskbarPaused, kTaskbarNormal},
        {"marquee", false, "PAUSE", kTaskbarPaused, kTaskbarNormal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        GlobalVariables().SetValue("PROGRESSMODE", c.mode);
        // The comparison below expects exactly two states, the flagged and the restored one, so
        // those of the case before must go.
        taskbar.states.clear();
        SetTaskbarProgressState(true, c.error);
        EXPECT_EQ(c.flaggedMode, GetVariable("PROGRESSMODE"));
        SetTaskbarProgressState(false, false);
        EXPECT_EQ(c.mode, GetVariable("PROGRESSMODE"));
        EXPECT_EQ((std::vector<int>{c.flaggedState, c.restoredState}), taskbar.states);
    }
    EXPECT_EQ(kWizardWindow, taskbar.windows.back());
}

// If the second flag saved the mode again, it would store PAUSE over MARQUEE and the restore would
// bring back PAUSE. One restore is enough however many flags came before it.
TEST_F(Taskbar, ModeIsSavedOnceAcrossNestedFlags) {
    GlobalVariables().SetValue("PROGRESSMODE", "MARQUEE");
    SetTaskbarProgressState(true, false);
    SetTaskbarProgressState(true, true);
    EXPECT_EQ("ERROR", GetVariable("PROGRESSMODE"));
    SetTaskbarProgressState(false, false);
    EXPECT_EQ("MARQUEE", GetVariable("PROGRESSMODE"));
}

// The first restore uses up the saved mode. The second finds none, so it leaves the script's
// NORMAL alone instead of bringing MARQUEE back, yet still sends the state that fits the current
// mode.
TEST_F(Taskbar, UnpairedRestoreKeepsTheScriptsMode) {
    GlobalVariables().SetValue("PROGRESSMODE", "MARQUEE");
    SetTaskbarProgressState(true, false);
    SetTaskbarProgressState(false, false);
    GlobalVariables().SetValue("PROGRESSMODE", "NORMAL");
    SetTaskbarProgressState(false, false);
    EXPECT_EQ("NORMAL", GetVariable("PROGRESSMODE"));
    EXPECT_EQ(kTaskbarNormal, taskbar.states.back());
}

TEST_F(Taskbar, NothingHappensWithoutTaskbarObjectOrBeforeWindows7) {
    GlobalVariables().SetValue("PROGRESSMODE", "MARQUEE");
    available = false;
    SetTaskbarProgressState(true, true);
    SetTaskbarOverlay(true);
    EXPECT_EQ("MARQUEE", GetVariable("PROGRESSMODE"));
    available = true;
    // The taskbar object is there again, so only the version, Vista's 6.0, can stop the calls now.
    Windows(6, 0);
    SetTaskbarProgressState(true, true);
    SetTaskbarOverlay(true);
    EXPECT_EQ("MARQUEE", GetVariable("PROGRESSMODE"));
    EXPECT_TRUE(taskbar.states.empty());
    EXPECT_TRUE(taskbar.icons.empty());
    // Nothing may be saved by a call that did nothing, or a later restore would overwrite the
    // script's mode with a stale one.
    EXPECT_FALSE(TaskbarState().ProgressModeSaved);
}

TEST_F(Taskbar, OverlayShowsTheIconWithTheTitleAndRemovesIt) {
    GlobalVariables().SetValue("TITLE", "Kovalta Setup");
    taskbar.failOverlay = true; // errors of the taskbar are swallowed
    SetTaskbarOverlay(true);
    // Removing the overlay is a call of its own with a null icon, made even though the one before
    // it failed.
    SetTaskbarOverlay(false);
    ASSERT_EQ(2u, taskbar.icons.size());
    EXPECT_EQ(reinterpret_cast<HICON>(0x77), taskbar.icons[0]);
    EXPECT_EQ(L"Kovalta Setup", taskbar.descriptions[0]);
    EXPECT_EQ(nullptr, taskbar.icons[1]);
}

// Here the exception comes from asking for the taskbar object, before any call on it; neither
// function may let it out to the wizard.
TEST_F(Taskbar, ThrowingTaskbarIsSwallowed) {
    TaskbarLinks().taskbar = []() -> TaskbarButtonAccess* { throw std::runtime_error("no shell"); };
    EXPECT_NO_THROW(SetTaskbarProgressState(true, true));
    EXPECT_NO_THROW(SetTaskbarOverlay(true));
}

// Runs without the fixture, so it sets and resets the links and identity itself.
TEST(TaskbarWithTheVariableStore, ProgressModeIsReadAndWrittenInTheStore) {
    ResetTaskbarLinks();
    TaskbarState() = TaskbarStateGlobals();
    OsIdentity os;
    os.major = 6;
    os.minor = 1;
    OverrideOsIdentity(os);
    RecordingTaskbar taskbar;
    // Refers to a local object, so the links must be reset before the test returns.
    TaskbarLinks().taskbar = [&taskbar]() -> TaskbarButtonAccess* { return &taskbar; };
    GlobalVariables().SetValue("PROGRESSMODE", "MARQUEE");
    SetTaskbarProgressState(true, true);
    // Read in lower case on purpose: names of variables ignore case.
    EXPECT_EQ("ERROR", GetVariable("progressmode"));
    SetTaskbarProgressState(false, false);
    EXPECT_EQ("MARQUEE", GetVariable("PROGRESSMODE"));
    EXPECT_EQ((std::vector<int>{kTaskbarError, kTaskbarIndeterminate}), taskbar.states);
    ResetTaskbarLinks();
    ResetOsIdentity();
}
