// The launch routines with real programs under Wine: the probe records what reached it. The logon as
// another user and the desktop user's token start are what Wine cannot do; their system functions are
// replaced by recorders that start the same command line with CreateProcessW, so everything around them
// (the decision, the shell's real token, the privileges taken off it, the wait) still runs for real.
#include "launch_probe.h"
#include "test_support.h"

#include "base/os_identity.h"
#include "services/program_launch.h"
#include "ui/application.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

using namespace kvt::test;

namespace {

// The quotes keep a probe path with blanks together as one program name. The blank after them
// stays even when there are no arguments.
std::string QuotedProbe(const std::string& probe, const std::string& arguments) {
    return "\"" + probe + "\" " + arguments;
}

// What the replaced start functions were given.
struct StartRecord {
    // Stays 0 when a launch takes a way that does not reach a replaced function, which is how
    // tests prove that the current user was used.
    int calls = 0;
    std::wstring user, domain, password, commandLine;
    // Kept apart from domain, because a null domain and an empty one both leave domain empty.
    bool domainNull = false;
    DWORD logonFlags = 0, creationFlags = 0;
    WORD showWindow = 0;
    std::string environment;  // the ANSI block as handed over, both final zeros included
    std::vector<std::string> tokenPrivileges;
} Record;

// Copies an ANSI environment block out of raw memory. The block must end in two zeros, as nothing
// else bounds the search; a null block gives an empty string.
std::string BlockBytes(const void* block) {
    if (!block) return {};
    const char* p = static_cast<const char*>(block);
    size_t size = 0;
    while (p[size] || p[size + 1]) ++size;
    // size is the index of the first of the two final zeros. For A=1 and its two zeros that is 3,
    // so 5 bytes are copied.
    return std::string(p, size + 2);
}

// Does the real start for the recorders. The process information goes back to the caller, so the
// launch code waits on a real process and reads a real exit code.
BOOL StartWithCreateProcess(LPWSTR commandLine, DWORD creationFlags, LPVOID environment, LPSTARTUPINFOW startup,
                            LPPROCESS_INFORMATION started) {
    // The null folder lets the program start in the test's own current folder, whatever folder the
    // recorder was given.
    return CreateProcessW(nullptr, commandLine, nullptr, nullptr, FALSE, creationFlags, environment, nullptr, startup,
                          started);
}

// Has the parameter list of CreateProcessWithLogonW, so it can take that function's place. It
// notes what it was given before starting anything, and the unnamed parameters are not recorded.
BOOL WINAPI RecordingLogon(LPCWSTR user, LPCWSTR domain, LPCWSTR password, DWORD logonFlags, LPCWSTR,
                           LPWSTR commandLine, DWORD creationFlags, LPVOID environment, LPCWSTR,
                           LPSTARTUPINFOW startup, LPPROCESS_INFORMATION started) {
    ++Record.calls;
    Record.user = user;
    // A null must be caught before the next line, since a wide string cannot be built from a null
    // pointer.
    Record.domainNull = domain == nullptr;
    Record.domain = domain ? domain : L"";
    Record.password = password;
    Record.logonFlags = logonFlags;
    Record.creationFlags = creationFlags;
    Record.commandLine = commandLine;
    Record.showWindow = startup->wShowWindow;
    Record.environment = BlockBytes(environment);
    return StartWithCreateProcess(commandLine, creationFlags, environment, startup, started);
}

// Fails as a wrong password does: it counts the call, sets the error code and starts nothing.
BOOL WINAPI RefusingLogon(LPCWSTR, LPCWSTR, LPCWSTR, DWORD, LPCWSTR, LPWSTR, DWORD, LPVOID, LPCWSTR, LPSTARTUPINFOW,
                          LPPROCESS_INFORMATION) {
    ++Record.calls;
    SetLastError(ERROR_LOGON_FAILURE);
    return FALSE;
}

// Lists the privileges a token holds, whether enabled or not, because the attributes are not
// looked at. A privilege that was merely switched off would still appear, so absence from the list
// means it was removed.
std::vector<std::string> PrivilegeNames(HANDLE token) {
    DWORD size = 0;
    // This first call has no buffer and is there only to learn the needed size.
    GetTokenInformation(token, TokenPrivileges, nullptr, 0, &size);
    // At least one byte, so that data() points at something even when the size query gave nothing.
    std::vector<unsigned char> buffer(size ? size : 1);
    std::vector<std::string> names;
    if (!GetTokenInformation(token, TokenPrivileges, buffer.data(), size, &size)) return names;
    const auto* privileges = reinterpret_cast<const TOKEN_PRIVILEGES*>(buffer.data());
    for (DWORD i = 0; i < privileges->PrivilegeCount; ++i) {
        LUID luid = privileges->Privileges[i].Luid;
        char name[128] = {};
        DWORD length = sizeof name;
        // A LUID without a name that fits the buffer is left out of the list.
        if (LookupPrivilegeNameA(nullptr, &luid, name, &length)) names.emplace_back(name);
    }
    return names;
}

// Counterpart of RecordingLogon for CreateProcessWithTokenW. The token itself is not used for the
// start; only its privileges are read, while the caller still holds it open.
BOOL WINAPI RecordingTokenStart(HANDLE token, DWORD logonFlags, LPCWSTR, LPWSTR commandLine, DWORD creationFlags,
                                LPVOID environment, LPCWSTR, LPSTARTUPINFOW startup, LPPROCESS_INFORMATION started) {
    ++Record.calls;
    Record.logonFlags = logonFlags;
    Record.creationFlags = creationFlags;
    Record.commandLine = commandLine;
    Record.environment = BlockBytes(environment);
    Record.tokenPrivileges = PrivilegeNames(token);
    return StartWithCreateProcess(commandLine, creationFlags, environment, startup, started);
}

// Switches SeDebugPrivilege of the test's own token on or off.
void SetOwnDebugPrivilege(bool enabled) {
    // A failure is not reported from here. Windows can even report success when the token lacks
    // the privilege, so tests check the result with OwnDebugPrivilegeEnabled.
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return;
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    LookupPrivilegeValueA(nullptr, "SeDebugPrivilege", &privileges.Privileges[0].Luid);
    privileges.Privileges[0].Attributes = enabled ? SE_PRIVILEGE_ENABLED : 0;
    AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
    CloseHandle(token);
}

// Whether SeDebugPrivilege is enabled in the test's own token.
bool OwnDebugPrivilegeEnabled() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    LUID debug{};
    // The LUID is looked up by name because its value is assigned by the running system.
    LookupPrivilegeValueA(nullptr, "SeDebugPrivilege", &debug);
    DWORD size = 0;
    GetTokenInformation(token, TokenPrivileges, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size ? size : 1);
    bool enabled = false;
    if (GetTokenInformation(token, TokenPrivileges, buffer.data(), size, &size)) {
        const auto* privileges = reinterpret_cast<const TOKEN_PRIVILEGES*>(buffer.data());
        // LUID is a plain structure without a comparison operator, so both halves are compared. A
        // token that lacks the privilege leaves enabled false.
        for (DWORD i = 0; i < privileges->PrivilegeCount; ++i)
            if (privileges->Privileges[i].Luid.LowPart == debug.LowPart &&
                privileges->Privileges[i].Luid.HighPart == debug.HighPart)
                enabled = (privileges->Privileges[i].Attributes & SE_PRIVILEGE_ENABLED) != 0;
    }
    CloseHandle(token);
    return enabled;
}

