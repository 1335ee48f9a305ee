// "Run Program" and "Run Program As" in the real engine under Wine: setups made by the setup builder start
// the launch probe, which records what reached it; each script checks the exit codes it stored itself
// (a failing check ends the run with its own number).
#include "launch_probe.h"
#include "script_builder.h"
#include "setup_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace kvt::test;

const char* const kProduct =
    "product\n"
    "  code {2C4E6A8B-1D3F-4A5B-9C7D-8E9F0A1B2C3D}\n"
    "  title Program Run Product\n"
    "  version 1.0.0\n"
    "  revision {3D5F7B9C-2E4A-4B6C-8D0E-1F2A3B4C5D6E}\n";

// Check number i ends the run with 2000 + i and a run without a failed check ends with 1000, so
// the exit code alone tells which expectation broke.
constexpr uint32_t kFirstCheck = 2000;
constexpr uint32_t kAllHeld = 1000;

struct Expect {
    std::string variable, value;
};

Stmt Set(const std::string& name, const std::string& value) { return {"Set Variable", {name, value}}; }

// Turns the flags into the TRUE and FALSE texts of the statement's fields. The result is the name
// of the variable for the exit code and may be empty.
Stmt RunProgram(const std::string& program, const std::string& parameters, bool wait, const std::string& result,
                bool hidden = true) {
    return {"Run Program", {program, hidden ? "TRUE" : "FALSE", parameters, wait ? "TRUE" : "FALSE", result}};
}

// Lets a test name only the fields it cares about; the rest stand for a visible start as the
// current user that is waited for. Designated initialisers must follow the order of declaration,
// so moving a field breaks the calls that name it.
struct RunAsFields {
    std::string program{}, folder{}, parameters{}, showMode = "1", user{}, password{}, domain{}, result{};
    std::string wait = "TRUE", environment{};
};
// The list follows the statement's own field order, in which the wait flag comes after the result
// variable and the environment is last.
Stmt RunProgramAs(const RunAsFields& f) {
    return {"Run Program As",
            {f.program, f.folder, f.parameters, f.showMode, f.user, f.password, f.domain, f.result, f.wait,
             f.environment}};
}

// RunAndCheck appends the expectations to the script as tests, so the stored codes are judged by
// the script itself, and ExpectAllHeld turns the exit code back into a readable message. What
// reached the program, such as its command line, folder and environment, is read afterwards from
// the probe's records.
class ProgramStatements : public ::testing::Test {
protected:
    void SetUp() override { InstallProbe(probe); }

    uint32_t RunAndCheck(std::vector<Stmt> statements, const std::vector<Expect>& expects) {
        // Put in front so that the test's statements can name the program as $PROBE$.
        statements.insert(statements.begin(), Set("PROBE", probe));
        for (size_t i = 0; i < expects.size(); ++i) {
            // Each expectation becomes an If that is entered when the value differs, an exit with
            // its number, and an End. For the second one, i is 1 and the exit code 2001.
            statements.push_back(IfStmt(expects[i].variable, "0", expects[i].value, true));
            statements.push_back(ExitWith(std::to_string(kFirstCheck + i)));
            statements.push_back({"End", {}});
        }
        // Reached only when none of the checks above has ended the run.
        statements.push_back(ExitWith(std::to_string(kAllHeld)));
        SetupSpec spec;
        spec.script = kProduct + ScriptText(statements);
        const EngineRun run = RunEngine(BuildSetup(setup, spec), "/S", temp.path(), temp / "trace.log");
        // An ASSERT would return without a value, which a function with a result does not allow.
        EXPECT_TRUE(run.process.started);
        return run.process.exitCode;
    }

    void ExpectAllHeld(uint32_t code, const std::vector<Expect>& expects) {
        // Only a code from 2000 up to the number of expectations is turned back into an index:
        // with ten of them, 2003 names expects[3]. Any other code points to no expectation and
        // gets the general text.
        EXPECT_EQ(code, kAllHeld) << (code >= kFirstCheck && code < kFirstCheck + expects.size()
                                          ? expects[code - kFirstCheck].variable + " should be '" +
                                                expects[code - kFirstCheck].value + "'"
                                          : std::string("no check failed"));
    }

    TempFolder setup{"kvtsetup"};
    TempFolder temp{"kvttemp"};
    TempFolder tools{"kvttools"};
    // The blank in the folder's name makes the launches depend on correct quoting of the program's
    // path.
    const std::string probe = tools / "My Tools\\probe.exe";
};

