// The statement groups, one unit each: every group exports the kinds it runs (name, handler, result
// fields, own check), and the dispatch table joins them. A new kind of a group touches its unit only.
#pragma once

#include "script/statement_kind.h"

#include <vector>

// Flow control (statements_flow.cpp).
std::vector<StatementKind> FlowStatementKinds();
// Wizard dialogs, message boxes, balloons and the tray (statements_dialogs.cpp).
std::vector<StatementKind> DialogStatementKinds();
// Variables and text (statements_text.cpp).
std::vector<StatementKind> TextStatementKinds();
// File queries (statements_files.cpp).
std::vector<StatementKind> FileStatementKinds();
// "Run Program" and "Run Program As" (statements_programs.cpp).
std::vector<StatementKind> ProgramStatementKinds();
// The .NET tools: native images, installer classes, assembly registration (statements_dotnet.cpp).
std::vector<StatementKind> DotNetStatementKinds();
// The kinds whose statements are not built yet (statements_pending.cpp): they are checked before the run
// as their groups will be, and run as if they did nothing.
std::vector<StatementKind> PendingStatementKinds();

// The end of a run closes the file that Read from Text File keeps open.
void CloseStatementTextFile();
