// Handlers of the statement kinds, one unit per group; the dispatch table names them.
#pragma once

class StatementRun;

// Flow control (statements_flow.cpp).
void RunIf(StatementRun& run);
void RunElseIf(StatementRun& run);
void RunElse(StatementRun& run);
void RunNothing(StatementRun& run);
void RunWizardLoop(StatementRun& run);
void RunGoToLabel(StatementRun& run);
void RunTerminateInstall(StatementRun& run);
void RunTerminateWithExitCode(StatementRun& run);
void RunRebootComputer(StatementRun& run);
void RunRebootAndResume(StatementRun& run);

// Until the dialog statements are built: a Display Dialog takes its result from the executor's dialog
// link, so wizard navigation can run.
void RunDisplayDialogResult(StatementRun& run);