TEST_F(ProgramStatements, TheStoredExitCodeIsTheProgramsSignedCodeOrTheLaunchsOwn) {
    // The run with --exit=9 names no result variable and has no expectation; it shows that the
    // script goes on without one.
    const std::vector<Stmt> statements = {
        RunProgram("$PROBE$", "--exit=7", true, "WAITED"),
        RunProgram("$PROBE$", "--exit=-5", true, "NEGATIVE"),
        RunProgram("$PROBE$", "--sleep=4000", false, "RUNNING"),
        RunProgram("$PROBE$", "--exit=9", false, ""),
        RunProgram(tools / "missing.exe", "", true, "MISSING"),
        RunProgramAs({.program = "$PROBE$", .parameters = "--exit=4", .result = "AS"}),
        RunProgramAs({.program = "$PROBE$", .parameters = "--exit=-3", .result = "ASNEG"}),
        RunProgramAs({.program = "$PROBE$", .parameters = "--sleep=4000", .result = "ASRUNNING", .wait = "FALSE"}),
        RunProgramAs({.program = tools / "missing.exe", .result = "ASMISSING"}),
        // Wine refuses every logon as another user: a start that never happened is no success.
        RunProgramAs({.program = "$PROBE$", .parameters = "--exit=0", .user = "alice", .password = "secret",
                      .result = "OTHERUSER"}),
        // Not elevated over a medium shell (Wine runs everything at one level): the current user.
        RunProgramAs({.program = "$PROBE$", .parameters = "--exit=6", .user = "$QORN_UAC$", .result = "DESKTOP"}),
    };
    // Codes come back signed, so -5 must not read as 4294967291. A program still asleep after a
    // start without waiting gives 259, the STILL_ACTIVE value of Windows. A failed start gives -1
    // from Run Program and -11 from Run Program As.
    const std::vector<Expect> expects = {
        {"WAITED", "7"}, {"NEGATIVE", "-5"}, {"RUNNING", "259"}, {"MISSING", "-1"}, {"AS", "4"},
        {"ASNEG", "-3"}, {"ASRUNNING", "259"}, {"ASMISSING", "-11"}, {"OTHERUSER", "-11"}, {"DESKTOP", "6"},
    };
    ExpectAllHeld(RunAndCheck(statements, expects), expects);
}

TEST_F(ProgramStatements, ParametersKeepTheirUncPathsAndRunInTheProgramsFolder) {
    TempFolder data{"kvtdata"};
    const std::vector<Stmt> statements = {
        Set("DATA", data.path()),
        RunProgram("$PROBE$", "/src=\\\\srv\\share \\\\srv\\share \"$DATA$\\file.txt\"", true, "CODE"),
    };
    ExpectAllHeld(RunAndCheck(statements, {{"CODE", "0"}}), {{"CODE", "0"}});
    const std::vector<ProbeRun> runs = ReadProbeRuns(probe);
    ASSERT_EQ(runs.size(), 1u);
    const std::string expected = "/src=\\\\srv\\share \\\\srv\\share \"" + data / "file.txt" + "\"";
    // Looks for the parameters inside the line, so the way the program's path is written in front
    // of them does not matter here.
    EXPECT_NE(runs[0].commandLine.find(expected), std::string::npos) << runs[0].commandLine << "\n" << expected;
    // Run Program has no field for a folder, so the program's own one is expected.
    EXPECT_EQ(WithoutTrailingBackslash(runs[0].folder), WithoutTrailingBackslash(tools / "My Tools\\"));
}

TEST_F(ProgramStatements, RunAsHandsOverTheEnvironmentTheFolderAndTheQuotedCommandLine) {
    TempFolder work{"kvtwork"};
    const std::vector<Stmt> statements = {
        Set("WORK", work.path()),
        Set("SHARE", "\\\\srv\\share"),
        RunProgramAs({.program = "$PROBE$", .folder = "$WORK$", .parameters = "/src=$SHARE$ --exit=2",
                      .result = "CODE", .environment = "A=1$NEWLINE$B=$SHARE$\\x"}),
    };
    ExpectAllHeld(RunAndCheck(statements, {{"CODE", "2"}}), {{"CODE", "2"}});
    const std::vector<ProbeRun> runs = ReadProbeRuns(probe);
    ASSERT_EQ(runs.size(), 1u);
    // Compares the whole line: the path in quotes, one blank, then the parameters with $SHARE$
    // replaced and its opening backslashes kept.
    EXPECT_EQ(runs[0].commandLine, "\"" + probe + "\" /src=\\\\srv\\share --exit=2");
    EXPECT_EQ(WithoutTrailingBackslash(runs[0].folder), WithoutTrailingBackslash(work.path()));
    EXPECT_EQ(OwnEnvironment(runs[0]), (std::vector<std::string>{"A=1", "B=\\\\srv\\share\\x"}));
}

TEST_F(ProgramStatements, ALaterTestOfTheExitCodePassesTheCheckBeforeTheRun) {
    // Nothing but Run Program declares CODE: a script that tests it must still be accepted.
    const std::vector<Stmt> statements = {RunProgram("$PROBE$", "--exit=1", true, "CODE")};
    // The test of CODE is the If that RunAndCheck appends. A script refused before its start would
    // not end with 1000.
    ExpectAllHeld(RunAndCheck(statements, {{"CODE", "1"}}), {{"CODE", "1"}});
}

} // namespace
