// The worker base under the faults a watchdog, a plug-in or a finisher can bring: killed workers, hardware
// faults, finishers that throw, wake-ups sent instead of posted, calls from the wrong thread, and nested
// redirection brackets on several threads.
#include "script/wow64_redirection.h"
#include "script/instance_data.h"
#include "script/wait_step.h"
#include "value_override.h"
#include "base/startup_state.h"
#include "script/redirection_bracket.h"
#include "script/script_globals.h"
#include "script/variables.h"
#include "script/worker_thread.h"
#include "base/os_identity.h"
#include "ui/application.h"
#include "ui/ui_error.h"

#include <thread>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

using namespace script;

namespace {

class WorkerBase : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        ui::InitApplication();
        silent.Set(GetParam());
    }
    kvt::test::ValueOverride<bool> silent{Startup().SilentMode, false};
};

// A worker whose work is given as a function; its finisher sets a flag (and may throw).
class LambdaWorker : public TWorkerThread {
public:
    LambdaWorker(std::function<void()> work, bool& done, bool throwInFinish = false)
        : work_(std::move(work)), done_(done), throwInFinish_(throwInFinish) {}

protected:
    void Execute() override { work_(); }
    void Finish() override {
        if (throwInFinish_) throw std::runtime_error("finisher failed");
        done_ = true;
    }

private:
    std::function<void()> work_;
    bool& done_;
    bool throwInFinish_;
};

bool RunToEnd(LambdaWorker& worker, bool& done) {
    return RunWorkerToEnd(worker, {[&done] { return done; }, {}});
}

// Another thread writes "after" into the variable store; true when it got in within timeoutMs. On false that
// thread may still wait for the store.
bool AnotherThreadWritesTheStore(DWORD timeoutMs) {
    struct Writer {
        static DWORD WINAPI Run(void*) {
            GlobalVariables().SetValue("QORN_StressValue", "after");
            return 0;
        }
    };
    HANDLE writer = CreateThread(nullptr, 0, &Writer::Run, nullptr, 0, nullptr);
    if (!writer) return false;
    const bool wrote = WaitRunningSynchronize(writer, timeoutMs);
    CloseHandle(writer);
    return wrote;
}

[[gnu::noinline]] void TouchNull() {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

// Grows the stack until it overflows; the volatile stop condition keeps the compiler from seeing an
// endless recursion.
volatile bool keepRecursing = true;
[[gnu::noinline]] int Recurse(int depth) {
    volatile char block[4096];
    block[0] = static_cast<char>(depth);
    if (!keepRecursing) return block[0];
    return Recurse(depth + 1) + block[0];
}

} // namespace

// A fault inside a worker's work ends that worker as a failure; the process and the wait go on.
TEST_P(WorkerBase, HardwareFaultsEndOnlyTheWorker) {
    for (auto fault : {&TouchNull, +[] { Recurse(0); }}) {
        bool done = false;
        LambdaWorker worker(fault, done);
        RunToEnd(worker, done);
        EXPECT_TRUE(done) << "the finisher ran after the fault";
        EXPECT_TRUE(worker.HasEnded());
        EXPECT_NE(std::string::npos, worker.Failure().find("hardware fault")) << worker.Failure();
    }
}

// A finisher that throws still ends the wait, in normal and silent runs, without spinning for ever.
TEST_P(WorkerBase, ThrowingFinisherStillEndsTheWait) {
    bool done = false;
    LambdaWorker worker([] {}, done, true);
    RunToEnd(worker, done);
    EXPECT_FALSE(done);
    EXPECT_TRUE(worker.Done());
    EXPECT_TRUE(worker.HasEnded());
}

// A worker killed while it waits inside a synchronised call leaves nothing behind that the next worker's
// synchronised calls need.
TEST_P(WorkerBase, KillInsideASynchronisedCallLeavesTheQueueUsable) {
    std::atomic<bool> inside{false};
    bool done = false;
    {
        OwnedWorker<LambdaWorker> stuck = StartWorker<LambdaWorker>(
            [&] {
                inside = true;
                ui::Synchronize([] {});
            },
            done);
        // The main thread does not serve the call: the worker stays blocked inside it until killed.
        while (!inside) Sleep(1);
        Sleep(100);
        stuck->Kill();
        EXPECT_TRUE(stuck->Done());
    }
    EXPECT_EQ(0u, ui::PendingCallCount());
    bool nextDone = false;
    int synchronised = 0;
    LambdaWorker next([&] { for (int i = 0; i < 50; ++i) ui::Synchronize([&] { ++synchronised; }); }, nextDone);
    RunToEnd(next, nextDone);
    EXPECT_TRUE(nextDone);
    EXPECT_EQ(50, synchronised);
}

