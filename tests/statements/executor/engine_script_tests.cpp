// The real engine under Wine running setups made by the setup builder: predefined variables, conditions,
// jumps, exit codes, validation, run-time errors and the single-instance rule, seen through exit codes
// and the trace.
#include "script_builder.h"
#include "setup_fixture.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace kvt::test;
using Lines = std::vector<std::string>;

// The tests rely on these values: the title and version come back as predefined variables, and the
// revision names the single-instance marker file. The text ends inside the product block with a
// line break, so a test can append further indented product fields before its statements.
const char* const kProduct =
    "product\n"
    "  code {3C1D7B2A-58E4-4F0B-9A6D-1E2F3A4B5C6D}\n"
    "  title Flow Product\n"
    "  publisher Flow Publisher\n"
    "  version 2.5.1\n"
    "  revision {9E8D7C6B-5A49-4382-A1B0-C9D8E7F6A5B4}\n";

// The variable is a bare name or a $NAME$ reference, and the comparison may be plain text or such
// a reference; Checks strips the dollar signs when it declares them.
struct Check {
    std::string variable, code, comparison;
};

// Each failing check ends the run with its own number (1-based); all passing end with 1000.
std::vector<Stmt> Checks(const std::vector<Check>& checks) {
    std::vector<Stmt> statements;
    for (size_t i = 0; i < checks.size(); ++i) {
        // The If is negated, so its body, the exit with this check's number, runs when the
        // comparison is false. If the third check fails, the run ends with 3 and later checks are
        // not reached.
        statements.push_back(IfStmt(checks[i].variable, checks[i].code, checks[i].comparison, true));
        statements.push_back(ExitWith(std::to_string(i + 1)));
        statements.push_back({"End", {}});
    }
    statements.push_back(ExitWith("1000"));
    // The declarations stand behind the final exit, so no run gets to them and the checks stay the
    // first statements of the script.
    for (const Check& check : checks) {
        // "$NUM$" has five characters; dropping the first and last leaves "NUM".
        statements.push_back(Declare(check.variable[0] == '$' ? check.variable.substr(1, check.variable.size() - 2)
                                                              : check.variable));
        // The length test keeps an empty comparison away from front() and back(), and a bare "$$"
        // from being declared as a variable with no name.
        if (check.comparison.size() > 2 && check.comparison.front() == '$' && check.comparison.back() == '$')
            statements.push_back(Declare(check.comparison.substr(1, check.comparison.size() - 2)));
    }
    return statements;
}

// Reads the value from the registry of the machine the test runs on, as the expected value cannot
// be written down here. A missing key or value gives an empty text, because the buffer starts
// zeroed.
std::string MachineText(const char* name) {
    HKEY key = nullptr;
    char value[512] = {};
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", 0, KEY_READ, &key) ==
        ERROR_SUCCESS) {
        // One byte is held back so that the text stays terminated even when the registry value was
        // stored without its closing zero.
        DWORD size = sizeof value - 1;
        RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size);
        RegCloseKey(key);
    }
    return value;
}

// The setup and the engine's temporary files live in separate folders, and the trace goes to the
// temporary one. Tests build a setup, run the engine on it as a process of its own and judge it by
// exit code and trace lines.
class EngineScriptTest : public ::testing::Test {
protected:
    TempFolder setup{"kvtsetup"};
    TempFolder temp{"kvttemp"};
    std::string trace() const { return temp / "trace.log"; }

    // The extra text lands between the product block and the statements. Each call builds into the
    // fixture's one setup folder, so a test that needs two setups side by side makes another
    // TempFolder for the second.
    std::string Build(const std::vector<Stmt>& statements, const std::string& extra = "") {
        SetupSpec spec;
        spec.script = kProduct + extra + ScriptText(statements);
        return BuildSetup(setup, spec);
    }
    EngineRun RunChecks(const std::vector<Check>& checks, const std::string& arguments) {
        return RunEngine(Build(Checks(checks)), arguments, temp.path(), trace());
    }
};

