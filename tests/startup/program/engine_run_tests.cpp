// The real engine under Wine, with setups made by the setup builder: exit codes, trace, support folder.
#include "setup_fixture.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace kvt::test;
using Lines = std::vector<std::string>;

// Two dialog statements, but WelcomeDialog supplies files only for the first. A run that ends with
// 0 therefore also shows that the statement with "mark C" does not need its dialog to exist.
const char* const kScript =
    "product\n"
    "  title Acme Tools\n"
    "statement Set Variable\n"
    "  field TARGETDIR\n"
    "  field C:\\Acme\n"
    "statement Display Dialog\n"
    "  field Welcome\n"
    "  field RESULT\n"
    "  field FALSE\n"
    "  field\n"
    "statement Display Dialog\n"
    "  mark C\n"
    "  field Skipped\n"
    "  field RESULT\n"
    "  field FALSE\n"
    "  field\n";

// The full trace of a run that reaches its end, one element per line of the file. Comparisons are
// exact, so the two spaces of indentation per level are part of the expected text. Failure tests
// take a leading part of this list through TraceUpTo, so a block added here shifts their
// expectations too.
const Lines kNormalTrace = {
    "<Kovalta>",           "  <SetupSplash>",     "    <StubSize>",        "    </StubSize>",
    "    <StubData>",      "    </StubData>",     "    <GlobalLists>",     "    </GlobalLists>",
    "    <SupportDir>",    "    </SupportDir>",   "    <ExtractArchive>",  "    </ExtractArchive>",
    "    <ExtractResource>", "    </ExtractResource>", "    <ResourcePath>", "    </ResourcePath>",
    "    <Dialogs>",       "    </Dialogs>",      "  </SetupSplash>",      "  <RunScript>",
    "    <Variables>",     "    </Variables>",    "    <CompileScript>",   "    </CompileScript>",
    "    <BootStrap>",     "    </BootStrap>",    "    <qorn>",            "    </qorn>",
    "    <ExitScript>",    "    </ExitScript>",
    "  </RunScript>",      "  <Free>",            "  </Free>",             "  <CachedSupportDir>",
    "  </CachedSupportDir>", "</Kovalta>",
};

// The stored dialog of the script's "Display Dialog" statement and its rule file.
std::map<std::string, std::string> WelcomeDialog() {
    return {{"Welcome.dfm", StoredDialog("object Welcome: TPoolTemplate\n  Caption = 'Welcome'\nend\n")},
            {"Welcome.dfm.kvtf", ""}};
}

// Gives the normal trace up to and including one line. For an opening tag this is the trace of an
// engine that stopped inside that block: "    <ExtractArchive>" yields 11 lines. The argument
// needs its indentation; a text that matches no line returns the whole trace.
Lines TraceUpTo(const std::string& last) {
    Lines lines;
    for (const std::string& line : kNormalTrace) {
        lines.push_back(line);
        if (line == last) break;
    }
    return lines;
}

// The reason a failed start-up gives, one line inside the block in which it failed.
std::string Reason(const std::string& text) { return "      Error: " + text; }

// The trace without the reason line of a failure, which goes to `reason` (empty when there is none).
Lines WithoutReason(Lines trace, std::string& reason) {
    reason.clear();
    for (auto line = trace.begin(); line != trace.end(); ++line) {
        // rfind with position 0 looks only at the start of the line, so this is a prefix test.
        if (line->rfind("      Error: ", 0) != 0) continue;
        reason = *line;
        // Erasing invalidates the iterator, so the loop has to end right after it. Just the first
        // reason is taken out; a second one would stay and fail the comparison with the expected
        // trace.
        trace.erase(line);
        break;
    }
    return trace;
}

// GoogleTest builds a new fixture object for each test, so every test gets its own pair of
// folders. Tests that run several setups create further folders inside their loops.
class EngineRunTest : public ::testing::Test {
protected:
    TempFolder setup{"kvtsetup"};
    TempFolder temp{"kvttemp"};
    std::string trace() const { return temp / "trace.log"; }
    // The engine numbers its support folders from 1, so with an empty temporary folder the first
    // run uses kvt1.
    std::string supportFolder(int number) const { return temp / ("kvt" + std::to_string(number)); }
};

TEST_F(EngineRunTest, BareEngineEndsWith13AfterThreeTraceLines) {
    SetupSpec spec;
    const std::string exe = BuildSetup(setup, spec);
    EngineRun run = RunEngine(exe, "/S", temp.path(), trace());
    ASSERT_TRUE(run.process.started);
    EXPECT_EQ(run.process.exitCode, 13u);
    // The trace breaks off inside the block that failed: no closing tag follows, not even the one
    // of <Kovalta>.
    EXPECT_EQ(run.trace, (Lines{"<Kovalta>", "  <SetupSplash>", "    <StubSize>",
                                Reason("For internal use only (exit code 13)")}));
    // The <SupportDir> block comes later than <StubSize>, so at this point no folder may have been
    // made.
    EXPECT_FALSE(PathExists(supportFolder(1)));
}

