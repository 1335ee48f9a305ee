// The wait step of every long statement: one turn of a wait loop for a worker.
#pragma once

namespace script {

class TWorkerThread;

// One step of a wait loop for a worker (thread may be null). Main thread only. A silent run has no window to
// keep painted: it waits on the worker itself instead of turning the message loop.
void WaitStep(TWorkerThread* thread);

} // namespace script
