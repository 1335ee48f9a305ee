/*
 * Runs a compiled script from validation to clean-up. ExecuteScript builds a ScriptRunner, which
 * resets the globals, validates the script, bootstraps the variables and then loops over the
 * statements. Each turn first brings globals and variables into line with each other, then
 * refreshes the abort and progress state, and then calls the handler of the statement's kind with
 * the shared StatementRun. Handlers read their fields and set results through that object. Since
 * most statements change little, write counts and remembered inputs let a turn skip costly
 * refreshes, so whatever a refresh depends on must be part of those checks.
 */
#include "statements/executor.h"

#include "services/uninstall_registration.h"

#include "script/conditions.h"
#include "statements/executor_links.h"
#include "script/wait_step.h"
#include "script/media_eject.h"
#include "script/run_state.h"
#include "base/script_errors.h"
#include "script/script_globals.h"
#include "statements/statement_dispatch.h"
#include "script/statement_fields.h"
#include "script/validator.h"
#include "script/variables.h"
#include "base/trace_log.h"
#include "script/instance_data.h"
#include "base/message_table.h"
#include "base/os_identity.h"
#include "base/path_utils.h"
#include "base/startup_state.h"
#include "services/support_archive.h"
#include "base/system_probes.h"
#include "base/product_codes.h"
#include "ui/application.h"
#include "dialogs/dialog_runtime.h"
#include "dialogs/shared_resource_form.h"
#include "script/components.h"
#include "script/system_queries.h"
#include "services/engine_cache.h"
#include "services/msi_package_edits.h"
#include "statements/statement_groups.h"
#include "statements/translations.h"

#include <windows.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// The installed copy's components count towards the space already taken.
void ReadInstalledCopy(const std::string& datFile) {
    // Names and states are read after the instance data has been loaded. The sizes are added to
    // InstalledSize rather than assigned to it.
    ReadInstanceData(datFile, false, false);
    const StringList& names = ScriptGlobals().ComponentNames;
    for (const std::string& name : names)
        if (GetComponentState(name) && !IsComponentDeleted(name)) Components().InstalledSize += GetComponentSize(name);
}
// Field returns references, so its empty answer must be an object that outlives the call.
const std::string kNoField;
}

// A key found in no field store has no fields: every read gives empty text.
void StatementRun::LocateFields() const {
    const int count = script.Keys.Count();
    fieldPlaces_.assign(static_cast<size_t>(count), FieldPlace{});
    for (int i = 0; i < count; ++i) {
        // The first store that holds the key wins. The place keeps a pointer into
        // script.Parameters, so it is usable only while that container and its lists stay
        // unchanged.
        for (const StringList& store : script.Parameters) {
            const int at = store.IndexOf(script.Keys[i]);
            if (at < 0) continue;
            fieldPlaces_[static_cast<size_t>(i)] = FieldPlace{&store, at};
            break;
        }
    }
}

const std::string& StatementRun::Field(int n) const {
    if (fieldPlaces_.size() != static_cast<size_t>(script.Keys.Count())) LocateFields();
    const int index = Index();
    if (n < 0 || index < 0 || static_cast<size_t>(index) >= fieldPlaces_.size()) return kNoField;
    const FieldPlace& place = fieldPlaces_[static_cast<size_t>(index)];
    if (!place.store) return kNoField;
    const int line = place.keyLine + n;
    return line < place.store->Count() ? (*place.store)[line] : kNoField;
}

// For the kind "If" this gives "If Action". The reference points to reason_, whose text the next
// call replaces, so a caller that needs it longer must copy it.
const std::string& StatementRun::ActionReason() const {
    // Assigned in place, the text keeps its buffer from one statement to the next.
    reason_.assign(loop.Kind());
    reason_.append(" Action");
    return reason_;
}

// Relies on kind, which Dispatch sets before it calls the handler. An index the kind does not list
// raises through at().
std::string StatementRun::ResultField(size_t index) const { return Field(kind->resultFields.at(index)); }

void StatementRun::SetResult(const std::string& field, const std::string& value, const std::string& reason) const {
    const std::string name = VariableNameOfRef(field);
    // A missing variable is first created empty under its upper-case name, so new and existing
    // variables both get their value through AssignVariable.
    if (!VariableExists(name)) SetVariable(AnsiUpperCase(name), "", reason);
    AssignVariable(name, value, reason);
}

// An unattended run has nobody to confirm a box and would wait for ever: it shows none. Either way the
// reason stays in the trace, the only place a silent run can leave it.
void StatementRun::ShowErrorBox(const std::string& text, bool pause) const {
    TraceNote("Error: " + text);
    if (Startup().SilentMode) return;
    RunLinks().taskbarProgressState(true, !pause);
    RunLinks().messageBox(Executor().DialogWindowHandle, text, GetWizardTitle(), MB_ICONHAND);
    RunLinks().taskbarProgressState(false, false);
}

// Without ABORTONERROR the script goes on and only ABORTEDONERROR records the failure. Otherwise
// EndRun marks the run as ended, and Loop stops once the handler has returned.
void StatementRun::ApplyAbortRule(const std::string& reason, bool afterError) {
    if (!IsTrueText(GetVariable("ABORTONERROR"))) {
        SetVariable("ABORTEDONERROR", "TRUE", reason);
        return;
    }
    // The caller must not take a run that failed for one that succeeded.
    if (afterError && Startup().ExitCode == 0) Startup().ExitCode = kExitFailedRun;
    EndRun();
}

// Takes the first eight characters after the opening brace: a code starting "{1A2B3C4D-" gives
// "1A2B3C4D". The size test keeps substr from throwing on an empty code.
std::string ResumeValueName() {
    const std::string& code = ScriptData().ProductCode;
    return code.size() > 1 ? code.substr(1, 8) : std::string();
}

