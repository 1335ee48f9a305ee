// A run that shows nothing makes no application window at start; its first worker makes it, because the
// worker's finisher wakes the main thread through it. A program of its own: no test before these may
// have made the window.
#include "reporting_worker.h"
#include "script/wait_step.h"
#include "value_override.h"
#include "base/startup_state.h"
#include "script/worker_thread.h"
#include "ui/application.h"

#include <gtest/gtest.h>

using namespace script;
using namespace worker_tests;

TEST(FirstWorkerWindow, TheMainThreadIsClaimedWithoutAWindowAndTheFirstWorkerMakesIt) {
    ui::ClaimMainThread();
    EXPECT_TRUE(ui::IsMainThread());
    EXPECT_EQ(nullptr, ui::ApplicationWindow());
    ui::ProcessMessages();  // nothing to handle, and still no window
    EXPECT_EQ(nullptr, ui::ApplicationWindow());

    kvt::test::ValueOverride<bool> silent(Startup().SilentMode, true);
    Globals.reports = 3;
    OwnedWorker<ReportingWorker> worker = StartWorker<ReportingWorker>();
    ASSERT_NE(nullptr, ui::ApplicationWindow()) << "the worker started before the window existed";
    while (!Globals.done) WaitStep(worker.get());
    const DWORD mainThread = GetCurrentThreadId();
    EXPECT_EQ(mainThread, Globals.finisherThread);
    ASSERT_EQ(3u, Globals.reportThreads.size());
    for (DWORD thread : Globals.reportThreads) EXPECT_EQ(mainThread, thread);
    // The wake-up the worker sends to the window after its finisher must not leave it blocked.
    worker->WaitFor();
    EXPECT_TRUE(worker->HasEnded());
}
