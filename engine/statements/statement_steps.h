// Steps that several statement kinds share around their own work.
#pragma once

#include "script/worker_thread.h"

#include <functional>
#include <string>

class StatementRun;

// Statements that need a web media block make it available first (media mode 2 only). A failure is
// reported in an error box and then follows the abort rule; unless that ends the run, the statement
// goes on either way.
void RunMediaBlockStep(StatementRun& run);

// A statement's wait for its worker thread.
struct WorkerWait {
    // Set by the worker's finisher on the main thread; the statement clears it before the wait.
    std::function<bool()> done;
    // Arms (true) or disarms (false) the worker's watchdog timer; empty: the engine's own watchdog.
    std::function<void(bool enable)> watchdog;
    // The abort rule's reason after a cancelled wait, e.g. "Cancel at Plug-In Time".
    std::string cancelReason;
};

// Starts the worker and waits for it (script::RunWorkerToEnd), keeping messages and synchronised calls
// flowing; returns once the thread has ended. A cancel by the user asks the worker to stop and arms its
// watchdog; after a cancelled wait "Setup cancelled" is shown
// (once per run: not when a failure was already recorded) and the abort rule applies.
void WaitForWorker(StatementRun& run, script::TWorkerThread& worker, const WorkerWait& wait,
                   const script::WorkerWaitTurn& turn = {});
