// The worker model: a worker reports to the main thread through synchronised calls, ends with a
// finisher on the main thread that sets its done flag, and wakes the main thread waiting in WaitStep,
// in normal and in silent runs.
#include "reporting_worker.h"
#include "script/wait_step.h"
#include "value_override.h"
#include "base/startup_state.h"
#include "script/worker_thread.h"
#include "ui/application.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using namespace script;
using namespace worker_tests;

namespace {

// A worker that never synchronises, only stops when asked to.
struct StoppableGlobals {
    std::atomic<bool> started{false};
    bool done = false;
} Stoppable;

class StoppableWorker : public TWorkerThread {
protected:
    void Execute() override {
        Stoppable.started = true;
        while (!Terminated()) Sleep(5);
    }
    void Finish() override { Stoppable.done = true; }
};

class WorkerWait : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        ui::InitApplication();
        Globals = ReportingWorkerGlobals();
        Stoppable.started = false;
        Stoppable.done = false;
    }
    void SetSilent(bool silent) { silent_.Set(silent); }
    kvt::test::ValueOverride<bool> silent_{Startup().SilentMode, false};
};

} // namespace

TEST_P(WorkerWait, ReportingWorkerWakesTheWaitAndFinishesOnTheMainThread) {
    SetSilent(GetParam());
    Globals.reports = 3;
    OwnedWorker<ReportingWorker> worker = StartWorker<ReportingWorker>();
    int steps = 0;
    while (!Globals.done) {
        WaitStep(worker.get());
        ++steps;
    }
    DWORD mainThread = GetCurrentThreadId();
    EXPECT_EQ(mainThread, Globals.finisherThread);
    ASSERT_EQ(3u, Globals.reportThreads.size());
    for (DWORD thread : Globals.reportThreads) EXPECT_EQ(mainThread, thread);
    if (GetParam()) {
        EXPECT_EQ(1, steps) << "a silent step waits for the whole worker";
    }
    // The wake-up message the worker sends after its finisher must not leave it blocked for good.
    worker->WaitFor();
    EXPECT_TRUE(worker->HasEnded());
}

TEST_P(WorkerWait, FailingWorkerStillSetsItsDoneFlag) {
    SetSilent(GetParam());
    Globals.fail = true;
    OwnedWorker<ReportingWorker> worker = StartWorker<ReportingWorker>();
    while (!Globals.done) WaitStep(worker.get());
    EXPECT_EQ(GetCurrentThreadId(), Globals.finisherThread);
    worker->WaitFor();
}

INSTANTIATE_TEST_SUITE_P(NormalAndSilent, WorkerWait, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Silent" : "Normal"; });

TEST(WorkerWaitSilent, StepWithoutWorkerReturnsAndRunsQueuedCalls) {
    ui::InitApplication();
    kvt::test::ValueOverride<bool> silent(Startup().SilentMode, true);
    // A poll loop without a worker: each step must return (nothing to wait for) and must sleep rather
    // than spin, while still running what other threads queued for the main thread.
    FILETIME creation, exit, kernelBefore, userBefore, kernelAfter, userAfter;
    GetThreadTimes(GetCurrentThread(), &creation, &exit, &kernelBefore, &userBefore);
    DWORD start = GetTickCount();
    int steps = 0;
    while (GetTickCount() - start < 300) {
        WaitStep(nullptr);
        ++steps;
    }
    GetThreadTimes(GetCurrentThread(), &creation, &exit, &kernelAfter, &userAfter);
    auto ticks = [](const FILETIME& t) { return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    uint64_t busy100ns = ticks(kernelAfter) - ticks(kernelBefore) + ticks(userAfter) - ticks(userBefore);
    EXPECT_LT(steps, 100) << "the poll loop spins";
    EXPECT_LT(busy100ns, 1500000u) << "more than half of the wait was spent on the processor";

    bool ran = false;
    HANDLE thread = CreateThread(
        nullptr, 0, [](void* flag) -> DWORD {
            ui::Queue([flag] { *static_cast<bool*>(flag) = true; });
            return 0;
        },
        &ran, 0, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    WaitStep(nullptr);
    EXPECT_TRUE(ran);
}

TEST(WorkerThread, TerminateRequestEndsACooperativeWorker) {
    ui::InitApplication();
    Stoppable.done = false;
    OwnedWorker<StoppableWorker> worker = StartWorker<StoppableWorker>();
    while (!Stoppable.started) Sleep(1);
    worker->Terminate();
    while (!Stoppable.done) WaitStep(worker.get());
    worker->WaitFor();
    EXPECT_TRUE(worker->HasEnded());
}

TEST(WorkerThread, KillEndsTheThreadWithoutItsFinisher) {
    ui::InitApplication();
    Stoppable.started = false;
    Stoppable.done = false;
    OwnedWorker<StoppableWorker> worker = StartWorker<StoppableWorker>();
    while (!Stoppable.started) Sleep(1);
    worker->Kill();
    worker->WaitFor();
    EXPECT_TRUE(worker->HasEnded());
    ui::ProcessMessages();
    EXPECT_FALSE(Stoppable.done);
}

TEST(WorkerThread, ReleasingAnOwnedRunningWorkerWaitsForIt) {
    ui::InitApplication();
    Globals = ReportingWorkerGlobals();
    Globals.reports = 2;
    {
        OwnedWorker<ReportingWorker> worker = StartWorker<ReportingWorker>();
    }
    // The release ran the worker's synchronised calls while waiting, so the worker could end.
    EXPECT_TRUE(Globals.done);
    EXPECT_EQ(2u, Globals.reportThreads.size());
}

// Other workers that keep queueing calls keep the queue's event set all the time; a thread that ends by
// sending the main thread a message (as a leaving worker does) is still answered, so the wait for it ends.
TEST(WorkerThread, WaitForAThreadAnswersItsSentMessageWhileOthersKeepQueueingCalls) {
    ui::InitApplication();
    std::atomic<bool> stop{false};
    std::vector<HANDLE> callers;
    struct Caller {
        static DWORD WINAPI Run(void* stop) {
            while (!*static_cast<std::atomic<bool>*>(stop)) ui::Synchronize([] {});
            return 0;
        }
        static DWORD WINAPI Send(void*) {
            SendMessageA(ui::ApplicationWindow(), WM_NULL, 0, 0);
            return 0;
        }
    };
    for (int i = 0; i < 16; ++i) callers.push_back(CreateThread(nullptr, 0, &Caller::Run, &stop, 0, nullptr));
    RunSynchronizeFor(50);
    HANDLE sender = CreateThread(nullptr, 0, &Caller::Send, nullptr, 0, nullptr);
    ASSERT_NE(nullptr, sender);
    EXPECT_TRUE(WaitRunningSynchronize(sender, 10000));
    stop = true;
    for (HANDLE caller : callers) {
        EXPECT_TRUE(WaitRunningSynchronize(caller, 10000));
        CloseHandle(caller);
    }
    WaitRunningSynchronize(sender, 10000);
    CloseHandle(sender);
}
