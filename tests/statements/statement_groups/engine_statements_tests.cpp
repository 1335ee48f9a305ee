// The real engine under Wine running setups made by the setup builder: the variable, text, file and
// translation statements, seen through the checks each script makes on itself (a failing check ends the run
// with its own number) and through the files the run leaves behind.
#include "script_builder.h"
#include "setup_fixture.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace kvt::test;

// Builds a setup from a list of statements, runs it in the real engine and reads the outcome from
// the process exit code and the files in the temporary folder. RunAndCheck appends one conditional
// exit per expectation to the script, so the checks are made by the engine itself, and
// ExpectAllHeld turns the code back into the expectation that failed. Both must get the same
// expectation list, since the code carries only an index. Values that a condition cannot easily
// test are written to text files by the script and compared here byte for byte. This header opens
// the scripts and gives the product title that the translation file names repeat.
const char* const kProduct =
    "product\n"
    "  code {4D2E8C3B-69F5-4A1C-8B7E-2F3A4B5C6D7E}\n"
    "  title Statement Product\n"
    "  version 1.0.0\n"
    "  revision {8F7E6D5C-4B3A-4291-B0A9-C8D7E6F5A4B3}\n";

// A failing check ends the run with kFirstCheck + its index; exit codes of the engine's own stay below.
constexpr size_t kFirstCheck = 2000;

// One check made inside the script after the statements under test. The variable is compared with
// value by the operator in code, and a failure is reported only through the position of the entry
// in its list.
struct Expect {
    std::string variable, value;
    std::string code = "0";  // condition operator: "0" equal (case-sensitive texts)
};

Stmt Set(const std::string& name, const std::string& value) { return {"Set Variable", {name, value}}; }

// Keeps the built setup and the folder the run works in apart. Scripts reach the second one as
// $TEMPDIR$, so a test can prepare files in temp before the run and read the results afterwards;
// both folders serve every run within one test.
class EngineStatementsTest : public ::testing::Test {
protected:
    TempFolder setup{"kvtsetup"};
    TempFolder temp{"kvttemp"};

    // Runs the statements, then checks each expectation in turn; returns the exit code (1000: all held).
    uint32_t RunAndCheck(std::vector<Stmt> statements, const std::vector<Expect>& expects,
                         const std::map<std::string, std::string>& support = {}, const std::string& extra = "") {
        // Each expectation becomes three statements: an inverted condition, an exit and an End.
        // When expectation 3 does not hold, its block is entered and the run ends with 2003; later
        // checks are then not reached, so the code names the first failure. The checks go behind
        // the caller's statements and leave their indexes unchanged, which the translation tests
        // rely on.
        for (size_t i = 0; i < expects.size(); ++i) {
            statements.push_back(IfStmt(expects[i].variable, expects[i].code, expects[i].value, true));
            statements.push_back(ExitWith(std::to_string(kFirstCheck + i)));
            statements.push_back({"End", {}});
        }
        // Reached only if no check and no earlier statement ended the run, so 1000 also proves
        // that the script got to its end.
        statements.push_back(ExitWith("1000"));
        SetupSpec spec;
        // extra sits between the product header and the statements; the translation tests use it
        // to declare a constant.
        spec.script = kProduct + extra + ScriptText(statements);
        spec.support = support;
        const EngineRun run = RunEngine(BuildSetup(setup, spec), "/S", temp.path(), temp / "trace.log");
        // Not an ASSERT, because gtest's fatal assertions work only in functions that return void.
        // The exit code is still returned and compared by the caller.
        EXPECT_TRUE(run.process.started);
        lastTrace = run.trace;
        return run.process.exitCode;
    }

    // Replaced by each RunAndCheck, so after several runs in one test it holds the trace of the
    // last one.
    std::vector<std::string> lastTrace;

    std::string TraceTail() const {
        std::string tail;
        // The size is compared before subtracting because size_t would wrap round below zero. With
        // 40 lines the tail starts at index 28, with 5 lines at index 0.
        for (size_t i = lastTrace.size() > 12 ? lastTrace.size() - 12 : 0; i < lastTrace.size(); ++i)
            tail += lastTrace[i] + "\n";
        return tail;
    }

