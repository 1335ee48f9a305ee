// Apply Changes and Apply Patch: the statements that hand the product to Windows Installer, and after a
// successful installation keep the engine and its support files in the engine cache and register the
// product for maintenance and removal; after a removal they clear both again.
#include "statements/statement_groups.h"

#include "base/message_table.h"
#include "base/file_bytes.h"
#include "base/os_identity.h"
#include "base/path_utils.h"
#include "base/startup_state.h"
#include "base/system_probes.h"
#include "base/trace_log.h"
#include "script/compiled_script.h"
#include "script/instance_data.h"

#include "script/run_state.h"
#include "script/script_globals.h"
#include "script/variables.h"
#include "services/engine_cache.h"
#include "services/msi_package_edits.h"
#include "services/msi_run.h"
#include "services/ntfs_compression.h"
#include "services/uninstall_registration.h"
#include "statements/executor_links.h"

#include <windows.h>

#include <exception>

namespace {

enum class ApplyMode { Install, Removal, Advertise };

bool AllUsers() { return IsTrueText(GetVariable("ALLUSERS")); }

// Without Windows NT the machine root is used whatever ALLUSERS says. Lookup and registration both
// take the root from here, so a product is searched for where it would be written.
HKEY RegistrationRoot() { return AllUsers() || !IsWindowsNT() ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

// The setup's media are marked with the product code the script was compiled with. A new instance of the
// product gets codes of its own, but its sources are still the media of the script's code.
const std::string& ScriptProductCode() { return Executor().MediaSourceMarker; }

// The folder the installed product came from, as its uninstall entry names it; a patch folder given on
// the command line wins. Any failure leaves it empty.
std::string LocateSetupSources() {
    std::string sources;
    try {
        const std::string program = UninstallProgram(ReadUninstallString(RegistrationRoot(), GetVariable("TITLE")));
        if (!program.empty()) sources = AddBackslash(ExtractFilePath(program));
        if (!Startup().PatchSourcesDir.empty()) sources = AddBackslash(Startup().PatchSourcesDir);
        const std::string& marker = ScriptProductCode();
        // In media mode 3 the folder named by the uninstall entry gives way to the data folder,
        // but just when the marker file is missing from the first and present in the second. If
        // neither has it, the earlier choice stays.
        if (ScriptData().MediaMode == 3 && !FileExistsAnsi(sources + marker) &&
            FileExistsAnsi(Startup().DataDir + marker))
            sources = Startup().DataDir;
    } catch (...) {
        sources.clear();
    }
    return sources;
}

// Asks for the setup sources until a folder holds them or the user gives up; false when given up.
bool AskForSources() {
    const std::string& marker = ScriptProductCode();
    for (;;) {
        // A silent run cannot show the folder dialog, so it counts as given up.
        if (Startup().SilentMode) return false;
        std::string folder;
        RunLinks().taskbarProgressState(true, false);
        const bool chosen = BrowseForFolderDlg(SetupMessages[17], L"", folder, Executor().DialogWindowHandle);
        RunLinks().taskbarProgressState(false, false);
        if (!chosen || folder.empty()) return false;
        folder = AddBackslash(folder);
        if (FileExistsAnsi(folder + marker)) {
            Startup().DataDir = folder;
        } else if (FileExistsAnsi(folder + "data\\" + marker)) {
            Startup().DataDir = folder + "data\\";
        } else {
            continue;
        }
        EngineCache().MediaFolder = Startup().DataDir;
        return true;
    }
}

void SetResultText(StatementRun& run, const std::string& field, const std::string& text) {
    if (field.empty()) return;
    run.SetResult(field, text, run.ActionReason());
}

// Sources are needed to maintain or patch an installed product; a first installation runs from here.
bool SourcesReachable(StatementRun& run, bool isPatch, ApplyMode mode, const std::string& resultField) {
    const std::string& marker = ScriptProductCode();
    // Media mode 3 looks in the folder LocateSetupSources found, so ApplyCommon has to set
    // SetupSourcesDir before this check. The other modes look in the data folder.
    const bool missing = ScriptData().MediaMode == 3 ? !FileExistsAnsi(MsiRun().SetupSourcesDir + marker)
                                                     : !FileExistsAnsi(Startup().DataDir + marker);
    // The question is asked for a patch, or for an install in maintenance, and not in media mode
    // 2, whose blocks are fetched from the web. A removal or an advertisement does not ask.
    const bool mayAsk = (IsTrueText(GetVariable("MAINTENANCE")) || isPatch) && ScriptData().MediaMode != 2 &&
                        (isPatch || mode == ApplyMode::Install);
    // The order of the tests keeps the dialog closed unless the marker is missing and asking is
    // allowed. Missing media in a case that may not ask do not stop the statement here; false is
    // returned when the user gives up or the run is silent.
    if (!missing || !mayAsk || AskForSources()) return true;
    SetVariable("LASTERROR", SetupMessages[18], "Apply Changes Action");
    SetResultText(run, resultField, "CANCEL");
    return false;
}

void FetchOfflineMedia(StatementRun& run) {
    if (ScriptData().MediaMode != 2 || IsTrueText(GetVariable("ABORTEDONERROR"))) return;
    try {
        if (!RunLinks().prepareMediaBlock) throw std::runtime_error("Web media blocks cannot be fetched by this engine");
        RunLinks().prepareMediaBlock("OFFLINE\\");
    } catch (const std::exception& error) {
        run.ShowErrorBox(error.what());
        run.ApplyAbortRule("Weblock Abort");
    }
}

void RecordChange(const std::string& name, const std::string& value) {
    RecordMsiProperty(name, value);
    // Name and value go in as two neighbouring entries, and readers of the list depend on that
    // pairing. Line breaks are escaped because the list is also saved as text, one entry to a
    // line.
    Executor().ChangeList.Add(EscapeNewlines(name));
    Executor().ChangeList.Add(EscapeNewlines(value));
}

const char* ResultText(int result) {
    switch (result) {
    case kMsiRunDone: return "COMPLETE";
    case kMsiRunDoneRestart: return "REBOOT";
    case kMsiRunCancelled: return "CANCEL";
    default: return "ERROR";
    }
}

std::string EngineFile() { return ExtractFileName(SafeParamStr(0)); }

void CopyIntoCache(const std::string& source, const std::string& target) {
    // CopyFileA cannot overwrite a read-only or hidden target, which an earlier installation may
    // have left. The copy's result is not looked at: a source that does not exist leaves the
    // target as it was.
    SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    CopyFileA(source.c_str(), target.c_str(), FALSE);
}

void SaveList(const StringList& list, const std::string& path) {
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    WriteFileBytes(path, list.Text());
}

void FillEngineCache(const std::string& cacheFolder) {
    const bool compress = IsTrueText(GetVariable("QORN_COMPRESS_INSTALLER_CACHE"));
    PrepareEngineCacheFolder(cacheFolder);
    // Set before the copies are made, because new files in an NTFS folder take over its
    // compression state.
    SetNtfsCompression(cacheFolder, compress);
    const std::string& productCode = ScriptData().ProductCode;
    // In media mode 2 an empty file named after the product code is put into the cache;
    // ClearEngineCache deletes it by the same name.
    if (ScriptData().MediaMode == 2) CloseHandle(CreateFileA((cacheFolder + productCode).c_str(), GENERIC_WRITE, 0, nullptr,
                                                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    const std::string engineFile = EngineFile();
    const std::string engineName = ExtractFileNameNoExt(engineFile);
    const std::string root = Startup().ExeFolder;
    CopyIntoCache(SafeParamStr(0), cacheFolder + engineFile);
    const std::string& newInstancePackage = PackageEdits().NewInstancePackage;
    // The cached files share the engine's base name: an engine setup.exe gets setup.msi,
    // setup.res, setup.dat and so on. For a new instance the package made for it is copied under
    // that same name instead of the one beside the engine.
    CopyIntoCache(newInstancePackage.empty() ? root + engineName + ".msi" : newInstancePackage,
                  cacheFolder + engineName + ".msi");
    CopyIntoCache(root + engineName + ".res", cacheFolder + engineName + ".res");
    CopyIntoCache(root + "kvt.lib", cacheFolder + "kvt.lib");
    CopyIntoCache(root + "setup.bmp", cacheFolder + "setup.bmp");
    WriteInstanceData(cacheFolder + engineName + ".dat", false, true);
    SaveList(Executor().ChangeList, cacheFolder + engineName + ".par");
    SaveList(ScriptGlobals().PinRequests, cacheFolder + engineName + ".lnk");
    const std::string languageFile = cacheFolder + engineName + ".lan";
    if (Executor().CurrentLanguage.empty()) {
        // Without a chosen language a file left by an earlier installation has to go, or the cache
        // would go on naming the old language.
        DeleteFileA(languageFile.c_str());
    } else {
        StringList language;
        language.Add(Executor().CurrentLanguage);
        SaveList(language, languageFile);
    }
    Executor().InstalledInThisRun = true;
    Executor().EngineCacheRemoved = false;
}

void ClearEngineCache(const std::string& cacheRoot, const std::string& cacheFolder) {
    // Keeps the whole cache folder, and leaves EngineCacheRemoved as it is.
    if (GetVariable("SAVEDATA") == "TRUE") return;
    if (ScriptData().MediaMode == 2) DeleteFileA((cacheFolder + ScriptData().ProductCode).c_str());
    EmptyFolderTree(cacheFolder, true);
    RemoveDirectoryA(RemoveBackslash(cacheFolder).c_str());
    if (AnsiDirExists(cacheFolder)) {
        // The running engine lies in the folder when the removal was started from the cache: the folder
        // moves aside and goes at the next restart.
        int n = 0;
        while (AnsiDirExists(cacheRoot + "~" + std::to_string(n))) ++n;
        // Takes the first free number: with "~0" and "~1" present the folder becomes "~2". It
        // stays below the same cache root, so the move is a plain rename, which Windows allows
        // even while an engine inside it is running.
        const std::string aside = cacheRoot + "~" + std::to_string(n) + "\\";
        if (MoveFileA(RemoveBackslash(cacheFolder).c_str(), RemoveBackslash(aside).c_str())) {
            // The two files are put down for deletion before their folder, because a folder must
            // be empty when it is removed.
            DeleteFileOnReboot(aside + EngineFile());
            DeleteFileOnReboot(aside + "kvt.lib");
            DeleteFileOnReboot(RemoveBackslash(aside));
        }
    }
    Executor().EngineCacheRemoved = true;
}

// Writes the uninstall entry, which names the cache folder and the engine in it; KeepInstallation
// therefore fills the cache first. The entry's root and the ident key both follow ALLUSERS.
void Register(const std::string& cacheFolder, const std::string& packagePath) {
    const ScriptSections& data = ScriptData();
    UninstallEntry entry;
    entry.title = GetVariable("TITLE");
    entry.productCode = data.ProductCode;
    entry.cacheFolder = cacheFolder;
    entry.engineFile = EngineFile();
    entry.packageName = ExtractFileNameNoExt(packagePath);
    entry.publisher = data.ProductPublisher;
    entry.contact = data.ProductContact;
    entry.helpLink = data.ProductHelpLink;
    entry.updateUrl = data.ProductUpdateUrl;
    entry.comments = data.ProductComments;
    entry.version = data.ProductVersion;
    entry.installLocation = ExpandPath(GetVariable("TARGETDIR"));
    const bool windows2000OrLater = IsWindowsNT() && CurrentOs().major >= 5;
    WriteUninstallEntry(RegistrationRoot(), entry, windows2000OrLater);
    WriteIdentCacheFolder(data.ProductCode, cacheFolder, AllUsers());
    WriteInstanceFile(cacheFolder);
}

void Unregister() {
    const std::string revision = ScriptData().RevisionCode + "\\";
    // Passes the cache folders of both scopes, so the entry can be matched whether the product was
    // installed for all users or for one, whatever ALLUSERS holds now.
    DeleteOwnUninstallEntries(GetVariable("TITLE"), GetEngineCacheRoot(true) + revision,
                              GetEngineCacheRoot(false) + revision);
    DeleteIdentCacheKey(ScriptData().ProductCode);
}

void KeepInstallation(ApplyMode mode, const std::string& packagePath) {
    const std::string cacheRoot = GetEngineCacheRoot(AllUsers());
    const std::string cacheFolder = cacheRoot + ScriptData().RevisionCode + "\\";
    const std::string advertised = cacheFolder + "__ad";
    // A removal skips this, since it would create the folder that ClearEngineCache is about to
    // delete.
    if (mode != ApplyMode::Removal) PrepareEngineCacheFolder(cacheFolder);
    if (mode == ApplyMode::Advertise) {
        AnsiForceDirs(advertised);
        SetNtfsCompression(advertised, IsTrueText(GetVariable("QORN_COMPRESS_INSTALLER_CACHE")));
    } else {
        // An empty "__ad" folder marks an advertised product; a real installation or a removal
        // takes the mark away. RemoveDirectoryA fails harmlessly when there is none.
        RemoveDirectoryA(advertised.c_str());
    }
    if (mode == ApplyMode::Removal) {
        ClearEngineCache(cacheRoot, cacheFolder);
        Unregister();
        return;
    }
    // Reached by installations and advertisements alike: both fill the cache and register the
    // product.
    FillEngineCache(cacheFolder);
    Register(cacheFolder, packagePath);
}

void ApplyCommon(StatementRun& run, bool isPatch) {
    const std::string resultField = run.ResultField();
    // For a patch the first test already decides, so fields 3 and 4 are read for Apply Changes
    // alone. Field 3 wins over field 4, and with neither true the product is advertised.
    const ApplyMode mode = isPatch || IsTrueText(run.Field(3)) ? ApplyMode::Install
                           : IsTrueText(run.Field(4))          ? ApplyMode::Removal
                                                               : ApplyMode::Advertise;
    MsiRun().SetupSourcesDir = LocateSetupSources();
    if (!SourcesReachable(run, isPatch, mode, resultField)) return;
    FetchOfflineMedia(run);
    // Has to come before the change list is turned into text below, so that the property reaches
    // the installer run.
    RecordChange("MSINTEMP", Startup().EngineTempDir);

    std::string& packagePath = run.script.MsiFile;
    const std::string variables = SaveVariablesToText();
    const std::string properties = Executor().ChangeList.CommaText();
    const std::string installLocation = ExpandPath(GetVariable("TARGETDIR"));
    std::string errorText;
    int result;
    if (isPatch) {
        MsiRun().SetupSourcesDir = Startup().DataDir;
        // The patch is expected beside the package under the same base name: C:\tmp\app.msi leads
        // to C:\tmp\app.msp.
        const std::string patchPath = AddBackslash(ExtractFilePath(packagePath)) + ExtractFileNameNoExt(packagePath) + ".msp";
        result = RunMsiWithProgress(true, patchPath, "", variables, properties, ScriptData().ProductCode, false, false,
                                    errorText, installLocation);
    } else {
        // The package is adapted to the chosen language before the run, because the installer
        // reads it from there on.
        if (!Executor().CurrentLanguage.empty()) {
            RecordMsiProperty("ProductLanguage", LanguageNameToId(Executor().CurrentLanguage));
            UpdateMsiShortcuts(packagePath, ScriptGlobals().ShortcutUpdates);
            UpdateMsiProgIds(packagePath, ScriptGlobals().ProgIdUpdates);
        }
        result = RunMsiWithProgress(false, packagePath, GetDialogFilePath(run.Field(1)), variables, properties,
                                    ScriptData().ProductCode, mode == ApplyMode::Install, mode == ApplyMode::Advertise,
                                    errorText, installLocation);
    }

    // LASTERROR is replaced just when the run gave a text; an earlier value otherwise stays.
    if (!errorText.empty()) SetVariable("LASTERROR", errorText, run.ActionReason());
    SetResultText(run, resultField, ResultText(result));
    for (const std::string& box : MsiRun().MsiFailureBoxes) TraceNote("Error: " + box);
    TraceNote("Installer: code " + std::to_string(MsiRun().MsiResultCode) + ", RESULT " + ResultText(result) +
              ", LASTERROR \"" + GetVariable("LASTERROR") + "\", last message \"" + MsiRun().MsiLastMessage + "\"");
    if (result == kMsiRunDoneRestart && !resultField.empty()) SetVariable("REBOOTCOMPUTER", "TRUE", run.ActionReason());
    // A needed restart still counts as success. Failed or cancelled runs leave cache and
    // registration untouched, and so does a patch, even a successful one.
    if (isPatch || (result != kMsiRunDone && result != kMsiRunDoneRestart)) return;
    KeepInstallation(mode, packagePath);
}

void RunApplyChanges(StatementRun& run) { ApplyCommon(run, false); }
void RunApplyPatch(StatementRun& run) { ApplyCommon(run, true); }

} // namespace

// The result field numbers differ: field 2 holds the result variable for Apply Changes, whose
// field 1 is the log file path handed to the run, and field 1 holds it for Apply Patch.
std::vector<StatementKind> ApplyStatementKinds() {
    return {
        {.name = "Apply Changes", .handler = RunApplyChanges, .resultFields = {2}},
        {.name = "Apply Patch", .handler = RunApplyPatch, .resultFields = {1}},
    };
}