// Gives each test its own folder with a fresh probe, so the log holds only the runs of that test.
class ProgramLaunch : public ::testing::Test {
protected:
    void SetUp() override {
        ui::InitApplication();
        // Record is global and outlives a test; without this, calls would carry over.
        Record = {};
        InstallProbe(probe);
    }
    // The replaced links and the operating system identity hold for the whole process, so they are
    // put back before the next test.
    void TearDown() override {
        launch::ResetLaunchLinks();
        ResetOsIdentity();
    }

    std::vector<ProbeRun> Runs() const { return ReadProbeRuns(probe); }

    // Must stay declared before probe, whose initializer uses it: members are initialized in order
    // of declaration.
    TempFolder folder{"kvtlaunch"};
    const std::string probe = folder / "probe.exe";
};

// Windows keeps exit codes unsigned, so -5 is stored as 4294967291 and has to come back as -5. The
// last case does not wait, and the probe sleeps four seconds, so it is still running when the call
// returns.
TEST_F(ProgramLaunch, ShellStartAnswersTheSignedExitCodeOrTheStillRunningCode) {
    struct Case {
        std::string arguments;
        bool wait;
        int expected;
    };
    const std::vector<Case> cases = {
        {"--exit=7", true, 7},
        {"--exit=0", true, 0},
        {"--exit=-5", true, -5},
        {"--exit=-2147483648", true, INT32_MIN},
        {"--sleep=4000", false, launch::kStillRunning},
    };
    for (const Case& c : cases)
        EXPECT_EQ(launch::ShellExecuteAndWait(probe, c.arguments, folder.path(), false, c.wait), c.expected)
            << c.arguments;
}

