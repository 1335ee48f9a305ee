// Statements that query or change files for the script. All of them see the real system folders on
// 64-bit Windows, and none stops the run on a file system error.
#include "statements/executor_links.h"
#include "statements/file_statements.h"
#include "statements/find_files_thread.h"
#include "script/redirection_bracket.h"
#include "script/run_state.h"
#include "base/script_errors.h"
#include "statements/statement_groups.h"
#include "statements/text_statements.h"
#include "script/variables.h"
#include "base/message_table.h"
#include "base/startup_state.h"
#include "base/system_probes.h"

#include <memory>

namespace {

// Put before the path, this marker makes Read from Text File return the rest of the file in one go
// instead of a single line.
constexpr const char kReadAllPrefix[] = "#READALL\\";

// The one file being read, kept open between statements so that each read goes on where the last
// one stopped.
std::unique_ptr<OpenTextFile>& ReadFile() {
    static std::unique_ptr<OpenTextFile> file;
    return file;
}

// The open file and its name in the run state are dropped together, so the name does not outlive
// the file.
void ForgetReadFile() {
    ReadFile().reset();
    Executor().OpenTextFileName.clear();
}

// Windows allocates the text, so it is freed with LocalFree after being copied. Inserts are
// ignored because no arguments are passed for them. A code without a text becomes, for example,
// "System error 12345".
std::string SystemMessage(DWORD code) {
    char* text = nullptr;
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length ? std::string(text, length) : "System error " + std::to_string(code);
    if (text) LocalFree(text);
    return TrimControls(message);
}

}  // namespace

void CloseStatementTextFile() { ForgetReadFile(); }

void RunGetTemporaryFile(StatementRun& run) {
    RedirectionOff redirection;
    run.SetResult(run.ResultField(), CreateTemporaryFile(Startup().EngineTempDir), run.ActionReason());
}

void RunDoesFileFolderExist(StatementRun& run) {
    RedirectionOff redirection;
    const std::string path = ExpandPath(run.Field(2));
    // Field 3 chooses the kind: true asks for a file, anything else for a folder, so a folder's
    // path tested as a file is not a match.
    const bool exists = IsTrueText(run.Field(3)) ? FileExistsAnsi(path) : DirectoryExistsAnsi(path);
    SetResultAsWritten(run.ResultField(), BoolToText(exists), run.ActionReason());
}

void RunCheckDiskSpace(StatementRun& run) {
    RedirectionOff redirection;
    run.SetResult(run.ResultField(), DiskSpaceText(ExpandPath(run.Field(2)), IsTrueText(run.Field(3))), run.ActionReason());
}

void RunDeleteFilesRecursive(StatementRun& run) {
    RedirectionOff redirection;
    DeleteFilesRecursive(ExpandPath(run.Field(1)));
}

void RunGetIniFileSettings(StatementRun& run) {
    RedirectionOff redirection;
    std::string value;
    try {
        value = ReadIniSetting(ExpandPath(run.Field(2)), ExpandVariables(run.Field(3)), ExpandVariables(run.Field(4)));
    } catch (const EngineError&) {
        // A setting that cannot be read gives the script an empty value; other kinds of exception
        // still pass through.
        value.clear();
    }
    SetResultAsWritten(run.ResultField(), value, run.ActionReason());
}

// Meant to be called in a loop until the end variable is TRUE. Reaching the end closes the file,
// so one more read of the same path starts again at the top.
void RunReadFromTextFile(StatementRun& run) {
    RedirectionOff redirection;
    std::string path = ExpandPath(run.Field(1));
    const bool readAll = path.rfind(kReadAllPrefix, 0) == 0;
    // sizeof counts the closing zero byte, hence the minus one: 9 characters are cut from the
    // front.
    if (readAll) path.erase(0, sizeof kReadAllPrefix - 1);
    const std::string lineName = run.ResultField(0);
    const std::string endName = run.ResultField(1);
    const std::string reason = run.ActionReason();
    // Both variables are defined up front, so the script can refer to them even when the file does
    // not open or is empty.
    DefineWhenMissing(lineName, reason);
    DefineWhenMissing(endName, reason);

    std::unique_ptr<OpenTextFile>& file = ReadFile();
    // The names are compared without regard to case. Reading another path drops the open file and
    // its position, so two files cannot be read in turns line by line.
    if (!file || !AnsiSameText(file->Path(), path)) {
        ForgetReadFile();
        file = OpenTextFile::Open(path);
        if (!file) {
            // A file that cannot be opened counts as ended, which lets a reading loop stop; the
            // line variable keeps its old value.
            SetResultAsWritten(endName, "TRUE", reason);
            return;
        }
        Executor().OpenTextFileName = path;
    }
    // An empty file is at its end at once: the line variable is not written and the end variable
    // becomes TRUE.
    if (!file->AtEnd()) SetResultAsWritten(lineName, readAll ? file->ReadAll() : file->ReadLine(), reason);
    const bool atEnd = file->AtEnd();
    if (atEnd) ForgetReadFile();
    SetResultAsWritten(endName, BoolToText(atEnd), reason);
}

