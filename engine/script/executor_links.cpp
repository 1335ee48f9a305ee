/*
 * Supplies the table of functions through which the executor reaches dialogs, Windows, components
 * and instance data. Links() hands out one process-wide table by reference, so a caller can
 * replace single entries, and ResetExecutorLinks() puts the defaults back. Most entries forward to
 * startup or script functions; the helpers here adapt those whose work needs extra steps, such as
 * shutdown rights, size totals or registry reads.
 */
#include "script/executor_links.h"

#include "script/script_globals.h"
#include "script/statement_handlers.h"
#include "script/translations.h"
#include "startup/compiled_script.h"
#include "startup/startup_state.h"
#include "startup/components.h"
#include "startup/engine_cache.h"
#include "startup/instance_data.h"
#include "startup/startup_forms.h"
#include "startup/os_identity.h"

#include <algorithm>
#include <memory>

namespace {

// On NT, ExitWindowsEx needs the shutdown privilege, which a process token normally holds
// disabled, so it is enabled first. Windows 9x has no such privileges and goes straight to the
// call. If the token or the privilege lookup fails, the exit is still attempted.
void RestartWindows(UINT flags) {
    if (IsWindowsNT()) {
        HANDLE token = nullptr;
        if (OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
            TOKEN_PRIVILEGES privileges = {};
            privileges.PrivilegeCount = 1;
            privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
            if (LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &privileges.Privileges[0].Luid))
                AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
            CloseHandle(token);
        }
    }
    ExitWindowsEx(flags, 0);
}

// The installed copy's components count towards the space already taken.
void ReadInstalledCopy(const std::string& datFile) {
    // Must come before the loop, which works on the component lists as they stand after this read.
    ReadInstanceData(datFile, false, false);
    const StringList& names = ScriptGlobals().ComponentNames;
    // Adds to the total instead of setting it: selected components of 300 and 200 bytes plus a
    // deleted one of 100 raise it by 500.
    for (const std::string& name : names)
        if (GetComponentState(name) && !IsComponentDeleted(name)) Components().InstalledSize += GetComponentSize(name);
}

std::string ReadMachineText(const char* path, const char* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
    char value[512] = {};
    // One byte is held back because registry text may be stored without its terminator; the zeroed
    // buffer then still ends the string. A value longer than 511 bytes makes the query fail and
    // gives an empty text.
    DWORD size = sizeof value - 1;
    DWORD type = 0;
    const LONG status = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    // A value of another type, such as REG_EXPAND_SZ, counts as absent, so callers see an empty
    // text for every kind of failure.
    return status == ERROR_SUCCESS && type == REG_SZ ? std::string(value) : std::string();
}

void RegisteredOwner(std::string& owner, std::string& organization) {
    // The NT family keeps the registered owner under its own "Windows NT" key, Windows 9x under
    // the plain one.
    const char* path = IsWindowsNT() ? "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"
                                     : "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
    owner = ReadMachineText(path, "RegisteredOwner");
    organization = ReadMachineText(path, "RegisteredOrganization");
}

// A silent run takes the preselected language without showing the form.
int ChooseLanguage(const std::vector<std::string>& languages, int& selected, bool show) {
    if (!show) return IDOK;
    std::string chosen;
    const int result = ShowSetLanguage(languages, selected, chosen);
    if (result != IDOK) return IDCANCEL;
    // The form answers with the language's text, while the caller needs its index. A text not in
    // the list leaves the index as it is and still counts as accepted; with duplicates the first
    // match wins.
    const auto found = std::find(languages.begin(), languages.end(), chosen);
    if (found != languages.end()) selected = static_cast<int>(found - languages.begin());
    return IDOK;
}

ExecutorLinks DefaultLinks() {
    ExecutorLinks links;
    links.messageBox = [](HWND owner, const std::string& text, const std::string& caption, UINT style) {
        return MessageBoxA(owner, text.c_str(), caption.c_str(), style);
    };
    links.taskbarProgressState = [](bool, bool) {};
    links.restartWindows = RestartWindows;
    links.chooseLanguage = ChooseLanguage;
    links.isAdminOnNT = IsAdminOnNT;
    links.bootstrapInstance = [](const std::string& packagePath, StringList& changeList, bool loadOldData) {
        BootstrapContext context{packagePath, changeList, loadOldData};
        BootstrapInstance(context);
    };
    links.engineCacheRoot = GetEngineCacheRoot;
    links.useCommonEngineCache = UseCommonEngineCache;
    links.readInstalledCopy = ReadInstalledCopy;
    links.finishScriptRun = [](bool singleInstance) {
        CloseStatementTextFile();
        FinishScriptRun(singleInstance);
    };
    links.loadTranslations = [](const std::string& language) {
        // The folder and title are read when the link is called, not when the table is built, so
        // values set in between take effect.
        LoadTranslations(Startup().SupportFolder, ScriptData().ScriptProductTitle, language);
    };
    links.saveInstanceDataAtEject = [](const std::string& packagePath, bool installedInThisRun) {
        SaveInstanceDataAfterRun(packagePath, installedInThisRun, false);
    };
    links.clearComponents = ClearComponents;
    links.defineComponent = DefineComponent;
    links.recordMsiProperty = [](const std::string&, const std::string&) {};
    links.registeredOwner = RegisteredOwner;
    return links;
}

} // namespace

// The table is built on the first call, and every later call returns the same object, so a
// replaced entry is seen by all users.
ExecutorLinks& Links() {
    static ExecutorLinks links = DefaultLinks();
    return links;
}

// Assigns into the existing table, so references obtained earlier stay valid and see the defaults
// again.
void ResetExecutorLinks() { Links() = DefaultLinks(); }