// Not waiting must not hide the failure: the second call gives the start error too, not
// kStillRunning.
TEST_F(ProgramLaunch, ShellStartOfAMissingProgramAnswersMinusOne) {
    EXPECT_EQ(launch::ShellExecuteAndWait(folder / "missing.exe", "", "", false, true), launch::kStartFailedShell);
    EXPECT_EQ(launch::ShellExecuteAndWait(folder / "missing.exe", "", "", true, false), launch::kStartFailedShell);
}

TEST_F(ProgramLaunch, ShellStartRunsInTheGivenFolderWithTheParametersAsWritten) {
    const std::string work = folder / "work\\";
    CreateDirectoryA(work.c_str(), nullptr);
    // The doubled backslash of the share has to arrive unchanged, so no collapsing may take place
    // on this way.
    ASSERT_EQ(launch::ShellExecuteAndWait(probe, "/src=\\\\srv\\share \"a b\"", work, true, true), 0);
    const std::vector<ProbeRun> runs = Runs();
    ASSERT_EQ(runs.size(), 1u);
    // Searched for rather than compared, because the command line the probe sees also names the
    // program.
    EXPECT_NE(runs[0].commandLine.find("/src=\\\\srv\\share \"a b\""), std::string::npos) << runs[0].commandLine;
    EXPECT_EQ(WithoutTrailingBackslash(runs[0].folder), WithoutTrailingBackslash(work));
}

TEST_F(ProgramLaunch, AStopRequestEndsTheWaitWhileTheProgramRuns) {
    int asked = 0;
    // The callback answers true the first time it is asked, long before the probe's twenty seconds
    // are over. The count then shows that it was not asked again.
    const int code = launch::ShellExecuteAndWait(probe, "--sleep=20000", "", false, true, [&] { return ++asked >= 1; });
    EXPECT_EQ(code, launch::kStillRunning);
    EXPECT_EQ(asked, 1);
}

TEST_F(ProgramLaunch, TheEnvironmentBlockIsAllTheNewProcessSees) {
    // RunProcess empties the password it is given, so it needs a variable even where no user is
    // named.
    std::string noPassword;
    ASSERT_EQ(launch::RunProcess("", "", noPassword, QuotedProbe(probe, "--exit=3"), "A=1\r\nB=2", true, 1), 3);
    std::vector<ProbeRun> runs = Runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(OwnEnvironment(runs[0]), (std::vector<std::string>{"A=1", "B=2"}));
}

// An empty environment text means no block at all, not an empty one, so the child gets a copy of
// the test process's variables.
TEST_F(ProgramLaunch, WithoutAnEnvironmentTheEngineEnvironmentIsInherited) {
    SetEnvironmentVariableA("KVT_LAUNCH_MARK", "inherited");
    std::string noPassword;
    ASSERT_EQ(launch::RunProcess("", "", noPassword, QuotedProbe(probe, ""), "", true, 0), 0);
    // A null value deletes the variable, so later tests do not inherit it.
    SetEnvironmentVariableA("KVT_LAUNCH_MARK", nullptr);
    const std::vector<ProbeRun> runs = Runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_NE(std::find(runs[0].environment.begin(), runs[0].environment.end(), "KVT_LAUNCH_MARK=inherited"),
              runs[0].environment.end());
}