    // Code 2003 leads to expects[3], whose variable and value go into the message. A code outside
    // the range of checks, such as 11 for a run-time error, is reported as no failed check, and
    // the trace tail has to explain it.
    void ExpectAllHeld(uint32_t code, const std::vector<Expect>& expects) {
        EXPECT_EQ(code, 1000u) << (code >= kFirstCheck && code < kFirstCheck + expects.size()
                                       ? expects[code - kFirstCheck].variable + " should be '" +
                                             expects[code - kFirstCheck].value + "'"
                                       : std::string("no check failed"))
                             << "\n" << TraceTail();
    }
};

TEST_F(EngineStatementsTest, MathematicsOperations) {
    struct MathCase {
        std::string a, b, op, expected;
    };
    // Arithmetic is in 64 bits and wraps: 4611686018427387904 times 4 is 2 to the power 64 and
    // gives 0. Division truncates towards zero and the remainder takes the dividend's sign, so -7
    // and 2 give -3 and -1. The right shift brings in zeros, hence 15 for -1 by 60, and a left
    // shift by 64 gives 0. Division by zero, operands that are no integers and the unknown
    // operation 16 store an empty text. The table runs as one script in this order, which the
    // random rows need; 590 is 1103527590 modulo 1000.
    const std::vector<MathCase> cases = {
        {"40", "2", "0", "42"},
        {"9223372036854775807", "1", "0", "-9223372036854775808"},
        {"5", "7", "1", "-2"},
        {"4611686018427387904", "4", "2", "0"},
        {"-7", "2", "3", "-3"},
        {"7", "0", "3", ""},
        {"-9223372036854775808", "-1", "3", "-9223372036854775808"},
        {"-7", "2", "4", "-1"},
        {"7", "0", "4", ""},
        {"12", "10", "5", "8"},
        {"12", "10", "6", "14"},
        {"12", "10", "7", "6"},
        {"1", "4", "8", "16"},
        {"1", "64", "8", "0"},
        {"-1", "1", "8", "-2"},
        {"-1", "60", "9", "15"},
        {"0", "", "10", "-1"},
        {"Apple", "", "11", "65"},
        {"", "", "11", ""},
        {"97", "", "12", "a"},
        {"1.5", "1", "0", ""},
        {"x", "1", "0", ""},
        {"1", "1", "16", ""},
        // The random generator: seed, state, then two draws that follow from them.
        {"1103515245", "12345", "13", "1103527590"},
        {"1", "", "14", "1"},
        {"1000", "", "15", "590"},
        {"0", "", "15", ""},
    };
    std::vector<Stmt> statements;
    std::vector<Expect> expects;
    for (size_t i = 0; i < cases.size(); ++i) {
        // A variable of its own for each row, R0, R1 and so on, because the checks run only after
        // the last calculation.
        const std::string result = std::string("R").append(std::to_string(i));
        statements.push_back({"Mathematics", {cases[i].a, cases[i].b, cases[i].op, result}});
        expects.push_back({result, cases[i].expected});
    }
    // Operands are expanded.
    statements.push_back(Set("SIX", "6"));
    statements.push_back({"Mathematics", {"$SIX$", "7", "2", "PRODUCT"}});
    expects.push_back({"PRODUCT", "42"});
    ExpectAllHeld(RunAndCheck(statements, expects), expects);
}

