// The real engine under Wine, with setups made by the setup builder: exit codes, trace, support folder.
#include "setup_fixture.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

using namespace kvt::test;
using Lines = std::vector<std::string>;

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

const Lines kNormalTrace = {
    "<Kovalta>",           "  <SetupSplash>",     "    <StubSize>",        "    </StubSize>",
    "    <StubData>",      "    </StubData>",     "    <GlobalLists>",     "    </GlobalLists>",
    "    <SupportDir>",    "    </SupportDir>",   "    <ExtractArchive>",  "    </ExtractArchive>",
    "    <ExtractResource>", "    </ExtractResource>", "    <ResourcePath>", "    </ResourcePath>",
    "    <Dialogs>",       "    </Dialogs>",      "  </SetupSplash>",      "  <RunScript>",
    "  </RunScript>",      "  <Free>",            "  </Free>",             "  <CachedSupportDir>",
    "  </CachedSupportDir>", "</Kovalta>",
};

Lines TraceUpTo(const std::string& last) {
    Lines lines;
    for (const std::string& line : kNormalTrace) {
        lines.push_back(line);
        if (line == last) break;
    }
    return lines;
}

class EngineRunTest : public ::testing::Test {
protected:
    TempFolder setup{"kvtsetup"};
    TempFolder temp{"kvttemp"};
    std::string trace() const { return temp / "trace.log"; }
    std::string supportFolder(int number) const { return temp / ("kvt" + std::to_string(number)); }
};

TEST_F(EngineRunTest, BareEngineEndsWith13AfterThreeTraceLines) {
    SetupSpec spec;
    const std::string exe = BuildSetup(setup, spec);
    EngineRun run = RunEngine(exe, "/S", temp.path(), trace());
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
    const Case cases[] = {
        {"no support archive", "none", "msi", 14, "    <ExtractArchive>"},
        {"damaged support archive", "damaged", "msi", 15, "    <ExtractArchive>"},
    };
    for (const Case& c : cases) {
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

TEST_F(EngineRunTest, MissingPackageEndsWith16WithTheSupportFilesLeft) {
    SetupSpec spec;
    spec.script = kScript;
    spec.package = "none";
    spec.support = {{"Welcome.dfm", "object Welcome: TForm\r\nend\r\n"}, {"docs\\licence.rtf", "{\\rtf1 x}"}};
    EngineRun run = RunEngine(BuildSetup(setup, spec), "/S", temp.path(), trace());
    EXPECT_EQ(run.process.exitCode, 16u);
    EXPECT_EQ(run.trace, TraceUpTo("    <ExtractResource>"));
    EXPECT_EQ(ReadFileBytes(supportFolder(1) + "\\Welcome.dfm"), "object Welcome: TForm\r\nend\r\n");
    EXPECT_EQ(ReadFileBytes(supportFolder(1) + "\\docs\\licence.rtf"), "{\\rtf1 x}");
}

TEST_F(EngineRunTest, WellFormedSetupRunsToExit0AndRemovesItsSupportFolder) {
    SetupSpec spec;
    spec.script = kScript;
    spec.support = {{"Welcome.dfm", "object Welcome: TForm\r\nend\r\n"}};
    EngineRun run = RunEngine(BuildSetup(setup, spec), "/S", temp.path(), trace());
    EXPECT_EQ(run.process.exitCode, 0u);
    EXPECT_EQ(run.trace, kNormalTrace);
    EXPECT_FALSE(PathExists(supportFolder(1)));
}

TEST_F(EngineRunTest, PatchAloneIsEnoughToRun) {
    SetupSpec spec;
    spec.script = kScript;
    spec.package = "msp";
    EngineRun run = RunEngine(BuildSetup(setup, spec), "-qn", temp.path(), trace());
    EXPECT_EQ(run.process.exitCode, 0u);
    EXPECT_EQ(run.trace, kNormalTrace);
}

TEST_F(EngineRunTest, SecondEngineTakesTheNextFreeSupportFolder) {
    WriteFileBytes(supportFolder(1) + "\\other.txt", "belongs to another engine");
    SetupSpec spec;
    spec.script = kScript;
    spec.res = "none";
    const std::string exe = BuildSetup(setup, spec);
    EXPECT_EQ(RunEngine(exe, "/S", temp.path()).process.exitCode, 14u);
    EXPECT_TRUE(PathExists(supportFolder(2)));
    EXPECT_EQ(ReadFileBytes(supportFolder(1) + "\\other.txt"), "belongs to another engine");

    // A complete run with kvt1 and kvt2 taken uses kvt3, removes only that, and leaves the others.
    SetupSpec good;
    good.script = kScript;
    TempFolder goodSetup("kvtsetup");
    EXPECT_EQ(RunEngine(BuildSetup(goodSetup, good), "/S", temp.path(), trace()).process.exitCode, 0u);
    EXPECT_FALSE(PathExists(supportFolder(3)));
    EXPECT_TRUE(PathExists(supportFolder(2)));
    EXPECT_EQ(ReadFileBytes(supportFolder(1) + "\\other.txt"), "belongs to another engine");
}

TEST_F(EngineRunTest, EnginesStartedTogetherNeverShareAFolderOrScript) {
    SetupSpec spec;
    spec.script = kScript;
    spec.package = "none";  // exit 16 keeps each engine's support folder for inspection
    spec.support = {{"payload.txt", "p"}};
    const std::string exe = BuildSetup(setup, spec);
    constexpr int kEngines = 6;
    std::vector<PROCESS_INFORMATION> processes;
    SetEnvironmentVariableA("TMP", temp.path().c_str());
    for (int i = 0; i < kEngines; ++i) {
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info = {};
        std::string commandLine = QuoteArgument(exe) + " /S";
        ASSERT_TRUE(CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                   &startup, &info));
        processes.push_back(info);
    }
    SetEnvironmentVariableA("TMP", nullptr);
    for (PROCESS_INFORMATION& info : processes) {
        WaitForSingleObject(info.hProcess, 60000);
        DWORD code = 0;
        GetExitCodeProcess(info.hProcess, &code);
        EXPECT_EQ(code, 16u);
        CloseHandle(info.hProcess);
        CloseHandle(info.hThread);
    }
    for (int number = 1; number <= kEngines; ++number)
        EXPECT_EQ(ReadFileBytes(supportFolder(number) + "\\payload.txt"), "p") << number;
    EXPECT_FALSE(PathExists(supportFolder(kEngines + 1)));
}

TEST_F(EngineRunTest, DamagedScriptsEndWith11AndTidyUp) {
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
        Lines expected = TraceUpTo("    <GlobalLists>");
        expected.insert(expected.end(), {"  <CachedSupportDir>", "  </CachedSupportDir>", "</Kovalta>"});
        EXPECT_EQ(run.trace, expected) << name;
        EXPECT_FALSE(PathExists(caseTemp / "kvt1")) << name;
    }
}

} // namespace
