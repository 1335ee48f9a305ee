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

// Variables and text (statements_text.cpp).
void RunSetVariable(StatementRun& run);
void RunLocalizationVariable(StatementRun& run);
void RunEvaluateExpression(StatementRun& run);
void RunMathematics(StatementRun& run);
void RunParseString(StatementRun& run);
void RunReplaceString(StatementRun& run);
void RunConvertCase(StatementRun& run);
void RunConvertPath(StatementRun& run);
void RunExtractPath(StatementRun& run);

// File queries (statements_files.cpp).
void RunGetTemporaryFile(StatementRun& run);
void RunDoesFileFolderExist(StatementRun& run);
void RunCheckDiskSpace(StatementRun& run);
void RunDeleteFilesRecursive(StatementRun& run);
void RunFindAllFiles(StatementRun& run);
void RunGetIniFileSettings(StatementRun& run);
void RunReadFromTextFile(StatementRun& run);
void RunWriteToTextFile(StatementRun& run);
// The end of a run closes the file that Read from Text File keeps open.
void CloseStatementTextFile();

// Until the dialog statements are built: a Display Dialog takes its result from the executor's dialog
// link, so wizard navigation can run.
void RunDisplayDialogResult(StatementRun& run);
