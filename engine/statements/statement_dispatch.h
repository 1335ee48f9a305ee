// The one table from statement kind to what the engine knows of it, joined from the statement groups.
#pragma once

#include "script/statement_kind.h"

#include <string>
#include <vector>

// Every kind a compiled script may hold, in the order of their groups.
const StatementKindTable& StatementKinds();

// Kinds whose statements are not built yet (no handler): they run as if they did nothing.
std::vector<std::string> KindsNotYetBuilt();

// The handler of a kind (compared exactly); null for unknown kinds, "Label" and kinds not built yet.
StatementHandler FindStatementHandler(const std::string& kind);