TEST_F(EngineScriptTest, PredefinedVariablesHoldTheirFirstValuesAtTheFirstStatement) {
    // The engine is expected to name its support folder kvt1 in the temporary folder, which is new
    // for this test.
    const std::string support = temp / "kvt1\\";
    // The codes are picked by the kind of value: 4 for paths, whose letter case may differ, 2 for
    // ticks that only have to be above 0, and 5 against an empty text where the value depends on
    // the clock or the machine. The silent run with a trace explains SILENT and LOGGED.
    const std::vector<Check> checks = {
        {"QORN_thProgress", "0", "0"},          {"QORN_thMax", "0", "100"},
        {"QORN_thMin", "0", "0"},               {"QORN_thProgressText", "0", ""},
        {"QORN_thFinished", "0", "FALSE"},      {"QORN_thCancelled", "0", "FALSE"},
        {"QORN_IsCancelled", "0", "FALSE"},     {"QORN_LastDelegateTick", "2", "0"},
        {"QORN_LastActiveTick", "2", "0"},      {"TARGETDIR", "5", ""},
        {"STARTMENU", "0", "Flow Product"},     {"ALLUSERS", "0", "TRUE"},
        {"QORN_COMPRESS_INSTALLER_CACHE", "0", "TRUE"}, {"QORN_DISABLE_ROLLBACK", "0", "FALSE"},
        {"QORN_DISABLE_VISTA_RESTART_MANAGER", "0", "FALSE"}, {"IISHOST", "0", "localhost"},
        {"OVERRIDECACHE", "0", ""},              {"QORNLOGO", "0", ""},
        {"SELECTED", "0", "0"},                 {"WINDOWHANDLE", "0", "0"},
        {"EXEFILE", "4", setup / "setup.exe"},  {"EXEDIR", "4", setup.path()},
        {"PROGRESSTEXT", "0", ""},              {"PROGRESSMODE", "0", ""},
        {"ABORT", "0", "FALSE"},                {"PROGRESS", "0", "0"},
        {"LASTERROR", "0", ""},                 {"LICENSE", "0", "FALSE"},
        {"USERNAME", "0", MachineText("RegisteredOwner")},
        {"USERCOMPANY", "0", MachineText("RegisteredOrganization")},
        {"COPYWEBLOCK", "0", ""},               {"REBOOTCOMPUTER", "0", "FALSE"},
        {"RUNAPP", "0", "TRUE"},                {"WIZARD", "0", "NEXT"},
        {"VERSION", "0", "2.5.1"},              {"SILENT", "0", "TRUE"},
        {"LOGGED", "4", trace()},               {"CMDLINE", "3", "/S"},
        {"REBOOTNOW", "0", "OK"},               {"SFXPATH", "0", ""},
        {"SFXFILE", "0", ""},                   {"GPOPATH", "0", ""},
        {"COMPLETE", "0", "TRUE"},              {"NEWLINE", "0", "$NEWLINE$"},
        {"MINIMUM", "0", "FALSE"},              {"PERSONALIZED", "0", "FALSE"},
        {"MODIFY", "0", "TRUE"},                {"REPAIR", "0", "FALSE"},
        {"REMOVE", "0", "FALSE"},               {"ROOTDIR", "4", setup.path()},
        {"TITLE", "0", "Flow Product"},         {"COMPANY", "0", "Flow Publisher"},
        {"ADVERTISE", "0", "FALSE"},            {"DATE", "5", ""},
        {"TIME", "5", ""},                      {"TEMPDIR", "4", temp.path()},
        {"ABORTONERROR", "0", "TRUE"},          {"ABORTEDONERROR", "0", "FALSE"},
        {"SAVEDATA", "0", "FALSE"},             {"SUPPORTDIR", "4", support},
        {"MSIFILE", "4", support + "setup.msi"}, {"LANGUAGE", "0", ""},
    };
    EngineRun run = RunChecks(checks, "/S");
    ASSERT_TRUE(run.process.started);
    const uint32_t code = run.process.exitCode;
    // The exit code is one above the check's index, so code 3 names checks[2]. The range test
    // keeps 1000, or an engine code above the number of checks, from indexing past the end.
    EXPECT_EQ(code, 1000u) << (code >= 1 && code <= checks.size() ? checks[code - 1].variable : std::string("?"));
}