TEST_F(EngineStatementsTest, ParseStringModes) {
    // Mode 0 splits at the first delimiter and mode 1 at the last, so a\b\c gives a and b\c, or
    // a\b and c. Modes 2 and 3 take a position in the second field, counted from the left or from
    // the right: 3 from the right of abcdef gives abc and def, and 0 leaves the second part empty.
    // The last two fields trim the parts and ignore case. An unknown mode, or a position that is
    // no number, empties both results.
    const std::vector<Stmt> statements = {
        Set("SRC", "a\\b\\c"),
        {"Parse String", {"$SRC$", "\\", "F0", "S0", "0", "FALSE", "FALSE"}},
        {"Parse String", {"$SRC$", "\\", "F1", "S1", "1", "FALSE", "FALSE"}},
        {"Parse String", {"abcdef", "2", "F2", "S2", "2", "FALSE", "FALSE"}},
        {"Parse String", {"abcdef", "3", "F3", "S3", "3", "FALSE", "FALSE"}},
        {"Parse String", {"abcdef", "0", "F4", "S4", "3", "FALSE", "FALSE"}},
        {"Parse String", {"KeyXvalue", "x", "F5", "S5", "0", "FALSE", "TRUE"}},
        {"Parse String", {"  left | right", "|", "F6", "S6", "0", "TRUE", "FALSE"}},
        {"Parse String", {"abc", "b", "F7", "S7", "7", "FALSE", "FALSE"}},
        {"Parse String", {"abc", "x", "F8", "S8", "2", "FALSE", "FALSE"}},
    };
    const std::vector<Expect> expects = {
        {"F0", "a"},   {"S0", "b\\c"},   {"F1", "a\\b"}, {"S1", "c"},    {"F2", "ab"},     {"S2", "cdef"},
        {"F3", "abc"}, {"S3", "def"},    {"F4", "abcdef"}, {"S4", ""},   {"F5", "Key"},    {"S5", "value"},
        {"F6", "left"}, {"S6", "right"}, {"F7", ""},     {"S7", ""},     {"F8", ""},       {"S8", ""},
    };
    ExpectAllHeld(RunAndCheck(statements, expects), expects);
}

TEST_F(EngineStatementsTest, ExtractPathCodesAndTextStatements) {
    std::vector<Stmt> statements;
    std::vector<Expect> expects;
    // The index in this list is the code passed to Extract Path, from 0 for the file name to 6 for
    // the whole path.
    const std::vector<std::string> results = {"file.txt", "file", "txt", "C:\\a\\b\\", "C:\\a\\", "C:\\", "C:\\a\\b\\file.txt"};
    for (size_t code = 0; code < results.size(); ++code) {
        const std::string name = std::string("P").append(std::to_string(code));
        // Extract Path overwrites the variable it reads, so each code starts from a fresh copy of
        // the path.
        statements.push_back(Set(name, "C:\\a\\b\\file.txt"));
        statements.push_back({"Extract Path", {name, std::to_string(code)}});
        expects.push_back({name, results[code]});
    }
    // Code 4 on a file in a root: the root itself, never the drive-relative "C:".
    for (const auto& [name, path, parent] : {std::tuple<std::string, std::string, std::string>{"R4", "C:\\file.txt", "C:\\"},
                                             {"D4", "C:\\dir\\file.txt", "C:\\"}}) {
        statements.push_back(Set(name, path));
        statements.push_back({"Extract Path", {name, "4"}});
        expects.push_back({name, parent});
    }
    statements.push_back(Set("TEXT", "Hello World hello"));
    // With both flags TRUE the search ignores case and replaces every match, so the leading Hello
    // changes along with the final hello.
    statements.push_back({"Replace String", {"TEXT", "hello", "Bye", "TRUE", "TRUE"}});
    expects.push_back({"TEXT", "Bye World Bye"});
    // Field 1 may also name the variable as $NAME$.
    statements.push_back(Set("DELIMITED", "one two"));
    statements.push_back({"Replace String", {"$DELIMITED$", "two", "three", "FALSE", "FALSE"}});
    expects.push_back({"DELIMITED", "one three"});
    statements.push_back(Set("CASED", "MiXeD"));
    statements.push_back({"Convert Case", {"CASED", "TRUE"}});
    expects.push_back({"CASED", "MIXED"});
    statements.push_back({"Evaluate Expression", {"$CASED$ = \"MIXED\"", "EVALUATED"}});
    expects.push_back({"EVALUATED", "TRUE"});
    // Only the part before the first $QORN$ names the variable; the rest of the field must not end
    // up in the name.
    statements.push_back(Set("SAVEME$QORN$QORN$TRUE", "kept"));
    expects.push_back({"SAVEME", "kept"});
    ExpectAllHeld(RunAndCheck(statements, expects), expects);
}

