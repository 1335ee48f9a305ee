// The registry, process and system-information statements in the real engine under Wine, run from a setup
// made by the setup builder: each script checks its own answers (a failing check ends the run with its own
// number) and the test looks at what the run left in the registry and on the desktop.
#include "script_builder.h"
#include "setup_fixture.h"
#include "type_library_fixture.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

using namespace kvt::test;

// Heads every script of this file. It ends in a line break because the text of the statements is
// appended directly to it.
const char* const kProduct =
    "product\n"
    "  code {7C1E9A3D-52B4-4F6E-8D0A-3B9C5E7F1A26}\n"
    "  title System Statements Product\n"
    "  version 1.0.0\n"
    "  revision {2E4A6C8E-0B1D-4F3A-9C5E-7A9B1D3F5E70}\n";

// Exit code of the first failing check: check i ends the run with 2000 + i. The range must stay
// clear of 1000, the code of a run that passed every check.
constexpr size_t kFirstCheck = 2000;
// TearDown deletes this key with everything below it, so it must belong to these tests alone.
const char kKey[] = "Software\\KovaltaTests\\EngineStatements";

// The value is written into the script as a statement argument, so it can use script variables, as
// "x$NEWLINE$y" does.
struct Expect {
    std::string variable, value;
};

// Writes the bytes exactly as given, so a caller that wants terminators must include them in the
// data. Missing parent keys are created on the way, which lets one call build a deep tree.
void SetValue(const std::string& path, const char* name, DWORD type, const std::string& data) {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size()));
    RegCloseKey(key);
}

// Any failure to open counts as absent, including a refused access.
bool KeyExists(const std::string& path, HKEY root = HKEY_CURRENT_USER) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// Each test gets its own setup and temporary folders, and may start one helper process, whose
// handles the fixture owns.
class SystemStatementsEngine : public ::testing::Test {
protected:
    void TearDown() override {
        RegDeleteTreeA(HKEY_CURRENT_USER, kKey);
        // The structure starts out zeroed, so a null handle means that the test started no helper.
        if (helper.hProcess) {
            // A wait of zero only asks whether the helper still runs. It does when a script ended
            // before its closing statement, and then it has to be killed so that it does not
            // outlive the test.
            if (WaitForSingleObject(helper.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(helper.hProcess, 1);
            CloseHandle(helper.hProcess);
            CloseHandle(helper.hThread);
        }
    }

    // Appends one block for each expectation, which leaves the script with its own exit code if
    // the variable does not hold the value. Because the blocks follow all statements, they see the
    // final state of the variables, and the first mismatch decides the code.
    uint32_t RunAndCheck(std::vector<Stmt> statements, const std::vector<Expect>& expects) {
        for (size_t i = 0; i < expects.size(); ++i) {
            statements.push_back(IfStmt(expects[i].variable, "0", expects[i].value, true));
            statements.push_back(ExitWith(std::to_string(kFirstCheck + i)));
            statements.push_back({"End", {}});
        }
        // Reached only when no check has ended the run before it.
        statements.push_back(ExitWith("1000"));
        SetupSpec spec;
        spec.script = kProduct + ScriptText(statements);
        const EngineRun run = RunEngine(BuildSetup(setup, spec), "/S", temp.path(), temp / "trace.log");
        EXPECT_TRUE(run.process.started);
        traceTail.clear();
        // Keeps the last 40 lines: a trace of 100 starts at index 60. The size is compared first
        // because the subtraction is unsigned and would wrap round for a short trace.
        for (size_t i = run.trace.size() > 40 ? run.trace.size() - 40 : 0; i < run.trace.size(); ++i)
            traceTail += run.trace[i] + "\n";
        return run.process.exitCode;
    }

    // Starts the program that a script will later close. It reports failure through ASSERT, which
    // only leaves this function, so the caller has to check for fatal failures itself.
    void StartHelper(const std::string& title) {
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        // Only the path is quoted, as it may contain spaces; the title follows as it is.
        std::string line = QuoteArgument(BinaryDir() + "tests\\kvt_test_close_target.exe") + " " + title;
        ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                   &helper));
        // A started process has no window yet. Without this wait the script could look for the
        // window before it exists.
        ASSERT_TRUE(WaitUntil([&] { return FindWindowA("KovaltaTerminateTarget", title.c_str()) != nullptr; },
                              "the helper's window \"" + title + "\" opened"));
    }

