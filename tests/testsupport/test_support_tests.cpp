#include "test_support.h"

#include <gtest/gtest.h>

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
