// The one table from statement kind to what the engine knows of it, joined from the statement groups.
#pragma once

#include "script/statement_kind.h"

#include <string>
#include <vector>

// Every kind a compiled script may hold, in the order of their groups.
const StatementKindTable& StatementKinds();

// The handler of a kind (compared exactly); null for unknown kinds and "Label".
StatementHandler FindStatementHandler(const std::string& kind);
