/*
 * Finds, prepares and cleans the folder in which an installed product keeps its engine, and
 * settles at the start of a run whether it is a first installation, maintenance or an upgrade.
 * BootstrapInstance drives this: it takes the product codes first, since folder and registry paths
 * are built from them, then asks Windows Installer for the product's state and loads the component
 * data that fits. GetEngineCacheRoot underlies the cache paths; the code adds a revision code and
 * a backslash to it. The functions share state through ScriptData, Startup, EngineCache and the
 * script variables, so the bootstrap has to run before the after-run functions at the end.
 */
#include "services/engine_cache.h"

#include "script/run_state.h"
#include "base/script_errors.h"
#include "script/script_globals.h"
#include "base/string_list.h"
#include "script/system_queries.h"
#include "script/variables.h"
#include "services/msi_package.h"
#include "services/guarded_folder.h"
#include "services/ntfs_compression.h"
#include "script/compiled_script.h"
#include "script/components.h"
#include "script/instance_data.h"
#include "base/file_bytes.h"
#include "base/os_identity.h"
#include "base/path_utils.h"
#include "base/startup_state.h"
#include "base/system_probes.h"
#include "base/product_codes.h"
#include "base/text_compare.h"

#include <windows.h>
#include <shlobj.h>

#include <exception>

namespace {

const char* const kBootstrapReason = "Bootstrap";
const char* const kInitializationReason = "Initialization";
const char* const kTrue = "TRUE";
const char* const kFalse = "FALSE";

struct RegistryKey {
    HKEY handle = nullptr;
    ~RegistryKey() {
        if (handle) RegCloseKey(handle);
    }
};

// Asks for the size first, then reads. The buffer has one byte more than the registry reports, so
// a value stored without its terminating zero still ends in one, and the text is cut at the first
// zero. A value of another type or a failed read gives an empty text; REG_EXPAND_SZ text comes
// back unexpanded.
std::string ReadDefaultValue(HKEY key) {
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(key, nullptr, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return {};
    if (type != REG_SZ && type != REG_EXPAND_SZ) return {};
    std::string value(size + 1, '\0');
    if (RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size) != ERROR_SUCCESS)
        return {};
    value.resize(strnlen(value.c_str(), value.size()));
    return value;
}

void LoadListFromFile(StringList& list, const std::string& path) { list.SetText(ReadCacheFile(path)); }

// A file with too few lines yields empty texts instead of an access past the end; a negative index
// is not caught.
std::string Line(const StringList& lines, int index) { return index < lines.Count() ? lines[index] : std::string(); }

void SetBootstrapVariable(const char* name, const std::string& value) { SetVariable(name, value, kBootstrapReason); }

std::string RunningEngineFileName() { return ExtractFileName(SafeParamStr(0)); }

// The base name of the package names the cache's own files (setup.msi keeps setup.dat, setup.lnk ...).
std::string CacheFileStem(const std::string& packagePath, const std::string& revisionCode) {
    // UseCommonEngineCache picks the root, so the stem lies in the per-user cache only when a data
    // file for this package is already there. The result has no extension; callers add ".dat",
    // ".lnk" or ".par".
    return GetEngineCacheRoot(UseCommonEngineCache(packagePath)) + revisionCode + "\\" +
           ExtractFileNameNoExt(packagePath);
}

// Lists of another installation replace what the lists hold, so that nothing is listed twice; the
// predefined component stays defined.
void LoadComponentData(const std::string& fileName, bool skipSizes) {
    // Without a file the present lists are left alone, so a caller that wants them empty has to
    // clear them itself.
    if (FileExistsAnsi(fileName)) {
        ClearComponents();
        ReadInstanceData(fileName, false, skipSizes);
    }
    if (!ComponentExists(kPredefinedComponent)) DefineComponent(kPredefinedComponent, "", true);
}

int64_t SizeOfSelectedComponents() {
    int64_t total = 0;
    for (const auto& name : Components().ComponentNames)
        if (GetComponentState(name)) total += GetComponentSize(name);
    return total;
}

struct OldInstallation {
    std::string dataFile;
    std::string pinList;
};

// Looks in the folder recorded for the product, whatever revision that folder belongs to. Both
// fields stay empty when no folder is recorded, it is gone, or no data file qualifies.
OldInstallation FindOldInstallation(const std::string& productCode) {
    OldInstallation old;
    std::string folder = ReadIdentCacheFolder(productCode);
    if (folder.empty() || !AnsiDirExists(folder)) return old;
    folder = AddBackslash(folder);
    PathList candidates;
    // The mask also matches the instance file, which holds only codes and a title and no component
    // data, so it is left out.
    for (const auto& file : FindFilesByMask(folder + "*.dat", false))
        if (!SameTextLocale(ExtractFileName(file), kInstanceFileName))
            candidates.push_back(file);
    // A lone data file is taken without a look at its neighbours, and no pin list is reported for
    // it. With several, the first that has .exe, .res, .msi and .par files of the same base name
    // wins: of a.dat and b.dat, b.dat is taken when a.par is missing and b's set is complete.
    if (candidates.size() == 1) {
        old.dataFile = candidates.front();
        return old;
    }
    for (const auto& file : candidates) {
        std::string stem = folder + ExtractFileNameNoExt(file);
        if (!FileExistsAnsi(stem + ".exe") || !FileExistsAnsi(stem + ".res") || !FileExistsAnsi(stem + ".msi") ||
            !FileExistsAnsi(stem + ".par"))
            continue;
        old.dataFile = file;
        if (FileExistsAnsi(stem + ".lnk")) old.pinList = stem + ".lnk";
        break;
    }
    return old;
}

// At most one of the two results is true. Installed with the same package code means maintenance,
// installed with another package code means upgrade, and not installed leaves both false. Both are
// also published as script variables, which BootstrapInstance reads back.
void DecideInstallState(bool& maintenance, bool& needsUpgrade) {
    const std::string& productCode = ScriptData().ProductCode;
    const std::string& revisionCode = ScriptData().RevisionCode;
    bool installed = false;
    needsUpgrade = false;
    try {
        installed = QueryMsiProductState(productCode) == kMsiProductInstalled;
        needsUpgrade = installed && !IsSamePackageCode(productCode, revisionCode);
    } catch (const std::exception&) {
        // A failed query counts as not installed, so the run goes on as a first installation.
        installed = needsUpgrade = false;
    }
    SetBootstrapVariable("NEEDSUPGRADE", needsUpgrade ? kTrue : kFalse);
    maintenance = !needsUpgrade && installed;
    SetBootstrapVariable("MAINTENANCE", maintenance ? kTrue : kFalse);
}

} // namespace