TEST_F(EngineRunTest, StartupFailuresEndWithTheirCodeAndLeaveTheSupportFolder) {
    struct Case {
        const char* name;
        std::string res, package;
        uint32_t exitCode;
        std::string lastTag;
        std::string reason;
    };
    const Case cases[] = {
        {"no support archive", "none", "msi", 14, "    <ExtractArchive>", "Setup resource not found (exit code 14)"},
        {"damaged support archive", "damaged", "msi", 15, "    <ExtractArchive>",
         "Setup resource decompression failure (exit code 15)"},
    };
    for (const Case& c : cases) {
        // Both cases expect kvt1, which needs a temporary folder no other engine has used.
        TempFolder caseSetup("kvtsetup");
        TempFolder caseTemp("kvttemp");
        SetupSpec spec;
        spec.script = kScript;
        spec.support = WelcomeDialog();
        spec.res = c.res;
        spec.package = c.package;
        EngineRun run = RunEngine(BuildSetup(caseSetup, spec), "/S", caseTemp.path(), caseTemp / "trace.log");
        EXPECT_EQ(run.process.exitCode, c.exitCode) << c.name;
        Lines expected = TraceUpTo(c.lastTag);
        // The reason is the last line of the trace. These failures write no closing tags, unlike a
        // damaged script, whose trace still ends with </Kovalta>.
        expected.push_back(Reason(c.reason));
        EXPECT_EQ(run.trace, expected) << c.name;
        // <SupportDir> was completed before the archive failed, and this way out does not remove
        // the folder.
        EXPECT_TRUE(PathExists(caseTemp / "kvt1")) << c.name;
    }
}

TEST_F(EngineRunTest, TraceFileIsNamedByTheLowerCasedOption) {
    SetupSpec spec;
    const std::string exe = BuildSetup(setup, spec);
    // Writing a file is the means of creating the Logs folder, which has to exist before the
    // engine opens its trace there.
    WriteFileBytes(temp / "Logs\\keep.txt", "x");
    // The path of a TempFolder ends with a backslash, so the folder name is appended directly. The
    // option is quoted as a whole.
    const std::string option = QuoteArgument("/L=" + temp.path() + "Logs\\Setup.LOG");
    EXPECT_EQ(RunEngine(exe, "-QN " + option, temp.path()).process.exitCode, 13u);
    WIN32_FIND_DATAA found;
    // File names are matched without regard to case, so opening the log would succeed under either
    // spelling. The directory entry holds the name as it was stored, and that is what the
    // comparison below needs.
    HANDLE find = FindFirstFileA((temp / "Logs\\setup.log").c_str(), &found);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    FindClose(find);
    EXPECT_STREQ(found.cFileName, "setup.log");
    EXPECT_EQ(ReadTraceLines(temp / "Logs\\setup.log"), (Lines{"<Kovalta>", "  <SetupSplash>", "    <StubSize>",
                                                               Reason("For internal use only (exit code 13)")}));
}

// Returns the raw bytes of a value of whatever type: a text includes its terminating zero, a DWORD
// is four bytes. Any failure gives "<missing>", including data longer than the 512-byte buffer.
std::string ReadRegistryText(HKEY root, const std::string& path, const std::string& name, DWORD& type) {
    char data[512] = {};
    DWORD size = sizeof data;
    type = REG_NONE;
    if (RegGetValueA(root, path.c_str(), name.c_str(), RRF_RT_ANY, &type, data, &size) != ERROR_SUCCESS)
        return "<missing>";
    // Built with an explicit length, because the data of a number usually contains zero bytes.
    return std::string(data, size);
}