TEST_F(EngineScriptTest, ConditionOperatorsCompareCommandLineValues) {
    // "9a" is no number, so it compares with "10" as text and wins because '9' sorts after '1'.
    // The "$NUM$" row proves that both sides are expanded before comparing, and the last row that
    // a variable without a value reads as an empty text.
    const std::vector<Check> checks = {
        {"NUM", "0", "10"},          {"NUM", "2", "9"},          {"NUMTEXT", "2", "10"},
        {"TEXT", "1", "World"},      {"TEXT", "3", "WORLD"},     {"TEXT", "4", "HELLO WORLD"},
        {"VER", "6", "1.2.9.99"},    {"$NUM$", "0", "$TEN$"},    {"NUM", "5", ""},
        {"UNDEFINED", "0", ""},
    };
    // The quotes enclose the whole NAME=value pair, so the space in the value does not split it
    // into two arguments.
    EngineRun run = RunChecks(checks, "/S NUM=10 NUMTEXT=9a TEN=10 \"TEXT=Hello World\" VER=1.2.10.0");
    EXPECT_EQ(run.process.exitCode, 1000u);
    // Negated checks fail when the comparison is false: operator 1 is case-sensitive, operator 0 on texts too.
    EngineRun failing = RunChecks({{"TEXT", "1", "WORLD"}}, "/S \"TEXT=Hello World\"");
    EXPECT_EQ(failing.process.exitCode, 1u);
}

TEST_F(EngineScriptTest, VersionPartsAreWholeIntegers) {
    // A part that is no number reads 0 when it is the last; "1.2-rc1" is 1.0, "v2" is 0, and a part past
    // 32 bits is no number either.
    const std::vector<Check> checks = {
        {"NEWER", "6", "$RC$"}, {"ONE", "6", "$WORD$"}, {"NEWER", "6", "$HUGE$"}, {"TEN", "6", "9.99"},
    };
    // If HUGE were cut to 32 bits it would read 1.2 and beat 1.1, and the run would end with 3.
    // TEN=10 has a single part, so it compares as 10.0 against 9.99.
    EngineRun run = RunChecks(checks, "/S NEWER=1.1 RC=1.2-rc1 ONE=1 WORD=v2 HUGE=1.4294967298 TEN=10");
    EXPECT_EQ(run.process.exitCode, 1000u);
    // A part before a dot that is no number is a conversion error of the statement.
    TempFolder caseSetup("kvtsetup");
    SetupSpec spec;
    spec.script = kProduct + ScriptText(Checks({{"ONE", "6", "$WORD$"}}));
    // With a single check the script itself could only end with 1 or 1000, so 11 can come from
    // nothing but the run-time error.
    EXPECT_EQ(RunEngine(BuildSetup(caseSetup, spec), "/S ONE=1 WORD=v2.1", temp.path()).process.exitCode, 11u);
}

TEST_F(EngineScriptTest, TranslationsLoadUnderATemporaryFolderNamedShared) {
    // Only translation files named "shared" are no choice of language; the folders above them may be.
    const std::string shared = temp / "shared\\";
    // This folder is handed to the engine as its temporary directory, so the unpacked translation
    // files have "shared" in their path but not in their own name.
    CreateDirectoryA(shared.c_str(), nullptr);
    SetupSpec spec;
    spec.script = kProduct + std::string("  language French\n") + ScriptText(Checks({{"LANGUAGE", "0", "French"}}));
    // The matrix file carries the product title, and the map, original and French files together
    // make the set that lets the language load.
    spec.support = {{"Flow Product.mtx", "matrix"}, {"translations.Map", "map"},
                    {"translations.Original", "original"}, {"translations.French", "lines"}};
    EXPECT_EQ(RunEngine(BuildSetup(setup, spec), "/S", shared).process.exitCode, 1000u);
}

