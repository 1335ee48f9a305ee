#include "startup/run_setup_script.h"

#include "statements/executor.h"
#include "script/run_state.h"
#include "script/statement_fields.h"
#include "services/engine_cache.h"

namespace {

// The cache must be tidied and the kept variables written also after a run that ended by an error.
void RunAfterRunCacheTasks(const std::string& msiFile) {
    CleanWebMediaCache(msiFile, ReplaceBuildConstants("#CACHESOURCES#"));
    SaveInstanceDataAfterRun(msiFile, Executor().InstalledInThisRun, Executor().EngineCacheRemoved);
}

} // namespace

void RunSetupScript(TCompiledScript& script) {
    try {
        ExecuteScript(script);
    } catch (...) {
        RunAfterRunCacheTasks(script.MsiFile);
        throw;
    }
    RunAfterRunCacheTasks(script.MsiFile);
}
