// The statement executor: validates a compiled script, prepares the run and runs its statements.
#pragma once

#include "script/compiled_script.h"

#include <string>

// Runs the script to its end. Errors before the run's own error handler takes over reach the caller;
// the run's exit code goes to Startup().ExitCode.
void ExecuteScript(TCompiledScript& script);

// The engine's exit code for a failed run: a run-time error in a statement ends with it unless the
// script has set another code.
inline constexpr uint32_t kExitFailedRun = 11;
// Validation refused the script: the process ends with this code before any statement runs.
inline constexpr uint32_t kExitInvalidScript = 314;

// Where Reboot and Resume leaves the command that continues the setup after the restart, and the name of
// its value: the eight characters of the product code after its opening brace.
inline constexpr const char* kRunOnceKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce\\";
std::string ResumeValueName();