// Built on the first call and kept until the process ends; callers share this one object and
// change it through the reference.
EngineCacheGlobals& EngineCache() {
    static EngineCacheGlobals globals;
    return globals;
}

std::string ReadIdentCacheFolder(const std::string& productCode) {
    const std::string path = std::string(kIdentCacheKey) + productCode;
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        RegistryKey key;
        // The first root whose key opens decides. A machine key with an empty or unreadable
        // default value therefore gives an empty text, and the user's key is not consulted.
        if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key.handle) != ERROR_SUCCESS) continue;
        return ReadDefaultValue(key.handle);
    }
    return {};
}

void WriteIdentCacheFolder(const std::string& productCode, const std::string& cacheFolder, bool allUsers) {
    const std::string path = std::string(kIdentCacheKey) + productCode;
    HKEY root = allUsers || !IsWindowsNT() ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    RegistryKey key;
    // Opens the key when it already exists, so a later revision overwrites the folder of the
    // earlier one. The registry calls return their error code directly, hence result and not
    // GetLastError in the message.
    LONG result = RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key.handle, nullptr);
    if (result == ERROR_SUCCESS)
        result = RegSetValueExA(key.handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(cacheFolder.c_str()),
                                static_cast<DWORD>(cacheFolder.size() + 1));
    if (result != ERROR_SUCCESS)
        throw EngineError("Cannot write the registry key \"" + path + "\" (error " + std::to_string(result) + ")");
}

// The results are ignored because the product is normally recorded under just one of the two
// roots, and a missing key is no error here.
void DeleteIdentCacheKey(const std::string& productCode) {
    const std::string path = std::string(kIdentCacheKey) + productCode;
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, path.c_str());
    RegDeleteKeyA(HKEY_CURRENT_USER, path.c_str());
}

void WriteInstanceFile(const std::string& cacheFolder) {
    const std::string path = AddBackslash(cacheFolder) + kInstanceFileName;
    // Readers pick the fields by line position (0 product code, 1 revision code, 2 title), so line
    // breaks in the title are escaped to keep it on one line.
    const std::string content = ScriptData().ProductCode + "\r\n" + ScriptData().RevisionCode + "\r\n" +
                                EscapeLineBreaks(GetVariable("TITLE")) + "\r\n";
    const FileWrite result = WriteFileBytes(path, content);
    if (result == FileWrite::Done) return;
    throw FileStreamError(std::string(result == FileWrite::CannotCreate ? "Cannot create file \"" : "Cannot write file \"") +
                          path + "\" (error " + std::to_string(GetLastError()) + ")");
}