// Text that is no integer gives 0, a variable is expanded first, and a negative number comes back
// as its unsigned 32-bit form: -5 is 0xFFFFFFFB.
TEST_F(EngineScriptTest, TerminateWithExitCodeEndsTheRunWithThatCode) {
    const struct {
        const char* field;
        uint32_t code;
    } cases[] = {{"abc", 0u}, {"$X$", 7u}, {"-5", 0xFFFFFFFBu}};
    for (const auto& c : cases) {
        TempFolder caseSetup("kvtsetup");
        TempFolder caseTemp("kvttemp");
        SetupSpec spec;
        // The second exit is a trap: 99 would show that the run went on after the first one.
        spec.script = kProduct + ScriptText({ExitWith(c.field), ExitWith("99")});
        EngineRun run = RunEngine(BuildSetup(caseSetup, spec), "/S X=7", caseTemp.path(), caseTemp / "trace.log");
        EXPECT_EQ(run.process.exitCode, c.code) << c.field;
        // Taking end() - 5 on a shorter trace would be undefined, so the test has to stop here
        // first.
        ASSERT_GE(run.trace.size(), 5u);
        // Ending by exit code still goes through the normal shutdown: the clean-up blocks are
        // opened and closed, and the root element is closed last.
        EXPECT_EQ(Lines(run.trace.end() - 5, run.trace.end()),
                  (Lines{"  <Free>", "  </Free>", "  <CachedSupportDir>", "  </CachedSupportDir>", "</Kovalta>"}));
        EXPECT_EQ(std::count(run.trace.begin(), run.trace.end(), "    </ExitScript>"), 1) << c.field;
    }
}

TEST_F(EngineScriptTest, NestedConditionsAndJumpsToLabelsInAnyLetterCase) {
    // Path: If A (false) -> Else If B (true) { If C (true) { GoTo "Done" } } ... Label DONE -> exit 21.
    const std::vector<Stmt> script = {
        IfStmt("A", "0", "1"),                       ExitWith("11"),
        IfStmt("B", "0", "1", false, "Else If"),     IfStmt("C", "4", "yes"),
        {"GoTo Label", {"Done"}},                    {"End", {}},
        ExitWith("12"),                              IfStmt("D", "0", "1", false, "Else If"),
        ExitWith("13"),                              {"Else", {}},
        ExitWith("14"),                              {"End", {}},
        ExitWith("15"),                              {"Label", {"DONE"}},
        ExitWith("21"),
    };
    // Every wrong turn has an exit code of its own: 12 means the jump was not taken, 13 that a
    // later Else If ran although B had already matched (D is true on purpose), and 15 that the run
    // fell out behind the whole chain.
    std::vector<Stmt> declared = script;
    for (const char* name : {"A", "B", "C", "D"}) declared.push_back(Declare(name));
    // C=YES meets "yes" through code 4, which ignores case, just as the jump to "Done" must find
    // the label "DONE".
    EngineRun run = RunEngine(Build(declared), "/S A=0 B=1 C=YES D=1", temp.path(), trace());
    EXPECT_EQ(run.process.exitCode, 21u);
}

// The same program and the same ABORT value run twice; only the /S switch differs. 42 means the
// given value survived up to the condition, 3 that the engine's own write replaced it.
TEST_F(EngineScriptTest, SilentRunKeepsCommandLineValuesAgainstTheEnginesOwnWrites) {
    // The engine writes ABORT before every statement; only a silent run keeps the value given.
    const std::string exe = Build({IfStmt("ABORT", "0", "TRUE"), ExitWith("42"), {"End", {}}, ExitWith("3")});
    EXPECT_EQ(RunEngine(exe, "/S ABORT=TRUE", temp.path()).process.exitCode, 42u);
    EXPECT_EQ(RunEngine(exe, "ABORT=TRUE", temp.path()).process.exitCode, 3u);
}

