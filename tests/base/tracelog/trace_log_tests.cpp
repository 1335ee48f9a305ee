#include "base/trace_log.h"
#include "base/os_identity.h"

#include "test_support.h"

#include <gtest/gtest.h>

using namespace kvt::test;

namespace {

std::string Utf16(const std::string& ascii) {
    std::string bytes;
    for (char c : ascii) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

} // namespace

// The first-write flag is one per process, so the whole life of the log is one test in order, in a fresh
// process.
TEST(TraceLog, FirstWriteTruncatesThenLinesAppendAsUtf16WithoutMark) {
    RunTestInFreshProcess("TraceLog.DISABLED_WholeLifeInAFreshProcess");
}

TEST(TraceLog, DISABLED_WholeLifeInAFreshProcess) {
    TempFolder folder;
    std::string file = folder / "trace.log";
    WriteFileBytes(file, "old content of an earlier run");

    TraceLogFile.clear();
    TraceLog("<Kovalta>");
    EXPECT_EQ("old content of an earlier run", ReadFileBytes(file)) << "no file named: nothing written";

    TraceLogFile = file;
    TraceLog("<Kovalta>");
    EXPECT_EQ(Utf16("<Kovalta>\r\n"), ReadFileBytes(file)) << "the first write empties the file, no BOM";

    TraceLog("  <SetupSplash>");
    EXPECT_EQ(Utf16("<Kovalta>\r\n  <SetupSplash>\r\n"), ReadFileBytes(file));
    EXPECT_EQ(2u * (9 + 2) + 2u * (15 + 2), ReadFileBytes(file).size());

    // A character of the ANSI code page beyond ASCII ends up as its UTF-16 code unit.
    TraceLog("caf\xE9");
    std::wstring text = ReadUtf16LeFile(file);
    EXPECT_EQ(L"caf\u00E9\r\n", text.substr(text.size() - 6));

    // Windows 9x writes ANSI lines to the same file.
    OsIdentity nineX;
    nineX.isNT = false;
    OverrideOsIdentity(nineX);
    TraceLog("9x");
    ResetOsIdentity();
    std::string bytes = ReadFileBytes(file);
    EXPECT_EQ("9x\r\n", bytes.substr(bytes.size() - 4));

    // A file in a missing folder loses the line and nothing else.
    TraceLogFile = folder / "missing/trace.log";
    TraceLog("lost");
    EXPECT_FALSE(PathExists(TraceLogFile));
    TraceLogFile.clear();
}

TEST(TraceLog, WideLineHasTwoBytesPerCharacter) {
    TempFolder folder;
    std::string file = folder / "line.bin";
    std::FILE* out = std::fopen(file.c_str(), "wb");
    ASSERT_NE(nullptr, out);
    WriteWideLine(out, "");
    WriteWideLine(out, "abc");
    std::fclose(out);
    EXPECT_EQ(Utf16("\r\nabc\r\n"), ReadFileBytes(file));
}