TEST_F(EngineStatementsTest, ReadFromTextFileLineByLineAndAfterAWrite) {
    const std::string file = "$TEMPDIR$three.txt";
    WriteFileBytes(temp / "three.txt", "one\r\ntwo\r\nthree\r\n");
    // The second result turns TRUE together with the last line, not one read later, so E3 is TRUE
    // and the fourth read starts again at line one. #READALL continues from the current position:
    // after L4 has taken one it returns only two and three. A write with FALSE appends and one
    // with TRUE puts the text in front. Reading a missing file reports TRUE and leaves the target
    // variable alone.
    const std::vector<Stmt> statements = {
        {"Read from Text File", {file, "L1", "E1"}},
        {"Read from Text File", {file, "L2", "E2"}},
        {"Read from Text File", {file, "L3", "E3"}},
        {"Read from Text File", {file, "L4", "E4"}},  // opens the file again
        {"Read from Text File", {"#READALL\\" + file, "ALL", "EALL"}},
        {"Read from Text File", {file, "L5", "E5"}},
        {"Write to Text File", {file, "four", "FALSE"}},
        {"Read from Text File", {file, "L6", "E6"}},  // the write closed the file: first line again
        {"Read from Text File", {"#READALL\\" + file, "REST", ""}},
        {"Write to Text File", {file, "zero", "TRUE"}},
        {"Read from Text File", {file, "L7", ""}},
        Set("KEPT", "unchanged"),
        {"Read from Text File", {"$TEMPDIR$missing.txt", "KEPT", "EMISSING"}},
        {"Write to Text File", {"$TEMPDIR$new.txt", "first$NEWLINE$second", "FALSE"}},
        {"Read from Text File", {"#READALL\\$TEMPDIR$new.txt", "NEW", ""}},
    };
    const std::vector<Expect> expects = {
        {"L1", "one"},   {"E1", "FALSE"}, {"L2", "two"},   {"E2", "FALSE"}, {"L3", "three"}, {"E3", "TRUE"},
        {"L4", "one"},   {"E4", "FALSE"},
        {"ALL", "two$NEWLINE$three"},     {"EALL", "TRUE"},
        {"L5", "one"},   {"E5", "FALSE"}, {"L6", "one"},   {"E6", "FALSE"},
        {"REST", "two$NEWLINE$three$NEWLINE$four"},
        {"L7", "zero"},  {"KEPT", "unchanged"}, {"EMISSING", "TRUE"},
        {"NEW", "first$NEWLINE$second"},
    };
    ExpectAllHeld(RunAndCheck(statements, expects), expects);
    // The last write put zero in front of the lines already there, and four came from the append
    // before it. Each write ends its text with a line break.
    EXPECT_EQ(ReadFileBytes(temp / "three.txt"), "zero\r\none\r\ntwo\r\nthree\r\nfour\r\n");
}

TEST_F(EngineStatementsTest, AFileReadWholeExpandsWholeWithTheReferencesAfterIt) {
    // More than a megabyte read at once: the reference after it is still replaced.
    const std::string big(1100 * 1024, 'x');
    WriteFileBytes(temp / "big.txt", big);
    const std::vector<Stmt> statements = {
        {"Read from Text File", {"#READALL\\$TEMPDIR$big.txt", "BIG", ""}},
        Set("MARK", "found"),
        {"Write to Text File", {"$TEMPDIR$joined.txt", "$BIG$|$MARK$", "FALSE"}},
    };
    EXPECT_EQ(RunAndCheck(statements, {}), 1000u);
    const std::string joined = ReadFileBytes(temp / "joined.txt");
    // The 8 extra bytes are the bar, the five letters of found and the line break.
    EXPECT_EQ(joined.size(), big.size() + 8);
    // Compared inside EXPECT_TRUE so that a failure prints only the last 20 characters and not
    // more than a megabyte of text.
    EXPECT_TRUE(joined == big + "|found\r\n") << "ends with " << joined.substr(joined.size() - 20);
}

TEST_F(EngineStatementsTest, ResultVariablesWrittenAsReferencesPassTheCheckAndReceiveTheResult) {
    const std::vector<Stmt> statements = {
        {"Get Temporary File", {"$TEMPNAME$"}},
        {"Write to Text File", {"$TEMPDIR$name.txt", "$TEMPNAME$", "FALSE"}},
        Set("NEVER", "no"),
        // Never runs: only its declaration of VALUE matters to the test of VALUE below.
        IfStmt("NEVER", "0", "yes"),
        {"Get IIS Property", {"FALSE", "", "1", "/", "ServerComment", "VALUE"}},
        {"End", {}},
    };
    const std::vector<Expect> expects = {{"TEMPNAME", "", "5"}, {"VALUE", ""}};
    ExpectAllHeld(RunAndCheck(statements, expects), expects);
    const std::string name = ReadFileBytes(temp / "name.txt");
    // The write adds a line break of two bytes even to an empty text, so only a larger file proves
    // that a name was stored.
    EXPECT_GT(name.size(), 2u) << "the temporary file's name did not reach TEMPNAME";
}