// Statements that write no variable leave the loop top nothing to re-read but the clock: TIME must still
// move on, and ABORT still follow QORN_IsCancelled from the next statement on.
TEST_F(EngineScriptTest, TheLoopTopKeepsRefreshingWhileStatementsWriteNothing) {
    // The loop spins until TIME differs from the value saved in STARTED; with a frozen clock it
    // would never be left. After it, 31 means ABORT did not turn TRUE after QORN_IsCancelled did,
    // 32 that it did not turn back, and 30 that both followed.
    const std::vector<Stmt> script = {
        {"Set Variable", {"STARTED", "$TIME$"}},
        {"Label", {"WAIT"}},
        IfStmt("TIME", "0", "$STARTED$"),
        {"GoTo Label", {"WAIT"}},
        {"End", {}},
        {"Set Variable", {"QORN_IsCancelled", "TRUE"}},
        IfStmt("ABORT", "0", "TRUE", true),
        ExitWith("31"),
        {"End", {}},
        {"Set Variable", {"QORN_IsCancelled", "FALSE"}},
        IfStmt("ABORT", "0", "FALSE", true),
        ExitWith("32"),
        {"End", {}},
        ExitWith("30"),
    };
    // No ABORT is given here: a silent run would keep a command-line value and hide the refresh
    // this test looks for.
    EngineRun run = RunEngine(Build(script), "/S", temp.path());
    EXPECT_EQ(run.process.exitCode, 30u);
}

// The validator's verdict is the last line, inside the open validation block.
TEST_F(EngineScriptTest, InvalidScriptEndsWith314RightAfterTheValidationStarts) {
    // The scripts break one rule each: an If without End, an End without If, a label inside an If,
    // and a jump to a label that does not exist. Two of them begin with an exit or hold one, so a
    // code of 1 would show that statements ran without validation.
    struct Case {
        std::vector<Stmt> statements;
        const char* verdict;
    } cases[] = {
        {{IfStmt("A", "0", "1"), ExitWith("1")}, "Insufficient END statements"},
        {{ExitWith("1"), {"End", {}}}, "Too many END statements"},
        {{IfStmt("A", "0", "1"), {"Label", {"inside"}}, {"End", {}}},
         "LABEL statements cannot be nested inside loops/conditionals"},
        {{{"GoTo Label", {"nowhere"}}}, "LABEL undefined: nowhere"},
    };
    for (const Case& c : cases) {
        TempFolder caseSetup("kvtsetup");
        TempFolder caseTemp("kvttemp");
        SetupSpec spec;
        spec.script = kProduct + ScriptText(c.statements);
        EngineRun run = RunEngine(BuildSetup(caseSetup, spec), "/S", caseTemp.path(), caseTemp / "trace.log");
        EXPECT_EQ(run.process.exitCode, 314u);
        ASSERT_GE(run.trace.size(), 2u);
        // The block is still open when the verdict is written, and nothing follows it. That
        // differs from a run-time error, after which the trace still closes its root element.
        EXPECT_EQ(run.trace[run.trace.size() - 2], "    <CompileScript>");
        EXPECT_EQ(run.trace.back(), std::string("      Error: ") + c.verdict);
    }
}

