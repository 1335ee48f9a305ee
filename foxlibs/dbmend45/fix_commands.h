// The FoxPro functions of the table header library.
#pragma once

#include "fox_api.h"

namespace dbmend {

// Set by FIXDBF and FIX26 before the shared routine runs.
struct CommandGlobals {
    bool TableFormatIsVfp = true;
};
CommandGlobals& Globals();

// The longest file name accepted is one character shorter than this.
constexpr size_t kFileNameLimit = 80;

void FixTableCommand(const fox::FoxParamBlock& parameters, bool visualFoxPro);
void FixVersionCommand(const fox::FoxParamBlock& parameters);

} // namespace dbmend
