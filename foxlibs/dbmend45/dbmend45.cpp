// The function table the host reads from DBMEND45.FLL.
#include "fix_commands.h"

namespace {

void FOX_CALL FixDbf(fox::FoxParamBlock* parameters) {
    fox::RunGuarded([&] { dbmend::FixTableCommand(*parameters, true); });
}
void FOX_CALL Fix26(fox::FoxParamBlock* parameters) {
    fox::RunGuarded([&] { dbmend::FixTableCommand(*parameters, false); });
}
void FOX_CALL FixVersion(fox::FoxParamBlock* parameters) {
    fox::RunGuarded([&] { dbmend::FixVersionCommand(*parameters); });
}

// The dot marks an optional parameter, so the commands must look at the count before they read
// one.
const fox::FoxInfo kFunctions[] = {
    {"FIXDBF", FixDbf, 3, "C,.I,.I"},
    {"FIX26", Fix26, 3, "C,.I,.I"},
    {"FIXVERSION", FixVersion, 1, ".I"},
};

fox::FoxTable g_table = {nullptr, sizeof kFunctions / sizeof kFunctions[0], kFunctions};

} // namespace

const fox::FoxTable& fox::FoxLibraryTable() { return g_table; }
