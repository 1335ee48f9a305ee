// Statements about the state the installer run and the engine cache depend on: whether a product is
// installed, the target platform, a new instance of the product, the saved feature selections and the
// assemblies the package put into the global assembly cache.
#include "statements/statement_groups.h"

#include "base/message_table.h"
#include "base/path_utils.h"
#include "base/system_probes.h"
#include "script/compiled_script.h"
#include "script/instance_data.h"
#include "base/guid_text.h"
#include "script/redirection_bracket.h"
#include "script/run_state.h"
#include "script/statement_fields.h"
#include "script/variables.h"
#include "services/dotnet_tools.h"
#include "services/msi_api.h"
#include "services/msi_package_edits.h"
#include "statements/executor_links.h"
#include "statements/installer_state_links.h"

#include <windows.h>

namespace {

// Does nothing without a result field. The variable is created empty first if it does not exist
// yet, then receives the answer as text.
void RunIsMsiSetupInstalled(StatementRun& run) {
    const std::string name = run.ResultField();
    if (name.empty()) return;
    if (!VariableExists(name)) SetVariable(AnsiUpperCase(name), "", run.ActionReason());
    // Only state 5 counts as installed; any other state the query returns gives false.
    const bool installed = MsiCalls().QueryProductState(ExpandPath(run.Field(1)).c_str()) == 5;
    AssignVariable(name, BoolToText(installed), "MsiQueryProductState");
}

// The tests are independent and the last match wins: with fields 1 and 3 both "TRUE" the platform
// ends as x64. With none set it keeps its earlier value.
void RunSet64BitMode(StatementRun& run) {
    std::string& platform = InstanceGlobals().TargetPlatform;
    if (run.Field(1) == "TRUE") platform = "Win32";
    if (run.Field(2) == "TRUE") platform = "ia64";
    if (run.Field(3) == "TRUE") platform = "x64";
}

void RunTransformInstance(StatementRun& run) {
    const std::string& package = run.script.MsiFile;
    // The patch is looked for beside the package under the same name: C:\Setup\app.msi gives
    // C:\Setup\app.msp.
    const std::string patch = AddBackslash(ExtractFilePath(package)) + ExtractFileNameNoExt(package) + ".msp";
    // Goes on only when NEWINSTANCE is true and no such patch exists; otherwise the product keeps
    // its codes.
    if (!IsTrueText(GetVariable("NEWINSTANCE")) || FileExistsAnsi(patch)) return;
    ScriptData().ProductCode = NewGuidText();
    ScriptData().RevisionCode = NewGuidText();
    PackageEdits().NewInstance = true;
    PackageEdits().ComponentCodesRenewed = false;
    // Comes last, once the new product and revision codes and the edit flags are in place. The
    // change list it passes holds the name and value pairs that the install statements have
    // recorded so far.
    RunLinks().bootstrapInstance(package, Executor().ChangeList, ReplaceBuildConstants("#LOADOLDDATA#") == "TRUE");
}

void RunSaveFeatureSelections(StatementRun& run) {
    RedirectionOff redirection;
    WriteInstanceData(ExpandVariables(run.Field(1)), true, true);
}

void RunLoadFeatureSelections(StatementRun& run) {
    RedirectionOff redirection;
    const std::string path = ExpandVariables(run.Field(1));
    // A missing file is not an error: the current selections simply stay as they are.
    if (FileExistsAnsi(path)) ReadInstanceData(path, true, false);
}

void RunRemoveAssemblies(StatementRun& run) {
    RedirectionOff redirection;
    AssemblyToolLinks& tools = AssemblyLinks();
    const std::string& package = run.script.MsiFile;
    // A return of 0 ends the work; any other result leads to a second attempt with the gacutil.exe
    // of the 1.1 framework folder.
    if (tools.uninstallGacAssemblies(package, tools.extractAssemblyCacheTool()) == 0) return;
    char windows[MAX_PATH] = {};
    GetWindowsDirectoryA(windows, sizeof windows);
    // The trailing backslash is removed because the text appended next begins with one.
    tools.uninstallGacAssemblies(package, RemoveBackslash(windows) + "\\Microsoft.NET\\Framework\\v1.1.4322\\gacutil.exe");
}

} // namespace

namespace {

AssemblyToolLinks DefaultAssemblyLinks() {
    AssemblyToolLinks links;
    links.extractAssemblyCacheTool = ExtractAssemblyCacheTool;
    links.uninstallGacAssemblies = UninstallGacAssemblies;
    return links;
}

} // namespace

// Built on first use and returned by reference, so a caller can replace either tool function and
// RunRemoveAssemblies will use the replacement.
AssemblyToolLinks& AssemblyLinks() {
    static AssemblyToolLinks links = DefaultAssemblyLinks();
    return links;
}

// Assigns into the same object, so references obtained earlier stay valid and see the defaults
// again.
void ResetAssemblyLinks() { AssemblyLinks() = DefaultAssemblyLinks(); }

std::vector<StatementKind> InstallerStateStatementKinds() {
    return {
        {.name = "Is MSI Setup Installed", .handler = RunIsMsiSetupInstalled, .resultFields = {2}, .resultRequired = true},
        {.name = "Set 64 Bit Mode", .handler = RunSet64BitMode},
        {.name = "Transform Instance", .handler = RunTransformInstance},
        {.name = "Save Feature Selections", .handler = RunSaveFeatureSelections},
        {.name = "Load Feature Selections", .handler = RunLoadFeatureSelections},
        {.name = "Remove Assemblies", .handler = RunRemoveAssemblies},
    };
}