namespace {

// The folder must come with its trailing backslash. Only the product code is compared, without
// regard to case; the revision code in the second line plays no part.
bool HoldsOwnInstanceData(const std::string& cacheFolder) {
    const std::string file = cacheFolder + kInstanceFileName;
    if (!FileExistsAnsi(file)) return false;
    StringList lines;
    LoadListFromFile(lines, file);
    return AnsiSameText(Line(lines, 0), ScriptData().ProductCode);
}

// Another name beside the folder that nothing has yet: "<folder>~1", "<folder>~2", ...
std::string FreeNameBeside(const std::string& folder) {
    // Files count as taken names too: with "{R}~1" present the answer is "{R}~2". A name whose
    // attributes cannot be read counts as free; if it is in fact taken, the move that follows
    // fails and is reported.
    for (int n = 1;; ++n) {
        const std::string name = folder + "~" + std::to_string(n);
        if (GetFileAttributesA(name.c_str()) == INVALID_FILE_ATTRIBUTES) return name;
    }
}

} // namespace

void PrepareEngineCacheFolder(const std::string& cacheFolder) {
    // The bare name is needed because FreeNameBeside appends its suffix to it; with the backslash
    // left on, the new name would lie inside the folder that is to be moved.
    const std::string folder = RemoveBackslash(cacheFolder);
    EngineCacheGlobals& cache = EngineCache();
    if (AnsiDirExists(folder)) {
        if (AnsiSameText(cache.FolderMadeThisRun, AddBackslash(folder)) || HoldsOwnInstanceData(AddBackslash(folder)))
            return;
        const std::string aside = FreeNameBeside(folder);
        if (!MoveFileA(folder.c_str(), aside.c_str()))
            throw EngineError("The folder \"" + folder + "\" was not made by this setup and cannot be moved aside (error " +
                              std::to_string(GetLastError()) + "); the engine cache cannot be kept there");
    } else if (GetFileAttributesA(folder.c_str()) != INVALID_FILE_ATTRIBUTES) {
        throw EngineError("A file \"" + folder + "\" stands where the engine cache belongs");
    }
    // Makes the parents only. The last level is left to CreateGuardedFolder, which has to create
    // it itself to give it its access list and fails if the name has appeared in the meantime.
    AnsiForceDirs(ExtractFilePath(folder));
    if (!CreateGuardedFolder(folder))
        throw EngineError("The engine cache folder \"" + folder + "\" cannot be made (error " +
                          std::to_string(GetLastError()) + ")");
    // Noted before the instance file is written, so that if the write throws, a second call in
    // this run still accepts the folder.
    cache.FolderMadeThisRun = AddBackslash(folder);
    // A later run (one that resumes a broken download into it) knows the folder for this product's own.
    WriteInstanceFile(folder);
}

// Tries in turn the OVERRIDECACHE variable, the place where this revision is already cached, and
// the shell folders. allUsers matters only for the last of these, and only on NT systems. When no
// shell folder is found either, the result is empty.
std::string GetEngineCacheRoot(bool allUsers) {
    // A folder name is appended to the root, so an override gets the backslash it may lack.
    std::string root = GetVariable("OVERRIDECACHE");
    if (!root.empty()) return AddBackslash(root);

    std::string installedFolder = RemoveBackslash(ReadIdentCacheFolder(ScriptData().ProductCode));
    size_t slash = installedFolder.rfind('\\');
    // With "C:\Cache\{R}\" recorded and {R} the current revision code, the root is "C:\Cache\". If
    // another revision is recorded, the search goes on. The comparison is case-sensitive.
    if (slash != std::string::npos && installedFolder.substr(slash + 1) == ScriptData().RevisionCode)
        return installedFolder.substr(0, slash + 1);

    if (!IsWindowsNT()) return script::GetCsidlFolder(CSIDL_PROGRAM_FILES_COMMON);
    root = allUsers ? script::GetCsidlFolder(CSIDL_COMMON_APPDATA) : script::GetCsidlFolder(CSIDL_LOCAL_APPDATA);
    if (root.empty() && !allUsers) root = script::GetCsidlFolder(CSIDL_APPDATA);
    if (root.empty()) {
        // Last resort when the shell names no application data folder: the one beside the desktop,
        // so "C:\Docs\User\Desktop" gives "C:\Docs\User\Application Data\".
        std::string desktop = RemoveBackslash(script::GetCsidlFolder(CSIDL_DESKTOP));
        if (!desktop.empty()) root = ExtractFilePath(desktop) + "Application Data\\";
    }
    return root;
}

