#include "test_support.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace kvt::test;

TEST(TestSupport, HostCommandSeesFilesOfTheTest) {
    TempFolder folder;
    WriteFileBytes(folder / "in.txt", "abc");
    std::string host = ToHostPath(folder / "in.txt");
    EXPECT_EQ(0, RunHostCommand("cp '" + host + "' '" + host + ".copy'"));
    EXPECT_EQ("abc", ReadFileBytes(folder / "in.txt.copy"));
    EXPECT_EQ(3, RunHostCommand("exit 3"));
}

TEST(TestSupport, FolderTreesCompareByContent) {
    TempFolder a, b;
    WriteFileBytes(a / "x/y.txt", "1");
    WriteFileBytes(b / "x/y.txt", "1");
    EXPECT_TRUE(CompareFolderTrees(a.path(), b.path()).empty());
    WriteFileBytes(b / "x/y.txt", "2");
    WriteFileBytes(b / "z.txt", "");
    EXPECT_EQ((std::vector<std::string>{"differs: x\\y.txt", "only right: z.txt"}),
              CompareFolderTrees(a.path(), b.path()));
}

TEST(TestSupport, ChildExitCodeKeepsAllBits) {
    ProcessResult result = RunProcess("cmd.exe /c exit 314");
    ASSERT_TRUE(result.started);
    EXPECT_EQ(314u, result.exitCode);
}

namespace {

std::optional<std::wstring> Variable(const wchar_t* name) {
    wchar_t value[256] = {};
    SetLastError(ERROR_SUCCESS);
    const DWORD length = GetEnvironmentVariableW(name, value, 256);
    if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::wstring(value, length);
}

} // namespace

// Whatever a test changes, the next test finds the environment as it was: a variable that did not exist
// does not exist again, an empty one is empty again.
TEST(TestSupport, ScopedEnvironmentPutsEveryVariableBackAsItWas) {
    const std::optional<std::wstring> before[] = {std::nullopt, L"", L"old value"};
    const std::optional<std::wstring> during[] = {std::nullopt, L"", L"new value"};
    for (const auto& was : before) {
        for (const auto& set : during) {
            SetEnvironmentVariableW(L"KVT_SCOPED_PROBE", was ? was->c_str() : nullptr);
            {
                ScopedEnvironment changed(EnvironmentChanges{{L"KVT_SCOPED_PROBE", set}, {L"KVT_SCOPED_PROBE", L"x"}});
                EXPECT_EQ(Variable(L"KVT_SCOPED_PROBE"), L"x");
            }
            EXPECT_EQ(Variable(L"KVT_SCOPED_PROBE"), was) << (was ? "was set" : "was absent");
        }
    }
    SetEnvironmentVariableW(L"KVT_SCOPED_PROBE", nullptr);
}

// A program started with changes sees them (set, removed, and text outside the ANSI code page); the
// test program's own environment stays as it is.
TEST(TestSupport, ProgramStartedWithAnEnvironmentSeesItsChangesAndTheTestKeepsItsOwn) {
    ScopedEnvironment own(EnvironmentChanges{{L"KVT_CHILD_GONE", L"present"}, {L"KVT_CHILD_SET", std::nullopt}});
    TempFolder folder;
    const std::wstring wideFolder = AnsiToWide(folder.path()) + L"\x0394\x03bf\x03ba";
    ASSERT_TRUE(CreateDirectoryW(wideFolder.c_str(), nullptr));
    const ProcessResult result = RunProcess(
        "cmd.exe /c if \"%KVT_CHILD_SET%\"==\"child\" if not defined KVT_CHILD_GONE if exist \"%TMP%\" exit 7", kHangCeilingMs,
        "", EnvironmentChanges{{L"KVT_CHILD_SET", L"child"}, {L"kvt_child_gone", std::nullopt},
                               {L"TMP", wideFolder}});
    ASSERT_TRUE(result.started) << result.startError;
    EXPECT_EQ(result.exitCode, 7u);
    EXPECT_EQ(Variable(L"KVT_CHILD_GONE"), L"present");
    EXPECT_EQ(Variable(L"KVT_CHILD_SET"), std::nullopt);
}

TEST(TestSupport, HostCommandOutputIsCaptured) {
    std::string output;
    EXPECT_EQ(0, RunHostCommand("echo \"a b\"; echo 'c\\d'", &output));
    EXPECT_EQ("a b\nc\\d\n", output);
}

namespace {

// Leaves the value in a wide stretch of the stack below the caller, where the frames of the calls that
// follow will lie: what those calls leave unset then reads as this value.
__attribute__((noinline)) void FillStackBelowWith(HANDLE value) {
    volatile HANDLE area[16384];
    for (auto& slot : area) slot = value;
}

} // namespace

// Wine starts a host program without handing back a process or thread handle: whatever the returned
// handles hold is no handle of ours, and closing it closed a server socket of the test that ran the
// command.
TEST(TestSupport, HostCommandLeavesTheCallersHandlesOpen) {
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(nullptr, event);
    for (int i = 0; i < 3; ++i) {
        FillStackBelowWith(event);
        ASSERT_EQ(0, RunHostCommand("true"));
        DWORD flags = 0;
        ASSERT_TRUE(GetHandleInformation(event, &flags)) << "closed by host command " << i;
    }
    CloseHandle(event);
}

// Run only by the test below, through its own program.
TEST(TestSupport, DISABLED_HangsForever) { Sleep(INFINITE); }

// A test that hangs where no wait of its own gives up is named, and its program ends with a failure,
// instead of the runner killing the whole program later without a word.
TEST(TestSupport, AHangingTestIsNamedAndEndsItsProgram) {
    char program[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, program, MAX_PATH);
    TempFolder folder;
    const std::string output = folder / "output.txt";
    const ProcessResult result =
        RunProcess("cmd.exe /c \"\"" + std::string(program) +
                       "\" --gtest_also_run_disabled_tests --gtest_filter=TestSupport.DISABLED_HangsForever > \"" +
                       output + "\" 2>&1\"",
                   kHangCeilingMs, "", EnvironmentChanges{{L"KVT_TEST_HANG_LIMIT_MS", L"1000"}});
    ASSERT_TRUE(result.started) << result.startError;
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 3u);
    EXPECT_NE(ReadFileBytes(output).find("TestSupport.DISABLED_HangsForever has run for 1 s and hangs"),
              std::string::npos)
        << ReadFileBytes(output);
}
