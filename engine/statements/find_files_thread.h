// The file search of "Find All Files" on a worker thread: it reports each folder and file as progress, so
// a long search keeps the wizard alive and the watchdog informed, and stops early when the run is
// cancelled. The statement sets the inputs, starts the thread and waits with window messages flowing.
#pragma once

#include "base/string_list.h"
#include "script/worker_thread.h"

#include <atomic>
#include <string>

class TFindAllFilesThread;

// Inputs and results of the search; the statement writes the inputs just before the thread starts.
struct FindFilesGlobals {
    std::string FindFilesMask;
    bool FindFilesRecurse = false;
    bool FindFilesListFolders = false;
    // Set on the main thread: by the thread's finisher or by its watchdog.
    std::atomic<bool> FindFilesDone{false};
    TFindAllFilesThread* FindFilesThread = nullptr;
    StringList FindFilesResult;
    // Position of the cycling progress bar, 0 to 100.
    int FindFilesProgressCounter = 0;
};
FindFilesGlobals& FindFiles();

// The search of GetFileListRecursive, reporting progress and ending early once the running search thread
// has been asked to terminate.
StringList SearchFilesWithProgress(const std::string& mask, bool recurse, bool listFolders);

class TFindAllFilesThread : public script::TWorkerThread {
protected:
    void Execute() override;
    // Sets the done flag on the main thread.
    void Finish() override;
};

// Runs one search with the statement's inputs: resets the results, starts the thread and waits for it.
// On cancel (QORN_IsCancelled) the thread is asked to stop and its watchdog (tfafTimer) ends it when it has
// not reported progress within one interval. Returns whether the run was cancelled; the done flag is set
// afterwards in every case.
bool RunFileSearch(const std::string& mask, bool recurse, bool listFolders);
