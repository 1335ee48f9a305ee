// File-system redirection switching and the registry views of the statements on 64-bit Windows, with
// the system's redirection calls recorded and the OS identity overridden; the program files folder
// read through each view on the real prefix.
#include "script/wow64_redirection.h"
#include "script/instance_data.h"
#include "value_override.h"
#include "script/system_queries.h"
#include "base/os_identity.h"

#include <gtest/gtest.h>

#include <shlobj.h>

using namespace script;

namespace {

// Tests when file-system redirection is switched and which registry view is chosen, for
// combinations of WOW64 and target platform. The fixture swaps the system's two redirection
// functions for recorders that count into Log, and Platform sets the combination before the code
// under test runs. TearDown restores the function table and resets the tracked state, OS identity
// and registry view, because these are global and would carry over into the next test.
struct RedirectionLog {
    int disables = 0;
    int reverts = 0;
    PVOID cookieGiven = nullptr;
} Log;

// Has the signature of the system function it replaces and reports success, so the caller goes on
// as after a real switch.
BOOL WINAPI RecordDisable(PVOID* oldValue) {
    ++Log.disables;
    *oldValue = nullptr; // the system hands back the previous state, which is "enabled"
    return TRUE;
}

BOOL WINAPI RecordRevert(PVOID oldValue) {
    ++Log.reverts;
    Log.cookieGiven = oldValue;
    return TRUE;
}

class Redirection64 : public ::testing::Test {
protected:
    // The real functions are saved before the recorders go in. Counters and tracked state start
    // afresh, since a leftover "disabled" flag would change what the tracked form does.
    void SetUp() override {
        saved_ = Redirection();
        Redirection().disable = RecordDisable;
        Redirection().revert = RecordRevert;
        Log = RedirectionLog();
        RedirectionState() = RedirectionGlobals();
    }
    void TearDown() override {
        Redirection() = saved_;
        RedirectionState() = RedirectionGlobals();
        ResetOsIdentity();
        SysInfo().SysInfoRegistryView = 0;
    }
    // Starts from the real identity and changes only the WOW64 flag, so the other properties
    // remain those of the running system.
    void Platform(bool wow64, const std::string& target) {
        OsIdentity os = ReadRealOsIdentity();
        os.wow64 = wow64;
        OverrideOsIdentity(os);
        platform_.Set(target);
    }
    RedirectionFunctions saved_;
    // GoogleTest makes a new fixture object for each test, so each starts with "Win32" until
    // Platform sets another target. TearDown does not touch this setting.
    kvt::test::ValueOverride<std::string> platform_{InstanceGlobals().TargetPlatform, "Win32"};
};

} // namespace

// Tracked calls do not nest: after two disables a single revert switches redirection back on, and
// the second revert finds nothing to do.
TEST_F(Redirection64, TrackedFormDisablesOnceAndRevertsOnce) {
    Platform(true, "x64");
    DisableWow64Redirection(false);
    DisableWow64Redirection(false);
    EXPECT_EQ(1, Log.disables);
    EXPECT_TRUE(RedirectionState().RedirectionDisabled);
    RevertWow64Redirection(false);
    RevertWow64Redirection(false);
    EXPECT_EQ(1, Log.reverts);
    EXPECT_FALSE(RedirectionState().RedirectionDisabled);
}

// Two forced disables and one forced revert give counts of 2 and 1. The flag stays false, so
// forced calls leave no trace for the tracked form.
TEST_F(Redirection64, ForcedFormCallsEveryTimeAndKeepsNoTrack) {
    Platform(true, "x64");
    DisableWow64Redirection(true);
    DisableWow64Redirection(true);
    RevertWow64Redirection(true);
    EXPECT_EQ(2, Log.disables);
    EXPECT_EQ(1, Log.reverts);
    EXPECT_FALSE(RedirectionState().RedirectionDisabled);
}