namespace {

constexpr const char* kInitialization = "Initialization";
// LoopTop handles window messages on turns whose counter is a multiple of this, such as 314 and
// 628. A larger value leaves windows unresponsive for longer, a smaller one costs time on simple
// statements.
constexpr int kMessagePumpInterval = 314;

struct KeyCloser {
    void operator()(HKEY key) const { RegCloseKey(key); }
};
using RegistryKeyHandle = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

// unique_ptr skips its deleter for null only. INVALID_HANDLE_VALUE must therefore be sorted out
// before a handle is stored, as TakeSingleInstanceMarker does.
struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using FileHandle = std::unique_ptr<void, HandleCloser>;

std::string TickText() { return std::to_string(static_cast<unsigned long>(GetTickCount())); }

// Kinds that only read and write script variables or steer the loop. After them the engine cache links
// can only have changed through one of the variables they are worked out from; every other kind may
// touch the registry or the file system, so the links are looked up afresh after it.
bool WorksOnVariablesOnly(const std::string& kind) {
    // The comparison is exact, case included. A kind left out merely costs a fresh lookup of the
    // links, while one listed wrongly would leave old links in use, so add a kind only when its
    // handler cannot touch the registry or the file system.
    static const char* const kinds[] = {"Set Variable", "Mathematics", "If", "Else If", "Else", "End",
                                        "Label", "GoTo Label", "Comment", "Ignore", "Wizard Loop",
                                        "Evaluate Expression", "Parse String", "Replace String", "Convert Case",
                                        "Extract Path", "Localization Variable"};
    for (const char* known : kinds)
        if (kind == known) return true;
    return false;
}

// What the engine cache links of the loop top were last worked out from.
struct CacheLinkInputs {
    bool allUsers = false;
    int mediaMode = 0;
    std::string overrideCache, title, productCode, revisionCode;
    // A further value that the links depend on must be compared here and also in QuietLoopTop or
    // NothingToRefresh, or the old links would stay in use after it changes.
    bool operator==(const CacheLinkInputs& other) const {
        return allUsers == other.allUsers && mediaMode == other.mediaMode && overrideCache == other.overrideCache &&
               title == other.title && productCode == other.productCode && revisionCode == other.revisionCode;
    }
};

// An empty path stays empty instead of gaining a lone backslash; "C:\Temp\setup.exe" gives
// "C:\Temp\".
std::string FolderWithBackslash(const std::string& path) {
    return path.empty() ? std::string() : AddBackslash(ExtractFilePath(path));
}

// The DATE and TIME texts. Reading the local time costs more than a simple statement, and formatting it
// more still, while the texts change at most once a second: the clock is read again only when the tick
// count has moved since the last reading, and the texts are formatted again only when the second has.
class ClockTexts {
public:
    // True when the texts changed.
    bool Refresh() {
        const DWORD tick = GetTickCount();
        if (valid_ && tick == tick_) return false;
        tick_ = tick;
        SYSTEMTIME now;
        GetLocalTime(&now);
        // The seconds alone would not do: 10:15:30 and 10:16:30 share the same second but need
        // different texts.
        if (valid_ && now.wSecond == at_.wSecond && now.wMinute == at_.wMinute && now.wHour == at_.wHour &&
            now.wDay == at_.wDay && now.wMonth == at_.wMonth && now.wYear == at_.wYear)
            return false;
        char text[256] = {};
        GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &now, nullptr, text, sizeof text);
        date_ = text;
        // Cleared so that a failed time format gives an empty text and not the date again.
        text[0] = '\0';
        GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &now, nullptr, text, sizeof text);
        time_ = text;
        at_ = now;
        valid_ = true;
        return true;
    }
    const std::string& Date() const { return date_; }
    const std::string& Time() const { return time_; }

private:
    bool valid_ = false;
    DWORD tick_ = 0;
    SYSTEMTIME at_{};
    std::string date_, time_;
};

void DeleteResumeEntries() {
    const std::string name = ResumeValueName();
    // Both roots are tried on their own. One that cannot be opened for writing, as the machine
    // root often cannot without administrator rights, is skipped. The result of the deletion is
    // ignored because usually there is no entry to delete.
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        HKEY raw = nullptr;
        if (RegCreateKeyExA(root, kRunOnceKey, 0, nullptr, 0, KEY_WRITE, nullptr, &raw, nullptr) != ERROR_SUCCESS)
            continue;
        RegistryKeyHandle key(raw);
        RegDeleteValueA(raw, name.c_str());
    }
}

