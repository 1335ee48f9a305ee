#include "script/wait_step.h"

#include "script/worker_thread.h"
#include "base/startup_state.h"
#include "ui/application.h"

namespace script {

namespace {

// How long a silent wait without a worker sleeps at most: long enough not to spin the processor,
// short enough that the caller's poll loop notices its flag promptly.
constexpr DWORD kIdleWaitMs = 10;

} // namespace

void WaitStep(TWorkerThread* thread) {
    if (!Startup().SilentMode) {
        ui::HandleMessage();
        return;
    }
    if (thread && thread->Handle()) {
        thread->WaitFor();
        return;
    }
    // The caller polls a flag: sleep briefly, running what workers synchronise, instead of spinning.
    RunSynchronizeFor(kIdleWaitMs);
}

} // namespace script
