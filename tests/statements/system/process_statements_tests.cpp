// The process, service, window, COM server and environment statements through the executor, against real
// processes, services and windows of the prefix.
#include "executor_fixture.h"
#include "type_library_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace kvt::test;

// The relative part is appended directly, so BinaryDir() has to end with a backslash.
std::string Fixture(const char* name) { return BinaryDir() + "tests\\" + name; }

// Owns a helper process for the length of a test. The destructor ends a helper that is still
// running, so a test that leaves early through a failed ASSERT does not leave the process and its
// window to disturb later tests. When the start failed there are no handles to close.
struct Child {
    PROCESS_INFORMATION info{};
    bool started = false;
    ~Child() {
        if (!started) return;
        if (WaitForSingleObject(info.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(info.hProcess, 1);
        CloseHandle(info.hProcess);
        CloseHandle(info.hThread);
    }
};

void Start(Child& child, const std::string& commandLine) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    // CreateProcess takes a writable command line, so it gets a copy of the text.
    std::string line = commandLine;
    child.started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                   &child.info) != FALSE;
    // A failed ASSERT returns from this function only, not from the test that called it; started
    // is then false and the destructor does nothing.
    ASSERT_TRUE(child.started) << commandLine;
}

// Waits until the helper's window with this title is on the desktop; fails the test when it never comes.
HWND WaitForWindow(const char* title) {
    HWND window = nullptr;
    // EXPECT is used because ASSERT cannot return from a function that has a result. The caller
    // gets a null window on failure and asserts on that itself.
    EXPECT_TRUE(WaitUntil([&] { return (window = FindWindowA("KovaltaTerminateTarget", title)) != nullptr; },
                          std::string("the helper's window \"") + title + "\" opened"));
    return window;
}

bool KeyExists(HKEY root, const std::string& key) {
    HKEY handle = nullptr;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
    RegCloseKey(handle);
    return true;
}

using ProcessStatements = ExecutorFixture;

TEST_F(ProcessStatements, CheckProcessComparesFileNamesOnly) {
    Child helper;
    Start(helper, QuoteArgument(Fixture("kvt_test_close_target.exe")) + " Kovalta Check Process");
    // The window proves that the helper is up before the process list is searched.
    ASSERT_NE(WaitForWindow("Kovalta Check Process"), nullptr);
    // The name is given in upper case and through a variable, so BYNAME shows that case is ignored
    // and that the field is expanded. BYPATH is FALSE although that very program is running,
    // because a full path does not equal a bare file name.
    Run({{"Set Variable", {"HELPER", "KVT_TEST_CLOSE_TARGET.EXE"}},
         {"Check Process", {"$HELPER$", "BYNAME"}},
         {"Check Process", {"services.exe", "SERVICES"}},
         {"Check Process", {Fixture("kvt_test_close_target.exe"), "BYPATH"}},
         {"Check Process", {"kvt-no-such-process.exe", "MISSING"}}});
    EXPECT_EQ(GetVariable("BYNAME"), "TRUE");
    EXPECT_EQ(GetVariable("SERVICES"), "TRUE");
    EXPECT_EQ(GetVariable("BYPATH"), "FALSE");
    EXPECT_EQ(GetVariable("MISSING"), "FALSE");
}

TEST_F(ProcessStatements, CheckServiceNamesTheStateOrNotInstalled) {
    // The expected states are those of the system the test runs on: PlugPlay has to be running,
    // and Spooler has to be installed but stopped.
    Run({{"Check Service", {"PlugPlay", "", "PLUGPLAY"}},
         {"Check Service", {"Spooler", "", "SPOOLER"}},
         {"Check Service", {"KovaltaNoSuchService", "", "MISSING"}}});
    EXPECT_EQ(GetVariable("PLUGPLAY"), "RUNNING");
    EXPECT_EQ(GetVariable("SPOOLER"), "STOPPED");
    EXPECT_EQ(GetVariable("MISSING"), "NOTINSTALLED");
}