// Creates every missing folder of path, recording each one created, so that they can be removed again.
bool ForceDirectoriesLogged(const std::string& path, std::vector<std::string>& created) {
    const std::string folder = RemoveBackslash(path);
    if (folder.empty()) return false;
    if (AnsiDirExists(folder)) return true;
    const std::string parent = RemoveBackslash(ExtractFilePath(folder));
    // Parents are made first, so for C:\A\B with C:\A missing too the list becomes C:\A, C:\A\B.
    // The test against folder ends the recursion where cutting the path yields nothing shorter.
    if (!parent.empty() && parent != folder && !ForceDirectoriesLogged(parent, created)) return false;
    if (!CreateDirectoryA(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
    created.push_back(folder);
    return true;
}

// Returns full paths, since the search data carries bare names only. Folders are left out, and a
// pattern without a match gives an empty list.
std::vector<std::string> ListFiles(const std::string& pattern) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(pattern.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(ExtractFilePath(pattern) + data.cFileName);
    } while (FindNextFileA(find, &data));
    FindClose(find);
    return names;
}

// A missing file leaves the list as it was; it is not cleared.
void LoadListIfPresent(const std::string& path, StringList& list) {
    if (FileExistsAnsi(path)) list.SetText(ReadCacheFile(path));
}

// Holds the state of one run. It keeps a reference to the script, which must outlive it, and
// indexes kinds_, variablesOnly_ and the field places by statement number, so the script's lists
// must not change between validation and the end of the loop.
class ScriptRunner {
public:
    explicit ScriptRunner(TCompiledScript& script)
        : script_(script), run_(script), packagePath_(script.MsiFile) {
        // The patch is looked for beside the package under the same base name: C:\Pkg\App.msi
        // gives C:\Pkg\App.msp. Without a package path there is no patch path either, and
        // PatchExists is false.
        if (!packagePath_.empty())
            patchPath_ = AddBackslash(ExtractFilePath(packagePath_)) + ExtractFileNameNoExt(packagePath_) + ".msp";
    }

    void Run();

private:
    void ResetWorkingState();
    // Called once by Run and again by ApplyCacheOverride whenever the script names a new cache
    // folder.
    void Bootstrap() {
        RunLinks().bootstrapInstance(packagePath_, Executor().ChangeList, ReplaceBuildConstants("#LOADOLDDATA#") == "TRUE");
    }
    void Validate();
    void DefineThreadVariables();
    void SetPreInitializationVariables();
    void CollectLabels();
    bool NothingToInstall() const;
    bool TakeSingleInstanceMarker();
    bool Prepare();
    void SetPredefinedVariables();
    void ReadInstalledPatchTarget();
    void RecordInstallTypes();
    bool ChooseLanguage();
    void InjectCommandLine();

    void ResolveStatements();
    void Loop();
    void LoopTop();
    bool QuietLoopTop();
    bool NothingToRefresh();
    void ApplyCacheOverride();
    void RefreshLanguage();
    void RefreshEngineCacheLinks();
    void PreDispatch();
    void RefreshAbort();
    void Dispatch();
    void EndOfRun();
    [[noreturn]] void FinishAfterEject();
    void Finish();
    void RuntimeError(const std::string& message);

    bool PatchExists() const { return !patchPath_.empty() && FileExistsAnsi(patchPath_); }
    std::string CacheFolderOfRevision(const std::string& revision) const {
        return GetEngineCacheRoot(UseCommonEngineCache(packagePath_)) + revision + "\\";
    }

    TCompiledScript& script_;
    // Each statement's kind, found once by the validation.
    ResolvedKinds kinds_;
    // Per statement, found once before the first: served by a plug-in library; leaves the machine alone.
    std::vector<char> variablesOnly_;
    StatementRun run_;
    std::string packagePath_;
    std::string patchPath_;
    FileHandle marker_;
    // The links cost registry and shell calls, far more than a simple statement: they are worked out
    // again only when their inputs change or a statement may have changed the machine.
    std::optional<CacheLinkInputs> linkInputs_;
    // Results of the last lookup in RefreshEngineCacheLinks; they may be relied on only while
    // linkInputs_ holds a value.
    std::string uninstallLink_, engineCache_;
    ClockTexts clock_;
    // What the loop top found when its refreshes had nothing to do, and the store's write count then: while
    // the count and the clock texts stay, the next turns only set the globals that mirror variables again.
    struct QuietTurn {
        uint32_t writes = 0;
        std::string logged, title, language, lastCacheOverride, loadedLanguage;
        bool silent = false;
        bool hideBrand = false;
    };
    std::optional<QuietTurn> quiet_;
    // The variables the loop top and the pre-dispatch read on every turn.
    struct WatchedVariables {
        using Slot = TVariableManager::Slot;
        Slot logged{"LOGGED"}, silent{"SILENT"}, title{"TITLE"}, engineBrand{"QORNLOGO"},
            overrideCache{"OVERRIDECACHE"}, date{"DATE"}, time{"TIME"}, language{"LANGUAGE"}, allUsers{"ALLUSERS"},
            uninstallLink{"UNINSTALLLINK"}, engineCache{"ENGINECACHE"}, cancelled{"QORN_IsCancelled"},
            abort{"ABORT"};
    };
    WatchedVariables watched_;
    // The write count at which ABORT was last found to follow QORN_IsCancelled.
    std::optional<uint32_t> abortCheckedAt_;
};

// The order matters. ResetWorkingState replaces the globals whose ChangeList the bootstrap
// receives, and ClearVariables empties the store that the next steps and the bootstrap fill, so
// neither may move down.
void ScriptRunner::Run() {
    ResetWorkingState();
    Validate();
    ResolveStatements();
    ClearVariables();
    ClearComponents();
    DefineThreadVariables();
    SetPreInitializationVariables();
    TraceLog("    <BootStrap>");
    Bootstrap();
    TraceLog("    </BootStrap>");
    run_.loop.Reset();
    Executor().DialogWindowHandle = nullptr;
    CollectLabels();
    if (NothingToInstall()) return;
    if (!TakeSingleInstanceMarker()) {
        // Callers take exit code 0 for "nothing to do here"; the trace says why the run did nothing.
        TraceNote("Another instance of this setup is running: this one ends");
        return;
    }
    TraceLog("    <qorn>");
    // Errors from the preparation and from statement handlers end here and are not passed on, so
    // the caller learns of them through the exit code. Errors raised before this point leave Run
    // as exceptions.
    try {
        if (!Prepare()) return;
        Loop();
    } catch (const std::exception& error) {
        RuntimeError(error.what());
    } catch (...) {
        RuntimeError("Unknown exception");
    }
}

void ScriptRunner::ResetWorkingState() {
    TraceLog("    <Variables>");
    ExecutorGlobals& globals = Executor();
    // The whole structure is replaced, so nothing such as LastCacheOverride or ChangeList survives
    // from an earlier run. Fields with a starting value must be set after this line.
    globals = ExecutorGlobals();
    ScriptGlobals().PinRequests.Clear();
    ScriptGlobals().InstalledPinRequests.Clear();
    InstanceGlobals().TargetPlatform = "Win32";
    globals.EngineFolder = Startup().ExeFolder;
    globals.MediaSourceMarker = ScriptData().ProductCode;
    TraceLog("    </Variables>");
}

void ScriptRunner::Validate() {
    TraceLog("    <CompileScript>");
    std::string message;
    // Validation also fills kinds_, from which Dispatch takes its handlers. An invalid script ends
    // the process on the spot, without unwinding to any caller, so the message has to be traced
    // first.
    if (ValidateScript(script_, StatementKinds(), message, kinds_) != kScriptValid) {
        TraceNote("Error: " + message);
        TerminateProcess(GetCurrentProcess(), kExitInvalidScript);
    }
    TraceLog("    </CompileScript>");
}

void ScriptRunner::ResolveStatements() {
    run_.LocateFields();
    const int count = script_.Kinds.Count();
    variablesOnly_.assign(static_cast<size_t>(count), 0);
    for (int i = 0; i < count; ++i) variablesOnly_[static_cast<size_t>(i)] = WorksOnVariablesOnly(script_.Kinds[i]);
}

void ScriptRunner::DefineThreadVariables() {
    TVariableManager& store = GlobalVariables();
    store.Define("QORN_thProgress", "0");
    store.Define("QORN_thMax", "100");
    store.Define("QORN_thMin", "0");
    store.Define("QORN_thProgressText", "");
    store.Define("QORN_thFinished", "FALSE");
    store.Define("QORN_thCancelled", "FALSE");
    // RefreshAbort copies this state into ABORT before a statement is dispatched.
    store.Define("QORN_IsCancelled", "FALSE");
    store.Define("QORN_LastDelegateTick", TickText());
    store.Define("QORN_LastActiveTick", TickText());
}

// These are set before the bootstrap, unlike the variables of SetPredefinedVariables, so values
// that the bootstrap gives them are not overwritten afterwards.
void ScriptRunner::SetPreInitializationVariables() {
    constexpr const char* reason = "Pre-Initialization";
    SetVariable("TARGETDIR", "", reason);
    SetVariable("STARTMENU", ScriptData().ProductTitle, reason);
    SetVariable("ALLUSERS", BoolToText(IsAdminOnNT()), reason);
}

void ScriptRunner::CollectLabels() {
    StringList& labels = ScriptGlobals().LabelList;
    labels.Clear();
    for (int i = 0; i < script_.Kinds.Count(); ++i) {
        if (script_.Kinds[i] != "Label") continue;
        // The list is flat, with each name followed by its statement index: a label Again at
        // statement 12 adds "AGAIN" and "12". Readers must step by two and compare upper-case
        // names.
        labels.Add(AnsiUpperCase(GetStatementField(script_.Parameters, script_.Keys.LineOrEmpty(i), 1)));
        labels.Add(std::to_string(i));
    }
}

// Either file is enough: a patch can run without its package being present.
bool ScriptRunner::NothingToInstall() const {
    return (packagePath_.empty() || !FileExistsAnsi(packagePath_)) && !PatchExists();
}

// The marker is held open for the whole run and goes with the handle, so a run that ends in any way,
// a crash included, never leaves one behind to block the next run.
bool ScriptRunner::TakeSingleInstanceMarker() {
    Executor().SingleInstance = ReplaceBuildConstants("#SINGLEINSTANCE#") == "TRUE";
    if (!Executor().SingleInstance) return true;
    const std::string path = Startup().EngineTempDir + ScriptData().RevisionCode + ".kvt";
    // Share mode 0 makes a second open fail while this handle exists, and that failure is how
    // another running instance is recognised.
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // Only these two errors count as another instance. After others, such as a missing folder,
        // the run goes on without a marker.
        return error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED;
    }
    marker_.reset(handle);
    return true;
}

