#include "test_support.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Every wait in a test gives up at kHangCeilingMs; a test still running well past it hangs somewhere no
// wait covers. The runner would kill the whole program later and print nothing of it, so the program
// names the test itself and ends. The test of this watch sets a shorter limit through the environment.
DWORD TestHangLimitMs() {
    char text[16] = {};
    const DWORD length = GetEnvironmentVariableA("KVT_TEST_HANG_LIMIT_MS", text, sizeof text);
    if (length > 0 && length < sizeof text) return static_cast<DWORD>(std::strtoul(text, nullptr, 10));
    return kvt::test::kHangCeilingMs + 120000;
}

class HangWatch : public testing::EmptyTestEventListener {
public:
    HangWatch() : limitMs_(TestHangLimitMs()) {
        InitializeCriticalSection(&lock_);
        testChanged_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        thread_ = CreateThread(nullptr, 0, &HangWatch::Watch, this, 0, nullptr);
    }
    ~HangWatch() override {
        EnterCriticalSection(&lock_);
        stopping_ = true;
        LeaveCriticalSection(&lock_);
        SetEvent(testChanged_);
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
        CloseHandle(testChanged_);
        DeleteCriticalSection(&lock_);
    }
    HangWatch(const HangWatch&) = delete;
    HangWatch& operator=(const HangWatch&) = delete;

    void OnTestStart(const testing::TestInfo& test) override {
        EnterCriticalSection(&lock_);
        running_ = std::string(test.test_suite_name()) + "." + test.name();
        LeaveCriticalSection(&lock_);
        SetEvent(testChanged_);
    }
    void OnTestEnd(const testing::TestInfo&) override {
        EnterCriticalSection(&lock_);
        running_.clear();
        LeaveCriticalSection(&lock_);
        SetEvent(testChanged_);
    }

private:
    static DWORD WINAPI Watch(void* self) {
        static_cast<HangWatch*>(self)->WatchTests();
        return 0;
    }

    void WatchTests() {
        for (;;) {
            // Each start or end restarts the limit; only one test running past it ends the program.
            const DWORD waited = WaitForSingleObject(testChanged_, limitMs_);
            EnterCriticalSection(&lock_);
            const std::string test = running_;
            const bool stopping = stopping_;
            LeaveCriticalSection(&lock_);
            if (stopping) return;
            if (waited == WAIT_OBJECT_0 || test.empty()) continue;
            std::fprintf(stderr, "\n%s has run for %lu s and hangs: the program ends here\n", test.c_str(),
                         static_cast<unsigned long>(limitMs_ / 1000));
            std::fflush(stdout);
            std::fflush(stderr);
            TerminateProcess(GetCurrentProcess(), 3);
        }
    }

    const DWORD limitMs_;
    CRITICAL_SECTION lock_;
    HANDLE testChanged_ = nullptr;
    HANDLE thread_ = nullptr;
    std::string running_;
    bool stopping_ = false;
};

} // namespace

int main(int argc, char** argv) {
    // A crashing test must not hang the run on a Wine debugger or error dialog.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    // What a test printed before the program was ended from outside must still reach the log.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new HangWatch);
    return RUN_ALL_TESTS();
}
