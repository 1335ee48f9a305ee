// The .NET Framework's command-line tools on an assembly: the 2.0 tool first, the 1.1 tool when that
// does not end with 0. The tools run hidden and are waited for; nothing is reported to the script.
#include "statements/statement_groups.h"
#include "base/path_utils.h"
#include "services/dotnet_text.h"
#include "services/program_launch.h"
#include "script/redirection_bracket.h"
#include "script/run_state.h"
#include "script/variables.h"

#include <windows.h>

#include <string>
#include <vector>

namespace {

std::string FrameworkTool(const char* frameworkFolder, const char* tool) {
    return AddBackslash(PathGlobals().WindowsDir) + frameworkFolder + tool;
}

int RunTool(const std::string& tool, const std::string& parameters, const std::string& assembly) {
    return launch::ShellExecuteAndWait(tool, parameters, ExtractFilePath(assembly), false, true);
}

// The 2.0 tool, then, unless it ended with 0, the 1.1 tool (whose answer nobody looks at).
void RunWithFallback(const char* tool, const std::string& assembly, const std::string& parameters20,
                     const std::string& parameters11) {
    if (RunTool(FrameworkTool(kFramework20Folder, tool), parameters20, assembly) == 0) return;
    RunTool(FrameworkTool(kFramework11Folder, tool), parameters11, assembly);
}

bool FlagOrDefault(const std::string& text, bool whenEmpty) { return text.empty() ? whenEmpty : IsTrueText(text); }

// A display name found in one of the assembly cache folders becomes that file's path; otherwise the
// name goes to the tool as it is.
std::string ResolveInAssemblyCache(const std::string& assembly) {
    if (!ExtractFilePath(assembly).empty()) return assembly;
    for (const std::string& candidate : AssemblyCacheCandidates(AddBackslash(PathGlobals().WindowsDir), assembly)) {
        const DWORD attributes = GetFileAttributesA(candidate.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return candidate;
    }
    return assembly;
}

} // namespace

void RunGenerateNativeImages(StatementRun& run) {
    RedirectionOff redirection;
    const std::vector<std::string> parts = SplitBarFields(run.Field(1), 2);
    const std::string assembly = ExpandVariables(parts[0]);
    const bool install = FlagOrDefault(parts[1], true);
    RunWithFallback("ngen.exe", assembly, NativeImageParameters(assembly, install, false),
                    NativeImageParameters(assembly, install, true));
}

void RunDotNetInstallerClass(StatementRun& run) {
    RedirectionOff redirection;
    const std::string assembly = ExpandVariables(run.Field(1));
    const bool install = IsTrueText(ExpandPath(run.Field(2)));
    const std::string parameters = InstallerClassParameters(assembly, install);
    RunWithFallback("installutil.exe", assembly, parameters, parameters);
}

void RunRegisterAssembly(StatementRun& run) {
    RedirectionOff redirection;
    const std::vector<std::string> parts = SplitBarFields(run.Field(1), 3);
    const std::string assembly = ResolveInAssemblyCache(ExpandVariables(parts[0]));
    const std::string parameters =
        RegisterAssemblyParameters(assembly, FlagOrDefault(parts[1], true), FlagOrDefault(parts[2], false));
    RunWithFallback("regasm.exe", assembly, parameters, parameters);
}

std::vector<StatementKind> DotNetStatementKinds() {
    return {
        {.name = "Generate Native Images", .handler = RunGenerateNativeImages},
        {.name = "Run .NET Installer Class", .handler = RunDotNetInstallerClass},
        {.name = "Register Assembly", .handler = RunRegisterAssembly},
    };
}