// The steps build on each other. The patch target is looked up by TITLE, so the predefined
// variables come first, and ChooseLanguage may need the installed revision found there.
// Command-line values go last so that they override the rest, LANGUAGE included. False means that
// the language choice was cancelled and ChooseLanguage has already finished the run.
bool ScriptRunner::Prepare() {
    DefineComponent("QORN-PREDEF-COMPONENT", "", true);
    SetPredefinedVariables();
    ReadInstalledPatchTarget();
    DeleteResumeEntries();
    RecordInstallTypes();
    if (!ChooseLanguage()) return false;
    InjectCommandLine();
    return true;
}

void ScriptRunner::SetPredefinedVariables() {
    const ScriptSections& data = ScriptData();
    const StartupGlobals& startup = Startup();
    const std::string exePath = SafeModuleFileName();
    auto set = [](const char* name, const std::string& value) { SetVariable(name, value, kInitialization); };
    set("QORN_COMPRESS_INSTALLER_CACHE", "TRUE");
    set("QORN_DISABLE_ROLLBACK", "FALSE");
    set("QORN_DISABLE_VISTA_RESTART_MANAGER", "FALSE");
    set("IISHOST", "localhost");
    // The other variables here are set regardless; this one keeps a value it already has by now.
    if (!VariableExists("OVERRIDECACHE")) set("OVERRIDECACHE", "");
    set("QORNLOGO", "");
    set("SELECTED", "0");
    set("WINDOWHANDLE", "0");
    set("EXEFILE", exePath);
    set("EXEDIR", FolderWithBackslash(exePath));
    set("PROGRESSTEXT", "");
    set("PROGRESSMODE", "");
    set("ABORT", "FALSE");
    set("PROGRESS", "0");
    set("LASTERROR", "");
    set("LICENSE", "FALSE");
    std::string owner, organization;
    script::GetRegisteredOwner(owner, organization);
    set("USERNAME", owner);
    set("USERCOMPANY", organization);
    set("COPYWEBLOCK", "");
    set("REBOOTCOMPUTER", "FALSE");
    set("RUNAPP", "TRUE");
    set("WIZARD", "NEXT");
    set("VERSION", data.ProductVersion);
    set("SILENT", BoolToText(startup.SilentMode));
    set("LOGGED", TraceLogFile);
    set("CMDLINE", startup.SetupCmdLine);
    set("REBOOTNOW", "OK");
    set("SFXPATH", FolderWithBackslash(startup.SfxPath));
    set("SFXFILE", ExtractFileName(startup.SfxPath));
    set("GPOPATH", FolderWithBackslash(startup.GpoPath));
    set("COMPLETE", "TRUE");
    set("NEWLINE", "\r\n");
    set("MINIMUM", "FALSE");
    set("PERSONALIZED", "FALSE");
    set("MODIFY", "TRUE");
    set("REPAIR", "FALSE");
    set("REMOVE", "FALSE");
    set("ROOTDIR", FolderWithBackslash(exePath));
    set("TITLE", data.ProductTitle);
    set("COMPANY", data.ProductPublisher);
    set("ADVERTISE", "FALSE");
    // The first reading fills both texts; without it DATE and TIME would start out empty.
    clock_.Refresh();
    set("DATE", clock_.Date());
    set("TIME", clock_.Time());
    set("TEMPDIR", startup.EngineTempDir);
    set("ABORTONERROR", "TRUE");
    set("ABORTEDONERROR", "FALSE");
    set("SAVEDATA", "FALSE");
    set("SUPPORTDIR", startup.SupportFolder);
    set("MSIFILE", packagePath_);
}