bool UseCommonEngineCache(const std::string& packagePath) {
    return !FileExistsAnsi(GetEngineCacheRoot(false) + CacheRevisionCode() + "\\" + ExtractFileNameNoExt(packagePath) +
                       ".dat");
}

bool IsAdminOnNT() { return IsWindowsNT() && script::IsUserAdmin(); }

std::string GetDefaultTargetBase() {
    // Without administrator rights on NT the base is the parent of the documents folder:
    // "C:\Users\User\Documents" gives "C:\Users\User\".
    if (!IsWindowsNT() || script::IsUserAdmin()) return script::GetCsidlFolder(CSIDL_PROGRAM_FILES);
    std::string documents = RemoveBackslash(script::GetCsidlFolder(CSIDL_PERSONAL));
    return AddBackslash(RemoveBackslash(ExtractFilePath(documents)));
}

std::string CacheRevisionCode() {
    return ScriptData().MediaMode == 3 ? Executor().InstalledRevisionCode : ScriptData().RevisionCode;
}

std::string GetEngineCacheFolder(const std::string& packagePath) {
    return GetEngineCacheRoot(UseCommonEngineCache(packagePath)) + CacheRevisionCode() + "\\";
}

// The order matters: codes, then folders, then install state, then component data, each step using
// what the one before has set. It may run more than once in a run, so the branches clear the lists
// they refill.
void BootstrapInstance(BootstrapContext& context) {
    auto& script = ScriptData();
    auto& startup = Startup();
    auto& cache = EngineCache();

    const std::string instanceFile = startup.ExeFolder + kInstanceFileName;
    bool runsFromCache = false;
    if (FileExistsAnsi(instanceFile)) {
        StringList lines;
        LoadListFromFile(lines, instanceFile);
        // A file whose codes are no GUID texts is not the mark of a cached copy: its codes would name
        // folders of the cache.
        runsFromCache = IsBracedGuid(Line(lines, 0)) && IsBracedGuid(Line(lines, 1));
        if (runsFromCache) {
            script.ProductCode = Line(lines, 0);
            script.RevisionCode = Line(lines, 1);
            script.ProductTitle = Line(lines, 2);
        }
    }
    // Published only now, because an instance file beside the engine may just have replaced the
    // codes that came with the script.
    SetBootstrapVariable("PRODUCTCODE", script.ProductCode);
    SetBootstrapVariable("REVISIONCODE", script.RevisionCode);

    cache.DefaultTargetDir = GetDefaultTargetBase() + script.ProductTitle + "\\";

    const std::string cacheFolder = GetEngineCacheRoot(IsAdminOnNT()) + script.RevisionCode + "\\";
    SetBootstrapVariable("UNINSTALLLINK", cacheFolder + RunningEngineFileName());
    SetBootstrapVariable("ENGINECACHE", cacheFolder);

    cache.MediaFolder = startup.DataDir;
    if (script.MediaMode == 2) {
        // Taken from InitialDataDir because DataDir is overwritten on the next line; a second
        // bootstrap would otherwise record the cache folder as the package's folder.
        cache.PackageDataDir = startup.InitialDataDir;
        startup.DataDir = GetEngineCacheRoot(IsAdminOnNT()) + script.RevisionCode + "\\";
        cache.MediaFolder = startup.DataDir;
    }
    SetBootstrapVariable("DATADIR", startup.DataDir);

    bool maintenance = false, needsUpgrade = false;
    // Has to come before the cache folder is prepared, since that step is skipped when MAINTENANCE
    // is true.
    DecideInstallState(maintenance, needsUpgrade);
    // Web media and the plug-ins among them are fetched into the cache folder and run from there.
    if (script.MediaMode == 2 && !IsTrueText(GetVariable("MAINTENANCE"))) PrepareEngineCacheFolder(startup.DataDir);
    const bool loadOldData = needsUpgrade && context.loadOldData;

    auto components = Components();
    components.InstalledSize = 0;
    if (IsTrueText(GetVariable("MAINTENANCE"))) {
        const std::string stem = CacheFileStem(context.packagePath, script.RevisionCode);
        // The lists are read afresh: a second bootstrap of the run must not list components twice.
        if (FileExistsAnsi(stem + ".dat")) ClearComponents();
        ReadInstanceData(stem + ".dat", false, false);
        components.InstalledSize = SizeOfSelectedComponents();
        if (FileExistsAnsi(stem + ".lnk")) LoadListFromFile(ScriptGlobals().InstalledPinRequests, stem + ".lnk");
        if (FileExistsAnsi(stem + ".par")) LoadListFromFile(context.changeList, stem + ".par");
    } else {
        ClearComponents();
        components.InstalledSize = 0;
        context.changeList.Clear();
        // Defaults of a first installation or an upgrade; the maintenance branch leaves these
        // variables untouched.
        SetBootstrapVariable("TARGETDIR", cache.DefaultTargetDir);
        SetBootstrapVariable("STARTMENU", script.ProductTitle);
        SetBootstrapVariable("ALLUSERS", IsAdminOnNT() ? kTrue : kFalse);
        LoadComponentData(CacheFileStem(context.packagePath, script.RevisionCode) + ".dat", false);
    }

    OldInstallation old = FindOldInstallation(script.ProductCode);
    // Sizes are skipped for data of the old revision. The pin list on the next line is read
    // whenever one was found, even if loadOldData is false.
    if (loadOldData && !old.dataFile.empty()) LoadComponentData(old.dataFile, true);
    if (!old.pinList.empty()) LoadListFromFile(ScriptGlobals().InstalledPinRequests, old.pinList);

    SetVariable("NEWINSTANCE", kFalse, kInitializationReason);
    // TRUE only when the product is installed and the engine was not started from its cached copy:
    // a package opened again from another folder gives TRUE, the cached engine started for removal
    // gives FALSE.
    if (!runsFromCache && (IsTrueText(GetVariable("MAINTENANCE")) || IsTrueText(GetVariable("NEEDSUPGRADE"))))
        SetVariable("NEWINSTANCE", kTrue, kInitializationReason);
}

