// The engine's .NET helpers: the assembly cache tool it carries (written out to the support folder when an
// assembly must leave the cache), the removal of a package's assemblies through that tool, and the test
// for Windows ME and later.
#pragma once

#include <string>

// Resource names (RCDATA) of the tool and its configuration file inside the engine.
inline constexpr const char* kAssemblyCacheToolResource = "KGAC";
inline constexpr const char* kAssemblyCacheConfigResource = "KGACEX";
inline constexpr const char* kAssemblyCacheToolName = "kgac.exe";

// Writes the tool and its ".config" into the support folder (SUPPORTDIR), replacing older copies; returns
// the tool's path. Raises EngineError when a resource is missing or a file cannot be written.
std::string ExtractAssemblyCacheTool();

// Runs toolPath once per assembly of the package's MsiAssembly table ("/u name,Version=version", hidden,
// waited for, in the tool's folder); answers the exit code of the last run, 0 when nothing ran. A
// component's name and version are paired within that component; one that lacks either is passed over.
int UninstallGacAssemblies(const std::string& packagePath, const std::string& toolPath);

// Windows ME and every NT version from 5.0 on (version 4.90 or above).
bool IsWindowsMeOrLater();