// A patch works on the installed copy: its revision comes from the uninstall registration, and its
// instance data, pins and recorded properties from that revision's cache folder.
void ScriptRunner::ReadInstalledPatchTarget() {
    if (!PatchExists()) return;
    // This is a reference to the global revision, which stands for the installed one while its
    // files are read. Every way out, the early return and the exception included, puts the saved
    // value back.
    std::string& revision = ScriptData().RevisionCode;
    const std::string saved = revision;
    try {
        revision.clear();
        const std::string title = GetVariable("TITLE");
        std::string command = ReadUninstallString(HKEY_CURRENT_USER, title);
        if (command.empty()) command = ReadUninstallString(HKEY_LOCAL_MACHINE, title);
        // The revision is the name of the folder that holds the registered program: from
        // "...\{GUID}\setup.exe" the path is cut to "...\{GUID}" and its last part is kept. The
        // registration of the current user is preferred to that of the machine.
        revision = ExtractFileName(RemoveBackslash(ExtractFilePath(UninstallProgram(command))));
        // The registration is outside data: a folder name that is no GUID text is no cached revision.
        if (!IsBracedGuid(revision)) revision.clear();
        Executor().InstalledRevisionCode = revision;
        if (revision.empty()) {
            revision = saved;
            return;
        }
        const std::string base = CacheFolderOfRevision(revision) + ExtractFileNameNoExt(packagePath_);
        ReadInstalledCopy(base + ".dat");
        LoadListIfPresent(base + ".lnk", ScriptGlobals().InstalledPinRequests);
        // Sets the whole text of ChangeList, so RecordInstallTypes has to add its pairs
        // afterwards.
        LoadListIfPresent(base + ".par", Executor().ChangeList);
    } catch (...) {
        revision = saved;
        throw;
    }
    revision = saved;
}

void ScriptRunner::RecordInstallTypes() {
    const StringList& headers = ScriptData().CommandHeaders;
    std::map<std::string, std::string> byIndex;
    // The headers are pairs of a name and a statement index. Should an index occur twice, emplace
    // keeps the first name, and an unpaired last line is ignored.
    for (int i = 0; i + 1 < headers.Count(); i += 2) byIndex.emplace(headers[i + 1], headers[i]);
    // Walking the statements keeps the script's order, whereas the map sorts its keys as text,
    // with "10" before "9". The pair "Full", "7" makes statement 7 record the property AFull as
    // FALSE.
    for (int i = 0; i < script_.Kinds.Count(); ++i) {
        const auto found = byIndex.find(std::to_string(i));
        if (found == byIndex.end() || found->second.empty()) continue;
        const std::string property = "A" + found->second;
        RecordMsiProperty(property, "FALSE");
        Executor().ChangeList.Add(property);
        Executor().ChangeList.Add("FALSE");
    }
}

