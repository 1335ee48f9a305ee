#include "services/dotnet_tools.h"
#include "base/system_libraries.h"

#include "services/dotnet_text.h"
#include "services/program_launch.h"
#include "base/engine_error.h"
#include "base/os_identity.h"
#include "base/path_utils.h"
#include "script/variables.h"

#include <windows.h>

#include <utility>
#include <vector>

namespace {

void WriteResourceFile(const char* resource, const std::string& path) {
    HMODULE module = GetModuleHandleA(nullptr);
    HRSRC found = FindResourceA(module, resource, MAKEINTRESOURCEA(10));
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes) throw EngineError(std::string("Resource ") + resource + " not found");
    const DWORD size = SizeofResource(module, found);
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw EngineError("Cannot create file \"" + path + "\"");
    DWORD written = 0;
    const BOOL ok = WriteFile(file, bytes, size, &written, nullptr);
    CloseHandle(file);
    if (!ok || written != size) throw EngineError("Cannot write file \"" + path + "\"");
}

// The installer's database calls, bound by name on first use like the engine's other installer calls.
struct MsiDatabaseCalls {
    using Handle = unsigned long;
    UINT(WINAPI* openDatabase)(const char*, const char*, Handle*) = nullptr;
    UINT(WINAPI* openView)(Handle, const char*, Handle*) = nullptr;
    UINT(WINAPI* execute)(Handle, Handle) = nullptr;
    UINT(WINAPI* fetch)(Handle, Handle*) = nullptr;
    UINT(WINAPI* getString)(Handle, UINT, char*, DWORD*) = nullptr;
    Handle(WINAPI* createRecord)(UINT) = nullptr;
    UINT(WINAPI* setString)(Handle, UINT, const char*) = nullptr;
    UINT(WINAPI* closeHandle)(Handle) = nullptr;

    bool Complete() const {
        return openDatabase && openView && execute && fetch && getString && createRecord && setString && closeHandle;
    }
};

template <typename Fn> void Bind(HMODULE module, const char* name, Fn& target) {
    target = module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

const MsiDatabaseCalls& Msi() {
    static const MsiDatabaseCalls calls = [] {
        MsiDatabaseCalls bound;
        HMODULE module = LoadSystemLibrary("msi.dll");
        Bind(module, "MsiOpenDatabaseA", bound.openDatabase);
        Bind(module, "MsiDatabaseOpenViewA", bound.openView);
        Bind(module, "MsiViewExecute", bound.execute);
        Bind(module, "MsiViewFetch", bound.fetch);
        Bind(module, "MsiRecordGetStringA", bound.getString);
        Bind(module, "MsiCreateRecord", bound.createRecord);
        Bind(module, "MsiRecordSetStringA", bound.setString);
        Bind(module, "MsiCloseHandle", bound.closeHandle);
        return bound;
    }();
    return calls;
}

// An installer handle closed on every path.
class MsiHandle {
public:
    MsiHandle() = default;
    ~MsiHandle() { reset(); }
    MsiHandle(const MsiHandle&) = delete;
    MsiHandle& operator=(const MsiHandle&) = delete;
    MsiDatabaseCalls::Handle get() const { return handle_; }
    MsiDatabaseCalls::Handle* receive() {
        reset();
        return &handle_;
    }
    void reset() {
        if (handle_) Msi().closeHandle(handle_);
        handle_ = 0;
    }

private:
    MsiDatabaseCalls::Handle handle_ = 0;
};

constexpr DWORD kFieldBufferSize = 10240;

std::string RecordString(MsiDatabaseCalls::Handle record, UINT field) {
    std::vector<char> buffer(kFieldBufferSize);
    DWORD size = kFieldBufferSize;
    if (Msi().getString(record, field, buffer.data(), &size) != ERROR_SUCCESS) return {};
    return std::string(buffer.data());
}

// Column 1 of every row the query gives (with its parameters), or false when it cannot be run.
bool QueryColumn(MsiDatabaseCalls::Handle database, const char* query, const std::vector<std::string>& parameters,
                 std::vector<std::string>& values) {
    const MsiDatabaseCalls& msi = Msi();
    MsiHandle view;
    if (msi.openView(database, query, view.receive()) != ERROR_SUCCESS) return false;
    MsiHandle arguments;
    if (!parameters.empty()) {
        *arguments.receive() = msi.createRecord(static_cast<UINT>(parameters.size()));
        for (size_t i = 0; i < parameters.size(); ++i)
            msi.setString(arguments.get(), static_cast<UINT>(i + 1), parameters[i].c_str());
    }
    if (msi.execute(view.get(), arguments.get()) != ERROR_SUCCESS) return false;
    for (;;) {
        MsiHandle record;
        if (msi.fetch(view.get(), record.receive()) != ERROR_SUCCESS) break;
        values.push_back(RecordString(record.get(), 1));
    }
    return true;
}

struct CachedAssembly {
    std::string name, version;
};

// The assemblies of the package; false when the package or a query cannot be read.
bool ReadPackageAssemblies(const std::string& packagePath, std::vector<CachedAssembly>& assemblies) {
    const MsiDatabaseCalls& msi = Msi();
    if (!msi.Complete()) return false;
    MsiHandle database;
    // MSIDBOPEN_READONLY is the null persist mode.
    if (msi.openDatabase(packagePath.c_str(), nullptr, database.receive()) != ERROR_SUCCESS) return false;
    std::vector<std::string> components;
    if (!QueryColumn(database.get(), "SELECT * FROM `MsiAssembly`", {}, components)) return false;
    // The component goes in as a parameter: a name from the package never becomes part of the query.
    const char* const query = "SELECT `Value` FROM `MsiAssemblyName` WHERE `Component_`=? AND `Name`=?";
    for (const std::string& component : components) {
        std::vector<std::string> names, versions;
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
    WriteResourceFile(kAssemblyCacheConfigResource, tool + ".config");
    return tool;
}

int UninstallGacAssemblies(const std::string& packagePath, const std::string& toolPath) {
    std::vector<CachedAssembly> assemblies;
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
    return os.major > 4 || (os.major == 4 && os.minor >= 90);
}