void RunWriteToTextFile(StatementRun& run) {
    RedirectionOff redirection;
    const std::string path = ExpandPath(run.Field(1));
    const std::string text = ExpandVariables(run.Field(2));
    const bool atTop = IsTrueText(ExpandVariables(run.Field(3)));
    // A reader on the same file is closed before the write, so it neither holds the file open nor
    // keeps a position in the old contents. The next read starts from the top.
    if (ReadFile() && AnsiSameText(ReadFile()->Path(), path)) ForgetReadFile();
    const DWORD error = WriteLineToTextFile(path, text, atTop);
    if (error == 0) return;
    // LASTERROR is set before the abort rule is applied, so the reason is already in place for
    // whatever that rule sets off.
    SetVariable("LASTERROR", "Cannot write file \"" + path + "\": " + SystemMessage(error), run.ActionReason());
    run.ApplyAbortRule(run.ActionReason());
}

void RunFindAllFiles(StatementRun& run) {
    RedirectionOff redirection;
    const std::string reason = run.ActionReason();
    DefineWhenMissing(ResultVariableName(run.ResultField()), reason);
    const std::string mask = ExpandPath(run.Field(1));
    const bool recurse = IsTrueText(run.Field(2));
    const bool listFolders = IsTrueText(run.Field(3));
    Executor().WorkerBusy = true;
    bool cancelled = false;
    try {
        cancelled = RunFileSearch(mask, recurse, listFolders);
    } catch (...) {
        // The busy mark must not outlive a failed search, so it is cleared before the exception
        // goes on.
        Executor().WorkerBusy = false;
        throw;
    }
    if (cancelled) {
        // The cancel message is left out when ABORTEDONERROR is already true; the abort rule is
        // applied either way.
        if (!IsTrueText(GetVariable("ABORTEDONERROR"))) run.ShowErrorBox(kSetupCancelledText);
        run.ApplyAbortRule("Cancel at Find-Files Time", false);
    }
    Executor().WorkerBusy = false;
    StringList& found = FindFiles().FindFilesResult;
    run.SetResult(run.ResultField(), JoinFoundPaths(found), reason);
    // The list is shared between searches. It is emptied once its paths are joined into the
    // result, so they do not linger for the next search. After a cancel that returns here, the
    // paths found so far are still delivered.
    found.Clear();
}

// The numbers in resultFields are the fields that hold variable names, in the order ResultField
// counts them: for Read from Text File, index 0 is field 2 (the line) and index 1 is field 3 (the
// end mark).
std::vector<StatementKind> FileStatementKinds() {
    return {
        {.name = "Get Temporary File", .handler = RunGetTemporaryFile, .resultFields = {1}},
        {.name = "Does File/Folder Exist", .handler = RunDoesFileFolderExist, .resultFields = {1}},
        {.name = "Check Disk Space", .handler = RunCheckDiskSpace, .resultFields = {1}, .resultRequired = true},
        {.name = "Delete Files Recursive", .handler = RunDeleteFilesRecursive},
        {.name = "Find All Files", .handler = RunFindAllFiles, .resultFields = {4}, .resultRequired = true},
        {.name = "Get INI File Settings", .handler = RunGetIniFileSettings, .resultFields = {1}},
        {.name = "Read from Text File", .handler = RunReadFromTextFile, .resultFields = {2, 3}},
        {.name = "Write to Text File", .handler = RunWriteToTextFile},
    };
}
