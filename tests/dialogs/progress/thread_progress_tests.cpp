// What a worker's progress report writes into the variable store: the heartbeat always, and the text and
// numbers unless the markers keep them.
#include "script/script_globals.h"
#include "script/thread_progress.h"
#include "script/variables.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

// Checks what SetThreadProgress leaves in the global variable store, for single reports with
// markers and for several threads reporting at once. Each table case stores the values before,
// makes one report and compares what is read back. Values are held as text because a script can
// put anything into these variables, even words where numbers belong.
struct Stored {
    std::string text, position, max, min;
};

void Store(const Stored& s) {
    TVariableManager& v = GlobalVariables();
    v.SetValue("QORN_thProgressText", s.text);
    v.SetValue("QORN_thProgress", s.position);
    v.SetValue("QORN_thMax", s.max);
    v.SetValue("QORN_thMin", s.min);
}

Stored ReadBack() {
    TVariableManager& v = GlobalVariables();
    return {v.GetValue("QORN_thProgressText"), v.GetValue("QORN_thProgress"), v.GetValue("QORN_thMax"),
            v.GetValue("QORN_thMin")};
}

struct ReportCase {
    const char* name;
    Stored before;
    std::string text;
    int64_t position, max, min;
    Stored after;
};

// A position of -1 keeps all three numbers, so the 77 and 7 must not turn up in the result. $QORN$
// ignores every argument and writes the stored values again, so the 99s vanish too. The five
// gigabyte case passes through unscaled, since scaling is left to the refresh.
const std::vector<ReportCase> kReports = {
    {"full report", {"old", "1", "10", "0"}, "Copying", 40, 200, 5, {"Copying", "40", "200", "5"}},
    {"pure heartbeat", {"old", "1", "10", "0"}, "$IGNORE$", -1, 77, 7, {"old", "1", "10", "0"}},
    {"new text only", {"old", "1", "10", "0"}, "Waiting", -1, 77, 7, {"Waiting", "1", "10", "0"}},
    {"numbers only", {"old", "1", "10", "0"}, "$IGNORE$", 3, 9, 1, {"old", "3", "9", "1"}},
    {"five gigabytes", {"", "0", "100", "0"}, "Big", 5368709120LL, 5368709120LL, 0,
     {"Big", "5368709120", "5368709120", "0"}},
    {"stored values again", {"kept", "6", "60", "2"}, "$QORN$", 99, 99, 99, {"kept", "6", "60", "2"}},
    // A script that overwrote a number with text makes the stored report read 0, not fail.
    {"stored non-number", {"kept", "half", "60", "x"}, "$QORN$", 0, 0, 0, {"kept", "0", "60", "0"}},
};

class ThreadProgressReport : public ::testing::TestWithParam<ReportCase> {};

} // namespace

TEST_P(ThreadProgressReport, WritesWhatTheMarkersLeave) {
    const ReportCase& c = GetParam();
    Store(c.before);
    // A word no tick count can equal, so a report that skipped the heartbeat is noticed.
    GlobalVariables().SetValue("QORN_LastDelegateTick", "never");
    SetThreadProgress(c.text, c.position, c.max, c.min);
    Stored after = ReadBack();
    EXPECT_EQ(c.after.text, after.text);
    EXPECT_EQ(c.after.position, after.position);
    EXPECT_EQ(c.after.max, after.max);
    EXPECT_EQ(c.after.min, after.min);
    // Every report, even one that changes nothing else, is a heartbeat.
    const std::string tick = GlobalVariables().GetValue("QORN_LastDelegateTick");
    ASSERT_NE("never", tick);
    EXPECT_EQ(std::string::npos, tick.find_first_not_of("0123456789")) << tick;
}

INSTANTIATE_TEST_SUITE_P(Cases, ThreadProgressReport, ::testing::ValuesIn(kReports),
                         [](const ::testing::TestParamInfo<ReportCase>& info) {
                             // GoogleTest wants letters, digits and underscores in test names, so
                             // "five gigabytes" becomes five_gigabytes.
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

TEST(ThreadProgress, ReportsFromManyThreadsLeaveWholeValues) {
    Store({"start", "0", "100", "0"});
    constexpr int kThreads = 4, kReportsEach = 500;
    std::vector<HANDLE> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.push_back(CreateThread(
            nullptr, 0,
            [](void* arg) -> DWORD {
                // The thread's number travels inside the pointer value itself, so no thread
                // depends on the loop variable staying alive.
                const int id = static_cast<int>(reinterpret_cast<intptr_t>(arg));
                for (int i = 0; i < kReportsEach; ++i)
                    SetThreadProgress("thread " + std::to_string(id), i, 1000 + id, id);
                return 0;
            },
            reinterpret_cast<void*>(static_cast<intptr_t>(t)), 0, nullptr));
    }
    WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, INFINITE);
    for (HANDLE h : threads) CloseHandle(h);
    StoredProgress stored = ReadStoredProgress();
    // With 0 as the start position, rfind matches only at the beginning, which makes this a prefix
    // test.
    EXPECT_EQ(0u, stored.text.rfind("thread ", 0));
    // Each thread counts upwards, so the report stored last overall is also the last of its own
    // thread and carries 499, whichever thread wins.
    EXPECT_EQ(kReportsEach - 1, stored.position);
    // The maximum is 1000 plus the thread's number, so with four threads a whole value lies
    // between 1000 and 1003.
    EXPECT_GE(stored.max, 1000);
    EXPECT_LT(stored.max, 1000 + kThreads);
}
