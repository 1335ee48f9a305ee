// Process, service and window tests on the real prefix, shutdown through its seam, and the
// removable-media test.
#include "script/process_actions.h"
#include "script/media_eject.h"
#include "script/script_globals.h"
#include "script/variables.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace script;
using namespace kvt::test;

namespace {

// Tests process lookup, service states, window matching and closing, the shutdown call and the
// check for ejected media. The process and service tests use real system state, while the window
// tests make a target window whose procedure records the messages of interest in TargetMessages.
// Shutdown goes through a replaced link that only notes the flags, and the media test changes a
// global variable and puts it back.
std::string LocalServerPath() { return BinaryDir() + "tests\\kvt_test_localserver.exe"; }

} // namespace

TEST(IsProcessRunning, FindsProcessesOfThePrefixByNameInAnyCase) {
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, sizeof self);
    // Keeps the name after the last backslash; turning it into capitals makes the lookup prove
    // that case is ignored.
    std::string selfName = strrchr(self, '\\') + 1;
    for (char& c : selfName) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(IsProcessRunning(selfName));
    EXPECT_TRUE(IsProcessRunning("services.exe"));
    EXPECT_TRUE(IsProcessRunning("WineDevice.EXE"));
    EXPECT_FALSE(IsProcessRunning("kvt-no-such-process.exe"));
    // The extension is part of the name: a bare "services" does not find services.exe.
    EXPECT_FALSE(IsProcessRunning("services"));
    EXPECT_FALSE(IsProcessRunning(""));
}

TEST(IsProcessRunning, SeesAChildWhileItRunsAndNotAfter) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // With no application name given, CreateProcess takes the program from the command line, so a
    // path with blanks needs the quotes. The string must also be writable, hence data() on a
    // non-const string.
    std::string commandLine = QuoteArgument(LocalServerPath()) + " /idle";
    ASSERT_TRUE(CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &process));
    EXPECT_TRUE(IsProcessRunning("kvt_test_localserver.exe"));
    // The child has to end by itself within the ceiling; the last check is meaningful only after
    // that.
    EXPECT_EQ(WaitForSingleObject(process.hProcess, kHangCeilingMs), WAIT_OBJECT_0);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    EXPECT_FALSE(IsProcessRunning("kvt_test_localserver.exe"));
}

TEST(GetServiceState, ReportsTheStateOfServicesOfThePrefix) {
    struct Case {
        const char* computer;
        const char* service;
        int state;
    } cases[] = {
        {"", "PlugPlay", SERVICE_RUNNING},
        {"", "Spooler", SERVICE_STOPPED},
        {"", "KovaltaNoSuchService", -1},
        {"", "", -1},
    };
    // An unknown and an empty service name both give -1, which cannot be mistaken for
    // SERVICE_STOPPED (1) or SERVICE_RUNNING (4).
    for (const Case& c : cases) EXPECT_EQ(c.state, GetServiceState(c.computer, c.service)) << c.service;
}

namespace {

// Global because the window procedure has no access to the fixture; SetUp empties it for each
// test.
std::vector<UINT> TargetMessages;

// Notes the two messages in order of arrival and still passes them on, so WM_CLOSE keeps its
// default effect of destroying the window.
LRESULT CALLBACK TargetProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CANCELMODE || message == WM_CLOSE) TargetMessages.push_back(message);
    return DefWindowProcA(window, message, wParam, lParam);
}

class CloseMatchingWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = TargetProc;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "KovaltaCloseTarget";
        // The class stays registered after the first test. Later calls fail because it exists
        // already, which does no harm, so the result is not checked.
        RegisterClassA(&windowClass);
        window = CreateWindowExA(0, "KovaltaCloseTarget", "Kovalta Close Target 7", WS_OVERLAPPEDWINDOW, 10, 10, 200,
                                 100, nullptr, nullptr, windowClass.hInstance, nullptr);
        ASSERT_NE(nullptr, window) << "no display";
        ShowWindow(window, SW_SHOW);
        // Cleared last, so messages from creating and showing the window do not count.
        TargetMessages.clear();
    }
    void TearDown() override {
        // The closing test has already destroyed the window by this point.
        if (IsWindow(window)) DestroyWindow(window);
    }
    // Posted messages reach TargetProc only when this thread dispatches them, so tests call this
    // before looking at TargetMessages or the window's fate.
    static void Pump() {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    }
    HWND window = nullptr;
};

} // namespace