TEST_F(ProgramLaunch, AProcessThatCannotBeCreatedAnswersMinusEleven) {
    std::string noPassword;
    // The slash binds tighter than the plus signs, so the path is joined first and then quoted.
    EXPECT_EQ(launch::RunProcess("", "", noPassword, "\"" + folder / "missing.exe" + "\"", "", true, 0),
              launch::kStartFailed);
}

TEST_F(ProgramLaunch, AnotherAccountStartsThroughTheLogonWithTheProfile) {
    launch::LaunchLinks().createProcessWithLogonW = RecordingLogon;
    struct Case {
        std::string domain;
        int showMode;
        WORD showWindow;
    };
    // The launch modes are not the Windows constants: 4, 7 and 2 have to be translated into the
    // values on the right. The empty domain covers the null case.
    const std::vector<Case> cases = {{"", 4, SW_SHOWMINNOACTIVE}, {"CORP", 7, SW_SHOWNORMAL}, {"CORP", 2, SW_SHOWMAXIMIZED}};
    for (const Case& c : cases) {
        Record = {};
        // Made anew for each case, since the run empties it. The backslash and the dollar sign
        // must reach the logon untouched.
        std::string password = "p\\a$s";
        const int code = launch::RunProcess(c.domain, "alice", password, QuotedProbe(probe, "--exit=12"), "A=1",
                                            true, c.showMode);
        EXPECT_EQ(code, 12);
        EXPECT_EQ(Record.calls, 1);
        EXPECT_EQ(Record.user, L"alice");
        EXPECT_EQ(Record.domainNull, c.domain.empty());
        EXPECT_EQ(WideToUtf8(Record.domain), c.domain);
        EXPECT_EQ(Record.password, L"p\\a$s");
        // The value 1 is LOGON_WITH_PROFILE, which loads the user's profile.
        EXPECT_EQ(Record.logonFlags, 1u);
        EXPECT_EQ(Record.creationFlags, static_cast<DWORD>(CREATE_NEW_CONSOLE));
        EXPECT_EQ(Record.showWindow, c.showWindow);
        // The length is given because the text contains zeros: three characters and two zeros make
        // 5.
        EXPECT_EQ(Record.environment, std::string("A=1\0\0", 5));
        // The caller's copy of the password is gone once the logon has used it.
        EXPECT_TRUE(password.empty());
    }
}

// The two failures have different codes: a refused logon gives kStartFailed, a missing function
// kStartFailedShell. The password is emptied in both.
TEST_F(ProgramLaunch, ALogonFailureOrAMissingLogonFunctionIsNeverSuccess) {
    launch::LaunchLinks().createProcessWithLogonW = RefusingLogon;
    std::string password = "secret";
    EXPECT_EQ(launch::RunProcess("", "alice", password, QuotedProbe(probe, ""), "", true, 0), launch::kStartFailed);
    EXPECT_TRUE(password.empty());
    launch::LaunchLinks().createProcessWithLogonW = nullptr;
    password = "secret";
    EXPECT_EQ(launch::RunProcess("", "alice", password, QuotedProbe(probe, ""), "", true, 0),
              launch::kStartFailedShell);
    EXPECT_TRUE(password.empty());
    // No log means that neither failure fell back to starting the program as the current user.
    EXPECT_TRUE(Runs().empty());
}