TEST_F(Redirection64, NothingHappensFor32BitProductsOrOutsideWow64) {
    struct Case {
        bool wow64;
        const char* target;
    } cases[] = {{false, "x64"}, {true, "Win32"}, {false, "Win32"}};
    // The counters are not reset between the cases, so a single call in an earlier case would also
    // show up in the later ones.
    for (const Case& c : cases) {
        Platform(c.wow64, c.target);
        for (bool force : {false, true}) {
            DisableWow64Redirection(force);
            RevertWow64Redirection(force);
        }
        EXPECT_EQ(0, Log.disables) << c.wow64 << " " << c.target;
        EXPECT_EQ(0, Log.reverts) << c.wow64 << " " << c.target;
    }
}

TEST_F(Redirection64, MissingSystemFunctionsAreSkipped) {
    Platform(true, "x64");
    // An empty table stands for a system without these functions. The flag must stay false, as
    // nothing was really disabled.
    Redirection() = RedirectionFunctions();
    DisableWow64Redirection(false);
    RevertWow64Redirection(false);
    EXPECT_FALSE(RedirectionState().RedirectionDisabled);
}

// Under WOW64 an x64 target selects the 64-bit view and the reset returns to the 32-bit one.
// Outside WOW64 both steps give 0, which adds no view flag to a registry call.
TEST_F(Redirection64, RegistryViewFollowsThePlatform) {
    struct Case {
        bool wow64;
        const char* target;
        REGSAM selected;
        REGSAM reset;
    } cases[] = {
        {true, "Win32", KEY_WOW64_32KEY, KEY_WOW64_32KEY},
        {true, "x64", KEY_WOW64_64KEY, KEY_WOW64_32KEY},
        {false, "x64", 0, 0},
        {false, "Win32", 0, 0},
    };
    for (const Case& c : cases) {
        Platform(c.wow64, c.target);
        SelectPlatformRegistryView();
        EXPECT_EQ(c.selected, SysInfo().SysInfoRegistryView) << c.wow64 << " " << c.target;
        ResetPlatformRegistryView();
        EXPECT_EQ(c.reset, SysInfo().SysInfoRegistryView) << c.wow64 << " " << c.target;
    }
}

TEST_F(Redirection64, ProgramFilesFolderFollowsTheRegistryView) {
    // Reads the expected folder straight from the registry in the given view. A found value gets a
    // closing backslash; a missing key or value gives an empty string without one.
    auto direct = [](REGSAM view, const char* value) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", 0, KEY_READ | view,
                          &key) != ERROR_SUCCESS)
            return std::string();
        char buffer[MAX_PATH] = {};
        DWORD size = sizeof buffer;
        LONG result = RegGetValueA(key, nullptr, value, RRF_RT_REG_SZ, nullptr, buffer, &size);
        RegCloseKey(key);
        return result == ERROR_SUCCESS ? std::string(buffer) + "\\" : std::string();
    };
    SysInfo().SysInfoRegistryView = KEY_WOW64_64KEY;
    EXPECT_EQ("C:\\Program Files\\", GetCsidlFolder(CSIDL_PROGRAM_FILES));
    EXPECT_EQ("C:\\Program Files\\Common Files\\", GetCsidlFolder(CSIDL_PROGRAM_FILES_COMMON));
    // A 64-bit-only prefix keeps no program folders in the 32-bit view; whatever that view holds is the
    // answer, never the 64-bit folder.
    SysInfo().SysInfoRegistryView = KEY_WOW64_32KEY;
    std::string programs32 = GetCsidlFolder(CSIDL_PROGRAM_FILES);
    EXPECT_EQ(direct(KEY_WOW64_32KEY, "ProgramFilesDir"), programs32);
    EXPECT_EQ(direct(KEY_WOW64_32KEY, "CommonFilesDir"), GetCsidlFolder(CSIDL_PROGRAM_FILES_COMMON));
    // Guards against a fallback to the 64-bit folder, which the comparison with the direct read
    // would not name as clearly.
    EXPECT_NE("C:\\Program Files\\", programs32);
}
