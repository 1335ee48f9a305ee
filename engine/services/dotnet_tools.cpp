/*
 * Writes the assembly cache tool out of the engine's resources and runs it for the assemblies
 * listed in an MSI package. UninstallGacAssemblies first collects all name and version pairs
 * through Windows Installer queries and only then starts the tool, so a package that cannot be
 * read starts no run. The tool has to exist at toolPath by then; ExtractAssemblyCacheTool writes
 * one and returns its path.
 */
#include "services/dotnet_tools.h"

#include "services/dotnet_text.h"
#include "services/msi_api.h"
#include "services/program_launch.h"
#include "base/engine_error.h"
#include "base/file_bytes.h"
#include "base/os_identity.h"
#include "base/path_utils.h"
#include "script/variables.h"

#include <windows.h>

#include <utility>
#include <vector>

namespace {

void WriteResourceFile(const char* resource, const std::string& path) {
    HMODULE module = GetModuleHandleA(nullptr);
    // Type 10 is RT_RCDATA. Each step below passes a null on to the next, so the one test of bytes
    // covers a missing resource as well as a failed load.
    HRSRC found = FindResourceA(module, resource, MAKEINTRESOURCEA(10));
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes) throw EngineError(std::string("Resource ") + resource + " not found");
    const DWORD size = SizeofResource(module, found);
    switch (WriteFileBytes(path, std::string_view(static_cast<const char*>(bytes), size))) {
    case FileWrite::CannotCreate: throw EngineError("Cannot create file \"" + path + "\"");
    case FileWrite::CannotWrite: throw EngineError("Cannot write file \"" + path + "\"");
    case FileWrite::Done: break;
    }
}

constexpr DWORD kFieldBufferSize = 10240;

std::string RecordString(MsiHandleValue record, UINT field) {
    std::vector<char> buffer(kFieldBufferSize);
    DWORD size = kFieldBufferSize;
    // The size goes in as the buffer's capacity with the terminator. A field that does not fit
    // makes the call fail and reads as an empty text, just like one that cannot be read.
    if (MsiCalls().RecordGetString(record, field, buffer.data(), &size) != ERROR_SUCCESS) return {};
    return std::string(buffer.data());
}

// Column 1 of every row the query gives (with its parameters), or false when it cannot be run.
bool QueryColumn(MsiHandleValue database, const char* query, std::initializer_list<std::string> parameters,
                 std::vector<std::string>& values) {
    const MsiLibrary& msi = MsiCalls();
    MsiHandle view;
    if (msi.DatabaseOpenView(database, query, view.receive()) != ERROR_SUCCESS) return false;
    MsiHandle arguments;
    // Without parameters the record handle stays empty, which suits a query that has no "?" in it.
    if (parameters.size() != 0) *arguments.receive() = MakeStringRecord(parameters);
    if (msi.ViewExecute(view.get(), arguments.get()) != ERROR_SUCCESS) return false;
    for (;;) {
        MsiHandle record;
        if (msi.ViewFetch(view.get(), record.receive()) != ERROR_SUCCESS) break;
        values.push_back(RecordString(record.get(), 1));
    }
    return true;
}

struct CachedAssembly {
    std::string name, version;
};

// The assemblies of the package; false when the package or a query cannot be read.
bool ReadPackageAssemblies(const std::string& packagePath, std::vector<CachedAssembly>& assemblies) {
    MsiHandle database;
    // MSIDBOPEN_READONLY is the null persist mode.
    if (MsiCalls().OpenDatabase(packagePath.c_str(), nullptr, database.receive()) != ERROR_SUCCESS) return false;
    std::vector<std::string> components;
    // The first column of the MsiAssembly table is the component key. A package without that table
    // fails at this query and so counts as unreadable.
    if (!QueryColumn(database.get(), "SELECT * FROM `MsiAssembly`", {}, components)) return false;
    // The component goes in as a parameter: a name from the package never becomes part of the query.
    const char* const query = "SELECT `Value` FROM `MsiAssemblyName` WHERE `Component_`=? AND `Name`=?";
    for (const std::string& component : components) {
        std::vector<std::string> names, versions;
        // The two texts fill the "?" marks in the order they stand in the query: the component
        // first, then the attribute name.
        if (!QueryColumn(database.get(), query, {component, "Name"}, names)) return false;
        if (!QueryColumn(database.get(), query, {component, "Version"}, versions)) return false;
        if (names.size() != 1 || versions.size() != 1) continue;
        assemblies.push_back({names[0], versions[0]});
    }
    return true;
}

} // namespace

std::string ExtractAssemblyCacheTool() {
    const std::string tool = AddBackslash(GetVariable("SUPPORTDIR")) + kAssemblyCacheToolName;
    WriteResourceFile(kAssemblyCacheToolResource, tool);
    // The .NET runtime looks for a program's configuration under its full file name plus
    // ".config", here "kgac.exe.config" in the same folder.
    WriteResourceFile(kAssemblyCacheConfigResource, tool + ".config");
    return tool;
}

int UninstallGacAssemblies(const std::string& packagePath, const std::string& toolPath) {
    std::vector<CachedAssembly> assemblies;
    // Pairs gathered before a failed query are dropped with the vector, so no partial removal is
    // started.
    if (!ReadPackageAssemblies(packagePath, assemblies)) return 0;
    int result = 0;
    const std::string folder = ExtractFilePath(toolPath);
    for (const CachedAssembly& assembly : assemblies)
        result = launch::ShellExecuteAndWait(toolPath, UninstallAssemblyParameters(assembly.name, assembly.version),
                                             folder, false, true);
    return result;
}

bool IsWindowsMeOrLater() {
    const OsIdentity& os = CurrentOs();
    // Windows 98 reports 4.10 and NT 4 reports 4.0, so both fail the test; ME with 4.90 and
    // Windows 2000 with 5.0 pass.
    return os.major > 4 || (os.major == 4 && os.minor >= 90);
}