bool ScriptRunner::ChooseLanguage() {
    ExecutorGlobals& globals = Executor();
    const ScriptSections& data = ScriptData();
    const std::string& support = Startup().SupportFolder;
    globals.CurrentLanguage.clear();
    // A placeholder unlike an ordinary language name, so that the first language set makes
    // RefreshLanguage load its translations.
    globals.LoadedLanguage = "ZILCH";
    // Set before the early returns so that the variable exists in every case; NothingToRefresh
    // treats a missing LANGUAGE as work to do.
    SetVariable("LANGUAGE", "", kInitialization);
    if (!FileExistsAnsi(support + data.ScriptProductTitle + ".mtx")) return true;

    std::vector<std::string> entries = ListFiles(support + "translations.*");
    // Runs from the back so that erasing an entry does not shift those still to be visited. The
    // default language becomes current only when its file is found.
    for (size_t i = entries.size(); i-- > 0;) {
        const std::string& entry = entries[i];
        if (AnsiSameText(entry, support + "translations.Map") || AnsiSameText(entry, support + "translations.Original") ||
            ExtractFileName(entry).find("shared") != std::string::npos) {  // the folder may say "shared"
            entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
        } else if (AnsiSameText(entry, support + "translations." + data.DefaultLanguage)) {
            globals.CurrentLanguage = data.DefaultLanguage;
        }
    }
    if (entries.empty()) return true;

    const bool maintenanceOrPatch = IsTrueText(GetVariable("MAINTENANCE")) || PatchExists();
    if (data.AskLanguage && !maintenanceOrPatch) {
        std::vector<std::string> languages;
        for (const std::string& entry : entries) languages.push_back(ExtractFileExtNoDot(entry));
        const std::string userLanguage = LanguageIdToName(GetLocaleLanguageId(true, false));
        // The user's own language is tried first, ignoring case, then the script's default,
        // searched from the end, and then the first entry. With English, German and French on
        // offer, an Italian user and German as default, the result is 1.
        int selected = -1;
        for (size_t i = 0; i < languages.size() && selected < 0; ++i)
            if (AnsiSameText(languages[i], userLanguage)) selected = static_cast<int>(i);
        for (size_t i = 0; i < languages.size() && selected < 0; ++i)
            if (languages[languages.size() - 1 - i] == data.DefaultLanguage) selected = static_cast<int>(languages.size() - 1 - i);
        if (selected < 0) selected = 0;
        if (RunLinks().chooseLanguage(languages, selected, !Startup().SilentMode) == IDCANCEL) {
            // Run returns without reaching EndOfRun after a cancelled choice, so the clean-up has
            // to happen here.
            Finish();
            return false;
        }
        globals.CurrentLanguage = languages.at(static_cast<size_t>(selected));
    }
    if (maintenanceOrPatch) {
        // In media mode 3 the language was saved under the installed copy's revision, otherwise
        // under the script's own. A missing or empty file leaves the language found above in
        // place.
        const std::string revision = data.MediaMode == 3 ? globals.InstalledRevisionCode : data.RevisionCode;
        const std::string file = CacheFolderOfRevision(revision) + ExtractFileNameNoExt(packagePath_) + ".lan";
        if (FileExistsAnsi(file)) {
            StringList lines;
            lines.SetText(ReadCacheFile(file));
            if (!lines.Empty()) globals.CurrentLanguage = lines[0];
        }
    }
    SetVariable("LANGUAGE", globals.CurrentLanguage, kInitialization);
    return true;
}

void ScriptRunner::InjectCommandLine() {
    const std::vector<std::string>& given = Startup().CommandLineVariables;
    // The list alternates names and values, so "targetdir" followed by "D:\App" sets TARGETDIR. A
    // name without a value at the end is ignored.
    for (size_t i = 0; i + 1 < given.size(); i += 2) {
        const std::string name = AnsiUpperCase(given[i]);
        if (VariableExists(name)) AssignVariable(name, given[i + 1], kInjectOverrideReason);
        else SetVariable(name, given[i + 1], kInjectOverrideReason);
    }
}

void ScriptRunner::Loop() {
    while (run_.loop.HasMore()) {
        LoopTop();
        run_.loop.Advance();
        if (run_.loop.PastEnd()) break;
        // A commented statement skips the abort and progress refresh as well as its handler.
        if (run_.loop.IsCommented(run_.Index())) continue;
        PreDispatch();
        // A callback that returns false stops the loop, but EndOfRun still cleans up.
        if (script_.OnStatement && !script_.OnStatement(run_.Index())) break;
        // Remembered before the call because a handler may move the loop to another statement,
        // after which Index() would name the wrong one.
        const size_t dispatched = static_cast<size_t>(run_.Index());
        Dispatch();
        if (!variablesOnly_[dispatched]) linkInputs_.reset();
        if (run_.Ended()) break;
    }
    EndOfRun();
}

// A full turn reads variables into globals and writes back those the engine controls.
// ApplyCacheOverride must precede RefreshEngineCacheLinks, because it can change OVERRIDECACHE and
// discard the link inputs. A script's own value for DATE or TIME lasts only until the next full
// turn.
void ScriptRunner::LoopTop() {
    if (run_.loop.Counter() % kMessagePumpInterval == 0) ui::ProcessMessages();
    if (clock_.Refresh()) quiet_.reset();
    if (QuietLoopTop()) return;
    quiet_.reset();
    TraceLogFile = GetVariable("LOGGED");
    const bool silent = IsTrueText(GetVariable("SILENT"));
    Startup().SilentMode = silent;
    Caption().WizardProductName = GetVariable("TITLE");
    Caption().HideEngineBrand = GetVariable("QORNLOGO") == "TRUE";
    ApplyCacheOverride();
    SetVariable("DATE", clock_.Date(), kInitialization);
    SetVariable("TIME", clock_.Time(), kInitialization);
    RefreshLanguage();
    RefreshEngineCacheLinks();
}

namespace {

template <typename Text> void AssignWhenDifferent(std::string& target, const Text& value) {
    if (target != value) target = value;
}

// A variable that does not exist never matches, not even an empty value, so the refresh that
// creates it still runs.
bool Holds(const std::string* stored, const std::string& value) { return stored && *stored == value; }

const std::string& ValueOrEmpty(const std::string* stored) {
    static const std::string empty;
    return stored ? *stored : empty;
}

} // namespace

// Most turns follow a statement that changed nothing the loop top reads: then the refreshes below would
// each find their work done. Only the globals that mirror variables are set again, as every turn does.
bool ScriptRunner::QuietLoopTop() {
    TVariableManager& store = GlobalVariables();
    ExecutorGlobals& globals = Executor();
    // The write count reveals changed variables only. The two globals live outside the store and
    // are compared separately.
    if (!quiet_ || quiet_->writes != store.WriteCount() || quiet_->lastCacheOverride != globals.LastCacheOverride ||
        quiet_->loadedLanguage != globals.LoadedLanguage) {
        if (!NothingToRefresh()) return false;
    }
    const ScriptSections& data = ScriptData();
    // These script values are not variables either, so they are checked even when the snapshot
    // still holds. Missing inputs mean that the last statement may have touched the machine, and
    // the links must be looked up again.
    if (!linkInputs_ || linkInputs_->mediaMode != data.MediaMode || linkInputs_->productCode != data.ProductCode ||
        linkInputs_->revisionCode != data.RevisionCode)
        return false;
    AssignWhenDifferent(TraceLogFile, quiet_->logged);
    Startup().SilentMode = quiet_->silent;
    AssignWhenDifferent(Caption().WizardProductName, quiet_->title);
    Caption().HideEngineBrand = quiet_->hideBrand;
    AssignWhenDifferent(globals.CurrentLanguage, quiet_->language);
    return true;
}