    // Turns an exit code back into the failed expectation: 2003 names the fourth entry. For any
    // other code it shows the end of the trace, so it must be called after RunAndCheck.
    std::string Describe(uint32_t code, const std::vector<Expect>& expects) const {
        if (code >= kFirstCheck && code < kFirstCheck + expects.size())
            return expects[code - kFirstCheck].variable + " should be '" + expects[code - kFirstCheck].value + "'";
        return "exit code " + std::to_string(code) + "\n" + traceTail;
    }

    std::string traceTail;

    TempFolder setup{"kvtsetup"};
    TempFolder temp{"kvttemp"};
    PROCESS_INFORMATION helper{};
};

TEST_F(SystemStatementsEngine, RegistryValuesAreReadAndATreeIsDeleted) {
    const std::string key = kKey;
    // The length is given because a plain literal would stop at the zero byte. Twelve bytes are
    // the eleven characters and their terminator.
    SetValue(key, "Str", REG_SZ, std::string("engine text\0", 12));
    // The bytes are stored lowest first and make 0xFFFFFFFE, which the statement reports as the
    // signed number -2.
    SetValue(key, "Num", REG_DWORD, std::string("\xFE\xFF\xFF\xFF", 4));
    // Two strings, each with its terminator, and the zero byte that closes the list. The script
    // sees them as two lines.
    SetValue(key, "Multi", REG_MULTI_SZ, std::string("x\0y\0\0", 5));
    SetValue(key, "Bin", REG_BINARY, std::string("\x00\x7F", 2));
    SetValue(key + "\\Tree\\Deep\\Deeper", "v", REG_SZ, "x");
    // A missing value gives "NO$VALUE" from the check statement but an empty text from the read
    // statement, and a missing key gives "NO$KEY".
    const std::vector<Expect> expects = {
        {"STR", "engine text"},   {"NUM", "-2"},          {"MULTI", "x$NEWLINE$y"},
        {"BIN", "007F"},          {"NOVALUE", "NO$VALUE"}, {"PLAIN", ""},
        {"NOKEY", "NO$KEY"},
    };
    // The order matters: the values are read before the deletions, and the tree is looked up after
    // them. The deletion with TRUE removes the key with its subkeys, the one with FALSE only the
    // value Str.
    const uint32_t code = RunAndCheck(
        {{"Check Registry", {"STR", "1", key, "Str"}},
         {"Check Registry", {"NUM", "1", key, "Num"}},
         {"Read Registry", {"MULTI", "1", key, "Multi"}},
         {"Check Registry", {"BIN", "1", key, "Bin"}},
         {"Check Registry", {"NOVALUE", "1", key, "None"}},
         {"Read Registry", {"PLAIN", "1", key, "None"}},
         {"Delete Registry", {"1", key + "\\Tree", "", "TRUE"}},
         {"Delete Registry", {"1", key, "Str", "FALSE"}},
         {"Check Registry", {"NOKEY", "1", key + "\\Tree", ""}}},
        expects);
    EXPECT_EQ(code, 1000u) << Describe(code, expects);
    EXPECT_FALSE(KeyExists(key + "\\Tree"));
    // Deleting a single value must leave its key standing.
    EXPECT_TRUE(KeyExists(key));
}

