// The watchdogs of the shared resource form guarding real worker threads after a cancel: a worker that
// keeps reporting survives, a silent one is ended with its done flag set, the two program waits end at
// the first tick, and a worker ended while it used the variable store leaves the store usable.
#include "dialogs/shared_resource_form.h"
#include "dialogs/watchdogs.h"
#include "script/wait_step.h"
#include "test_support.h"
#include "value_override.h"
#include "base/startup_state.h"
#include "script/script_globals.h"
#include "script/thread_progress.h"
#include "script/variables.h"
#include "script/worker_thread.h"
#include "ui/application.h"
#include "ui/timer.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>

using namespace dialogs;

namespace {

// How the worker behaves once it was asked to stop.
enum class AfterCancel { KeepsReporting, StaysSilent, WorksInTheVariableStore };

struct TestWorkerGlobals {
    AfterCancel behaviour = AfterCancel::StaysSilent;
    // How long a reporting worker goes on after the cancel before it ends by itself (INFINITE: until it
    // is ended).
    DWORD reportForMs = INFINITE;
    std::atomic<bool> started{false};
    bool done = false;
    bool finished = false;
} Probe;

class TestWorker : public script::TWorkerThread {
protected:
    void Execute() override {
        Probe.started = true;
        DWORD cancelSeenAt = 0;
        for (;;) {
            if (!Terminated()) {
                Sleep(5);
                continue;
            }
            if (!cancelSeenAt) cancelSeenAt = GetTickCount();
            switch (Probe.behaviour) {
            case AfterCancel::KeepsReporting:
                SetThreadProgress("$IGNORE$", -1, 0, 0);
                Sleep(20);
                if (Probe.reportForMs != INFINITE && GetTickCount() - cancelSeenAt >= Probe.reportForMs) return;
                break;
            case AfterCancel::StaysSilent: {
                // Busy in its own code, where the watchdog may end it at once (inside a system call it
                // waits for a safer moment, which would blur the timing this test looks at).
                volatile unsigned spin = 0;
                for (int i = 0; i < 200000; ++i) spin = spin + 1;
                break;
            }
            case AfterCancel::WorksInTheVariableStore: {
                // Most of its time inside the store's lock: the watchdog's tick almost always finds it there.
                TVariableManager& store = GlobalVariables();
                store.Lock(true);
                store.SetValue("WORKERSCRATCH", "busy");
                Sleep(20);
                store.Unlock(true);
                Sleep(2);
                break;
            }
            }
        }
    }
    void Finish() override {
        Probe.finished = true;
        Probe.done = true;
    }
};

class Watchdogs : public ::testing::Test {
protected:
    void SetUp() override {
        ui::InitApplication();
        Probe.started = false;
        Probe.done = false;
        Probe.finished = false;
        Probe.reportForMs = INFINITE;
        GlobalVariables().SetValue("QORN_IsCancelled", "FALSE");
        GlobalVariables().SetValue("QORN_LastDelegateTick", "1");
        EnsureImageListPool();
    }
    void TearDown() override {
        GlobalVariables().SetValue("QORN_IsCancelled", "FALSE");
        FreeImageListPool();
    }
    // Only a run with a wizard can be cancelled: its wait turns the message loop the timers need.
    kvt::test::ValueOverride<bool> silent{Startup().SilentMode, false};
    // Runs a worker to its end, cancelling the run once it has started; the watchdog id's timer runs at
    // intervalMs. Returns the milliseconds from the cancel to the end of the wait.
    DWORD RunCancelled(WatchdogId id, AfterCancel behaviour, int intervalMs, TestWorker& worker) {
        Probe.behaviour = behaviour;
        ImageListPool()->WatchdogTimer(id).SetInterval(intervalMs);
        DWORD cancelledAt = 0;
        // Cancels from a timer once the worker runs, as the user's click would.
        UINT_PTR cancel = ui::StartTimer(50, [&] {
            if (Probe.started && !cancelledAt) {
                cancelledAt = GetTickCount();
                GlobalVariables().SetValue("QORN_IsCancelled", "TRUE");
            }
        });
        script::RunWorkerToEnd(worker, {[] { return Probe.done; }, WatchdogSwitch(id, worker, [] { Probe.done = true; })});
        ui::StopTimer(cancel);
        return GetTickCount() - cancelledAt;
    }
};

} // namespace

