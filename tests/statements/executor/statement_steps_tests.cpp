// The steps statements share: making their web media block available, with the abort rule on failure.
#include "executor_fixture.h"

#include "script/run_state.h"
#include "statements/statement_steps.h"
#include "script/worker_thread.h"
#include "base/engine_error.h"
#include "ui/application.h"

namespace {

using namespace kvt::test;

// Exercises two steps that statements share, fetching a media block and waiting for a worker
// thread, with a recording function in place of the download and a sleeping thread as the worker.
// Each run is advanced onto its single statement before the step is called. Both steps follow the
// same rule on failure: the message goes to a box, then the run ends if ABORTONERROR is TRUE,
// otherwise ABORTEDONERROR becomes TRUE and the run goes on.
class StatementStepsTest : public ExecutorFixture {};

TEST_F(StatementStepsTest, MediaBlockStepFetchesInWebMediaModeAndAppliesTheAbortRuleOnFailure) {
    // The fields up to `fails` set up the round, the rest is what must be seen afterwards. A
    // failure that ends the run leaves ABORTEDONERROR at FALSE; only a failure the run survives
    // sets it, and the earlier failure case shows that a later fetch is then passed over.
    struct Case {
        const char* name;
        int mediaMode;
        std::string block;
        std::string abortOnError, abortedBefore;
        bool fails;
        bool fetched, box, ended;
        std::string abortedAfter;
    };
    const Case cases[] = {
        {"fetched", 2, "Disk1", "TRUE", "FALSE", false, true, false, false, "FALSE"},
        {"no block", 2, "", "TRUE", "FALSE", false, false, false, false, "FALSE"},
        {"not web media", 0, "Disk1", "TRUE", "FALSE", false, false, false, false, "FALSE"},
        {"earlier failure", 2, "Disk1", "FALSE", "TRUE", false, false, false, false, "TRUE"},
        {"failure ends the run", 2, "Disk1", "TRUE", "FALSE", true, true, true, true, "FALSE"},
        {"failure recorded", 2, "Disk1", "FALSE", "FALSE", true, true, true, false, "TRUE"},
    };
    for (const Case& c : cases) {
        ScriptData().MediaMode = c.mediaMode;
        TCompiledScript script = CompileInMemory({{"Install Files", {"a", "b", "c"}}});
        // The block is put straight into the entry of statement 0, so the script needs no Web
        // Media Block statement.
        script.MediaBlocks.Set(0, c.block);
        StatementRun run(script);
        run.loop.Advance();
        SetVariable("ABORTONERROR", c.abortOnError, "Test");
        SetVariable("ABORTEDONERROR", c.abortedBefore, "Test");
        std::vector<std::string> fetched;
        // The function holds references to this round's locals, so it must be replaced before the
        // next round's step. It records the block before it throws, which is why a failed download
        // still counts as fetched.
        RunLinks().prepareMediaBlock = [&](const std::string& block) {
            fetched.push_back(block);
            if (c.fails) throw EngineError("Download failed");
        };
        boxes.clear();
        RunMediaBlockStep(run);
        EXPECT_EQ(!fetched.empty(), c.fetched) << c.name;
        EXPECT_EQ(!boxes.empty(), c.box) << c.name;
        if (c.box) {
            EXPECT_EQ(boxes[0].text, "Download failed") << c.name;
        }
        EXPECT_EQ(run.Ended(), c.ended) << c.name;
        EXPECT_EQ(GetVariable("ABORTEDONERROR"), c.abortedAfter) << c.name;
    }
}

} // namespace

namespace {

// A worker that runs until it is asked to stop, or for a fixed time.
class SleepyWorker : public script::TWorkerThread {
public:
    SleepyWorker(bool& done, DWORD runMs) : done_(done), runMs_(runMs) {}
    // The thread uses this object's members, so it has to be finished before they are destroyed.
    ~SleepyWorker() override { WaitFor(); }
    bool stoppedEarly = false;

protected:
    void Execute() override {
        // The stop request is polled about every 10 ms, so a cancelled worker ends soon however
        // large runMs is.
        for (DWORD waited = 0; waited < runMs_; waited += 10) {
            if (Terminated()) {
                stoppedEarly = true;
                return;
            }
            Sleep(10);
        }
    }
    void Finish() override { done_ = true; }

private:
    bool& done_;
    DWORD runMs_;
};

class WorkerWaitTest : public ExecutorFixture {
protected:
    void SetUp() override {
        ExecutorFixture::SetUp();
        ui::InitApplication();
        statements = CompileInMemory({{"Find All Files", {"a", "b", "c", "FOUND"}}});
    }

    // One wait for a worker of runMs; returns whether the worker was stopped early.
    bool WaitOnce(StatementRun& run, DWORD runMs) {
        // `done` is declared before the worker because the worker writes to it by reference and
        // must be destroyed first.
        bool done = false;
        SleepyWorker worker(done, runMs);
        WorkerWait wait{[&done] { return done; }, [this](bool enable) { watchdogCalls.push_back(enable); },
                        "Cancel at Find-Files Time"};
        WaitForWorker(run, worker, wait);
        EXPECT_TRUE(done);
        EXPECT_FALSE(Executor().WorkerBusy);
        return worker.stoppedEarly;
    }

    TCompiledScript statements;
    std::vector<bool> watchdogCalls;
};

TEST_F(WorkerWaitTest, FinishedWorkerEndsTheWaitWithoutAnyBox) {
    for (bool silent : {false, true}) {
        Startup().SilentMode = silent;
        StatementRun run(statements);
        run.loop.Advance();
        SetVariable("QORN_IsCancelled", "FALSE", "Test");
        EXPECT_FALSE(WaitOnce(run, 50));
        EXPECT_TRUE(boxes.empty());
        EXPECT_FALSE(run.Ended());
        // An undisturbed wait makes only the closing call with false; the call with true appears
        // when the wait is cancelled.
        EXPECT_EQ(watchdogCalls, (std::vector<bool>{false}));
        watchdogCalls.clear();
    }
}

// The worker would run for 20 seconds, so an early stop can only come from the cancel. The
// variables carry over between the three waits: the first sets ABORTEDONERROR, which keeps the
// second from showing another box, and the third ends the run because ABORTONERROR is now TRUE.
TEST_F(WorkerWaitTest, CancelStopsTheWorkerReportsOnceAndFollowsTheAbortRule) {
    StatementRun run(statements);
    run.loop.Advance();
    SetVariable("QORN_IsCancelled", "TRUE", "Test");
    SetVariable("QORN_LastDelegateTick", "12345", "Test");
    SetVariable("QORN_LastActiveTick", "1", "Test");
    SetVariable("ABORTONERROR", "FALSE", "Test");
    SetVariable("ABORTEDONERROR", "FALSE", "Test");
    EXPECT_TRUE(WaitOnce(run, 20000));
    // The cancel copies the last delegate tick over the last active tick, so the 1 set above
    // becomes 12345.
    EXPECT_EQ(GetVariable("QORN_LastActiveTick"), "12345");
    EXPECT_EQ(watchdogCalls, (std::vector<bool>{true, false}));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Setup cancelled");
    EXPECT_EQ(GetVariable("ABORTEDONERROR"), "TRUE");
    EXPECT_FALSE(run.Ended());

    EXPECT_TRUE(WaitOnce(run, 20000));
    EXPECT_EQ(boxes.size(), 1u) << "a later cancelled wait shows no second box";

    SetVariable("ABORTONERROR", "TRUE", "Test");
    EXPECT_TRUE(WaitOnce(run, 20000));
    EXPECT_TRUE(run.Ended());
}

} // namespace
