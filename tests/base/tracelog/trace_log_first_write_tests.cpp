// The first-write flag is one per process: the case of a file that cannot be emptied at the first write
// runs in a fresh process.
#include "base/trace_log.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

using namespace kvt::test;

TEST(TraceLogFirstWrite, FileThatCannotBeEmptiedIsEmptiedByTheNextLine) {
    RunTestInFreshProcess("TraceLogFirstWrite.DISABLED_InAFreshProcess");
}

TEST(TraceLogFirstWrite, DISABLED_InAFreshProcess) {
    TempFolder folder;
    const std::string file = folder / "trace.log";
    WriteFileBytes(file, "ANSI lines of an earlier run\r\n");
    TraceLogFile = file;

    HANDLE held = CreateFileA(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    TraceLog("<Kovalta>");
    CloseHandle(held);
    EXPECT_EQ(ReadFileBytes(file), "ANSI lines of an earlier run\r\n") << "the line is lost, the file untouched";

    TraceLog("  <SetupSplash>");
    EXPECT_EQ(ReadUtf16LeFile(file), L"  <SetupSplash>\r\n");
    TraceLog("    <StubSize>");
    EXPECT_EQ(ReadUtf16LeFile(file), L"  <SetupSplash>\r\n    <StubSize>\r\n");
    TraceLogFile.clear();
}