TEST_F(SystemStatementsEngine, SystemAnswersAndAHelperWindowClosed) {
    // Stops the test here if the helper did not start, as the later checks and the wait on its
    // handle depend on it.
    ASSERT_NO_FATAL_FAILURE(StartHelper("Kovalta Engine Close Target"));
    char windows[MAX_PATH] = {};
    GetWindowsDirectoryA(windows, MAX_PATH);
    const std::string program = BinaryDir() + "tests\\kvt_test_close_target.exe";
    const std::vector<Expect> expects = {
        {"LEVEL", "SEVEN"},        {"PACK", "1"},
        {"NT", "TRUE"},            {"WIN9X", "FALSE"},
        {"ARCH", "AMD64"},         {"VERSION", "3.14.159.2653"},
        {"NEWER", "TRUE"},         {"WINDIR", std::string(windows) + "\\"},
        {"SETUPRUNS", "TRUE"},     {"HELPERRUNS", "TRUE"},
        {"SPOOLER", "STOPPED"},
    };
    // The helper must be looked up before it is terminated, so that statement comes last. Its
    // arguments are only parts of the window's title and class name, so this also covers partial
    // matching.
    const uint32_t code = RunAndCheck(
        {{"Get OS or SP Level", {"LEVEL", "TRUE"}},
         {"Get OS or SP Level", {"PACK", "FALSE"}},
         {"Get System Settings", {"NT", "18"}},
         {"Get System Settings", {"WIN9X", "17"}},
         {"Get System Settings", {"ARCH", "75"}},
         {"Get File Version", {program, "VERSION"}},
         {"Check File Version", {"NEWER", program, "FALSE", "", "3.14.159"}},
         {"Get Folder Location", {"WINDIR", "25", "FALSE"}},
         {"Check Process", {"setup.exe", "SETUPRUNS"}},
         {"Check Process", {"kvt_test_close_target.exe", "HELPERRUNS"}},
         {"Check Service", {"Spooler", "", "SPOOLER"}},
         {"Terminate Program", {"Engine Close Target", "KovaltaTerminate"}}},
        expects);
    EXPECT_EQ(code, 1000u) << Describe(code, expects);
    // The script may end before the helper has finished closing. Until it has, its exit code would
    // read as still active.
    ASSERT_EQ(WaitForSingleObject(helper.hProcess, kHangCeilingMs), static_cast<DWORD>(WAIT_OBJECT_0));
    DWORD exitCode = 0;
    GetExitCodeProcess(helper.hProcess, &exitCode);
    EXPECT_EQ(exitCode, 2u);
}

TEST_F(SystemStatementsEngine, LibrariesAreRegisteredAndTheEnvironmentRead) {
    TempFolder files{"kvtlibs"};
    const std::string library = files / "engine library.tlb";
    WriteStatementTypeLibrary(library);
    const std::string dll = files / "kvt_test_comserver.dll";
    const std::string server = files / "kvt_test_localserver.exe";
    // The servers are registered from copies in a temporary folder and not from the build output.
    ASSERT_TRUE(CopyFileA((BinaryDir() + "tests\\kvt_test_comserver.dll").c_str(), dll.c_str(), FALSE));
    ASSERT_TRUE(CopyFileA((BinaryDir() + "tests\\kvt_test_localserver.exe").c_str(), server.c_str(), FALSE));
    // Keys left by an earlier run would satisfy the checks at the end even if nothing was
    // registered now. The results are ignored because the keys are usually absent.
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\KovaltaTests\\ComServerDll");
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\KovaltaTests\\LocalServer");
    RegDeleteTreeA(HKEY_CLASSES_ROOT, kStatementLibraryKey);
    char windir[MAX_PATH] = {};
    ASSERT_GT(GetEnvironmentVariableA("windir", windir, MAX_PATH), 0u);
    // Registering a file that does not exist answers FALSE and lets the script go on. The result
    // of the environment statement is read as WINDIR although the statement spells it otherwise,
    // so variable names ignore case.
    const std::vector<Expect> expects = {
        {"TLB", "TRUE"}, {"DLL", "TRUE"}, {"EXE", "TRUE"}, {"GONE", "FALSE"}, {"WINDIR", windir},
    };
    const uint32_t code = RunAndCheck({{"Register Library", {library, "TRUE", "TLB"}},
                                       {"Register Library", {dll, "TRUE", "DLL"}},
                                       {"Register Library", {server, "TRUE", "EXE"}},
                                       {"Register Library", {files / "gone.dll", "TRUE", "GONE"}},
                                       {"Get Environment", {"windir", "winDir"}}},
                                      expects);
    EXPECT_EQ(code, 1000u) << Describe(code, expects);
    // The TRUE answers alone do not prove that anything was registered, so the test also looks for
    // the keys that registration leaves behind.
    EXPECT_TRUE(KeyExists(kStatementLibraryKey, HKEY_CLASSES_ROOT));
    EXPECT_TRUE(KeyExists("Software\\KovaltaTests\\ComServerDll"));
    EXPECT_TRUE(KeyExists("Software\\KovaltaTests\\LocalServer"));
    // TearDown removes only the key of the registry test, so these have to be deleted here.
    RegDeleteTreeA(HKEY_CLASSES_ROOT, kStatementLibraryKey);
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\KovaltaTests\\ComServerDll");
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\KovaltaTests\\LocalServer");
}

} // namespace
