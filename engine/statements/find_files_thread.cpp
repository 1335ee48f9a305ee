/*
 * Runs the recursive file search on a worker thread while the calling thread waits. Inputs,
 * result, done flag and the pointer to the running thread all travel through one shared
 * FindFilesGlobals, so the design allows one search at a time: RunFileSearch fills the inputs and
 * the thread slot before it starts the worker, which moves its list into the result.
 */
#include "statements/find_files_thread.h"

#include "statements/file_statements.h"
#include "dialogs/watchdogs.h"

#include "script/redirection_bracket.h"
#include "base/script_errors.h"
#include "script/script_globals.h"
#include "script/thread_progress.h"
#include "script/variables.h"
#include "ui/application.h"

#include <cstdint>

FindFilesGlobals& FindFiles() {
    static FindFilesGlobals globals;
    return globals;
}

StringList SearchFilesWithProgress(const std::string& mask, bool recurse, bool listFolders) {
    FileSearchHooks hooks;
    hooks.progress = [](const std::string& text, int position) {
        if (position < 0) {
            SetThreadProgress(text, -1, 0, 0);
            return;
        }
        FindFilesGlobals& globals = FindFiles();
        // Folder reports arrive with position 0 and move the bar one step, from 100 back to 0;
        // file reports carry -1 and change the text.
        globals.FindFilesProgressCounter = (globals.FindFilesProgressCounter + 1) % 101;
        SetThreadProgress(text, globals.FindFilesProgressCounter, 100, 0);
    };
    hooks.stopRequested = [] {
        // With an empty slot no stop is reported, so a search called outside RunFileSearch runs to
        // its end.
        const TFindAllFilesThread* thread = FindFiles().FindFilesThread;
        return thread && thread->Terminated();
    };
    return GetFileListRecursive(mask, recurse, listFolders, hooks);
}

void TFindAllFilesThread::Execute() {
    FindFilesGlobals& globals = FindFiles();
    RedirectionOff redirection(true);
    StringList found =
        SearchFilesWithProgress(globals.FindFilesMask, globals.FindFilesRecurse, globals.FindFilesListFolders);
    globals.FindFilesResult = std::move(found);
}

void TFindAllFilesThread::Finish() { FindFiles().FindFilesDone = true; }

bool RunFileSearch(const std::string& mask, bool recurse, bool listFolders) {
    FindFilesGlobals& globals = FindFiles();
    globals.FindFilesMask = mask;
    globals.FindFilesRecurse = recurse;
    globals.FindFilesListFolders = listFolders;
    globals.FindFilesResult.Clear();
    globals.FindFilesDone = false;
    TFindAllFilesThread thread;
    globals.FindFilesThread = &thread;
    // The thread slot is cleared before the thread object goes, however the wait ends.
    struct SlotClear {
        ~SlotClear() { FindFiles().FindFilesThread = nullptr; }
    } slotClear;
    const bool cancelled = script::RunWorkerToEnd(
        thread, {[&] { return globals.FindFilesDone.load(); },
                 dialogs::WatchdogSwitch(dialogs::WatchdogId::FindFiles, thread, [] { FindFiles().FindFilesDone = true; })});
    globals.FindFilesDone = true;
    return cancelled;
}