TEST_F(EngineStatementsTest, WriteFailureSetsLastErrorAndFollowsTheAbortRule) {
    // A folder stands where the file should be written, which makes the write fail.
    CreateDirectoryA((temp / "folder").c_str(), nullptr);
    const std::vector<Stmt> statements = {
        Set("ABORTONERROR", "FALSE"),
        {"Write to Text File", {"$TEMPDIR$folder", "text", "FALSE"}},
        {"Write to Text File", {"$TEMPDIR$error.txt", "$LASTERROR$", "FALSE"}},
    };
    // With ABORTONERROR set to FALSE the run goes on after the failure, but ABORTEDONERROR still
    // records it.
    const std::vector<Expect> expects = {{"ABORTEDONERROR", "TRUE"}};
    ExpectAllHeld(RunAndCheck(statements, expects), expects);
    // The / operator binds tighter than +, so the closing quote and colon are first appended to
    // the path by temp / and then joined to the opening words. Only this prefix is compared; the
    // text after the colon is left open.
    const std::string expected = "Cannot write file \"" + temp / "folder\": ";
    EXPECT_EQ(ReadFileBytes(temp / "error.txt").substr(0, expected.size()), expected);
    // With ABORTONERROR true the run ends before any later statement, and the caller learns that it failed.
    EXPECT_EQ(RunAndCheck({{"Write to Text File", {"$TEMPDIR$folder", "text", "FALSE"}}, ExitWith("7")}, {}), 11u);
}