TEST_F(EngineRunTest, HostMarksFollowTheSystemVersion) {
    struct Case {
        const char* name;
        const char* version;  // what Wine tells this one program
        bool hostApp, compatibility;
    };
    const Case cases[] = {
        {"kvtmarkwin7", "win7", true, false},
        {"kvtmarkvista", "vista", false, true},
        {"kvtmarkxp", "winxp", false, false},
    };
    const std::string appDefaults = "Software\\Wine\\AppDefaults\\";
    const std::string persisted =
        "Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Compatibility Assistant\\Persisted";
    for (const Case& c : cases) {
        SetupSpec spec;
        // Wine keeps version settings per program name, so each case needs an engine name of its
        // own.
        spec.name = c.name;
        TempFolder caseSetup("kvtsetup");
        const std::string exe = BuildSetup(caseSetup, spec);
        const std::string exeName = std::string(c.name) + ".exe";
        // Tells Wine which Windows version to report to this program only. The size of a REG_SZ
        // value includes the terminating zero, hence the + 1.
        RegSetKeyValueA(HKEY_CURRENT_USER, (appDefaults + exeName).c_str(), "Version", REG_SZ, c.version,
                        static_cast<DWORD>(strlen(c.version) + 1));
        // Marks left by an earlier, interrupted run would make the checks pass without the engine
        // writing anything, so both are deleted before the start.
        RegDeleteKeyA(HKEY_CLASSES_ROOT, ("Applications\\" + exeName).c_str());
        RegDeleteKeyValueA(HKEY_CURRENT_USER, persisted.c_str(), exe.c_str());

        // A bare engine is enough: the marks are expected although the run ends with 13, so they
        // have to be written before that exit.
        EXPECT_EQ(RunEngine(exe, "/S", temp.path()).process.exitCode, 13u) << c.name;

        DWORD type = 0;
        const std::string hostApp = ReadRegistryText(HKEY_CLASSES_ROOT, "Applications\\" + exeName, "IsHostApp", type);
        EXPECT_EQ(hostApp != "<missing>", c.hostApp) << c.name;
        // The type means something only when the value was found.
        if (c.hostApp) {
            EXPECT_EQ(type, static_cast<DWORD>(REG_SZ)) << c.name;
        }
        // The name of the value is the full path of the engine, not just its file name.
        const std::string flag = ReadRegistryText(HKEY_CURRENT_USER, persisted, exe, type);
        EXPECT_EQ(flag != "<missing>", c.compatibility) << c.name;
        if (c.compatibility) {
            EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD)) << c.name;
            // The length 4 is needed because the literal contains zero bytes. The bytes are the
            // number 0x20 with its lowest byte first.
            EXPECT_EQ(flag, std::string("\x20\0\0\0", 4)) << c.name;
        }
        // The registry outlives the test, unlike its folders, so the version setting and both
        // marks are taken back here.
        RegDeleteKeyA(HKEY_CURRENT_USER, (appDefaults + exeName).c_str());
        RegDeleteKeyA(HKEY_CLASSES_ROOT, ("Applications\\" + exeName).c_str());
        RegDeleteKeyValueA(HKEY_CURRENT_USER, persisted.c_str(), exe.c_str());
    }
}

TEST_F(EngineRunTest, MissingPackageEndsWith16WithTheSupportFilesLeft) {
    SetupSpec spec;
    spec.script = kScript;
    spec.support = WelcomeDialog();
    spec.package = "none";
    spec.support = {{"Welcome.dfm", "object Welcome: TForm\r\nend\r\n"}, {"docs\\licence.rtf", "{\\rtf1 x}"}};
    EngineRun run = RunEngine(BuildSetup(setup, spec), "/S", temp.path(), trace());
    EXPECT_EQ(run.process.exitCode, 16u);
    // Archive extraction comes before <ExtractResource>, which is why the support files are
    // already on disk when the package turns out to be absent.
    Lines expected = TraceUpTo("    <ExtractResource>");
    expected.push_back(Reason("Setup database not found (exit code 16)"));
    EXPECT_EQ(run.trace, expected);
    // The content is compared byte for byte, so the files must arrive unchanged, and the one in
    // "docs" shows that sub-folders are created too.
    EXPECT_EQ(ReadFileBytes(supportFolder(1) + "\\Welcome.dfm"), "object Welcome: TForm\r\nend\r\n");
    EXPECT_EQ(ReadFileBytes(supportFolder(1) + "\\docs\\licence.rtf"), "{\\rtf1 x}");
}

TEST_F(EngineRunTest, WellFormedSetupRunsToExit0AndRemovesItsSupportFolder) {
    SetupSpec spec;
    spec.script = kScript;
    spec.support = WelcomeDialog();
    EngineRun run = RunEngine(BuildSetup(setup, spec), "/S", temp.path(), trace());
    EXPECT_EQ(run.process.exitCode, 0u);
    EXPECT_EQ(run.trace, kNormalTrace);
    // Exits 14 to 16 leave the folder behind; only here, with <CachedSupportDir> reached after a
    // full run, must it be gone.
    EXPECT_FALSE(PathExists(supportFolder(1)));
}

TEST_F(EngineRunTest, DialogThatCannotBeLoadedEndsStartupWith11) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> support;
    };
    std::string damaged = WelcomeDialog()["Welcome.dfm"];
    // Cutting six bytes off the stored form leaves a file that exists but cannot be read to its
    // end.
    damaged.resize(damaged.size() - 6);
    const Case cases[] = {
        {"rule file missing", {{"Welcome.dfm", WelcomeDialog()["Welcome.dfm"]}}},
        {"dialog file damaged", {{"Welcome.dfm", damaged}, {"Welcome.dfm.kvtf", ""}}},
        {"dialog file missing", {{"Welcome.dfm.kvtf", ""}}},
    };
    for (const Case& c : cases) {
        TempFolder caseSetup("kvtsetup");
        TempFolder caseTemp("kvttemp");
        SetupSpec spec;
        spec.script = kScript;
        spec.support = c.support;
        EngineRun run = RunEngine(BuildSetup(caseSetup, spec), "/S", caseTemp.path(), caseTemp / "trace.log");
        EXPECT_EQ(run.process.exitCode, 11u) << c.name;
        std::string reason;
        // Called just for the reason. The remaining trace is not compared, so the cases may fail
        // in different blocks.
        WithoutReason(run.trace, reason);
        EXPECT_NE(reason.find("Welcome.dfm"), std::string::npos) << c.name << ": the reason names the file: " << reason;
        // The clean-up still runs: the support folder goes.
        EXPECT_EQ(run.trace.back(), "</Kovalta>") << c.name;
        EXPECT_FALSE(PathExists(caseTemp / "kvt1")) << c.name;
    }
}

