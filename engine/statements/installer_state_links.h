// What "Remove Assemblies" runs: the assembly cache tool written into the support folder, and its run over
// the package's assemblies. Both default to the engine's .NET tools; tests stand in for the tool's run,
// which would change the machine's assembly cache.
#pragma once

#include <functional>
#include <string>

struct AssemblyToolLinks {
    // Writes the embedded assembly cache tool into the support folder; its path.
    std::function<std::string()> extractAssemblyCacheTool;
    // Runs the tool once per assembly the package lists; 0 on success.
    std::function<int(const std::string& packagePath, const std::string& toolPath)> uninstallGacAssemblies;
};
AssemblyToolLinks& AssemblyLinks();
void ResetAssemblyLinks();