TEST_F(ProgramLaunch, AUserNameOnWindows9xStartsAsTheCurrentUser) {
    OsIdentity windows98;
    windows98.isNT = false;
    windows98.major = 4;
    windows98.minor = 10;
    OverrideOsIdentity(windows98);
    // Installed only to show that it is not called: the count stays 0 while the probe still runs
    // once.
    launch::LaunchLinks().createProcessWithLogonW = RecordingLogon;
    std::string password = "secret";
    EXPECT_EQ(launch::RunProcess("", "alice", password, QuotedProbe(probe, "--exit=4"), "", true, 0), 4);
    EXPECT_EQ(Record.calls, 0);
    EXPECT_EQ(Runs().size(), 1u);
}

// A running probe stands in for the desktop shell: its real token is the one duplicated.
class DesktopUserLaunch : public ProgramLaunch {
protected:
    // The base setup comes first, as it clears Record. The levels come last, because they are
    // keyed by the process id that is known only after the start.
    void SetUp() override {
        ProgramLaunch::SetUp();
        InstallProbe(shellProbe);
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        std::string line = "\"" + shellProbe + "\" --sleep=60000";
        ASSERT_TRUE(CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                                   &startup, &shell));
        launch::LaunchLinks().shellProcessId = [this] { return shell.dwProcessId; };
        // Answers from the levels map instead of the system. A process without an entry counts as
        // a failed query.
        launch::LaunchLinks().integrityLevel = [this](DWORD processId, DWORD& level) {
            auto found = levels.find(processId);
            if (found == levels.end()) return false;
            level = found->second;
            return true;
        };
        launch::LaunchLinks().createProcessWithTokenW = RecordingTokenStart;
        // The starting point for each test is an elevated setup beside an ordinary shell, the
        // combination in which the shell's token is used.
        SetLevels(launch::kHighIntegrity, launch::kMediumIntegrity);
    }
    void TearDown() override {
        TerminateProcess(shell.hProcess, 0);
        // TerminateProcess returns before the process is gone, and a running program's file cannot
        // be deleted, so wait before the folder is cleaned up.
        WaitForSingleObject(shell.hProcess, 5000);
        CloseHandle(shell.hProcess);
        CloseHandle(shell.hThread);
        ProgramLaunch::TearDown();
    }
    void SetLevels(DWORD own, DWORD shellLevel) {
        levels = {{GetCurrentProcessId(), own}, {shell.dwProcessId, shellLevel}};
    }

    const std::string shellProbe = folder / "shell\\explorer.exe";
    PROCESS_INFORMATION shell{};
    std::map<DWORD, DWORD> levels;
};

TEST_F(DesktopUserLaunch, AnElevatedSetupStartsWithTheShellsTokenStrippedOfAdministratorPrivileges) {
    // Starting from a known off state gives the check after the launch its meaning: on again would
    // mean that the launch left it enabled.
    SetOwnDebugPrivilege(false);
    ASSERT_FALSE(OwnDebugPrivilegeEnabled());
    const int code = launch::RunAsDesktopUser(QuotedProbe(probe, "--exit=9"), "A=1\r\nB=2", true, 1);
    EXPECT_EQ(code, 9);
    ASSERT_EQ(Record.calls, 1);
    EXPECT_EQ(Record.logonFlags, 0u);
    EXPECT_EQ(Record.creationFlags, static_cast<DWORD>(CREATE_NEW_CONSOLE));
    // Two entries of four bytes each with their zero, and the closing zero, make 9.
    EXPECT_EQ(Record.environment, std::string("A=1\0B=2\0\0", 9));
    for (const char* removed : {"SeDebugPrivilege", "SeBackupPrivilege", "SeRestorePrivilege",
                                "SeTakeOwnershipPrivilege", "SeLoadDriverPrivilege", "SeImpersonatePrivilege",
                                "SeCreateGlobalPrivilege", "SeSecurityPrivilege"})
        EXPECT_EQ(std::count(Record.tokenPrivileges.begin(), Record.tokenPrivileges.end(), removed), 0) << removed;
    // The engine's own debug privilege is off again.
    EXPECT_FALSE(OwnDebugPrivilegeEnabled());
    const std::vector<ProbeRun> runs = Runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(OwnEnvironment(runs[0]), (std::vector<std::string>{"A=1", "B=2"}));
}