TEST_F(Watchdogs, TheWatchdogTableNamesEightTimersOfFiveSeconds) {
    const WatchdogId heartbeat[] = {WatchdogId::Plugin, WatchdogId::FindFiles, WatchdogId::DirectExtract,
                                    WatchdogId::ExtractMedia, WatchdogId::GrabMedia, WatchdogId::CopyMedia};
    for (WatchdogId id : heartbeat) EXPECT_EQ(WatchdogRule::Heartbeat, RuleOf(id)) << TimerNameOf(id);
    EXPECT_EQ(WatchdogRule::FirstTick, RuleOf(WatchdogId::RunApp));
    EXPECT_EQ(WatchdogRule::FirstTick, RuleOf(WatchdogId::RunAs));
    TImageListPool& pool = *ImageListPool();
    for (int i = 0; i < kWatchdogCount; ++i) {
        auto id = static_cast<WatchdogId>(i);
        ui::Timer& timer = pool.WatchdogTimer(id);
        EXPECT_EQ(TimerNameOf(id), timer.Name());
        EXPECT_EQ(5000, timer.Interval());
        EXPECT_FALSE(timer.Enabled());
        EXPECT_EQ(&timer, pool.FindComponent(TimerNameOf(id)));
    }
}

TEST_F(Watchdogs, ASilentWorkerIsEndedFiveSecondsAfterTheCancel) {
    TestWorker worker;
    const DWORD elapsed = RunCancelled(WatchdogId::FindFiles, AfterCancel::StaysSilent, kWatchdogIntervalMs, worker);
    EXPECT_TRUE(Probe.done);
    EXPECT_FALSE(Probe.finished) << "a killed worker's finisher never runs";
    EXPECT_TRUE(worker.HasEnded());
    EXPECT_FALSE(worker.Failure().empty()) << "the statement must not take the cut-off work for a result";
    EXPECT_GE(elapsed, 4900u);
    EXPECT_FALSE(WatchdogArmed(WatchdogId::FindFiles));
}

TEST_F(Watchdogs, AWorkerThatKeepsReportingSurvivesAndEndsByItself) {
    // Reporting many times a watchdog interval, through two of its looks: only a worker starved for a
    // whole interval could be taken for a silent one, and the interval is the engine's own.
    Probe.reportForMs = 2 * kWatchdogIntervalMs + 1000;
    TestWorker worker;
    RunCancelled(WatchdogId::Plugin, AfterCancel::KeepsReporting, kWatchdogIntervalMs, worker);
    EXPECT_TRUE(Probe.finished);
    EXPECT_TRUE(worker.Failure().empty());
    EXPECT_FALSE(WatchdogArmed(WatchdogId::Plugin));
}

TEST_F(Watchdogs, ProgramWaitsEndAtTheFirstTickEvenWhileReporting) {
    for (WatchdogId id : {WatchdogId::RunApp, WatchdogId::RunAs}) {
        Probe.done = Probe.finished = false;
        Probe.started = false;
        GlobalVariables().SetValue("QORN_IsCancelled", "FALSE");
        // It would report for ever: only the watchdog ends it.
        Probe.reportForMs = INFINITE;
        TestWorker worker;
        RunCancelled(id, AfterCancel::KeepsReporting, 300, worker);
        EXPECT_TRUE(Probe.done) << TimerNameOf(id);
        EXPECT_FALSE(Probe.finished) << TimerNameOf(id);
    }
}

TEST_F(Watchdogs, AWorkerEndedInsideTheVariableStoreLeavesItUsable) {
    TestWorker worker;
    RunCancelled(WatchdogId::CopyMedia, AfterCancel::WorksInTheVariableStore, 200, worker);
    EXPECT_TRUE(Probe.done);
    EXPECT_TRUE(worker.HasEnded());
    // Another thread takes the lock at once: the worker did not die holding it.
    HANDLE writer = CreateThread(
        nullptr, 0,
        [](void*) -> DWORD {
            GlobalVariables().SetValue("AFTERKILL", "written");
            return 0;
        },
        nullptr, 0, nullptr);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(writer, kvt::test::kHangCeilingMs)) << "the store stayed locked";
    CloseHandle(writer);
    EXPECT_EQ("written", GetVariable("AFTERKILL"));
    // And the main thread still handles its messages.
    bool ran = false;
    ui::Queue([&ran] { ran = true; });
    ui::ProcessMessages();
    EXPECT_TRUE(ran);
}
