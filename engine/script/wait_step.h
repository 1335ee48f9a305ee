// The wait step of every long statement: one turn of a wait loop for a worker.
#pragma once

#include <functional>

namespace script {

class TWorkerThread;

// The silent flag decides how the step waits; it defaults to the run's own. Tests replace it.
struct WaitStepLinks {
    std::function<bool()> silentMode;
};
WaitStepLinks& WaitLinks();
void ResetWaitLinks();

// One step of a wait loop for a worker (thread may be null). Main thread only.
void WaitStep(TWorkerThread* thread);

} // namespace script
