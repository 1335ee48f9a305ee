// Placeholder until the statement executor lands: it is the one place the executor fills in. A script
// runs no statements and leaves the exit code as the program block set it.
#include "script/executor.h"

void ExecuteScript(TCompiledScript&) {}