TEST_F(EngineScriptTest, DeeplyNestedExpressionFailsValidationInsteadOfTheStack) {
    // Thousands of parentheses are no expression a user means: the validator rejects them like any other
    // syntax error. A modest depth still evaluates.
    const std::string deep = std::string(20000, '(') + "\"a\" = \"a\"" + std::string(20000, ')');
    // Forty levels are here so that a depth limit set too low is noticed as well; the comparison
    // inside is the same true one.
    const std::string modest = std::string(40, '(') + "\"a\" = \"a\"" + std::string(40, ')');
    struct Case {
        std::string expression;
        uint32_t exitCode;
    };
    const Case cases[] = {{deep, 314}, {modest, 7}};
    for (const Case& c : cases) {
        TempFolder caseSetup("kvtsetup");
        TempFolder caseTemp("kvttemp");
        SetupSpec spec;
        // The result is stored in RESULT and tested afterwards: 7 means the expression came out
        // TRUE, 8 that it was evaluated to something else.
        spec.script = kProduct + ScriptText({{"Evaluate Expression", {c.expression, "RESULT"}},
                                              IfStmt("RESULT", "0", "TRUE"), ExitWith("7"), {"End", {}},
                                              ExitWith("8")});
        EngineRun run = RunEngine(BuildSetup(caseSetup, spec), "/S", caseTemp.path(), caseTemp / "trace.log");
        // The message prints the length, 40009 or 89 characters, rather than flooding the log with
        // parentheses.
        EXPECT_EQ(run.process.exitCode, c.exitCode) << c.expression.size();
        if (c.exitCode == 314) {
            ASSERT_GE(run.trace.size(), 2u);
            EXPECT_EQ(run.trace[run.trace.size() - 2], "    <CompileScript>");
            EXPECT_EQ(run.trace.back(), "      Error: Syntax error in expression. Please review the help topic "
                                        "\"Evaluate Expression\" for the correct syntax.");
        }
    }
}

TEST_F(EngineScriptTest, RunTimeErrorInAStatementEndsTheRunWith11) {
    // The Else has no If before it. The exit with 3 behind it must not be reached.
    EngineRun run = RunEngine(Build({{"Comment", {"x"}}, {"Else", {}}, ExitWith("3")}), "/S", temp.path(), trace());
    EXPECT_EQ(run.process.exitCode, 11u);
    ASSERT_FALSE(run.trace.empty());
    // The statement loop's block is opened but not closed, since the error leaves the loop in the
    // middle.
    EXPECT_EQ(std::count(run.trace.begin(), run.trace.end(), "    <qorn>"), 1);
    EXPECT_EQ(std::count(run.trace.begin(), run.trace.end(), "    </qorn>"), 0);
    // The error box's text, shown to nobody in a silent run, is kept in the statement loop's block.
    const auto loop = std::find(run.trace.begin(), run.trace.end(), "    <qorn>");
    ASSERT_NE(loop, run.trace.end());
    // The next line reads the entry after the block's opening line, so it has to exist. The line
    // and statement numbers in the expected text follow from the script above and change with it.
    ASSERT_NE(loop + 1, run.trace.end());
    EXPECT_EQ(*(loop + 1), "      Error: Runtime error in setup script: Source File: setup Line Number: 9 Missing END "
                           "statement after statement 3");
    // The error ends the loop but not the orderly shutdown: the root element is closed and the
    // support folder is gone afterwards.
    EXPECT_EQ(run.trace.back(), "</Kovalta>");
    EXPECT_FALSE(PathExists(temp / "kvt1"));
}

} // namespace

