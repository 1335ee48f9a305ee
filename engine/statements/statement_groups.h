// The statement groups, one unit each: every group exports the kinds it runs (name, handler, result
// fields, own check), and the dispatch table joins them. A new kind of a group touches its unit only.
#pragma once

#include "script/statement_kind.h"

#include <vector>

// Flow control (statements_flow.cpp), with the stand-in of "Display Dialog" until the dialog statements
// are built: it takes its result from the executor's dialog link, so wizard navigation can run.
std::vector<StatementKind> FlowStatementKinds();
// Variables and text (statements_text.cpp).
std::vector<StatementKind> TextStatementKinds();
// File queries (statements_files.cpp).
std::vector<StatementKind> FileStatementKinds();
// Web media blocks, archive extraction and light-mode setups (statements_media.cpp).
std::vector<StatementKind> MediaStatementKinds();
// The kinds whose statements are not built yet (statements_pending.cpp): they are checked before the run
// as their groups will be, and run as if they did nothing.
std::vector<StatementKind> PendingStatementKinds();

// The end of a run closes the file that Read from Text File keeps open.
void CloseStatementTextFile();
