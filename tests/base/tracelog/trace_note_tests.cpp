// Notes in the trace log: a reason written at the point of failure sits inside the block that is open,
// whatever depth that is, and stays one line.
#include "base/trace_log.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kvt::test;

namespace {

struct TraceFileScope {
    explicit TraceFileScope(const std::string& file) { TraceLogFile = file; }
    ~TraceFileScope() { TraceLogFile.clear(); }
};

} // namespace

TEST(TraceNote, IsIndentedIntoTheOpenBlockAndKeepsToOneLine) {
    TempFolder folder;
    const std::string file = folder / "trace.log";
    TraceFileScope scope(file);
    TraceLog("<Kovalta>");
    TraceNote("at the top\r\rtwo breaks\rone\r\nand a pair");
    TraceLog("  <RunScript>");
    TraceLog("    <qorn>");
    TraceNote("in the loop");
    // An entry framed by its own tags, and an empty one, open no block.
    TraceLog("    <DownloadFailed address=\"x\">refused</DownloadFailed>");
    TraceLog("    <Mark/>");
    TraceNote("still in the loop");
    TraceLog("    </qorn>");
    TraceNote("after the loop");
    TraceLog("  </RunScript>");
    TraceLog("</Kovalta>");
    TraceNote("after the end");

    const std::wstring text = ReadUtf16LeFile(file);
    EXPECT_EQ(WideToUtf8(text), "<Kovalta>\r\n"
                                "  at the top two breaks one and a pair\r\n"
                                "  <RunScript>\r\n"
                                "    <qorn>\r\n"
                                "      in the loop\r\n"
                                "    <DownloadFailed address=\"x\">refused</DownloadFailed>\r\n"
                                "    <Mark/>\r\n"
                                "      still in the loop\r\n"
                                "    </qorn>\r\n"
                                "    after the loop\r\n"
                                "  </RunScript>\r\n"
                                "</Kovalta>\r\n"
                                "after the end\r\n");
}