namespace {

// An engine left running: it stops at its run-time error box until the test ends it.
class RunningEngine {
public:
    // Without arguments the engine is not silent, which the tests need: a silent run would show
    // neither the error box nor the language form.
    RunningEngine(const std::string& exe, const std::string& tempDir, const std::string& arguments = "")
        : process_(QuoteArgument(exe) + (arguments.empty() ? "" : " " + arguments), "", TempDirEnvironment(tempDir)) {}
    bool started() const { return process_.started(); }
    // A timeout of 0 makes the wait a mere poll of the process handle; started() is asked first so
    // that no wait is made for a process that did not start.
    bool StillRunning() const { return started() && WaitForSingleObject(process_.handle(), 0) == WAIT_TIMEOUT; }
    // Whether the engine shows a message box (its run-time error box) before it ends.
    bool ShowsABox() const {
        // The wait also stops when the engine ends, so an engine that quits early does not cost
        // the full ceiling. The second lookup then tells which of the two happened.
        WaitUntil([&] { return FindVisibleBox(process_.id()) || !StillRunning(); }, "the engine showed a box or ended");
        return FindVisibleBox(process_.id()) != nullptr;
    }
    // The exit code once the engine has ended by itself; ~0u when it had to be ended.
    uint32_t WaitForExit() {
        // ~0u matches none of the exit codes the tests expect, so a hang or a failed start shows
        // up as a plain mismatch.
        const ProcessResult result = process_.Wait(kHangCeilingMs);
        return result.started && !result.timedOut ? result.exitCode : ~0u;
    }

private:
    StartedProcess process_;
};

TEST_F(EngineScriptTest, SingleInstanceRuleStopsASecondEngineWhileTheFirstHoldsItsMarker) {
    // The marker is named after the revision in kProduct and lies in the engine's temporary
    // folder. Both setups share that revision and both runs get the same folder; otherwise the
    // second engine would not meet the first one's marker.
    const std::string marker = temp / "{9E8D7C6B-5A49-4382-A1B0-C9D8E7F6A5B4}.kvt";
    const std::string singleInstance = "constant SINGLEINSTANCE TRUE\n";
    SetupSpec holderSpec;
    // The stray Else stops this engine at its error box, which keeps it alive for as long as the
    // test needs.
    holderSpec.script = kProduct + singleInstance + ScriptText({{"Comment", {"x"}}, {"Else", {}}, ExitWith("3")});
    TempFolder holderSetup("kvtsetup");
    const std::string holderExe = BuildSetup(holderSetup, holderSpec);
    const std::string exe = Build({ExitWith("5")}, singleInstance);

    {
        // The holder lives only in this block; leaving it ends the process, and the checks after
        // the block depend on that.
        RunningEngine holder(holderExe, temp.path());
        ASSERT_TRUE(holder.started());
        ASSERT_TRUE(holder.ShowsABox()) << "the first engine should wait at its error box";
        // The second engine may start only once the marker exists and its owner still runs, or the
        // result would depend on timing.
        ASSERT_TRUE(PathExists(marker)) << "the first engine never created its marker";
        ASSERT_TRUE(holder.StillRunning());

        EngineRun second = RunEngine(exe, "/S", temp.path(), trace());
        // 0 instead of 5 shows that its script did not run. The trace agrees: the bootstrap block
        // was closed, but the statement loop was not opened.
        EXPECT_EQ(second.process.exitCode, 0u);
        ASSERT_FALSE(second.trace.empty());
        EXPECT_EQ(std::count(second.trace.begin(), second.trace.end(), "    <qorn>"), 0);
        EXPECT_EQ(std::count(second.trace.begin(), second.trace.end(), "    </BootStrap>"), 1);
        EXPECT_EQ(std::count(second.trace.begin(), second.trace.end(),
                             "    Another instance of this setup is running: this one ends"),
                  1)
            << "the trace says why the run did nothing";
    }
    // The first engine ended without any clean-up of its own; its marker went with it.
    EXPECT_FALSE(PathExists(marker));
    // The very setup that was refused now runs to its own exit code, so it was the first engine
    // that stopped it.
    EXPECT_EQ(RunEngine(exe, "/S", temp.path()).process.exitCode, 5u);
}

TEST_F(EngineScriptTest, StaleSingleInstanceMarkerDoesNotBlockARun) {
    const std::string marker = temp / "{9E8D7C6B-5A49-4382-A1B0-C9D8E7F6A5B4}.kvt";
    // A file with the right name that no running engine holds, as a crash could leave behind. Its
    // mere existence must not count as a running instance.
    WriteFileBytes(marker, "");
    const std::string exe = Build({ExitWith("5")}, "constant SINGLEINSTANCE TRUE\n");
    EXPECT_EQ(RunEngine(exe, "/S", temp.path()).process.exitCode, 5u);
    // The run takes over the old file as its own marker, so it is gone at the end.
    EXPECT_FALSE(PathExists(marker));
}

} // namespace