// Reads, under one hold of the store's lock and without copies, whether the cache override, the clock
// texts, the language and the engine cache links are all as the refreshes would leave them.
bool ScriptRunner::NothingToRefresh() {
    quiet_.reset();
    if (!linkInputs_) return false;
    TVariableManager& store = GlobalVariables();
    const ExecutorGlobals& globals = Executor();
    // Pointers from Peek are used only while this scope lives, so the texts are copied into the
    // snapshot. The write count is read in the same scope and therefore belongs to exactly these
    // values.
    TVariableManager::ReadScope scope(store);
    const std::string& overrideCache = ValueOrEmpty(store.Peek(watched_.overrideCache));
    if (!overrideCache.empty() && overrideCache != globals.LastCacheOverride) return false;
    if (!Holds(store.Peek(watched_.date), clock_.Date()) || !Holds(store.Peek(watched_.time), clock_.Time())) return false;
    const std::string* language = store.Peek(watched_.language);
    if (!language || (!language->empty() && *language != globals.LoadedLanguage)) return false;
    const std::string& title = ValueOrEmpty(store.Peek(watched_.title));
    if (linkInputs_->allUsers != IsTrueText(ValueOrEmpty(store.Peek(watched_.allUsers))) ||
        linkInputs_->overrideCache != overrideCache || linkInputs_->title != title)
        return false;
    if (!Holds(store.Peek(watched_.uninstallLink), uninstallLink_) || !Holds(store.Peek(watched_.engineCache), engineCache_))
        return false;
    QuietTurn turn;
    turn.writes = store.WriteCount();
    turn.logged = ValueOrEmpty(store.Peek(watched_.logged));
    turn.silent = IsTrueText(ValueOrEmpty(store.Peek(watched_.silent)));
    turn.title = title;
    turn.hideBrand = ValueOrEmpty(store.Peek(watched_.engineBrand)) == "TRUE";
    turn.language = *language;
    turn.lastCacheOverride = globals.LastCacheOverride;
    turn.loadedLanguage = globals.LoadedLanguage;
    quiet_ = std::move(turn);
    return true;
}

// A cache folder given at run time replaces the engine cache of this run: the bootstrap runs again over
// it. Folders made only to test that it can exist are removed again.
void ScriptRunner::ApplyCacheOverride() {
    ExecutorGlobals& globals = Executor();
    const std::string requested = GetVariable("OVERRIDECACHE");
    // The remembered value includes the final backslash. A request for D:\Cache is stored as
    // D:\Cache\, which matches on the next turn and stops the bootstrap from running again.
    if (requested.empty() || requested == globals.LastCacheOverride) return;
    std::vector<std::string> created;
    if (ForceDirectoriesLogged(AddBackslash(requested), created)) {
        SetVariable("OVERRIDECACHE", AddBackslash(requested), kInjectOverrideReason);
        Bootstrap();
        linkInputs_.reset();
        globals.LastCacheOverride = GetVariable("OVERRIDECACHE");
        // The deepest folder goes first, as a parent can be removed only once it is empty.
        // RemoveDirectory refuses folders with content, so those the bootstrap has filled remain.
        for (auto folder = created.rbegin(); folder != created.rend(); ++folder) RemoveDirectoryA(folder->c_str());
    } else {
        // Emptying the variable keeps the next turn from trying the same folder again.
        SetVariable("OVERRIDECACHE", "", "Failed Cache Override");
        globals.LastCacheOverride.clear();
    }
}

void ScriptRunner::RefreshLanguage() {
    ExecutorGlobals& globals = Executor();
    globals.CurrentLanguage = GetVariable("LANGUAGE");
    if (!globals.CurrentLanguage.empty() && globals.CurrentLanguage != globals.LoadedLanguage) {
        try {
            LoadTranslations(Startup().SupportFolder, ScriptData().ScriptProductTitle, globals.CurrentLanguage);
            globals.LoadedLanguage = globals.CurrentLanguage;
        } catch (...) {
            // A language that fails to load is dropped, and the empty text is written back to
            // LANGUAGE below, so the load is not repeated each turn.
            globals.CurrentLanguage.clear();
        }
    }
    SetVariable("LANGUAGE", globals.CurrentLanguage, kInitialization);
}

void ScriptRunner::RefreshEngineCacheLinks() {
    CacheLinkInputs inputs;
    inputs.allUsers = IsTrueText(GetVariable("ALLUSERS"));
    inputs.mediaMode = ScriptData().MediaMode;
    inputs.overrideCache = GetVariable("OVERRIDECACHE");
    inputs.title = GetVariable("TITLE");
    inputs.productCode = ScriptData().ProductCode;
    inputs.revisionCode = ScriptData().RevisionCode;
    if (!linkInputs_ || !(*linkInputs_ == inputs)) {
        std::string link, cache;
        // Outside media mode 3 the links follow from the cache root and this script's revision. In
        // mode 3 they come from the uninstall registration of the installed product, and without
        // one both are empty.
        if (inputs.mediaMode != 3) {
            cache = GetEngineCacheRoot(inputs.allUsers) + inputs.revisionCode + "\\";
            link = cache + ExtractFileName(SafeModuleFileName());
        } else {
            const HKEY root = inputs.allUsers || !IsWindowsNT() ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
            link = UninstallProgram(ReadUninstallString(root, inputs.title));
            cache = link.empty() ? std::string() : AddBackslash(ExtractFilePath(link));
        }
        uninstallLink_ = link;
        engineCache_ = cache;
        linkInputs_ = std::move(inputs);
    }
    // Written even when the inputs are unchanged, so a value the script assigned to either
    // variable is replaced.
    SetVariable("UNINSTALLLINK", uninstallLink_, kInitialization);
    SetVariable("ENGINECACHE", engineCache_, kInitialization);
}

