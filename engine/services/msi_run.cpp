/*
 * Carries out one Windows Installer job (install, advertise, patch or removal) on a worker thread
 * and turns its outcome into a result code and an error text. RunMsiWithProgress puts its
 * arguments into the globals behind MsiRun, clears what the last run left there, starts the thread
 * and waits for QORN_thFinished. On the thread, Execute settles the folders, writes the property
 * file and edits the package before RunInstaller calls the installer. A cancel travels the other
 * way through QORN_thCancelled, which the worker checks before the installer starts and after each
 * busy wait.
 */
#include "services/msi_run.h"

#include "base/message_table.h"
#include "base/os_identity.h"
#include "base/path_utils.h"
#include "base/startup_state.h"
#include "base/system_probes.h"
#include "base/trace_log.h"
#include "base/win_handles.h"
#include "script/compiled_script.h"
#include "script/instance_data.h"
#include "script/run_state.h"
#include "script/script_globals.h"
#include "script/thread_progress.h"
#include "script/variables.h"
#include "services/engine_cache.h"
#include "services/msi_api.h"
#include "services/msi_command_line.h"
#include "services/msi_package_edits.h"
#include "services/msi_property_file.h"
#include "services/msi_ui_handler.h"
#include "services/pinning.h"
#include "ui/application.h"

#include <vector>

namespace {

// Together with kSilentBusyTries this sets the silent limit: 191 tries have 190 waits between
// them, and 190 times 3141 ms is about 597 seconds.
constexpr DWORD kBusyRetryMs = 3141;
// Every log mode but files in use; the installer appends to the engine's trace and flushes each line.
constexpr DWORD kMsiLogModes = 0x3FDF;
constexpr DWORD kMsiLogAppendAndFlush = 3;
// In a silent run nobody can cancel the wait for another installation: it gives up after about ten
// minutes of tries.
constexpr int kSilentBusyTries = 191;

// commandLineBuilt gets a function that does nothing rather than staying empty, because
// RunInstaller calls it without testing it first.
MsiRunnerLinks DefaultLinks() {
    MsiRunnerLinks links;
    links.applyPinLists = ApplyPinLists;
    links.sleep = [](DWORD milliseconds) { Sleep(milliseconds); };
    links.commandLineBuilt = [](const std::string&) {};
    return links;
}

// The flag is plain text in the script variables and only the exact spelling "TRUE" counts.
// RunMsiWithProgress sets it to "FALSE" before the worker starts.
bool ThreadCancelled() { return GlobalVariables().GetValue("QORN_thCancelled") == "TRUE"; }

// The short form of a folder, with one trailing backslash; quote is set when it cannot be had or holds a
// blank (then the long form stays).
std::string ShortFolder(const std::string& folder, bool& quote) {
    // quote is only ever raised here, never cleared, so one flag can gather the answer for several
    // folders, as Execute does for the media and the data folder. The caller has to start it as
    // false.
    char buffer[MAX_PATH] = {};
    const DWORD length = GetShortPathNameA(folder.c_str(), buffer, sizeof buffer);
    // GetShortPathNameA returns 0 on failure, such as for a folder that does not exist, and the
    // needed size when the buffer is too small; in both cases the buffer holds no usable path.
    if (length == 0 || length >= sizeof buffer) {
        quote = true;
        return AddBackslash(folder);
    }
    const std::string shortForm = buffer;
    if (shortForm.find(' ') != std::string::npos) quote = true;
    return AddBackslash(shortForm);
}

// Removes the drive part: "C:\Setup\" gives "\Setup\", "\\server\share\Setup\" gives "\Setup\".
std::string WithoutDrive(const std::string& path) {
    if (path.size() >= 2 && path[1] == ':') return path.substr(2);
    if (path.rfind("\\\\", 0) == 0) {
        // The search starts behind the two leading backslashes. In "\\server\share\Setup\" it
        // finds positions 8 and 14, and the text from 14 on is the result; a path that ends at the
        // share name gives an empty text.
        size_t server = path.find('\\', 2);
        if (server == std::string::npos) return {};
        size_t share = path.find('\\', server + 1);
        return share == std::string::npos ? std::string() : path.substr(share);
    }
    return path;
}

// The result is one flat list: names at even positions, each value right behind its name.
std::vector<std::string> SplitPairs(const std::string& commaText) { return SplitCommaText(commaText); }

std::string CurrentDateTime() {
    // Both buffers start zeroed, so a failed format call adds an empty text instead of stray
    // bytes.
    char date[128] = {}, time[128] = {};
    GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, nullptr, nullptr, date, sizeof date);
    GetTimeFormatA(LOCALE_USER_DEFAULT, 0, nullptr, nullptr, time, sizeof time);
    return std::string(date) + " " + time;
}

