// One Windows Installer run: RunMsiWithProgress fills the run's inputs and waits, pumping the user
// interface, while TMSIThread writes the property file and the package edits, builds the command line,
// runs the package with the engine's external user interface (retrying while another installation runs)
// and turns the installer's answer into a result. Every installation, change and removal ends here.
#pragma once

#include "base/string_list.h"
#include "script/worker_thread.h"

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

// The run's inputs and outputs; written before the thread starts, read by it, outputs read after it ended.
struct MsiRunGlobals {
    std::string MsiPackagePath;
    std::string MsiVariablesText;
    std::string MsiPropertiesText;
    std::string MsiProductCode;
    bool MsiInstall = true;
    bool MsiAdvertise = false;
    bool MsiIsPatch = false;
    std::string MsiDataFolder;
    std::string MsiMediaFolder;
    std::string MsiInstallLocation;
    HWND MsiOwnerWindow = nullptr;
    std::string MsiFolder;
    std::string MsiMediaPackagePath;
    bool MsiRebootNeeded = false;
    bool MsiFailed = false;
    std::string MsiErrorText;
    // The last fatal-exit or error message the installer showed.
    std::string MsiLastMessage;
    // The texts of the installer's failure boxes (fatal exit, error, out of disk space) in this run, shown
    // or answered quietly, for the trace.
    std::vector<std::string> MsiFailureBoxes;
    // The installer's own answer to the run (ERROR_SUCCESS, 1603, ...); 0 when it was never called.
    UINT MsiResultCode = ERROR_SUCCESS;
    // The folder the product was installed from, as Apply Changes located it: the run's media folder.
    std::string SetupSourcesDir;
    // Handed to the pin step on the main thread.
    bool PinSyncAfter = false;
    StringList PinSyncOldList{true}, PinSyncNewList{true};
};
MsiRunGlobals& MsiRun();

// What the run reaches beyond the installer. Defaults are the real thing; tests replace what they must
// watch or cannot allow.
struct MsiRunnerLinks {
    // Taskbar and Start-menu pins: removes the pins of oldList that newList lacks (after = false), or
    // makes those of newList (after = true). Runs on the main thread.
    std::function<void(bool after, const StringList& oldList, const StringList& newList)> applyPinLists;
    // The pause between two tries while another installation runs.
    std::function<void(DWORD milliseconds)> sleep;
    // Called once the run's command line is built, before the installer is called (for the trace of tests).
    std::function<void(const std::string& commandLine)> commandLineBuilt;
};
MsiRunnerLinks& MsiRunLinks();
void ResetMsiRunLinks();

// Results of RunMsiWithProgress.
inline constexpr int kMsiRunCancelled = 0;
inline constexpr int kMsiRunDone = 1;
inline constexpr int kMsiRunDoneRestart = 2;
inline constexpr int kMsiRunFailed = -1;

// Main thread only. 1 done, 2 done and a restart is needed, -1 failed, 0 cancelled and failed (a cancel
// that did not make the installer fail counts as done). ErrorText is empty unless the run failed.
int RunMsiWithProgress(bool isPatch, const std::string& packagePath, const std::string& progressDialogFile,
                       const std::string& variablesText, const std::string& propertiesText,
                       const std::string& productCode, bool install, bool advertise, std::string& errorText,
                       const std::string& installLocation);

class TMSIThread : public script::TWorkerThread {
public:
    TMSIThread() : TWorkerThread(WakeUp::None) {}

    // False when this run advertises; else whether the installed copy was only advertised (its cache
    // folder holds "__ad").
    static bool IsAdvertisedInstall(bool advertise);
    static bool IsWinNT();
    static void ApplyPinLists(bool after, const StringList& oldList, const StringList& newList);

protected:
    void Execute() override;
    // Sets QORN_thFinished.
    void Finish() override;

private:
    void RunInstaller(bool productInstalled, bool quoteFolders, bool quotePackageFolder);
    void SyncApplyPinLists(bool after, const StringList& oldList, const StringList& newList);
};

// Deletes the installer's temporary-package values of the product (its code found in their names).
void PurgeTempPackages(const std::string& productCode);
// The system's text for an error code, without trailing blanks, control characters and full stops.
std::string SysErrorText(DWORD code);
// DOMAIN\account of the process on NT, the logged-on user on 9x; empty on any error.
std::string GetDomainUserName();
// One wait while another installation runs (1618): shows "Windows Installer" and dots, sleeps, and tells
// whether to stop trying (any other result, or a cancel).
bool MsiBusyWait(UINT result, std::string& dots);
// The property file's path: the temporary folder and the product code.
std::string MsiPropertyFilePath(const std::string& productCode);
// Removes the property files that killed or crashed runs of any product left in the temporary folder.
void RemoveStaleMsiPropertyFiles();