// Either part may be any piece of the class name or title, and an empty part puts no condition on
// the window. Two empty parts match nothing, so a call without criteria cannot pick some arbitrary
// window.
TEST_F(CloseMatchingWindowTest, MatchesByClassAndTitlePartsCaseSensitively) {
    struct Case {
        const char* classPart;
        const char* titlePart;
        bool found;
    } cases[] = {
        {"KovaltaCloseTarget", "", true},
        {"", "Close Target 7", true},
        {"CloseTarget", "Target 7", true},
        {"kovaltaclosetarget", "", false},
        {"", "close target 7", false},
        {"KovaltaCloseTarget", "Target 8", false},
        {"", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.found, CloseMatchingWindow(c.classPart, c.titlePart, false)) << c.classPart << "|" << c.titlePart;
    Pump();
    EXPECT_TRUE(TargetMessages.empty()) << "a test without Close must leave the window alone";
    EXPECT_TRUE(IsWindow(window));
}

TEST_F(CloseMatchingWindowTest, FindsTheWindowWhileOtherWindowsComeAndGo) {
    // Windows made and destroyed above the target, as other programs do on a busy desktop.
    std::atomic<bool> stop{false};
    // Creates and destroys in the same thread, because a window can be destroyed only by the
    // thread that made it.
    std::thread churn([&stop] {
        MSG message;
        while (!stop) {
            DestroyWindow(CreateWindowExA(0, "STATIC", "Kovalta churn", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                          nullptr, nullptr));
            // The lookup asks this thread's windows for their titles, as a program answers for its own: it
            // waits until this thread takes the question.
            while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
        }
    });
    // Misses are counted instead of asserted in the loop: leaving the test early would destroy a
    // thread that is still joinable, which ends the program.
    int missed = 0;
    for (int round = 0; round < 2000; ++round)
        if (!CloseMatchingWindow("KovaltaCloseTarget", "Target 7", false)) ++missed;
    // Must come before join, as the thread loops until it sees the flag.
    stop = true;
    churn.join();
    EXPECT_EQ(missed, 0);
}

TEST_F(CloseMatchingWindowTest, CloseCancelsModesAndClosesTheWindow) {
    ASSERT_TRUE(CloseMatchingWindow("", "Kovalta Close Target", true));
    Pump();
    EXPECT_EQ((std::vector<UINT>{WM_CANCELMODE, WM_CLOSE}), TargetMessages);
    EXPECT_FALSE(IsWindow(window)) << "the default handling of WM_CLOSE destroys the window";
}

TEST(ShutdownWindows, PassesTheFlagsAndEnablesTheShutdownPrivilege) {
    ResetShutdownLinks();
    std::vector<UINT> calls;
    BOOL answer = TRUE;
    // The replacement refers to the local variables calls and answer, so the links are reset
    // before these go out of scope.
    ShutdownLinks().exitWindows = [&](UINT flags) {
        calls.push_back(flags);
        return answer;
    };
    EXPECT_TRUE(ShutdownWindows(EWX_REBOOT | EWX_FORCE));
    // The second answer shows that a refusal by the system reaches the caller.
    answer = FALSE;
    EXPECT_FALSE(ShutdownWindows(EWX_SHUTDOWN));
    EXPECT_EQ((std::vector<UINT>{EWX_REBOOT | EWX_FORCE, EWX_SHUTDOWN}), calls);
    ResetShutdownLinks();

    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    // PrivilegeCheck tells whether a privilege is enabled, not merely held, so this shows that
    // ShutdownWindows switched it on in the process token.
    PRIVILEGE_SET required{};
    required.PrivilegeCount = 1;
    LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &required.Privilege[0].Luid);
    BOOL enabled = FALSE;
    ASSERT_TRUE(PrivilegeCheck(token, &required, &enabled));
    CloseHandle(token);
    EXPECT_TRUE(enabled);
}

TEST(IsMediaEjected, OnlyAMissingFolderOnANonFixedDriveCounts) {
    TempFolder temp("kvtmedia");
    struct Case {
        std::string exeDir;
        bool ejected;
    } cases[] = {
        {temp.path(), false},
        {temp / "gone\\", false},
        {"\\\\kovalta-no-such-host\\setup\\disk1\\", true},
        {"", false},
    };
    // EXEDIR is global to the program; the loop uses EXPECT, so a failed case still reaches the
    // line that restores it.
    const std::string savedExeDir = GetVariable("EXEDIR");
    for (const Case& c : cases) {
        GlobalVariables().SetValue("EXEDIR", c.exeDir);
        EXPECT_EQ(c.ejected, IsMediaEjected()) << c.exeDir;
    }
    GlobalVariables().SetValue("EXEDIR", savedExeDir);
}