// The installer thread's own block in the trace log; the values of secret variables stay out of it.
void WriteTraceBlock() {
    const MsiRunGlobals& run = MsiRun();
    // The hidden names come from the package itself, so they must be read before the variable and
    // property texts are put into the sections below, where masking needs them.
    const std::string hidden = ReadPackageProperty(run.MsiPackagePath, "MsiHiddenProperties");
    // A trace file that is not there yet starts empty (the log appends to what exists).
    if (!FileExistsAnsi(TraceLogFile)) script::UniqueHandle(CreateFileA(TraceLogFile.c_str(), GENERIC_WRITE, 0, nullptr,
                                                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    TraceLog("=== " + GetWizardTitle() + ": Applying Changes @" + CurrentDateTime() + " ===");
    TraceLog("");
    const std::pair<const char*, std::string> sections[] = {
        {"*** Variables ***", MaskSecretPairs(run.MsiVariablesText, hidden)},
        {"*** Properties ***", MaskSecretPairs(run.MsiPropertiesText, hidden)},
        {"*** MSI Database ***", run.MsiPackagePath},
        {"*** GUID ***", run.MsiProductCode},
        {"*** Data Directory ***", run.MsiDataFolder},
        {"*** Media Directory ***", run.MsiMediaPackagePath},
        {"*** MSI Directory ***", run.MsiFolder},
    };
    for (const auto& [head, value] : sections) {
        TraceLog(head);
        TraceLog(value);
        TraceLog("");
    }
    TraceLog("");
    TakeTraceFirstWrite();
}

// The property file goes with the run, however the run ends; while it runs the file is held open, so a
// later run of a killed or crashed engine can tell it from one in use.
class PropertyFileScope {
public:
    explicit PropertyFileScope(std::string path) : path_(std::move(path)) {}
    ~PropertyFileScope() {
        // The handle has to go first: while it is open, the deletion either fails or takes effect
        // only once the last handle is closed.
        held_.reset();
        DeleteFileA(path_.c_str());
    }
    PropertyFileScope(const PropertyFileScope&) = delete;
    PropertyFileScope& operator=(const PropertyFileScope&) = delete;
    void Write(const std::string& content) { held_ = WriteHeldPrivateFile(path_, content); }

private:
    std::string path_;
    script::UniqueHandle held_;
};

// Restores the current folder when the run ends.
class CurrentFolderScope {
public:
    // An empty folder leaves the current one as it is. The current folder belongs to the whole
    // process, so the change also holds for the installer thread while this object lives.
    explicit CurrentFolderScope(const std::string& folder) {
        char buffer[MAX_PATH] = {};
        if (GetCurrentDirectoryA(sizeof buffer, buffer)) saved_ = buffer;
        if (!folder.empty()) SetCurrentDirectoryA(folder.c_str());
    }
    ~CurrentFolderScope() {
        if (!saved_.empty()) SetCurrentDirectoryA(saved_.c_str());
    }
    CurrentFolderScope(const CurrentFolderScope&) = delete;
    CurrentFolderScope& operator=(const CurrentFolderScope&) = delete;

private:
    std::string saved_;
};

// Goes by the file extension, letter case ignored, and not by MsiIsPatch; Execute uses it to
// choose which folder to prepare.
bool IsMspFile(const std::string& path) {
    return AnsiSameText(ExtractFileExtNoDot(path), "msp");
}

// Repeats call until it returns something other than "busy", the silent limit is reached or the
// user cancels. In the last two cases the busy code itself comes back, and the callers record it
// as a failure. A run that is not silent has no limit of tries.
UINT RetryWhileBusy(const std::function<UINT()>& call) {
    std::string dots;
    const bool silent = IsTrueText(GlobalVariables().GetValue("SILENT"));
    for (int tries = 1;; ++tries) {
        const UINT result = call();
        if (result != kMsiInstallBusy || (silent && tries >= kSilentBusyTries)) return result;
        if (MsiBusyWait(result, dots)) return result;
    }
}

// Both restart codes mean that the work was done, so they count as success. RecordResult must
// treat the same three codes as no failure, or the pin lists and the reported result would
// disagree.
bool IsSuccess(UINT result) { return result == ERROR_SUCCESS || result == kMsiRebootInitiated || result == kMsiRebootRequired; }

// Only ever sets flags; clearing them is left to the start of RunMsiWithProgress. A restart code
// sets MsiRebootNeeded and leaves the error text alone.
void RecordResult(UINT result) {
    MsiRunGlobals& run = MsiRun();
    if (result == ERROR_SUCCESS) return;
    if (result == kMsiRebootInitiated || result == kMsiRebootRequired) {
        run.MsiRebootNeeded = true;
        return;
    }
    run.MsiFailed = true;
    run.MsiErrorText = SysErrorText(result);
}

} // namespace

// Created on first use and shared by the calling thread and the worker. No lock guards it here;
// the order does: RunMsiWithProgress fills it before the worker starts and reads the outcome after
// RunWorkerToEnd returns.
MsiRunGlobals& MsiRun() {
    static MsiRunGlobals globals;
    return globals;
}

// Handed out by reference so that single calls can be replaced; ResetMsiRunLinks puts the defaults
// back.
MsiRunnerLinks& MsiRunLinks() {
    static MsiRunnerLinks links = DefaultLinks();
    return links;
}

void ResetMsiRunLinks() { MsiRunLinks() = DefaultLinks(); }

namespace {

std::string PropertyFileFolder() {
    char buffer[MAX_PATH + 1] = {};
    // GetTempPathA returns 0 on failure and the needed size when the buffer is too small; both are
    // treated as having no temporary folder.
    const DWORD length = GetTempPathA(sizeof buffer, buffer);
    const std::string temp = length && length < sizeof buffer ? std::string(buffer) : std::string();
    return AddBackslash(temp);
}

} // namespace

std::string MsiPropertyFilePath(const std::string& productCode) { return PropertyFileFolder() + productCode; }

void RemoveStaleMsiPropertyFiles() {
    const std::string folder = PropertyFileFolder();
    // Without a temporary folder the pattern would search the current one.
    if (!folder.empty()) RemoveStalePropertyFiles(folder);
}

int RunMsiWithProgress(bool isPatch, const std::string& packagePath, const std::string& progressDialogFile,
                       const std::string& variablesText, const std::string& propertiesText,
                       const std::string& productCode, bool install, bool advertise, std::string& errorText,
                       const std::string& installLocation) {
    // Declared before everything else and so destroyed last: the former folder comes back only
    // after the thread object is gone.
    CurrentFolderScope folder(progressDialogFile.empty() ? std::string() : ExtractFilePath(progressDialogFile));
    MsiRunGlobals& run = MsiRun();
    run.MsiOwnerWindow = Executor().DialogWindowHandle;
    run.MsiInstallLocation = installLocation;
    run.MsiMediaFolder = run.SetupSourcesDir;
    run.MsiIsPatch = isPatch;
    run.MsiPackagePath = packagePath;
    run.MsiVariablesText = variablesText;
    run.MsiAdvertise = advertise;
    // Advertising counts as installing, so a false MsiInstall means removal throughout the run.
    // With install false and advertise true, this is true and no removal takes place.
    run.MsiInstall = install || advertise;
    run.MsiPropertiesText = propertiesText;
    run.MsiProductCode = productCode;
    run.MsiDataFolder = Startup().DataDir;

    TVariableManager& variables = GlobalVariables();
    // Both flags must be reset before the thread starts. A "TRUE" left in QORN_thFinished would
    // end the wait at once, and one left in QORN_thCancelled would keep Execute from calling the
    // installer.
    variables.SetValue("QORN_thFinished", "FALSE");
    variables.SetValue("QORN_thCancelled", "FALSE");
    run.MsiFailed = false;
    run.MsiRebootNeeded = false;
    run.MsiErrorText.clear();
    run.MsiLastMessage.clear();
    run.MsiFailureBoxes.clear();
    run.MsiResultCode = ERROR_SUCCESS;
    SetThreadProgress("", -1, 0, 0);

    // A scope object, so WorkerBusy is also cleared when an exception leaves the function. It
    // stands before the thread, which is therefore destroyed while the flag is still set.
    struct BusyScope {
        BusyScope() { Executor().WorkerBusy = true; }
        ~BusyScope() { Executor().WorkerBusy = false; }
    } busy;
    TMSIThread thread;
    script::WorkerWaitRule rule;
    rule.done = [] { return GlobalVariables().GetValue("QORN_thFinished") == "TRUE"; };
    // The installer thread has no watchdog: the installer rolls back on its own time. A cancel reaches it
    // through QORN_thCancelled, also when no progress display is on screen to forward it.
    rule.watchdog = [](bool enable) {
        if (enable) GlobalVariables().SetValue("QORN_thCancelled", "TRUE");
    };
    script::RunWorkerToEnd(thread, rule);
    // The thread's own failure text counts only when the run has recorded no failure, so that the
    // installer's reason is not overwritten.
    if (!thread.Failure().empty() && !run.MsiFailed) {
        run.MsiFailed = true;
        run.MsiErrorText = thread.Failure();
    }

    int result;
    // A cancel changes the result only of a failed run: with MsiFailed set it gives
    // kMsiRunCancelled instead of kMsiRunFailed. If the installer still finished its work, the
    // done or restart code is returned as usual.
    if (ThreadCancelled()) result = run.MsiFailed ? kMsiRunCancelled : run.MsiRebootNeeded ? kMsiRunDoneRestart : kMsiRunDone;
    else result = run.MsiFailed ? kMsiRunFailed : run.MsiRebootNeeded ? kMsiRunDoneRestart : kMsiRunDone;
    errorText = run.MsiErrorText;
    return result;
}

// Looks for a marker folder below the engine cache, under the root chosen by ALLUSERS. The root
// and the revision code are joined without a separator, so the root has to end with a backslash.
bool TMSIThread::IsAdvertisedInstall(bool advertise) {
    if (advertise) return false;
    const std::string marker =
        GetEngineCacheRoot(IsTrueText(GlobalVariables().GetValue("ALLUSERS"))) + ScriptData().RevisionCode + "\\__ad";
    return AnsiDirExists(marker);
}

bool TMSIThread::IsWinNT() { return IsWindowsNT(); }

void TMSIThread::ApplyPinLists(bool after, const StringList& oldList, const StringList& newList) {
    MsiRunLinks().applyPinLists(after, oldList, newList);
}

// The lambda captures nothing and finds its arguments in the MsiRun globals. They must stay
// unchanged until it has run.
void TMSIThread::SyncApplyPinLists(bool after, const StringList& oldList, const StringList& newList) {
    MsiRunGlobals& run = MsiRun();
    run.PinSyncAfter = after;
    run.PinSyncOldList = oldList;
    run.PinSyncNewList = newList;
    ui::Synchronize([] {
        MsiRunGlobals& globals = MsiRun();
        TMSIThread::ApplyPinLists(globals.PinSyncAfter, globals.PinSyncOldList, globals.PinSyncNewList);
    });
}

// This is the value that the done rule in RunMsiWithProgress waits for.
void TMSIThread::Finish() { GlobalVariables().SetValue("QORN_thFinished", "TRUE"); }

// The order matters: the folders must be final before the property file is written, since it
// records them, and both that file and the package edits must be complete before RunInstaller
// hands the package to the installer.
void TMSIThread::Execute() {
    MsiRunGlobals& run = MsiRun();
    PurgeTempPackages(run.MsiProductCode);

    // Two flags, because the package folder and the media and data folders are quoted
    // independently of each other.
    bool quotePackageFolder = false;
    run.MsiFolder = ShortFolder(ExtractFilePath(run.MsiPackagePath), quotePackageFolder);
    bool quoteFolders = false;
    if (IsMspFile(run.MsiPackagePath) && AnsiDirExists(run.MsiMediaFolder)) {
        run.MsiMediaFolder = ShortFolder(run.MsiMediaFolder, quoteFolders);
    } else {
        // The data folder is created before its short form is asked for below, since Windows gives
        // a short form only for a path that exists.
        AnsiForceDirs(run.MsiDataFolder);
    }
    if (AnsiDirExists(run.MsiDataFolder)) run.MsiDataFolder = ShortFolder(run.MsiDataFolder, quoteFolders);
    // The parent of the data folder without its drive: "C:\Cache\App\" loses its last backslash,
    // then its last part, which leaves "C:\Cache\", and ends as "\Cache\".
    run.MsiMediaPackagePath = WithoutDrive(AddBackslash(ExtractFilePath(RemoveBackslash(run.MsiDataFolder))));

    SetThreadProgress("Windows Installer", 0, 100, 0);
    const std::string propertyFile = MsiPropertyFilePath(run.MsiProductCode);
    // Lives until Execute returns and so outlasts RunInstaller; custom actions can read the file
    // during the whole installation.
    PropertyFileScope propertyFileScope(propertyFile);
    {
        PropertyFileInputs inputs;
        inputs.isPatch = run.MsiIsPatch;
        inputs.removal = !run.MsiInstall;
        inputs.mediaFolder = run.MsiMediaFolder;
        inputs.dataFolder = run.MsiDataFolder;
        inputs.mediaPackagePath = run.MsiMediaPackagePath;
        inputs.changeList = SplitPairs(run.MsiPropertiesText);
        inputs.variables = SplitPairs(run.MsiVariablesText);
        inputs.pathExists = [](const std::string& path) { return FileExistsAnsi(path) || AnsiDirExists(path); };
        MsiUiGlobals& ui = MsiUi();
        // Starts from fresh values, so that nothing from an earlier run in the same process stays,
        // such as its caption or quiet setting.
        ui = MsiUiGlobals{};
        // The bound i + 1 skips a lone name at the end: with three entries only the pair at 0 and
        // 1 is read. If a name occurs twice, the last value wins.
        for (size_t i = 0; i + 1 < inputs.variables.size(); i += 2) {
            if (AnsiSameText(inputs.variables[i], "SILENT")) ui.MsiQuiet = AnsiSameText(inputs.variables[i + 1], "TRUE");
            if (AnsiSameText(inputs.variables[i], "TITLE")) ui.MsiBoxCaption = inputs.variables[i + 1];
        }
        propertyFileScope.Write(FormatPropertyFile(inputs));
    }

    SetThreadProgress("$IGNORE$", 50, 100, 0);
    if (!run.MsiIsPatch) WriteRecordedProperties(run.MsiPackagePath);
    SetThreadProgress("$IGNORE$", 100, 100, 0);
    SetPackagePlatform(run.MsiPackagePath, InstanceGlobals().TargetPlatform);
    SetMsiWordCount(run.MsiPackagePath);

    // 5 is INSTALLSTATE_DEFAULT, an installed product; one that is merely advertised or unknown
    // gives false. The question comes before the installer runs, because the run itself changes
    // the answer.
    const bool productInstalled = MsiCalls().QueryProductState(run.MsiProductCode.c_str()) == 5;
    if (!ThreadCancelled()) RunInstaller(productInstalled, quoteFolders, quotePackageFolder);

    // The error text has three sources in falling order: the system's text for the code, the last
    // installer message, and a fixed message of the setup.
    if (run.MsiFailed && run.MsiErrorText.empty())
        run.MsiErrorText = !run.MsiLastMessage.empty() ? run.MsiLastMessage : SetupMessages[19];
    // find returns the first full stop, so the last one is cut only when it is the only one: "Disk
    // full." becomes "Disk full", while "Cannot open a.txt." stays whole.
    const size_t stop = run.MsiErrorText.find('.');
    if (stop != std::string::npos && stop + 1 == run.MsiErrorText.size()) run.MsiErrorText.pop_back();
}

void TMSIThread::RunInstaller(bool productInstalled, bool quoteFolders, bool quotePackageFolder) {
    MsiRunGlobals& run = MsiRun();
    MsiLibrary& msi = MsiCalls();
    TVariableManager& variables = GlobalVariables();
    // The engine's own block is written before logging is switched on, so it stands ahead of the
    // installer's lines in the shared file.
    if (!TraceLogFile.empty()) {
        AnsiForceDirs(ExtractFilePath(TraceLogFile));
        WriteTraceBlock();
        msi.EnableLog(kMsiLogModes, TraceLogFile.c_str(), kMsiLogAppendAndFlush);
    }
    msi.SetInternalUI(kMsiInternalUiLevel, nullptr);
    // The address of ReportMsiProgress travels as the context pointer, which the installer passes
    // back to the handler with each message.
    msi.SetExternalUI(MsiExternalUiHandler, kMsiUiFilter, reinterpret_cast<void*>(&ReportMsiProgress));
    // The handler is registered for the whole process, so it is taken off on every way out;
    // otherwise later installer calls would still reach it.
    struct ExternalUiScope {
        ~ExternalUiScope() { MsiCalls().SetExternalUI(nullptr, 0, nullptr); }
    } externalUi;

    const bool removal = !run.MsiInstall;
    if (removal && !run.MsiIsPatch)
        UpdateSourceList(ScriptData().ProductCode, run.MsiFolder, run.MsiDataFolder, run.MsiMediaPackagePath);

    MsiCommandInputs inputs;
    // A patch takes precedence: with MsiIsPatch set, the kind is Patch even when MsiInstall is
    // false.
    inputs.kind = run.MsiIsPatch ? MsiRunKind::Patch : removal ? MsiRunKind::Removal : MsiRunKind::Install;
    inputs.allUsers = variables.GetValue("ALLUSERS") == "TRUE";
    inputs.disableRollback = variables.GetValue("QORN_DISABLE_ROLLBACK") == "TRUE";
    inputs.disableRestartManager = variables.GetValue("QORN_DISABLE_VISTA_RESTART_MANAGER") == "TRUE";
    inputs.advertise = run.MsiAdvertise;
    inputs.productInstalled = productInstalled;
    // The marker folder counts only for an installed product; one left on disk without the product
    // gives false.
    inputs.advertisedInstall = productInstalled && IsAdvertisedInstall(run.MsiAdvertise);
    inputs.quoteFolders = quoteFolders;
    inputs.quotePackageFolder = quotePackageFolder;
    inputs.mediaFolder = run.MsiMediaFolder;
    inputs.dataFolder = run.MsiDataFolder;
    inputs.mediaPackagePath = run.MsiMediaPackagePath;
    inputs.packageFolder = run.MsiFolder;
    inputs.installLocation = run.MsiInstallLocation;

    // On Windows 9x a plain removal opens the package and sets its properties one by one, so it
    // has no command line, and commandLineBuilt receives an empty text.
    const bool win9xRemoval = removal && !run.MsiIsPatch && !IsWinNT();
    const std::string commandLine = win9xRemoval ? std::string() : BuildMsiCommandLine(inputs);
    MsiRunLinks().commandLineBuilt(commandLine);

    const StringList& installedPins = ScriptGlobals().InstalledPinRequests;
    const StringList& requestedPins = ScriptGlobals().PinRequests;
    SyncApplyPinLists(false, installedPins, requestedPins);

    UINT result = ERROR_SUCCESS;
    if (run.MsiIsPatch) {
        const std::string user = GetDomainUserName();
        // The media folder is added twice, without a user name for a per-machine installation and
        // with one for a per-user installation, so it is offered in either case. The results are
        // not checked.
        msi.SourceListAddSource(ScriptData().ProductCode.c_str(), nullptr, 0, run.MsiMediaFolder.c_str());
        msi.SourceListAddSource(ScriptData().ProductCode.c_str(), user.c_str(), 0, run.MsiMediaFolder.c_str());
        result = msi.ApplyPatch(run.MsiPackagePath.c_str(), nullptr, 0, commandLine.c_str());
        RecordResult(result);
    } else if (win9xRemoval) {
        // Declared outside the success branch because GetMode below still needs the open package
        // after the action has ended.
        MsiHandle package;
        result = msi.OpenPackage(run.MsiPackagePath.c_str(), package.receive());
        if (result == ERROR_SUCCESS) {
            const auto quoted = [&](const std::string& text) { return quoteFolders ? "\"" + text + "\"" : text; };
            msi.SetProperty(package.get(), "ALLUSERS", inputs.allUsers ? "1" : "");
            msi.SetProperty(package.get(), "REMOVE", "ALL");
            msi.SetProperty(package.get(), "SRCDIR", quoted(run.MsiDataFolder).c_str());
            msi.SetProperty(package.get(), "SOURCELIST", MsiSourceListText(inputs).c_str());
            msi.SetProperty(package.get(), "MEDIAPACKAGEPATH", quoted(run.MsiMediaPackagePath).c_str());
            // "R" stands for ReallySuppress: the installer does not restart the machine itself.
            // Whether a restart is due is read from GetMode afterwards.
            msi.SetProperty(package.get(), "REBOOT", "R");
            result = RetryWhileBusy([&] { return msi.DoAction(package.get(), "INSTALL"); });
        }
        if (result != ERROR_SUCCESS) {
            run.MsiFailed = true;
            run.MsiErrorText = SysErrorText(result);
        } else if (msi.GetMode(package.get(), kMsiRunModeRebootAtEnd) || msi.GetMode(package.get(), kMsiRunModeRebootNow)) {
            run.MsiRebootNeeded = true;
        }
    } else {
        result = RetryWhileBusy([&] { return msi.InstallProduct(run.MsiPackagePath.c_str(), commandLine.c_str()); });
        RecordResult(result);
    }

    run.MsiResultCode = result;
    // The second pin step depends on the outcome: a successful install passes the requested pins,
    // a failed removal passes the installed ones. A failed install and a successful removal skip
    // it.
    if (run.MsiInstall && IsSuccess(result)) SyncApplyPinLists(true, StringList(true), requestedPins);
    else if (removal && !IsSuccess(result)) SyncApplyPinLists(true, StringList(true), installedPins);
}

// Deletes the values whose names contain the product code in upper case. Only the code is
// converted, so a name matches only in that spelling. The code must not be empty, since an empty
// text is found in every name.
void PurgeTempPackages(const std::string& productCode) {
    const std::string key = AnsiUpperCase(productCode);
    script::RegistryKey packages;
    if (!packages.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\TempPackages",
                       0x2001F))
        return;
    // The names are collected first and deleted afterwards, because deleting a value during the
    // enumeration shifts the indexes and would skip entries.
    std::vector<std::string> names;
    char name[1024];
    for (DWORD index = 0;; ++index) {
        // Must be set anew in each round: the call overwrites it with the length of the name it
        // found.
        DWORD length = sizeof name;
        if (RegEnumValueA(packages.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(name, length);
    }
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        if (it->find(key) != std::string::npos) RegDeleteValueA(packages.get(), it->c_str());
}

std::string SysErrorText(DWORD code) {
    std::vector<char> buffer(10241);
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                        buffer.data(), static_cast<DWORD>(buffer.size()), nullptr);
    // An unknown code gives length 0 and so an empty text, which Execute then replaces. Trailing
    // line ends, blanks and full stops are cut: "Access is denied.\r\n" becomes "Access is
    // denied". The unsigned cast keeps accented letters, negative as plain char, from being cut as
    // well.
    std::string text(buffer.data(), length);
    while (!text.empty() && (static_cast<unsigned char>(text.back()) <= ' ' || text.back() == '.')) text.pop_back();
    return text;
}

std::string GetDomainUserName() {
    if (!IsWindowsNT()) {
        char buffer[260] = {};
        DWORD size = sizeof buffer;
        return GetUserNameA(buffer, &size) ? std::string(buffer) : std::string();
    }
    HANDLE rawToken = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &rawToken)) return {};
    script::UniqueHandle token(rawToken);
    DWORD size = 0;
    // This first call is expected to fail and only reports the size needed, which varies with the
    // length of the SID. The SID lies in the same buffer as the structure, so the buffer must last
    // until the account lookup is done.
    GetTokenInformation(rawToken, TokenUser, nullptr, 0, &size);
    if (!size) return {};
    std::vector<BYTE> user(size);
    if (!GetTokenInformation(rawToken, TokenUser, user.data(), size, &size)) return {};
    char account[256] = {}, domain[256] = {};
    DWORD accountSize = sizeof account, domainSize = sizeof domain;
    SID_NAME_USE use;
    if (!LookupAccountSidA(nullptr, reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, account, &accountSize, domain,
                           &domainSize, &use))
        return {};
    return std::string(domain) + "\\" + account;
}

// True tells the caller to stop trying: the result was not "busy", or the user cancelled during
// the wait.
bool MsiBusyWait(UINT result, std::string& dots) {
    if (result != kMsiInstallBusy) return true;
    // The dots show that the wait goes on: an empty text becomes ".", then "..", then "...", and
    // then "." again.
    dots = dots == "..." ? "." : dots + ".";
    SetThreadProgress("Windows Installer" + dots, 100, 100, 0);
    MsiRunLinks().sleep(kBusyRetryMs);
    // Checked after the sleep, so a cancel made during the wait takes effect before the next try.
    return ThreadCancelled();
}
