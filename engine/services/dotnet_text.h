// The texts of the .NET tool runs: the tools' paths and command lines, the display names of assemblies and
// where such a name lies in the assembly cache folders. Pure text, so it builds natively and is fuzzed.
#pragma once

#include <string>
#include <vector>

// Framework folders below the Windows folder; the first is tried first, the second when that fails.
inline constexpr const char* kFramework20Folder = "Microsoft.NET\\Framework\\v2.0.50727\\";
inline constexpr const char* kFramework11Folder = "Microsoft.NET\\Framework\\v1.1.4322\\";

// A field of the form text|flag|flag..., split at every "|"; a missing part reads empty.
std::vector<std::string> SplitBarFields(const std::string& field, size_t parts);

// "install"/"uninstall" for the 2.0 native image generator; the 1.1 one takes the bare assembly to install
// and "/delete" to remove.
std::string NativeImageParameters(const std::string& assembly, bool install, bool framework11);
std::string InstallerClassParameters(const std::string& assembly, bool install);
std::string RegisterAssemblyParameters(const std::string& assembly, bool registerTypes, bool codeBase);
// The assembly cache tool's removal of one assembly: "/u name,Version=version".
std::string UninstallAssemblyParameters(const std::string& name, const std::string& version);

// The parts of an assembly display name: name, Version=..., Culture=..., PublicKeyToken=... (each part
// after its key up to the next comma, blanks around it dropped; "neutral" culture reads empty).
struct AssemblyDisplayName {
    std::string name, version, culture, publicKeyToken;
};
AssemblyDisplayName ParseAssemblyDisplayName(const std::string& text);

// The file of a display name in each assembly cache folder below windowsDir (with its trailing
// backslash), in the order they are searched: GAC_MSIL, GAC_32, GAC_64, GAC. A culture other than
// neutral sits between version and token, as the cache stores it.
std::vector<std::string> AssemblyCacheCandidates(const std::string& windowsDir, const std::string& displayName);
