// The statement executor: validates and runs a compiled script.
#pragma once

#include "startup/compiled_script.h"

// Runs the script to its end. Errors that leave the run are EngineError (the program block ends the
// process with exit code 11); the run's own exit code goes to Startup().ExitCode.
void ExecuteScript(TCompiledScript& script);