namespace {

// The visible window with the caption; null when none appears within the ceiling (only for a program that
// hangs: a loaded machine may take long).
HWND WaitForWindow(const char* caption) {
    HWND window = nullptr;
    WaitUntil(
        [&] {
            // A window can be found before it is shown, so visibility is part of the condition.
            window = FindWindowA(nullptr, caption);
            return window && IsWindowVisible(window);
        },
        std::string("a window \"") + caption + "\" was shown");
    // After a timeout the variable may still hold a hidden window, hence the repeated check before
    // it is returned.
    return window && IsWindowVisible(window) ? window : nullptr;
}

class LanguageChoiceTest : public EngineScriptTest {
protected:
    // French is the default language; the user's own (English under Wine) is not offered.
    std::string BuildWithTranslations() {
        SetupSpec spec;
        // The exit code reports the language the run ended up with: 7 German, 8 French, 9 neither
        // of them.
        spec.script = std::string(kProduct) + "  asklanguage TRUE\n  language French\n" +
                      ScriptText({IfStmt("LANGUAGE", "0", "German"), ExitWith("7"), {"End", {}},
                                  IfStmt("LANGUAGE", "0", "French"), ExitWith("8"), {"End", {}}, ExitWith("9")});
        spec.support = {{"Flow Product.mtx", "matrix"},
                        {"translations.French", "Bonjour\r\n"},
                        {"translations.German", "Hallo\r\n"},
                        {"translations.Map", "\r\n"},
                        {"translations.Original", "Hello\r\n"}};
        return BuildSetup(setup, spec);
    }
};

// Asking is switched on in the script, so 8 without anyone answering shows that /S skips the form
// and keeps the default.
TEST_F(LanguageChoiceTest, SilentRunTakesTheDefaultLanguageWithoutTheForm) {
    EXPECT_EQ(RunEngine(BuildWithTranslations(), "/S", temp.path()).process.exitCode, 8u);
}

TEST_F(LanguageChoiceTest, TheFormShowsAndItsAnswerDecidesTheRun) {
    const std::string exe = BuildWithTranslations();
    struct Case {
        const char* name;
        // The answers capture nothing, so they convert to a plain function pointer. A failed
        // ASSERT inside one leaves only that function, not the test.
        void (*answer)(HWND form);
        uint32_t exitCode;
    };
    const Case cases[] = {
        {"closing the form ends the run before any statement", [](HWND form) { PostMessageA(form, WM_CLOSE, 0, 0); },
         0u},
        {"OK takes the preselected default language",
         [](HWND form) {
             // The search text needs the ampersand, as a button's window text keeps its shortcut
             // mark.
             HWND ok = FindWindowExA(form, nullptr, nullptr, "&OK");
             ASSERT_NE(ok, nullptr);
             // Posting returns at once, so the test does not hang on the form while the engine
             // handles the key.
             PostMessageA(ok, WM_KEYDOWN, VK_RETURN, 0);
         },
         8u},
    };
    for (const Case& c : cases) {
        // A temporary folder for each case keeps the two runs from seeing each other's files,
        // while the setup itself is built once.
        TempFolder caseTemp("kvttemp");
        RunningEngine engine(exe, caseTemp.path());
        ASSERT_TRUE(engine.started()) << c.name;
        HWND form = WaitForWindow("Select Setup Language");
        ASSERT_NE(form, nullptr) << c.name;
        c.answer(form);
        // Closing the form gives 0, which the script has no exit for, so no statement can have
        // produced it.
        EXPECT_EQ(engine.WaitForExit(), c.exitCode) << c.name;
    }
}

} // namespace