std::string SingleInstanceMarkerPath() { return Startup().EngineTempDir + ScriptData().RevisionCode + ".kvt"; }

void FinishScriptRun(bool singleInstance) {
    if (singleInstance) DeleteFileA(SingleInstanceMarkerPath().c_str());
    auto& run = Executor();
    run.OpenTextFileName.clear();
    run.ChangeList.Clear();
    ScriptGlobals().LabelList.Clear();
}

void CleanWebMediaCache(const std::string& msiFile, const std::string& cacheSourcesConstant) {
    try {
        // Only the explicit text FALSE, in any case, starts the clean-up; an empty constant keeps
        // the media.
        if (cacheSourcesConstant.empty() || !SameTextLocale(cacheSourcesConstant, kFalse) || ScriptData().MediaMode != 2)
            return;
        const std::string cacheFolder =
            GetEngineCacheRoot(UseCommonEngineCache(msiFile)) + ScriptData().RevisionCode + "\\";
        for (const auto& folder : ListSubFolders(cacheFolder, false)) {
            if (SameTextLocale(ExtractFileName(folder), "OFFLINE"))
                continue;
            // RemoveDirectoryA deletes only an empty folder, so whatever is left after three
            // passes keeps its folder, and that goes unreported.
            for (int pass = 0; pass < 3; ++pass) EmptyFolderTree(folder, true);
            RemoveDirectoryA(folder.c_str());
        }
    } catch (const std::exception&) {
        // The media can be fetched again; a failed clean-up must not fail the finished run.
    }
}

// Hiding and compression apply even when no variables are to be kept; only the data file depends
// on them.
void SaveInstanceDataAfterRun(const std::string& msiFile, bool installedInThisRun, bool engineCacheRemoved) {
    if (engineCacheRemoved) return;
    const std::string cacheFolder = GetEngineCacheFolder(msiFile);
    const bool compress = IsTrueText(GetVariable("QORN_COMPRESS_INSTALLER_CACHE"));
    SetFileAttributesA(cacheFolder.c_str(), FILE_ATTRIBUTE_HIDDEN);
    SetNtfsCompression(cacheFolder, compress);
    const std::string dataFile = cacheFolder + ExtractFileNameNoExt(msiFile) + ".dat";
    if (ScriptGlobals().PersistedVariables.Empty()) return;
    AnsiForceDirs(ExtractFilePath(dataFile));
    if (!AnsiDirExists(ExtractFilePath(dataFile))) return;
    // The folder may have been made just now: it takes the setting before the file is written into it.
    SetNtfsCompression(ExtractFilePath(dataFile), compress);
    WriteInstanceData(dataFile, false, installedInThisRun);
}
