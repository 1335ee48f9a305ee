#include "statements/statements_plugins.h"

#include "base/engine_error.h"
#include "base/message_table.h"
#include "base/os_identity.h"
#include "base/path_utils.h"
#include "base/startup_state.h"
#include "base/system_probes.h"
#include "script/compiled_script.h"
#include "script/wow64_redirection.h"
#include "script/redirection_bracket.h"
#include "script/run_state.h"
#include "script/script_thread.h"
#include "script/variables.h"
#include "services/engine_cache.h"
#include "statements/executor_links.h"
#include "statements/statement_groups.h"
#include "statements/statement_steps.h"
#include "services/uninstall_registration.h"

#include <optional>

const char* const kPluginMissingText =
    "Unable to load plug-in library. Please rebuild your project and make sure all required plug-ins are "
    "installed.\r\rAction skipped";

namespace {

PluginStatementLinks DefaultPluginLinks() {
    PluginStatementLinks links;
    links.browseForFolder = [](const std::string& title, std::string& folder, HWND owner) {
        return BrowseForFolderDlg(title, std::wstring(), folder, owner);
    };
    return links;
}

// Later media-block statements of the run look for their files in the folder found here.
void UseSourceFolder(const std::string& folder) {
    Startup().DataDir = folder;
    EngineCache().MediaFolder = folder;
}

bool HoldsMarker(const std::string& folder) { return FileExistsAnsi(folder + Executor().MediaSourceMarker); }

// Where the installed product's sources are likely to be: the folder of its uninstall program, unless
// the command line names the sources, unless the data folder is a copy of them. Empty when none is known.
std::string InstalledSourceFolder() {
    const bool allUsers = IsTrueText(GetVariable("ALLUSERS"));
    const HKEY root = allUsers || !IsWindowsNT() ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    const std::string program = UninstallProgram(ReadUninstallString(root, GetVariable("TITLE")));
    std::string candidate = AddBackslash(ExtractFilePath(program));
    if (!Startup().PatchSourcesDir.empty()) candidate = AddBackslash(Startup().PatchSourcesDir);
    if (HoldsMarker(Startup().DataDir)) candidate = Startup().DataDir;
    return candidate;
}

// Asks the user for the setup sources until a folder holding the marker (directly or in its "data"
// folder) is chosen. False when the user gives up, and at once in a silent run.
bool AskForSourceFolder() {
    while (!Startup().SilentMode) {
        std::string folder;
        RunLinks().taskbarProgressState(true, false);
        const bool chosen = PluginLinks().browseForFolder(SetupMessages[17], folder, Executor().DialogWindowHandle);
        RunLinks().taskbarProgressState(false, false);
        if (!chosen) return false;
        if (folder.empty()) continue;
        folder = AddBackslash(folder);
        if (HoldsMarker(folder)) {
            UseSourceFolder(folder);
            return true;
        }
        if (HoldsMarker(folder + "data\\")) {
            UseSourceFolder(folder + "data\\");
            return true;
        }
    }
    return false;
}

// The library's full path; nothing when the run ended while a media block was made available.
std::optional<std::string> LocateLibrary(StatementRun& run) {
    const std::string block = run.script.MediaBlocks.LineOrEmpty(run.Index());
    const std::string location = run.Field(2);
    if (block.empty()) return Startup().SupportFolder + ExtractFileName(location);
    auto inMedia = [&] { return EngineCache().MediaFolder + block + location; };
    const int mediaMode = ScriptData().MediaMode;
    if (mediaMode == 2) {
        RunMediaBlockStep(run);
        if (run.Ended()) return std::nullopt;
        return inMedia();
    }
    std::string path = inMedia();
    if (mediaMode == 3 && !FileExistsAnsi(path)) {
        const std::string candidate = InstalledSourceFolder();
        // An empty folder would make the path relative to whatever the working folder is.
        if (!candidate.empty()) {
            UseSourceFolder(candidate);
            path = inMedia();
        }
    }
    if (FileExistsAnsi(path)) return path;
    if (AskForSourceFolder()) return inMedia();
    if (IsTrueText(GetVariable("ABORTONERROR"))) throw EngineError(SetupMessages[18]);
    return path;
}

struct PlatformRegistryView {
    PlatformRegistryView() { script::SelectPlatformRegistryView(); }
    ~PlatformRegistryView() { script::ResetPlatformRegistryView(); }
    PlatformRegistryView(const PlatformRegistryView&) = delete;
    PlatformRegistryView& operator=(const PlatformRegistryView&) = delete;
};

// Runs the library on the script thread and waits for it, the wizard staying alive meanwhile.
void RunOnScriptThread(StatementRun& run) {
    script::ScriptThreadGlobals& globals = script::ScriptThreadState();
    globals.PluginDone = false;
    // A thread ended by its watchdog leaves no output: an older one must not be loaded instead.
    globals.PluginOutput.clear();
    globals.PluginData = nullptr;
    globals.PluginOwnerWindow = Executor().DialogWindowHandle;
    RedirectionOff redirection;
    PlatformRegistryView registryView;
    script::TScriptThread thread;
    globals.ScriptThread = &thread;
    struct SlotClear {
        ~SlotClear() { script::ScriptThreadState().ScriptThread = nullptr; }
    } slotClear;
    WaitForWorker(run, thread, {[&] { return globals.PluginDone.load(); }, {}, "Cancel at Plug-In Time"});
}

} // namespace

PluginStatementLinks& PluginLinks() {
    static PluginStatementLinks links = DefaultPluginLinks();
    return links;
}

void ResetPluginLinks() { PluginLinks() = DefaultPluginLinks(); }

void RunPluginStatement(StatementRun& run) {
    const std::optional<std::string> path = LocateLibrary(run);
    if (!path) return;
    script::ScriptThreadGlobals& globals = script::ScriptThreadState();
    globals.PluginDllPath = *path;
    globals.PluginVariables = SaveVariablesToText();
    globals.PluginParameters = run.Field(1);
    if (!FileExistsAnsi(*path)) {
        run.ShowErrorBox(kPluginMissingText, true);
        return;
    }
    RunOnScriptThread(run);
    if (run.Ended()) return;
    if (globals.PluginOutput.empty()) {
        if (IsTrueText(GetVariable("ABORTONERROR"))) throw EngineError(SetupMessages[19]);
        return;
    }
    // The library saw the store as it was before the cancel: the cancel and the failure it recorded would
    // be lost with its output, and the run would go on as if nothing had happened.
    const bool cancelled = IsTrueText(GetVariable("QORN_IsCancelled"));
    const std::string abortedOnError = GetVariable("ABORTEDONERROR");
    LoadVariablesFromText(globals.PluginOutput);
    if (!cancelled) return;
    SetVariable("QORN_IsCancelled", "TRUE", "Cancel at Plug-In Time");
    SetVariable("ABORTEDONERROR", abortedOnError, "Cancel at Plug-In Time");
}

StatementKind PluginStatementKind() { return {.name = "Plug-In Command", .handler = RunPluginStatement}; }