INSTANTIATE_TEST_SUITE_P(NormalAndSilent, WorkerBase, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Silent" : "Normal"; });

// Only the owner type or the shared wait may start a worker: a worker object that could be started and
// then destroyed while its thread runs would run its derived code on a destroyed object.
template <typename W>
concept StartableByAnyone = requires(W& worker) { worker.Start(); };
static_assert(!StartableByAnyone<LambdaWorker>);

// A wake-up sent (not posted) to the application window ends the wait for a message.
TEST(Application, SentWakeUpEndsHandleMessage) {
    ui::InitApplication();
    ui::ProcessMessages();
    std::thread sender([] {
        Sleep(100);
        SendMessageA(ui::ApplicationWindow(), WM_NULL, 0, 0);
    });
    const DWORD start = GetTickCount();
    EXPECT_TRUE(ui::HandleMessage());
    EXPECT_LT(GetTickCount() - start, 5000u);
    sender.join();
}

// Thousands of queued calls leave at most one wake-up message in the main thread's queue.
TEST(Application, QueuedCallsShareOneWakeUpMessage) {
    ui::InitApplication();
    ui::ProcessMessages();
    int calls = 0;
    std::thread producer([&] {
        for (int i = 0; i < 5000; ++i) ui::Queue([&calls] { ++calls; });
    });
    producer.join();
    int wakeUps = 0;
    MSG message;
    while (PeekMessageA(&message, ui::ApplicationWindow(), ui::WM_KVT_WAKEUP, ui::WM_KVT_WAKEUP, PM_REMOVE)) {
        ++wakeUps;
        DispatchMessageA(&message);
    }
    EXPECT_EQ(1, wakeUps);
    ui::ProcessMessages();
    EXPECT_EQ(5000, calls);
}

// Threads that queue their next call as soon as the last one returned do not keep the main thread inside
// one pass for ever: a pass serves what was queued when it began, then messages and timers get their turn.
TEST(Application, OnePassServesOnlyTheCallsQueuedBeforeIt) {
    ui::InitApplication();
    ui::ProcessMessages();
    constexpr int kThreads = 32;
    std::atomic<bool> stop{false};
    std::atomic<int> served{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < kThreads; ++t)
        callers.emplace_back([&] {
            for (int i = 0; i < 2000 && !stop; ++i) ui::Synchronize([&served] { ++served; });
        });
    while (ui::PendingCallCount() < static_cast<size_t>(kThreads)) Sleep(1);
    const int before = served;
    ui::CheckSynchronize();
    const int inOnePass = served - before;
    stop = true;
    while (ui::PendingCallCount() > 0 || served < before + inOnePass) ui::CheckSynchronize();
    for (auto& caller : callers) {
        while (ui::PendingCallCount() > 0) ui::CheckSynchronize();
        caller.join();
    }
    EXPECT_GE(inOnePass, 1);
    EXPECT_LE(inOnePass, kThreads);
}

// A worker that is inside the variable store when its watchdog fires is ended only after it left the
// store: the store stays usable for everyone else.
TEST_P(WorkerBase, KillWaitsUntilTheWorkerLeftTheVariableStore) {
    std::atomic<bool> inside{false};
    bool done = false;
    {
        OwnedWorker<LambdaWorker> busy = StartWorker<LambdaWorker>(
            [&] {
                inside = true;
                for (;;) GlobalVariables().SetValue("QORN_StressValue", std::string(64, 'x'));
            },
            done);
        while (!inside) Sleep(1);
        for (int i = 0; i < 20; ++i) {
            Sleep(1);
            EXPECT_FALSE(busy->HasEnded());
        }
        busy->Kill();
        EXPECT_TRUE(busy->HasEnded());
        EXPECT_TRUE(busy->Done());
    }
    // Taken at once by another thread: the killed worker held nothing.
    EXPECT_TRUE(AnotherThreadWritesTheStore(5000));
    EXPECT_EQ("after", GlobalVariables().GetValue("QORN_StressValue"));
}

// Kills land anywhere in a worker that takes and gives up the store's lock all the time, also in the middle
// of taking or giving it up: the store is free for the next thread after every one of them.
TEST(WorkerBaseKills, RepeatedKillsOfAStoreWriterNeverLeaveTheStoreLocked) {
    ui::InitApplication();
    // The store comes into being here, as the engine's start makes it: not half-made inside a killed worker.
    GlobalVariables().SetValue("QORN_StressValue", "before");
    for (int round = 0; round < 300; ++round) {
        std::atomic<bool> inside{false};
        bool done = false;
        {
            OwnedWorker<LambdaWorker> busy = StartWorker<LambdaWorker>(
                [&] {
                    inside = true;
                    for (int i = 0;; ++i) GlobalVariables().SetValue("QORN_StressValue", std::to_string(i));
                },
                done);
            while (!inside) Sleep(0);
            Sleep(static_cast<DWORD>(round % 3));
            busy->Kill();
        }
        if (!AnotherThreadWritesTheStore(10000)) {
            ADD_FAILURE() << "the store stayed locked after kill " << round;
            std::fflush(stdout);
            std::_Exit(1);  // the writer waits for ever; the process cannot end normally
        }
    }
}

// A worker stuck while holding a lock the main thread needs is ended all the same once the kill's patience is
// spent: the kill returns instead of waiting for ever. Run in a child process, which the dead holder's lock
// may not outlive.
TEST(WorkerBaseDeathTest, KillOfAWorkerStuckInsideALockEndsAfterItsPatience) {
    EXPECT_EXIT(
        {
            ui::InitApplication();
            bool done = false;
            OwnedWorker<LambdaWorker> stuck = StartWorker<LambdaWorker>(
                [] {
                    GlobalVariables().Lock(true);
                    Sleep(INFINITE);
                },
                done);
            while (!GlobalVariables().IsLockedBy(stuck->ThreadId())) Sleep(1);
            const DWORD start = GetTickCount();
            stuck->Kill();
            const DWORD waited = GetTickCount() - start;
            std::exit(stuck->HasEnded() && stuck->Done() && waited >= 4000 && waited < 60000 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The message and queue handling of the main thread refuse a worker instead of handing it finishers.
TEST(Application, MainThreadCallsFromAWorkerAreReported) {
    ui::InitApplication();
    int refused = 0;
    std::thread worker([&] {
        for (auto call : {+[] { ui::HandleMessage(); }, +[] { ui::ProcessMessages(); },
                          +[] { ui::CheckSynchronize(); }, +[] { ui::StartTimer(10, [] {}); }}) {
            try {
                call();
            } catch (const ui::UiError&) {
                ++refused;
            }
        }
    });
    worker.join();
    EXPECT_EQ(4, refused);
}

namespace {

struct BracketLog {
    int disables = 0;
    int reverts = 0;
} Brackets;

BOOL WINAPI CountDisable(PVOID* oldValue) {
    InterlockedIncrement(reinterpret_cast<volatile LONG*>(&Brackets.disables));
    *oldValue = nullptr;
    return TRUE;
}

BOOL WINAPI CountRevert(PVOID) {
    InterlockedIncrement(reinterpret_cast<volatile LONG*>(&Brackets.reverts));
    return TRUE;
}

} // namespace

// An inner bracket does not switch the redirection back on inside an outer one, on each thread.
TEST(RedirectionBracket, NestsPerThread) {
    RedirectionFunctions saved = Redirection();
    Redirection().disable = CountDisable;
    Redirection().revert = CountRevert;
    OsIdentity os = ReadRealOsIdentity();
    os.wow64 = true;
    OverrideOsIdentity(os);
    kvt::test::ValueOverride<std::string> platform(InstanceGlobals().TargetPlatform, "x64");
    RedirectionState() = RedirectionGlobals();
    Brackets = BracketLog();
    {
        RedirectionOff outer;
        {
            RedirectionOff inner;
        }
        EXPECT_EQ(0, Brackets.reverts) << "the inner bracket switched the redirection back on";
        std::thread other([] {
            RedirectionOff force(true);
            RedirectionOff nested(true);
        });
        other.join();
    }
    EXPECT_EQ(Brackets.disables, Brackets.reverts);
    Redirection() = saved;
    RedirectionState() = RedirectionGlobals();
    ResetOsIdentity();
}