TEST_F(EngineStatementsTest, FileQueries) {
    // CreateDirectoryA makes one level at a time, so parents come before their children.
    CreateDirectoryA((temp / "tree").c_str(), nullptr);
    CreateDirectoryA((temp / "tree/sub").c_str(), nullptr);
    CreateDirectoryA((temp / "tree/sub/deep").c_str(), nullptr);
    WriteFileBytes(temp / "tree/top.txt", "t");
    WriteFileBytes(temp / "tree/sub/deep/locked.txt", "l");
    // Windows refuses to delete a read-only file, so the recursive delete passes only if it deals
    // with the attribute first, here two levels down and below on a file that is also hidden.
    SetFileAttributesA((temp / "tree/sub/deep/locked.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    SetFileAttributesA((temp / "tree/top.txt").c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    CreateDirectoryA((temp / "Long Folder Name").c_str(), nullptr);
    WriteFileBytes(temp / "setup.ini", "[Paths]\r\nTarget=C:\\Program Files\\App\r\n");
    // Deleting tree\*.* must remove the files and subfolders but keep tree itself. The INI key is
    // asked for as target although the file has Target. Parse String cuts the temporary file's
    // path at the last backslash, which is why the expected folder below drops its final
    // character. SHORTP is converted in place and LONGP starts from that result, so the pair
    // checks the way there and back.
    const std::vector<Stmt> statements = {
        {"Does File/Folder Exist", {"TREEBEFORE", "$TEMPDIR$tree\\sub\\deep", "FALSE"}},
        {"Delete Files Recursive", {"$TEMPDIR$tree\\*.*"}},
        {"Does File/Folder Exist", {"TREE", "$TEMPDIR$tree", "FALSE"}},
        {"Does File/Folder Exist", {"SUB", "$TEMPDIR$tree\\sub", "FALSE"}},
        {"Does File/Folder Exist", {"TOP", "$TEMPDIR$tree\\top.txt", "TRUE"}},
        {"Get INI File Settings", {"TARGET", "$TEMPDIR$setup.ini", "Paths", "target"}},
        {"Get INI File Settings", {"NOKEY", "$TEMPDIR$setup.ini", "Paths", ""}},
        {"Get INI File Settings", {"NOVALUE", "$TEMPDIR$setup.ini", "Paths", "Other"}},
        Set("SPACE", ""),
        Set("NOSPACE", ""),
        {"Check Disk Space", {"$SPACE$", "$TEMPDIR$", "FALSE"}},
        {"Check Disk Space", {"NOSPACE", "Q:\\no\\such\\folder\\", "TRUE"}},
        {"Get Temporary File", {"$TEMPFILE$"}},
        {"Parse String", {"$TEMPFILE$", "\\", "TEMPFOLDER", "TEMPNAME", "1", "FALSE", "FALSE"}},
        {"Parse String", {"$TEMPNAME$", "3", "TEMPPREFIX", "", "2", "FALSE", "FALSE"}},
        {"Does File/Folder Exist", {"TEMPEXISTS", "$TEMPFILE$", "TRUE"}},
        Set("SHORTP", "$TEMPDIR$Long Folder Name"),
        {"Convert Path", {"SHORTP", "TRUE"}},
        Set("LONGP", "$SHORTP$"),
        {"Convert Path", {"LONGP", "FALSE"}},
        {"Write to Text File", {"$TEMPDIR$short.txt", "$SHORTP$", "FALSE"}},
    };
    const std::vector<Expect> expects = {
        {"TREEBEFORE", "TRUE"}, {"TREE", "TRUE"}, {"SUB", "FALSE"}, {"TOP", "FALSE"},
        {"TARGET", "C:\\Program Files\\App"}, {"NOKEY", ""}, {"NOVALUE", ""},
        {"SPACE", "0", "2"},  // operator 2: greater
        {"NOSPACE", "0"},
        {"TEMPFOLDER", temp.path().substr(0, temp.path().size() - 1), "4"},
        {"TEMPPREFIX", "kvt", "4"},
        {"TEMPEXISTS", "TRUE"},
        {"LONGP", temp / "Long Folder Name", "4"},
    };
    ExpectAllHeld(RunAndCheck(statements, expects), expects);
    char expectedShort[MAX_PATH] = {};
    // The expected short name comes from the same system, since its exact form cannot be written
    // down in advance.
    GetShortPathNameA((temp / "Long Folder Name").c_str(), expectedShort, MAX_PATH);
    EXPECT_EQ(ReadFileBytes(temp / "short.txt"), std::string(expectedShort) + "\r\n");
    // Without this check the comparison above would also pass if the system returned the long path
    // unchanged and nothing had been converted.
    EXPECT_EQ(std::string(expectedShort).find(' '), std::string::npos) << expectedShort;
}

TEST_F(EngineStatementsTest, SetVariableOfAbortCancelsTheRun) {
    // The name is given in lower case and read back as $ABORT$, so case does not matter.
    // Cancelling does not stop the script at once: the following statements and checks still run,
    // and the code is still 1000.
    const std::vector<Stmt> statements = {
        Set("abort", "TRUE"),
        Set("CANCELLED", "$QORN_IsCancelled$"),
        Set("ABORTSEEN", "$ABORT$"),
    };
    const std::vector<Expect> expects = {{"CANCELLED", "TRUE"}, {"ABORTSEEN", "TRUE"}};
    ExpectAllHeld(RunAndCheck(statements, expects), expects);
}

TEST_F(EngineStatementsTest, CodesThatAreNoIntegersEndTheRunWithARunTimeError) {
    // The bad value stands in the last statement of each script, so back().kind names the
    // statement at fault when the code differs. An integer outside the known modes is a different
    // matter: Parse String with mode 7 only empties its results.
    const std::vector<std::vector<Stmt>> scripts = {
        {Set("PROGRESS", "half")},
        {{"Parse String", {"abc", "b", "F", "S", "first", "FALSE", "FALSE"}}},
        {Set("P", "C:\\a.txt"), {"Extract Path", {"P", "name"}}},
    };
    for (const auto& script : scripts) EXPECT_EQ(RunAndCheck(script, {}), 11u) << script.back().kind;
    // Mathematics never does.
    EXPECT_EQ(RunAndCheck({{"Mathematics", {"1", "2", "add", "SUM"}}}, {{"SUM", ""}}), 1000u);
}

TEST_F(EngineStatementsTest, FindAllFilesListsDeepestFirstQuotedAndJoined) {
    const std::string root = temp / "find\\";
    CreateDirectoryA(root.c_str(), nullptr);
    CreateDirectoryA((root + "a b").c_str(), nullptr);
    CreateDirectoryA((root + "a b\\deep").c_str(), nullptr);
    // The space in a b makes its paths need quotes, skip.log must be left out by the *.txt
    // pattern, and c.txt is the only match when subfolders are not searched.
    WriteFileBytes(root + "a b\\deep\\d.txt", "d");
    WriteFileBytes(root + "a b\\x.txt", "x");
    WriteFileBytes(root + "a b\\skip.log", "s");
    WriteFileBytes(root + "c.txt", "c");
    // FILES searches subfolders, TREE also lists the folders and FLAT stays in the first one. The
    // three lists are appended to one file, so their order here is the order of the lines compared
    // below. NONE starts as old to show that a search in a missing folder clears the variable.
    const std::vector<Stmt> statements = {
        Set("FILES", ""),
        Set("TREE", ""),
        Set("FLAT", ""),
        Set("NONE", "old"),
        {"Find All Files", {"$TEMPDIR$find\\*.txt", "TRUE", "FALSE", "FILES"}},
        {"Find All Files", {"$TEMPDIR$find\\*.txt", "TRUE", "TRUE", "$TREE$"}},
        {"Find All Files", {"$TEMPDIR$find\\*.txt", "FALSE", "FALSE", "FLAT"}},
        {"Find All Files", {"$TEMPDIR$missing\\*.txt", "TRUE", "TRUE", "NONE"}},
        {"Write to Text File", {"$TEMPDIR$found.txt", "$FILES$", "FALSE"}},
        {"Write to Text File", {"$TEMPDIR$found.txt", "$TREE$", "FALSE"}},
        {"Write to Text File", {"$TEMPDIR$found.txt", "$FLAT$", "FALSE"}},
    };
    const std::vector<Expect> expects = {{"NONE", ""}};
    ExpectAllHeld(RunAndCheck(statements, expects), expects);
    // Opening quote and path up to the backslash after a b, from which the expected entries are
    // built. Taking off its last character gives the folder a b itself, which comes after its
    // contents, as deep comes after d.txt.
    const std::string quoted = "\"" + root + "a b\\";
    EXPECT_EQ(ReadFileBytes(temp / "found.txt"),
              quoted + "deep\\d.txt\"|" + quoted + "x.txt\"|" + root + "c.txt\r\n" +
              quoted + "deep\\d.txt\"|" + quoted + "deep\"|" + quoted + "x.txt\"|" + quoted.substr(0, quoted.size() - 1) +
              "\"|" + root + "c.txt\r\n" + root + "c.txt\r\n");
}

// A run started with "/update" shows no start-up form: the file search's worker must still hand its
// finisher to the main thread and wake it, so the run ends instead of waiting for ever.
TEST_F(EngineStatementsTest, FindAllFilesInAnUpdateRunEndsNormally) {
    const std::string root = temp / "upd\\";
    CreateDirectoryA(root.c_str(), nullptr);
    WriteFileBytes(root + "u.txt", "u");
    // Written out by hand because RunAndCheck starts the setup with /S. The codes mean the same:
    // 2000 if FILES holds anything but the one path, 1000 if the script reaches its end.
    std::vector<Stmt> statements = {
        Set("FILES", ""),
        {"Find All Files", {"$TEMPDIR$upd\\*.txt", "TRUE", "FALSE", "FILES"}},
        IfStmt("FILES", "0", root + "u.txt", true),
        ExitWith("2000"),
        {"End", {}},
        ExitWith("1000"),
    };
    SetupSpec spec;
    spec.script = kProduct + ScriptText(statements);
    const EngineRun run = RunEngine(BuildSetup(setup, spec), "/update", temp.path(), temp / "trace.log");
    ASSERT_TRUE(run.process.started);
    EXPECT_EQ(1000u, run.process.exitCode);
}

// Translation lists of two languages for the statements at indexes 1 (two texts, key in lower case) and 3,
// and a localization variable NAME.
std::map<std::string, std::string> TranslationFiles() {
    // Line n of the .mtx file belongs to line n of each language list. The id ending in 2 stands
    // for statement index 1 and the one ending in 4 for index 3, so the ids count from one. The
    // fourth line marks the variable NAME instead of a statement.
    return {
        {"translations.Map", "\r\n\r\n\r\n\r\n"},
        {"Statement Product.mtx",
         "{00000000-0000-0000-0000-000000000002}\r\n\r\n{00000000-0000-0000-0000-000000000004}\r\n"
         "KOLDMARK$NAME$KOLDMARK\r\n"},
        {"translations.Original", "Hello\r\nunused\r\nEdited later\r\nValue\r\n"},
        {"translations.German", "Hallo\r\nunused\r\nSpaeter bearbeitet\r\nWert\r\n"},
        {"translations.French", "Bonjour\r\nunused\r\nModifie\r\nValeur\r\n"},
    };
}

TEST_F(EngineStatementsTest, TranslationsFollowLanguageAndLocMode) {
    // T1 and T3 have to stay at indexes 1 and 3, where the translation files expect them. Each is
    // translated into the language set just before it. An unknown language leaves LANGUAGE empty
    // instead of keeping French.
    const std::vector<Stmt> statements = {
        Set("LANGUAGE", "German"),
        Set("T1", "Hello"),
        Set("LANGUAGE", "French"),
        Set("T3", "Edited later, then changed"),
        {"Localization Variable", {"NAME", "Value"}},
        Set("T3COPY", "$T3$"),
        Set("LANGUAGE", "Klingon"),  // no such translation file
        Set("LANGUAGEAFTER", "$LANGUAGE$"),
    };
    // Statement 3 is translated whatever its text: no mode.
    std::vector<Expect> expects = {
        {"T1", "Hallo"}, {"T3", "Modifie"}, {"NAME", "Valeur"}, {"LANGUAGEAFTER", ""}, {"LANGUAGE", ""},
    };
    ExpectAllHeld(RunAndCheck(statements, expects, TranslationFiles()), expects);

    // In this mode a statement is translated only while its text still equals the line in
    // translations.Original: Hello does, the edited T3 does not and keeps its own text.
    expects = {{"T1", "Hallo"}, {"T3", "Edited later, then changed"}, {"NAME", "Valeur"}};
    ExpectAllHeld(RunAndCheck(statements, expects, TranslationFiles(), "constant LOCMODE newonly\n"), expects);

    // Here statements keep their texts and only the localization variable is translated.
    expects = {{"T1", "Hello"}, {"T3", "Edited later, then changed"}, {"NAME", "Valeur"}};
    ExpectAllHeld(RunAndCheck(statements, expects, TranslationFiles(), "constant LOCMODE VARSONLY\n"), expects);
}

TEST_F(EngineStatementsTest, TranslationListsReloadOnlyWhenTheLanguageChanges) {
    // Statement 1 reads the lists; the file then gains a new first line, which only a reload brings in.
    const std::vector<Stmt> statements = {
        Set("LANGUAGE", "German"),
        Set("T1", "Hello"),
        {"Write to Text File", {"$SUPPORTDIR$translations.German", "Servus", "TRUE"}},
        Set("LANGUAGE", "German"),
        Set("SAME", "placeholder"),
        Set("LANGUAGE", "French"),
        Set("LANGUAGE", "German"),
        Set("T1AGAIN", "placeholder"),
    };
    std::map<std::string, std::string> files = TranslationFiles();
    // Statement 4 reads entry 3, statement 7 entry 7; the inserted line moves every entry down by one.
    files["Statement Product.mtx"] = "{00000000-0000-0000-0000-000000000002}\r\n\r\n\r\n"
                                     "{00000000-0000-0000-0000-000000000005}\r\n\r\n\r\n\r\n"
                                     "{00000000-0000-0000-0000-000000000008}\r\n";
    files["translations.Original"] = "Hello\r\n\r\n\r\nplaceholder\r\n\r\n\r\n\r\nplaceholder\r\n";
    files["translations.German"] = "Hallo\r\n\r\n\r\ndrei\r\n\r\n\r\n\r\nsieben\r\n";
    files["translations.French"] = "Bonjour\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n";
    const std::vector<Expect> expects = {{"T1", "Hallo"}, {"SAME", "drei"}, {"T1AGAIN", ""}};
    ExpectAllHeld(RunAndCheck(statements, expects, files), expects);
}

}  // namespace