TEST_F(EngineRunTest, PatchAloneIsEnoughToRun) {
    SetupSpec spec;
    spec.script = kScript;
    spec.support = WelcomeDialog();
    spec.package = "msp";
    EngineRun run = RunEngine(BuildSetup(setup, spec), "-qn", temp.path(), trace());
    // Without any package the engine ends with 16, so a 0 here shows that the patch file alone
    // satisfies the package check.
    EXPECT_EQ(run.process.exitCode, 0u);
    EXPECT_EQ(run.trace, kNormalTrace);
}

TEST_F(EngineRunTest, SecondEngineTakesTheNextFreeSupportFolder) {
    // Occupies kvt1 before the engine starts. The file inside lets the test see later that the
    // folder was neither emptied nor reused.
    WriteFileBytes(supportFolder(1) + "\\other.txt", "belongs to another engine");
    SetupSpec spec;
    spec.script = kScript;
    spec.support = WelcomeDialog();
    // Exit 14 leaves its support folder in place, which makes kvt2 the second occupied number for
    // the run below.
    spec.res = "none";
    const std::string exe = BuildSetup(setup, spec);
    EXPECT_EQ(RunEngine(exe, "/S", temp.path()).process.exitCode, 14u);
    EXPECT_TRUE(PathExists(supportFolder(2)));
    EXPECT_EQ(ReadFileBytes(supportFolder(1) + "\\other.txt"), "belongs to another engine");

    // A complete run with kvt1 and kvt2 taken uses kvt3, removes only that, and leaves the others.
    SetupSpec good;
    good.script = kScript;
    good.support = WelcomeDialog();
    TempFolder goodSetup("kvtsetup");
    EXPECT_EQ(RunEngine(BuildSetup(goodSetup, good), "/S", temp.path(), trace()).process.exitCode, 0u);
    EXPECT_FALSE(PathExists(supportFolder(3)));
    EXPECT_TRUE(PathExists(supportFolder(2)));
    EXPECT_EQ(ReadFileBytes(supportFolder(1) + "\\other.txt"), "belongs to another engine");
}

TEST_F(EngineRunTest, EnginesStartedTogetherNeverShareAFolderOrScript) {
    SetupSpec spec;
    spec.script = kScript;
    spec.support = WelcomeDialog();
    spec.package = "none";  // exit 16 keeps each engine's support folder for inspection
    spec.support = {{"payload.txt", "p"}};
    const std::string exe = BuildSetup(setup, spec);
    constexpr int kEngines = 6;
    std::vector<PROCESS_INFORMATION> processes;
    // A child process copies the environment of its parent when it is created. Setting TMP here,
    // before the loop, sends all six engines to the same folder.
    SetEnvironmentVariableA("TMP", temp.path().c_str());
    for (int i = 0; i < kEngines; ++i) {
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info = {};
        // CreateProcess takes a writable buffer, so the command line is a std::string built anew
        // for each start and not a literal.
        std::string commandLine = QuoteArgument(exe) + " /S";
        ASSERT_TRUE(CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                   &startup, &info));
        processes.push_back(info);
    }
    // Removes the variable from this process. The engines already running keep their copies.
    SetEnvironmentVariableA("TMP", nullptr);
    for (PROCESS_INFORMATION& info : processes) {
        WaitForSingleObject(info.hProcess, 60000);
        DWORD code = 0;
        GetExitCodeProcess(info.hProcess, &code);
        // With no package every engine must get as far as exit 16. Any other code means that one
        // of them failed in an earlier block, for instance while claiming its folder.
        EXPECT_EQ(code, 16u);
        CloseHandle(info.hProcess);
        CloseHandle(info.hThread);
    }
    for (int number = 1; number <= kEngines; ++number)
        EXPECT_EQ(ReadFileBytes(supportFolder(number) + "\\payload.txt"), "p") << number;
    // Six engines must use exactly kvt1 to kvt6. A shared folder would leave one of those numbers
    // without its payload, and a kvt7 would mean that some engine claimed a second folder.
    EXPECT_FALSE(PathExists(supportFolder(kEngines + 1)));
}

