// What "Remove Assemblies" needs from the .NET tools, which arrive with their own unit: the assembly
// cache tool written into the support folder, and its run over the package's assemblies. Until that unit
// connects them the statement has nothing to run and does nothing.
#pragma once

#include <functional>
#include <string>

struct AssemblyToolLinks {
    // Writes the embedded assembly cache tool into the support folder; its path.
    std::function<std::string()> extractAssemblyCacheTool;
    // Runs the tool once per assembly the package lists; 0 on success.
    std::function<int(const std::string& packagePath, const std::string& toolPath)> uninstallGacAssemblies;
};
AssemblyToolLinks& AssemblyTools();
