#include "startup/run_setup_script.h"

#include "script/executor.h"

// The engine-cache tidying and the instance data written after a run join here with the engine-cache unit.
void RunSetupScript(TCompiledScript& script) { ExecuteScript(script); }