// The launch must restore the earlier state rather than simply switch the privilege off.
TEST_F(DesktopUserLaunch, ADebugPrivilegeThatWasOnStaysOn) {
    SetOwnDebugPrivilege(true);
    ASSERT_TRUE(OwnDebugPrivilegeEnabled());
    EXPECT_EQ(launch::RunAsDesktopUser(QuotedProbe(probe, "--exit=2"), "", true, 0), 2);
    EXPECT_EQ(Record.calls, 1);
    EXPECT_TRUE(OwnDebugPrivilegeEnabled());
    // The token belongs to the whole test process, so the privilege would stay on for later tests.
    SetOwnDebugPrivilege(false);
}

// Each case breaks one condition for using the shell's token: the setup is not elevated, the shell
// is no lower than the setup, or the major version is below 6.
TEST_F(DesktopUserLaunch, OtherwiseTheProgramStartsAsTheCurrentUser) {
    struct Case {
        const char* what;
        DWORD own, shellLevel;
        uint32_t major;
    };
    const std::vector<Case> cases = {
        {"not elevated", launch::kMediumIntegrity, launch::kMediumIntegrity, 6},
        {"shell elevated too", launch::kHighIntegrity, launch::kHighIntegrity, 6},
        {"Windows XP", launch::kHighIntegrity, launch::kMediumIntegrity, 5},
    };
    for (const Case& c : cases) {
        Record = {};
        // Starts from the real identity and changes only the major version, so the other fields
        // stay true to the system.
        OsIdentity os = ReadRealOsIdentity();
        os.major = c.major;
        OverrideOsIdentity(os);
        SetLevels(c.own, c.shellLevel);
        EXPECT_EQ(launch::RunAsDesktopUser(QuotedProbe(probe, "--exit=5"), "", true, 0), 5) << c.what;
        EXPECT_EQ(Record.calls, 0) << c.what;
    }
    // The cases share one probe and its log grows with each start, so three cases leave three
    // runs.
    EXPECT_EQ(Runs().size(), cases.size());
}

TEST_F(DesktopUserLaunch, WithoutTheShellTheProgramStartsAsTheCurrentUser) {
    // Process id 0 stands for no shell found. That is not an error here: the program still runs
    // and its exit code comes back.
    launch::LaunchLinks().shellProcessId = [] { return DWORD{0}; };
    EXPECT_EQ(launch::RunAsDesktopUser(QuotedProbe(probe, "--exit=6"), "", true, 0), 6);
    EXPECT_EQ(Record.calls, 0);
}

TEST_F(DesktopUserLaunch, AMissingTokenFunctionIsAFailureNotSuccess) {
    launch::LaunchLinks().createProcessWithTokenW = nullptr;
    EXPECT_EQ(launch::RunAsDesktopUser(QuotedProbe(probe, ""), "", true, 0), launch::kStartFailedShell);
    // Put back so that the second half fails for the missing duplicateTokenEx alone.
    launch::LaunchLinks().createProcessWithTokenW = RecordingTokenStart;
    launch::LaunchLinks().duplicateTokenEx = nullptr;
    EXPECT_EQ(launch::RunAsDesktopUser(QuotedProbe(probe, ""), "", true, 0), launch::kStartFailedShell);
    // Neither failure may fall back to a start with the setup's own elevated token, so the probe
    // has no runs.
    EXPECT_TRUE(Runs().empty());
}

TEST_F(DesktopUserLaunch, AShellThatCannotBeOpenedGivesItsOwnCode) {
    const DWORD noProcess = 0x7FFFFFF0;
    launch::LaunchLinks().shellProcessId = [] { return noProcess; };
    // Without this entry the level query would fail. With it the shell still looks less elevated
    // than the setup, so the launch goes on to open the process, and that is where it fails.
    levels[noProcess] = launch::kMediumIntegrity;
    EXPECT_EQ(launch::RunAsDesktopUser(QuotedProbe(probe, ""), "", true, 0), launch::kShellProcessClosed);
    EXPECT_EQ(Record.calls, 0);
}

} // namespace
