// The real engine under Wine, with setups made by the setup builder: exit codes, trace, support folder.
#include "setup_fixture.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

using namespace kvt::test;
using Lines = std::vector<std::string>;

// Input for the setup builder, with two spaces of indentation under each statement. The runs that
// use it fail while unpacking the support archive, before the script step would start.
const char* const kScript =
    "product\n"
    "  title Acme Tools\n"
    "statement Set Variable\n"
    "  field TARGETDIR\n"
    "  field C:\\Acme\n"
    "statement Display Dialog\n"
    "  field Welcome\n"
    "  field RESULT\n"
    "statement Display Dialog\n"
    "  mark C\n"
    "  field Skipped\n";

// The trace of a complete run, in the order of the startup steps and indented by two spaces per
// level. The failure tests below cut their expectations out of this list, so a changed step order
// has to be entered here.
const Lines kNormalTrace = {
    "<Kovalta>",           "  <SetupSplash>",     "    <StubSize>",        "    </StubSize>",
    "    <StubData>",      "    </StubData>",     "    <GlobalLists>",     "    </GlobalLists>",
    "    <SupportDir>",    "    </SupportDir>",   "    <ExtractArchive>",  "    </ExtractArchive>",
    "    <ExtractResource>", "    </ExtractResource>", "    <ResourcePath>", "    </ResourcePath>",
    "    <Dialogs>",       "    </Dialogs>",      "  </SetupSplash>",      "  <RunScript>",
    "  </RunScript>",      "  <Free>",            "  </Free>",             "  <CachedSupportDir>",
    "  </CachedSupportDir>", "</Kovalta>",
};

// Gives the lines up to and including the first one equal to the argument. The comparison includes
// the leading blanks; a tag that does not occur yields the whole trace, so a misspelt one shows up
// as a far too long expectation.
Lines TraceUpTo(const std::string& last) {
    Lines lines;
    for (const std::string& line : kNormalTrace) {
        lines.push_back(line);
        if (line == last) break;
    }
    return lines;
}

// Gives each test its own setup and temp folder. The engine is started with the temp folder, and
// its numbered support folder, kvt1 for the first, is looked for there.
class EngineRunTest : public ::testing::Test {
protected:
    TempFolder setup{"kvtsetup"};
    TempFolder temp{"kvttemp"};
    std::string trace() const { return temp / "trace.log"; }
    std::string supportFolder(int number) const { return temp / ("kvt" + std::to_string(number)); }
};

TEST_F(EngineRunTest, BareEngineEndsWith13AfterThreeTraceLines) {
    // A default SetupSpec has no script, so the engine stops in its first reading step. The last
    // trace line is an opening tag with no closing one, and the support folder's step comes later,
    // which is why kvt1 must not exist.
    SetupSpec spec;
    const std::string exe = BuildSetup(setup, spec);
    EngineRun run = RunEngine(exe, "/S", temp.path(), trace());
    // The exit code means nothing if the process never started, so the test ends here in that
    // case.
    ASSERT_TRUE(run.process.started);
    EXPECT_EQ(run.process.exitCode, 13u);
    EXPECT_EQ(run.trace, (Lines{"<Kovalta>", "  <SetupSplash>", "    <StubSize>"}));
    EXPECT_FALSE(PathExists(supportFolder(1)));
}

TEST_F(EngineRunTest, StartupFailuresEndWithTheirCodeAndLeaveTheSupportFolder) {
    struct Case {
        const char* name;
        std::string res, package;
        uint32_t exitCode;
        std::string lastTag;
    };
    // Both cases get past the step that makes the support folder and stop while unpacking. The
    // code tells them apart: 14 for a missing archive, 15 for a damaged one.
    const Case cases[] = {
        {"no support archive", "none", "msi", 14, "    <ExtractArchive>"},
        {"damaged support archive", "damaged", "msi", 15, "    <ExtractArchive>"},
    };
    for (const Case& c : cases) {
        // Fresh folders for each case, because kvt1 stays behind after these failures and would
        // otherwise still be there for the next run.
        TempFolder caseSetup("kvtsetup");
        TempFolder caseTemp("kvttemp");
        SetupSpec spec;
        spec.script = kScript;
        spec.res = c.res;
        spec.package = c.package;
        EngineRun run = RunEngine(BuildSetup(caseSetup, spec), "/S", caseTemp.path(), caseTemp / "trace.log");
        EXPECT_EQ(run.process.exitCode, c.exitCode) << c.name;
        EXPECT_EQ(run.trace, TraceUpTo(c.lastTag)) << c.name;
        EXPECT_TRUE(PathExists(caseTemp / "kvt1")) << c.name;
    }
}

TEST_F(EngineRunTest, TraceFileIsNamedByTheLowerCasedOption) {
    SetupSpec spec;
    const std::string exe = BuildSetup(setup, spec);
    // A file in Logs makes sure that the folder exists before the engine opens its trace there.
    WriteFileBytes(temp / "Logs\\keep.txt", "x");
    const std::string option = QuoteArgument("/L=" + temp.path() + "Logs\\Setup.LOG");
    // No trace path is handed to RunEngine this time, so the log can only come from the /L option.
    EXPECT_EQ(RunEngine(exe, "-QN " + option, temp.path()).process.exitCode, 13u);
    WIN32_FIND_DATAA found;
    // Windows finds files without regard to case, so a successful search proves little. The name
    // returned in cFileName has the spelling on disk and shows that the engine lower-cased it.
    HANDLE find = FindFirstFileA((temp / "Logs\\setup.log").c_str(), &found);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    FindClose(find);
    EXPECT_STREQ(found.cFileName, "setup.log");
    EXPECT_EQ(ReadTraceLines(temp / "Logs\\setup.log"), (Lines{"<Kovalta>", "  <SetupSplash>", "    <StubSize>"}));
}

TEST_F(EngineRunTest, DamagedScriptsEndWith11AndTidyUp) {
    // The blob's first part contains a zero byte, so its length of 7 is given; without it the
    // string would end before the first byte. The 70000 bytes after it contain no line end and no
    // terminator.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"list without terminator", "Set Variable\r\nDisplay Dialog\r\n"},
        {"fewer than twenty sections", "Set Variable\r\n$\r\n{K1}\r\n$\r\n$\r\n\r\n$\r\n{CODE}\r\nTitle\r\n"},
        {"binary blob", std::string("\x00\x01\x02\xff\xfe\r\x1a", 7) + std::string(70000, '\x07')},
    };
    for (const auto& [name, bytes] : cases) {
        TempFolder caseSetup("kvtsetup");
        TempFolder caseTemp("kvttemp");
        SetupSpec spec;
        spec.rawScript = bytes;
        EngineRun run = RunEngine(BuildSetup(caseSetup, spec), "/S", caseTemp.path(), caseTemp / "trace.log");
        EXPECT_FALSE(run.process.timedOut) << name;
        EXPECT_EQ(run.process.exitCode, 11u) << name;
        // The run breaks off inside GlobalLists and continues with the cached support folder, so
        // the closing tags of GlobalLists and SetupSplash and the whole RunScript and Free steps
        // are absent. Unlike codes 14 and 15, this ending still closes the root tag.
        Lines expected = TraceUpTo("    <GlobalLists>");
        expected.insert(expected.end(), {"  <CachedSupportDir>", "  </CachedSupportDir>", "</Kovalta>"});
        EXPECT_EQ(run.trace, expected) << name;
        EXPECT_FALSE(PathExists(caseTemp / "kvt1")) << name;
    }
}

} // namespace