TEST_F(EngineRunTest, WebMediaLeaveTheCacheWhenSourcesAreNotKept) {
    // Media mode 2 with "#CACHESOURCES#" false: only the offline copies stay in this revision's cache.
    const std::string revision = "{5E1A2B3C-4D5E-4F60-8172-93A4B5C6D7E8}";
    const std::string cache = temp / "cache\\";
    // Each file holds the name of its folder, and writing it creates the folders above it.
    for (const char* folder : {"OFFLINE", "Support", "Data"})
        WriteFileBytes(cache + revision + "\\" + folder + "\\file.txt", folder);
    SetupSpec spec;
    spec.script = "product\n  mediamode 2\n  revision " + revision + "\nconstant CACHESOURCES false\n";
    const std::string exe = BuildSetup(setup, spec);
    EngineRun run = RunEngine(exe, "/S " + QuoteArgument("OVERRIDECACHE=" + cache), temp.path(), trace());
    EXPECT_EQ(run.process.exitCode, 0u);
    EXPECT_EQ(run.trace, kNormalTrace);
    EXPECT_TRUE(PathExists(cache + revision + "\\OFFLINE\\file.txt"));
    EXPECT_FALSE(PathExists(cache + revision + "\\Support"));
    EXPECT_FALSE(PathExists(cache + revision + "\\Data"));

    // Kept sources (no constant, or any other value) leave every folder in place.
    for (const char* constant : {"", "constant CACHESOURCES TRUE\n"}) {
        // The first run removed this folder, so it has to be planted again before each run that
        // should keep it.
        WriteFileBytes(cache + revision + "\\Support\\file.txt", "Support");
        SetupSpec keep;
        keep.script = "product\n  mediamode 2\n  revision " + revision + "\n" + constant;
        TempFolder keepSetup("kvtsetup");
        EXPECT_EQ(RunEngine(BuildSetup(keepSetup, keep), "/S " + QuoteArgument("OVERRIDECACHE=" + cache),
                            temp.path()).process.exitCode, 0u);
        EXPECT_TRUE(PathExists(cache + revision + "\\Support\\file.txt")) << constant;
    }
}

// TMP and TEMP as wide texts, for folders the ANSI code page cannot name.
class WideTempDir {
public:
    // Points both variables at the folder for as long as the object lives. Child processes copy
    // the environment at their creation, so they must be started inside that scope. saved_ gets
    // TMP first and TEMP second, and the destructor relies on this order.
    explicit WideTempDir(const std::wstring& folder) {
        for (const wchar_t* name : {L"TMP", L"TEMP"}) {
            wchar_t buffer[MAX_PATH * 2] = {};
            DWORD length = GetEnvironmentVariableW(name, buffer, MAX_PATH * 2);
            // A length of 0 is returned for a variable that is not set as well as for an empty
            // one. Both are stored as an empty string.
            saved_.push_back(length ? std::wstring(buffer, length) : std::wstring());
            SetEnvironmentVariableW(name, folder.c_str());
        }
    }
    ~WideTempDir() {
        // nullptr deletes the variable, so one that was not set before is unset again and does not
        // stay behind as an empty value.
        SetEnvironmentVariableW(L"TMP", saved_[0].empty() ? nullptr : saved_[0].c_str());
        SetEnvironmentVariableW(L"TEMP", saved_[1].empty() ? nullptr : saved_[1].c_str());
    }

private:
    std::vector<std::wstring> saved_;
};

// Converts from the ANSI code page. One wide character per input byte is always room enough, and
// the returned count then cuts the string to its true length. For an empty input the call returns
// 0 and the result stays empty.
std::wstring Wide(const std::string& ansi) {
    std::wstring wide(ansi.size(), L'\0');
    wide.resize(MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), wide.data(),
                                    static_cast<int>(wide.size())));
    return wide;
}

