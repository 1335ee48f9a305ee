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
