// The one table from statement kind to the code that runs it. A kind's statements live in a unit of
// their own (statements_*.cpp) and are entered here by name.
#pragma once

#include <string>
#include <vector>

class StatementRun;

using StatementHandler = void (*)(StatementRun&);

struct StatementKind {
    const char* name;
    StatementHandler handler;  // null while the kind is not built
};

// Every kind a compiled script may hold, in the order of their groups.
const std::vector<StatementKind>& StatementKinds();

// Kinds whose statements are not built yet: they run as if they did nothing. Each later unit takes its
// kinds off this list when it enters their handlers in the table.
const std::vector<std::string>& KindsNotYetBuilt();

// The handler of a kind (compared exactly); null for unknown kinds, "Label" and kinds not built yet.
StatementHandler FindStatementHandler(const std::string& kind);