TEST_F(ProcessStatements, TerminateProgramAsksAgainUntilTheWindowCloses) {
    Child target;
    Start(target, QuoteArgument(Fixture("kvt_test_close_target.exe")) + " Kovalta Terminate 42");
    ASSERT_NE(WaitForWindow("Kovalta Terminate 42"), nullptr);
    // Parts that match no window, and two empty parts, leave it alone.
    Run({{"Terminate Program", {"Terminate 42", "OtherClass"}},
         {"Terminate Program", {"terminate 42", ""}},
         {"Terminate Program", {"", ""}}});
    // A timeout here means the helper is still alive. The title part matched but the class part
    // did not, then the title part differed in case, and two empty parts must not count as a match
    // for all windows.
    EXPECT_EQ(WaitForSingleObject(target.info.hProcess, 500), static_cast<DWORD>(WAIT_TIMEOUT));

    // Both fields are parts of the real texts: "Terminate 4" is found in the title "Kovalta
    // Terminate 42" and "TerminateTarget" in the window's class name.
    Run({{"Set Variable", {"PART", "Terminate 4"}}, {"Terminate Program", {"$PART$", "TerminateTarget"}}});
    // An ASSERT, since the exit code read next means nothing while the process is still running.
    ASSERT_EQ(WaitForSingleObject(target.info.hProcess, kHangCeilingMs), static_cast<DWORD>(WAIT_OBJECT_0));
    DWORD exitCode = 0;
    GetExitCodeProcess(target.info.hProcess, &exitCode);
    EXPECT_EQ(exitCode, 2u) << "it ignored the first close request and ended on the second";
}

TEST_F(ProcessStatements, RegisterLibraryHandlesTypeLibrariesProgramsAndLibraries) {
    const std::string library = folder / "statement library.tlb";
    WriteStatementTypeLibrary(library);
    const std::string dll = folder / "kvt_test_comserver.dll";
    const std::string server = folder / "kvt_test_localserver.exe";
    // The servers are registered from copies in the test's folder.
    ASSERT_TRUE(CopyFileA(Fixture("kvt_test_comserver.dll").c_str(), dll.c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(Fixture("kvt_test_localserver.exe").c_str(), server.c_str(), FALSE));
    // Removes a key left by an earlier run, so that finding it below proves this registration. The
    // result is ignored because the key may well be absent.
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\KovaltaTests\\ComServerDll");

    Run({{"Register Library", {library, "TRUE", "TLB"}},
         {"Register Library", {dll, "TRUE", ""}},
         {"Register Library", {server, "TRUE", "EXE"}},
         {"Register Library", {folder / "missing.dll", "TRUE", "MISSING"}}});
    EXPECT_EQ(GetVariable("TLB"), "TRUE");
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, kStatementLibraryKey));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, "Software\\KovaltaTests\\ComServerDll"))
        << "registered although no result is stored";
    EXPECT_EQ(GetVariable("EXE"), "TRUE");
    EXPECT_EQ(GetVariable("MISSING"), "FALSE");

    // Any registration flag other than TRUE is shown here to unregister, be it FALSE or "no". The
    // result variable tells whether the action succeeded, so it is TRUE after a successful removal
    // too.
    Run({{"Register Library", {library, "FALSE", "TLB"}}, {"Register Library", {dll, "no", "DLL"}}});
    EXPECT_EQ(GetVariable("TLB"), "TRUE");
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kStatementLibraryKey));
    EXPECT_EQ(GetVariable("DLL"), "TRUE");
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "Software\\KovaltaTests\\ComServerDll"));
}

TEST_F(ProcessStatements, GetEnvironmentReadsOneVariableOrTheWholeBlock) {
    {
        // The second entry has no value, so that variable is absent while the statements run. The
        // block ends before the checks, which read script variables and no longer need the changed
        // environment.
        ScopedEnvironment probe(
            EnvironmentChanges{{L"KVT_ENV_PROBE", L"probe value"}, {L"KVT_ENV_MISSING", std::nullopt}});
        // The target $envOne$ is read back as ENVONE below: the dollar signs are not part of the
        // name and its case does not matter.
        Run({{"Get Environment", {"KVT_ENV_PROBE", "$envOne$"}},
             {"Get Environment", {"KVT_ENV_MISSING", "envMissing"}},
             {"Get Environment", {"", "ENVALL"}}});
    }
    EXPECT_EQ(GetVariable("ENVONE"), "probe value");
    // A variable that does not exist gives its name between percent signs, not an empty text.
    EXPECT_EQ(GetVariable("ENVMISSING"), "%KVT_ENV_MISSING%");
    // A separator at both ends lets the first and the last entry be found by the same search as
    // those in the middle, and makes each search match a whole entry.
    const std::string all = "$NEWLINE$" + GetVariable("ENVALL") + "$NEWLINE$";
    EXPECT_NE(all.find("$NEWLINE$KVT_ENV_PROBE=probe value$NEWLINE$"), std::string::npos);
    // This relies on KVT_OUT_DIR being set in the environment the tests are started with.
    EXPECT_NE(all.find("$NEWLINE$KVT_OUT_DIR="), std::string::npos) << "one entry per variable";
}

} // namespace
