// The run entry: hands the compiled script to the executor.
#pragma once

#include "script/compiled_script.h"

void RunSetupScript(TCompiledScript& script);