// Assigning ABORT the value it holds changes nothing, so the assignment is left out then; while the store
// sees no write, ABORT stays right.
void ScriptRunner::RefreshAbort() {
    TVariableManager& store = GlobalVariables();
    if (abortCheckedAt_ && *abortCheckedAt_ == store.WriteCount()) return;
    abortCheckedAt_.reset();
    bool cancelled = false;
    {
        // The block ends the read scope before AssignVariable writes to the same store. After such
        // a write no count is remembered, so the next turn checks ABORT once more.
        TVariableManager::ReadScope scope(store);
        cancelled = IsTrueText(ValueOrEmpty(store.Peek(watched_.cancelled)));
        if (Holds(store.Peek(watched_.abort), BoolToText(cancelled))) {
            abortCheckedAt_ = store.WriteCount();
            return;
        }
    }
    AssignVariable("ABORT", BoolToText(cancelled), "Cancel State");
}

void ScriptRunner::PreDispatch() {
    RefreshAbort();
    ExecutorGlobals& globals = Executor();
    if (!globals.DialogWindowHandle) return;
    const std::string text = GetVariable("PROGRESSTEXT");
    const std::string progressText = GetVariable("PROGRESS");
    const auto value = ParseInteger(progressText);
    // Text in PROGRESS that is no integer raises here and ends the run through RuntimeError, but
    // only while a dialog window is open.
    if (!value) throw ConvertError("'" + progressText + "' is not a valid integer value");
    // The window is updated only when the text or the value differs from what was last passed on.
    if (text == globals.LastProgressText && *value == globals.LastProgressValue) return;
    globals.LastProgressText = text;
    globals.LastProgressValue = *value;
    if (!RunLinks().showProgress) return;
    RunLinks().showProgress(text, *value);
    script::WaitStep(nullptr);
}

void ScriptRunner::Dispatch() {
    const StatementKind* resolved = kinds_.at(static_cast<size_t>(run_.Index()));
    // A statement without a resolved kind or handler is passed over without an error.
    if (!resolved || !resolved->handler) return;
    run_.kind = resolved;
    resolved->handler(run_);
}

void ScriptRunner::EndOfRun() {
    TraceLog("    </qorn>");
    TraceLog("    <ExitScript>");
    Finish();
    TraceLog("    </ExitScript>");
    // Checked after Finish because FinishAfterEject does not return.
    if (script::IsMediaEjected()) FinishAfterEject();
}

void ScriptRunner::Finish() {
    // Closing the handle also deletes the marker file, which was opened with delete-on-close. For
    // a run without a marker the reset does nothing.
    marker_.reset();
    CloseStatementTextFile();
    FinishScriptRun(Executor().SingleInstance);
    // No icon of a finished run may stay behind in the notification area.
    dialogs::HideTrayIcons();
    dialogs::FreeDialogs();
}

// The setup medium is gone, and with it the program the caller would return to: tidy up here and end.
void ScriptRunner::FinishAfterEject() {
    // The process ends below, so the saving that RunSetupScript does after a normal return has to
    // be done here. It is skipped when the run removed the engine cache.
    if (!Executor().EngineCacheRemoved) SaveInstanceDataAfterRun(packagePath_, Executor().InstalledInThisRun, false);
    TraceLog("  </RunScript>");
    TraceLog("  <Free>");
    script_.Kinds.Clear();
    script_.Keys.Clear();
    script_.Parameters.clear();
    ScriptData().PluginCommands.Clear();
    TraceLog("  </Free>");
    TraceLog("  <CachedSupportDir>");
    DeleteSupportFolder();
    TraceLog("  </CachedSupportDir>");
    TraceLog("  <RemovableMediaPrematureEject>");
    TraceLog("  </RemovableMediaPrematureEject>");
    TraceLog("</Kovalta>");
    // Ends the process without running destructors or the detach code of libraries. ExitProcess
    // covers the case that this call fails.
    TerminateProcess(GetCurrentProcess(), Startup().ExitCode);
    ExitProcess(Startup().ExitCode);
}

void ScriptRunner::RuntimeError(const std::string& message) {
    const int index = run_.Index();
    // The index is negative when the error arose before the first statement, and the source entry
    // is then empty.
    const std::string entry = index >= 0 ? ScriptData().StatementSourceMap.LineOrEmpty(index) : "";
    const std::string file = GetStatementSourceFile(entry);
    // Stored source lines count from zero, so a stored 41 is shown as 42.
    const int line = GetStatementSourceLine(entry) + 1;
    const std::string text = SetupMessages[20] + "\r\r" + "Source File: " + file + "\r" +
                             "Line Number: " + std::to_string(line) + "\r\r" + message;
    TraceNote("Error: " + text);
    if (!Startup().SilentMode) {
        RunLinks().taskbarProgressState(true, true);
        RunLinks().messageBox(nullptr, text, GetWizardTitle(), MB_ICONHAND);
        RunLinks().taskbarProgressState(false, false);
    }
    Finish();
    // An exit code that a statement has already set is kept.
    if (Startup().ExitCode == 0) Startup().ExitCode = kExitFailedRun;
}

} // namespace

// The runner lives for this one call, so its marker handle and remembered state are released even
// when an exception leaves Run.
void ExecuteScript(TCompiledScript& script) {
    ScriptRunner runner(script);
    runner.Run();
}
