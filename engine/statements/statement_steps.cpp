/*
 * Wraps the work of a statement in two shared steps: fetching its web media block beforehand, and
 * waiting for its worker thread. Both end a failure or cancel in the abort rule of the run.
 */
#include "statements/statement_steps.h"

#include "statements/executor_links.h"
#include "base/message_table.h"

#include "script/run_state.h"
#include "script/script_globals.h"
#include "script/variables.h"
#include "script/worker_thread.h"
#include "script/compiled_script.h"
#include "base/engine_error.h"

#include <exception>

void RunMediaBlockStep(StatementRun& run) {
    if (ScriptData().MediaMode != 2) return;
    const std::string block = run.script.MediaBlocks.LineOrEmpty(run.Index());
    if (block.empty() || IsTrueText(GetVariable("ABORTEDONERROR"))) return;
    try {
        // Thrown inside the try, so an engine without this link reports it like a failed download.
        if (!RunLinks().prepareMediaBlock) throw EngineError("Web media blocks cannot be fetched by this engine");
        RunLinks().prepareMediaBlock(block);
    } catch (const std::exception& error) {
        run.ShowErrorBox(error.what());
        run.ApplyAbortRule("Weblock Abort");
    }
}

void WaitForWorker(StatementRun& run, script::TWorkerThread& worker, const WorkerWait& wait,
                   const script::WorkerWaitTurn& turn) {
    ExecutorGlobals& globals = Executor();
    globals.WorkerBusy = true;
    // Clears the busy flag when the function is left, also by an exception out of the wait or the
    // abort rule.
    struct BusyEnd {
        ~BusyEnd() { Executor().WorkerBusy = false; }
    } busyEnd;
    if (!script::RunWorkerToEnd(worker, {wait.done, wait.watchdog}, turn)) return;
    if (!IsTrueText(GetVariable("ABORTEDONERROR"))) run.ShowErrorBox(kSetupCancelledText);
    run.ApplyAbortRule(wait.cancelReason, false);
}
