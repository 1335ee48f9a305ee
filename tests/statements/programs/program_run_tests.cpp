// The program-run statements inside the test program, where the cancel box, the progress variables and the
// thread inputs can be seen. The logon as another user is what Wine cannot do: its system function is
// replaced by a recorder that starts the command line with CreateProcessW.
#include "executor_fixture.h"
#include "launch_probe.h"

#include "script/run_state.h"

#include "services/program_launch.h"
#include "services/program_run_threads.h"
#include "ui/application.h"

namespace {

using namespace kvt::test;

Stmt Set(const std::string& name, const std::string& value) { return {"Set Variable", {name, value}}; }

// Filled by RecordingLogon and read by the password test. They are globals because the replacement
// is a plain function with no object to keep them in.
std::wstring LogonPassword, LogonUser, LogonDomain;

// Has the parameters of CreateProcessWithLogonW but ignores the logon flags, the application name
// and the folder. The program really starts, as the current user, so the statement has a process
// to wait for and an exit code to store. A null domain is kept as empty text, since a wstring
// cannot be assigned from null.
BOOL WINAPI RecordingLogon(LPCWSTR user, LPCWSTR domain, LPCWSTR password, DWORD, LPCWSTR, LPWSTR commandLine,
                           DWORD creationFlags, LPVOID environment, LPCWSTR, LPSTARTUPINFOW startup,
                           LPPROCESS_INFORMATION started) {
    LogonUser = user;
    LogonDomain = domain ? domain : L"";
    LogonPassword = password;
    return CreateProcessW(nullptr, commandLine, nullptr, nullptr, FALSE, creationFlags, environment, nullptr,
                          startup, started);
}

class ProgramRun : public ExecutorFixture {
protected:
    void SetUp() override {
        ExecutorFixture::SetUp();
        ui::InitApplication();
        InstallProbe(probe);
    }
    void TearDown() override {
        // The links outlive a single test, so the recorder has to be taken out again before
        // another test starts a program.
        launch::ResetLaunchLinks();
        ExecutorFixture::TearDown();
    }
    const std::string probe = folder / "tools\\probe.exe";
};

TEST_F(ProgramRun, ACancelEndsTheWaitWithMinusThreeFourteenAndOneBox) {
    // Both statements must answer a cancel alike, so they share one set of checks. The probe
    // sleeps 3000 ms, long enough for the wait to meet the cancel first.
    const std::vector<Stmt> starts = {
        {"Run Program", {probe, "TRUE", "--sleep=3000", "TRUE", "CODE"}},
        {"Run Program As", {probe, "", "--sleep=3000", "1", "", "", "", "CODE", "TRUE", ""}},
    };
    for (const Stmt& start : starts) {
        // The boxes add up over the passes, so they are cleared to count those of one statement.
        boxes.clear();
        // With ABORTONERROR at FALSE the script goes on after the cancel, and AFTER shows that the
        // next statement was reached.
        Run({Set("ABORTONERROR", "FALSE"), Set("abort", "TRUE"), start, Set("AFTER", "reached")});
        ASSERT_EQ(boxes.size(), 1u) << start.kind;
        EXPECT_EQ(boxes[0].text, "Setup cancelled");
        EXPECT_EQ(GetVariable("CODE"), "-314") << start.kind;
        EXPECT_EQ(GetVariable("ABORTEDONERROR"), "TRUE");
        EXPECT_EQ(GetVariable("AFTER"), "reached");
        EXPECT_FALSE(Executor().WorkerBusy);
    }
}

TEST_F(ProgramRun, ACancelEndsTheRunWhenAbortOnError) {
    // ABORTONERROR is left alone here, so the cancel also ends the script: AFTER is not set,
    // though CODE still gets its -314.
    Run({Set("abort", "TRUE"), {"Run Program", {probe, "TRUE", "--sleep=3000", "TRUE", "CODE"}},
         Set("AFTER", "reached")},
        {}, {"AFTER"});
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(GetVariable("CODE"), "-314");
    EXPECT_NE(GetVariable("AFTER"), "reached");
}

TEST_F(ProgramRun, TheScriptsProgressIsReportedAgainWhileTheProgramRuns) {
    // The text and the 40 are set before the program starts and must turn up in the thread
    // variables, with 100 as the maximum. The 1500 ms of sleep give the wait time to report them.
    Run({Set("PROGRESSTEXT", "Installing the tools"), Set("PROGRESS", "40"),
         {"Run Program", {probe, "TRUE", "--sleep=1500", "TRUE", "CODE"}}});
    EXPECT_EQ(GetVariable("CODE"), "0");
    EXPECT_EQ(GetVariable("QORN_thProgressText"), "Installing the tools");
    EXPECT_EQ(GetVariable("QORN_thProgress"), "40");
    EXPECT_EQ(GetVariable("QORN_thMax"), "100");
}

TEST_F(ProgramRun, APasswordKeepsItsBackslashesAndDollarSignsAndIsWipedAfterTheLogon) {
    launch::LaunchLinks().createProcessWithLogonW = RecordingLogon;
    Run({Set("ACCOUNT", "alice"),
         {"Run Program As",
          {probe, "", "--exit=3", "1", "$ACCOUNT$", "C:\\\\x$y\\\\$ACCOUNT$", "CORP", "CODE", "TRUE", ""}}});
    EXPECT_EQ(GetVariable("CODE"), "3");
    EXPECT_EQ(LogonUser, L"alice");
    EXPECT_EQ(LogonDomain, L"CORP");
    // Variables expanded once, no path expansion.
    EXPECT_EQ(LogonPassword, L"C:\\\\x$y\\\\alice");
    // The shared run-as state holds the password for the launch and must not keep it once the
    // statement is done.
    EXPECT_TRUE(RunAs().RunAsPassword.empty());
}

TEST_F(ProgramRun, AShowModeThatIsNoNumberIsARunTimeError) {
    // The show mode is checked before the launch: the run ends with 11 and the probe has no record
    // of a start.
    EXPECT_EQ(Run({{"Run Program As", {probe, "", "", "hidden", "", "", "", "CODE", "TRUE", ""}}}), 11u);
    EXPECT_TRUE(ReadProbeRuns(probe).empty());
}

} // namespace