TEST_F(EngineRunTest, TemporaryFolderOutsideTheAnsiCodePageIsReachedByItsShortForm) {
    SetupSpec spec;
    spec.script = kScript;
    spec.support = WelcomeDialog();
    const std::string exe = BuildSetup(setup, spec);
    // Mixes Greek and Cyrillic letters, so neither a Greek nor a Cyrillic code page can hold the
    // whole name.
    const std::wstring folder = Wide(temp.path()) + L"\x0394\x03bf\x03ba\x03b9\x03bc\x03ae \x0444\x0430\x0439\x043b\\";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    ProcessResult result;
    {
        // The braces around this limit the changed variables to the one child; the checks below
        // run with the old ones.
        WideTempDir tempDir(folder);
        result = RunProcess(QuoteArgument(exe) + " /S", 60000);
    }
    EXPECT_EQ(result.exitCode, 0u);
    // Asked through the wide call, since the ANSI helpers could not name this folder. Invalid
    // attributes mean that kvt1 was removed at the end of the run.
    EXPECT_EQ(GetFileAttributesW((folder + L"kvt1").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(EngineRunTest, EngineNamedOutsideTheAnsiCodePageFindsItsSiblingFiles) {
    SetupSpec spec;
    spec.script = kScript;
    spec.support = WelcomeDialog();
    // Built under the ordinary name and renamed afterwards, because the builder works with ANSI
    // paths. The path it returns is no longer valid after the move and is therefore not kept.
    BuildSetup(setup, spec);
    const std::wstring name = L"\x0395\x03b3\x03ba\x03b1\x03c4\x03ac\x03c3\x03c4\x03b1\x03c3\x03b7";
    const std::wstring folder = Wide(setup.path());
    // Engine, archive and package move together. The engine has to find the other two by its own
    // new name.
    for (const wchar_t* extension : {L".exe", L".res", L".msi"})
        ASSERT_TRUE(MoveFileW((folder + L"setup" + extension).c_str(), (folder + name + extension).c_str()));
    const std::wstring hostKey = L"Applications\\" + name + L".exe";
    // The key has to be absent at the start, or its presence at the end would prove nothing.
    RegDeleteKeyW(HKEY_CLASSES_ROOT, hostKey.c_str());

    std::wstring commandLine = L"\"" + folder + name + L".exe\" /S";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    DWORD code = 999;
    {
        // Process creation copies the environment, so the scope may close while the engine is
        // still running.
        WideTempDir tempDir(Wide(temp.path()));
        ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                   &startup, &info));
    }
    // An engine that hangs is ended with 999, which then shows up as its exit code and fails the
    // comparison with 0.
    if (WaitForSingleObject(info.hProcess, 60000) != WAIT_OBJECT_0) TerminateProcess(info.hProcess, 999);
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
    EXPECT_EQ(code, 0u);
    EXPECT_FALSE(PathExists(supportFolder(1)));
    HKEY key = nullptr;
    // Finding the key under the wide name shows that the host mark, too, was written with the real
    // letters and not with replacement characters.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, hostKey.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    if (key) RegCloseKey(key);
    RegDeleteKeyW(HKEY_CLASSES_ROOT, hostKey.c_str());
}

TEST_F(EngineRunTest, TemporaryFolderTooLongForTheSystemEndsWith11OutsideTheCurrentFolder) {
    // Components of eight letters have no shorter 8.3 form, so no form of the path fits.
    std::wstring folder = L"\\\\?\\" + Wide(temp.path());
    // Each round adds nine characters, so the loop stops with a length of 300 to 308, above the
    // classic limit of 260. The prefix in front lets CreateDirectoryW go beyond that limit.
    while (folder.size() < 300) {
        folder += L"abcdefgh\\";
        CreateDirectoryW(folder.c_str(), nullptr);
    }
    // A folder of its own as the current directory. An engine that fell back to a relative path
    // would create kvt1 here, where the last check looks.
    TempFolder current("kvtcwd");
    SetupSpec spec;
    spec.script = kScript;
    spec.support = WelcomeDialog();
    const std::string exe = BuildSetup(setup, spec);
    ProcessResult result;
    {
        // Drops the four characters of the long-path prefix, so the engine is given an ordinary
        // path that is simply too long.
        WideTempDir tempDir(folder.substr(4));
        result = RunProcess(QuoteArgument(exe) + " /S", 60000, current.path());
    }
    EXPECT_EQ(result.exitCode, 11u);
    EXPECT_FALSE(PathExists(current / "kvt1"));
}

TEST_F(EngineRunTest, SignedEngineFindsItsScriptBesideTheCertificateTable) {
    // Signed once and given scripts later (the release flow), or signed with the script in place.
    for (const char* sign : {"before", "after"}) {
        TempFolder caseSetup("kvtsetup");
        TempFolder caseTemp("kvttemp");
        SetupSpec spec;
        spec.script = "statement Terminate with Exit Code\n  field 42\n";
        spec.sign = sign;
        EngineRun run = RunEngine(BuildSetup(caseSetup, spec), "/S", caseTemp.path());
        // 42 can come only from the script's own statement, so this code shows that the script was
        // found and executed.
        EXPECT_EQ(run.process.exitCode, 42u) << sign;
    }
    TempFolder caseSetup("kvtsetup");
    SetupSpec bare;
    bare.sign = "before";
    // The opposite case: a signature with no script must still count as a bare engine, so the
    // bytes of the certificate table may not be mistaken for a script.
    EXPECT_EQ(RunEngine(BuildSetup(caseSetup, bare), "/S", temp.path()).process.exitCode, 13u);
}

TEST_F(EngineRunTest, EnginesEndingTogetherAllRewriteTheSameInstanceData) {
    // Each run reads this revision's instance data file at its start and rewrites it at its end.
    const std::string revision = "{0B8F7A52-4E1D-4C3B-A8F6-7D2C9E1B5A40}";
    const std::string cache = temp / "cache\\";
    const std::string dataFile = cache + revision + "\\setup.dat";
    // The data file exists before the first round, so even the first engines have something to
    // read while others are replacing it.
    WriteFileBytes(dataFile, "$\r\n$\r\n$\r\n$\r\n$\r\n$\r\nC:\\Target\r\nFALSE\r\nMenu\r\n\r\n");
    SetupSpec spec;
    spec.script = "statement Set Variable\n  field KEEP$QORN$QORN$TRUE\n  field kept\n";
    const std::string exe = BuildSetup(setup, spec);
    const std::string override = temp / "cache";  // the engine adds the backslash
    const std::string commandLine = QuoteArgument(exe) + " /S " + QuoteArgument("OVERRIDECACHE=" + override);
    constexpr int kEngines = 8;
    // Four rounds of eight make 32 runs on one file. Each round starts from what the previous one
    // wrote, so entries that were added instead of replaced would pile up.
    constexpr int kRounds = 4;
    SetEnvironmentVariableA("TMP", temp.path().c_str());
    for (int round = 0; round < kRounds; ++round) {
        std::vector<PROCESS_INFORMATION> processes;
        for (int i = 0; i < kEngines; ++i) {
            STARTUPINFOA startup = {};
            startup.cb = sizeof startup;
            PROCESS_INFORMATION info = {};
            std::string line = commandLine;
            // A failed start is not asserted on the spot: the engines already started must still
            // be waited for and their handles closed. The count below reports it.
            if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
                processes.push_back(info);
        }
        EXPECT_EQ(processes.size(), static_cast<size_t>(kEngines));
        for (PROCESS_INFORMATION& info : processes) {
            if (WaitForSingleObject(info.hProcess, 60000) != WAIT_OBJECT_0) TerminateProcess(info.hProcess, 999);
            DWORD code = 0;
            GetExitCodeProcess(info.hProcess, &code);
            // Losing the race for the file may not surface as an error: each of the eight engines
            // has to end with 0.
            EXPECT_EQ(code, 0u) << "round " << round;
            CloseHandle(info.hProcess);
            CloseHandle(info.hThread);
        }
    }
    SetEnvironmentVariableA("TMP", nullptr);
    // The planted lines come back unchanged, followed by one pair of lines per variable. KEEP
    // appears once in spite of 32 runs, and OVERRIDECACHE ends with the backslash that the command
    // line did not give.
    EXPECT_EQ(ReadFileBytes(dataFile),
              "$\r\n$\r\n$\r\n$\r\n$\r\n$\r\nC:\\Target\r\nFALSE\r\nMenu\r\n\r\nKEEP\r\nkept\r\n"
              "QORN64WOW\r\nWin32\r\nOVERRIDECACHE\r\n" + cache + "\r\n");
    // No temporary file of any run stays behind.
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((cache + revision + "\\*").c_str(), &found);
    std::vector<std::string> names;
    if (find != INVALID_HANDLE_VALUE) {
        do {
            // Skips the entries "." and ".." that a directory listing contains.
            if (found.cFileName[0] != '.') names.push_back(found.cFileName);
        } while (FindNextFileA(find, &found));
        FindClose(find);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"setup.dat"}));
}

TEST_F(EngineRunTest, RevisionCodesThatAreNoGuidNeverNameACacheFolder) {
    // The web-media clean-up empties the sub-folders of the revision's cache folder: a revision code such
    // as ".." or an empty line would point it at the cache root or above.
    const std::string cache = temp / "cache\\";
    // The override folder lies inside the cache folder, so that a step upwards is visible: ".."
    // below override leads to the cache folder, where Keep1 stands. Keep2 guards the override
    // folder itself.
    const std::string override = cache + "override\\";
    // Writes a file into both guard folders. It is called before each run, so damage done by one
    // case cannot show up in the next.
    auto plant = [&] {
        for (const char* folder : {"Keep1", "override\\Keep2"}) WriteFileBytes(cache + folder + "\\file.txt", "x");
    };
    auto planted = [&] { return PathExists(cache + "Keep1\\file.txt") && PathExists(cache + "override\\Keep2\\file.txt"); };
    const std::string arguments = "/S " + QuoteArgument("OVERRIDECACHE=" + override);

    // The last entry begins with a well-formed code, but the ".." behind it leads back to the
    // override folder. A check of the beginning alone would let it through.
    for (const char* revision : {"..", "", "plainword", "{not-a-guid}", "{5E1A2B3C-4D5E-4F60-8172-93A4B5C6D7E8}\\.."}) {
        plant();
        TempFolder caseSetup("kvtsetup");
        TempFolder caseTemp("kvttemp");
        SetupSpec spec;
        spec.script = std::string("product\n  mediamode 2\n  revision ") + revision + "\nconstant CACHESOURCES false\n";
        EngineRun run = RunEngine(BuildSetup(caseSetup, spec), arguments, caseTemp.path(), caseTemp / "trace.log");
        EXPECT_EQ(run.process.exitCode, 11u) << revision;
        // The script is rejected inside <GlobalLists>. No closing tags follow for that block or
        // for <SetupSplash>; the trace goes straight on to the clean-up.
        Lines expected = TraceUpTo("    <GlobalLists>");
        expected.insert(expected.end(), {"  <CachedSupportDir>", "  </CachedSupportDir>", "</Kovalta>"});
        std::string reason;
        EXPECT_EQ(WithoutReason(run.trace, reason), expected) << revision;
        // Only the beginning is compared, as the rest of the message depends on the case. Position
        // 0 means that the reason starts with this text.
        EXPECT_EQ(reason.rfind(Reason("Runtime error in install: Compiled setup script is damaged: "), 0), 0u) << reason;
        EXPECT_TRUE(planted()) << revision;
    }

    // An "instance.dat" beside the engine that names such a revision is ignored: the script's own codes stay.
    const std::string revision = "{5E1A2B3C-4D5E-4F60-8172-93A4B5C6D7E8}";
    for (const char* bad : {"..", "", "Data"}) {
        plant();
        // Gives the clean-up something to remove under the script's own revision. Its
        // disappearance shows that this revision stayed in force and was not replaced by the one
        // from the file.
        WriteFileBytes(override + revision + "\\Support\\file.txt", "Support");
        TempFolder caseSetup("kvtsetup");
        TempFolder caseTemp("kvttemp");
        SetupSpec spec;
        spec.script = "product\n  mediamode 2\n  revision " + revision + "\nconstant CACHESOURCES false\n";
        const std::string exe = BuildSetup(caseSetup, spec);
        // The unusable revision stands on the second line, between a well-formed code and a title.
        WriteFileBytes(caseSetup / "instance.dat",
                       std::string("{6F2B1C3E-0D4A-4B8E-9C71-2A5E8F3D1B01}\r\n") + bad + "\r\nOther Title\r\n");
        // Unlike a bad revision inside the script, which ends with 11, a bad one in this file does
        // not stop the run.
        EXPECT_EQ(RunEngine(exe, arguments, caseTemp.path()).process.exitCode, 0u) << bad;
        EXPECT_TRUE(planted()) << bad;
        EXPECT_FALSE(PathExists(override + revision + "\\Support")) << bad;
    }
}

TEST_F(EngineRunTest, CommandLinePresetsReachTheScript) {
    // The script ends with the value of CODE as its exit code; the command line may preset CODE.
    SetupSpec spec;
    // Without a preset the script would set CODE to 1 and end with 1. Any other exit code in the
    // table below therefore came from the command line.
    spec.script = "statement Set Variable\n  field CODE\n  field 1\n"
                  "statement Terminate with Exit Code\n  field $CODE$\n";
    const std::string exe = BuildSetup(setup, spec);
    struct Case {
        const char* arguments;
        uint32_t exitCode;
    };
    const Case cases[] = {
        {"/S CODE=42", 42},                // silent: the preset outlives the script's own assignment
        {"/S code=7 Code=9", 9},           // names are upper-cased; the later preset wins
        {"/S \"CODE=300000\"", 300000},    // the whole 32-bit code reaches the caller
        {"-qn CODE=3", 3},
    };
    for (const Case& c : cases) {
        TempFolder caseTemp("kvttemp");
        EXPECT_EQ(RunEngine(exe, c.arguments, caseTemp.path()).process.exitCode, c.exitCode) << c.arguments;
    }
    // Arguments with a leading hyphen or slash are never presets.
    TempFolder caseTemp("kvttemp");
    const uint32_t code = RunEngine(exe, "/S -CODE=5 /CODE=6", caseTemp.path()).process.exitCode;
    // Only the two values from the arguments are ruled out; the test does not fix what the code
    // should be instead.
    EXPECT_NE(code, 5u);
    EXPECT_NE(code, 6u);
}

TEST_F(EngineRunTest, DamagedScriptsEndWith11AndTidyUp) {
    // The binary text needs its explicit length of 7, because it starts with a zero byte. With the
    // filler behind it the script is 70007 bytes long.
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
        // Checked apart from the exit code, so that an engine caught in an endless read of the
        // damaged lists is reported as such.
        EXPECT_FALSE(run.process.timedOut) << name;
        EXPECT_EQ(run.process.exitCode, 11u) << name;
        // All three kinds of damage must be noticed in the same block and must leave the same
        // trace once the reason is taken out.
        Lines expected = TraceUpTo("    <GlobalLists>");
        expected.insert(expected.end(), {"  <CachedSupportDir>", "  </CachedSupportDir>", "</Kovalta>"});
        std::string reason;
        EXPECT_EQ(WithoutReason(run.trace, reason), expected) << name;
        EXPECT_EQ(reason.rfind(Reason("Runtime error in install: Compiled setup script is damaged: "), 0), 0u)
            << name << ": " << reason;
        // <SupportDir> comes after <GlobalLists>, and a script rejected there may leave no support
        // folder behind.
        EXPECT_FALSE(PathExists(caseTemp / "kvt1")) << name;
    }
}

} // namespace
