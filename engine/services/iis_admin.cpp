/*
 * Routes each IIS operation to its iis7 or iis6 form, asking IsIis7Available anew at every call.
 * That question reads the version from the registry and, at its first true answer, writes the
 * wrapper library from the program's resources into SUPPORTDIR, so the library exists before an
 * iis7 form runs. The path and the written flag live in the one IisAdminGlobals object, which
 * DeleteIisWrapper and the destructor use to remove the file.
 */
#include "services/iis_admin.h"

#include "services/iis_forms.h"

#include "base/engine_error.h"
#include "base/file_bytes.h"
#include "base/path_utils.h"
#include "base/win_handles.h"
#include "script/variables.h"

#include <windows.h>

namespace {

// RegQueryValueExA fails if the data is larger than a DWORD; the type check then refuses smaller
// or equal data of another kind. Use the value only when the answer is true.
bool ReadDword(HKEY key, const char* name, DWORD& value) {
    DWORD type = 0, size = sizeof(value);
    return RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
           type == REG_DWORD;
}

// Type 10 is RT_RCDATA. The resource bytes belong to the loaded module and are not freed. A
// missing resource or a failed write raises EngineError.
void WriteWrapperResource(const std::string& path) {
    HMODULE module = GetModuleHandleA(nullptr);
    HRSRC found = FindResourceA(module, kIisWrapperResource, MAKEINTRESOURCEA(10));
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes) throw EngineError(std::string("Resource ") + kIisWrapperResource + " not found");
    const DWORD size = SizeofResource(module, found);
    switch (WriteFileBytes(path, std::string_view(static_cast<const char*>(bytes), size))) {
    case FileWrite::CannotCreate: throw EngineError("Cannot create file \"" + path + "\"");
    case FileWrite::CannotWrite: throw EngineError("Cannot write file \"" + path + "\"");
    case FileWrite::Done: break;
    }
}

} // namespace

// Works on its own members, since IisAdmin()'s object is the one being destroyed. After
// DeleteIisWrapper the flag is false and nothing is deleted twice.
IisAdminGlobals::~IisAdminGlobals() {
    if (IisWrapperExtracted && !IisWrapperPath.empty()) DeleteFileA(IisWrapperPath.c_str());
}

IisAdminGlobals& IisAdmin() {
    static IisAdminGlobals globals;
    return globals;
}

// Version 6.0 gives 60 and 7.5 gives 75. If either value is missing or no DWORD, the answer is 0,
// as if IIS were not installed.
int InstalledIisVersion() {
    script::RegistryKey key;
    if (!key.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\INetStp", KEY_READ)) return 0;
    DWORD major = 0, minor = 0;
    if (!ReadDword(key.get(), "MajorVersion", major) || !ReadDword(key.get(), "MinorVersion", minor)) return 0;
    return static_cast<int>(major * 10 + minor);
}

// Records the path but leaves IisWrapperExtracted to the caller; without that flag the file is not
// deleted later.
void ExtractIisWrapper(const std::string& folder) {
    IisAdminGlobals& globals = IisAdmin();
    globals.IisWrapperPath = AddBackslash(folder) + kIisWrapperFileName;
    WriteWrapperResource(globals.IisWrapperPath);
}

bool IsIis7Available() {
    if (InstalledIisVersion() <= 69) return false;
    IisAdminGlobals& globals = IisAdmin();
    // The flag is set only after the write succeeded, so a failed one is tried again at the next
    // call. Its EngineError passes out through the IIS operations instead of becoming an
    // IisAnswer.
    if (!globals.IisWrapperExtracted) {
        ExtractIisWrapper(GetVariable("SUPPORTDIR"));
        globals.IisWrapperExtracted = true;
    }
    return true;
}

void DeleteIisWrapper() {
    IisAdminGlobals& globals = IisAdmin();
    if (globals.IisWrapperExtracted && !globals.IisWrapperPath.empty()) DeleteFileA(globals.IisWrapperPath.c_str());
    // Clearing the flag makes the next IsIis7Available write the library again.
    globals.IisWrapperExtracted = false;
}

IisAnswer<int> IISCreateSite(const IisSiteSettings& settings) {
    return IsIis7Available() ? iis7::WrapCreateIISSite(settings) : iis6::CreateSite(settings);
}

IisAnswer<std::string> IISGetSiteList() {
    return IsIis7Available() ? iis7::WrapGetIISSiteList() : iis6::GetSiteList();
}

IisAnswer<std::string> IISGetProperty(int site, bool isSiteProperty, const std::string& path,
                                      const std::string& name) {
    // The wrapper form has no place for isSiteProperty, so the flag matters on IIS 6 only.
    return IsIis7Available() ? iis7::WrapGetIISProperty(site, path, name)
                             : iis6::GetProperty(site, isSiteProperty, path, name);
}

IisAnswer<int> IISSetProperty(int site, bool isSiteProperty, const std::string& path, const std::string& name,
                              const std::string& value) {
    return IsIis7Available() ? iis7::WrapSetIISProperty(site, path, name, value)
                             : iis6::SetProperty(site, isSiteProperty, path, name, value);
}

IisAnswer<int> IISCreateVirtualFolder(const IisFolderSettings& settings) {
    return IsIis7Available() ? iis7::WrapCreateIISSiteFolder(settings) : iis6::CreateVirtualFolder(settings);
}

IisAnswer<int> IISDeleteVirtualFolder(int site, const std::string& path) {
    return IsIis7Available() ? iis7::WrapDeleteIISSiteFolder(site, path) : iis6::DeleteVirtualFolder(site, path);
}

IisAnswer<int> IISGetSiteState(int site) {
    return IsIis7Available() ? iis7::WrapGetIISSiteState(site) : iis6::GetSiteState(site);
}

IisAnswer<int> IISControlSite(int site, int action) {
    return IsIis7Available() ? iis7::WrapControlIISSite(site, action) : iis6::ControlSite(site, action);
}

IisAnswer<int> IISDeleteSite(int site) {
    return IsIis7Available() ? iis7::WrapDeleteIISSite(site) : iis6::DeleteSite(site);
}

IisAnswer<int> IISGetSiteIndex(const std::string& description) {
    return IsIis7Available() ? iis7::WrapGetIISSiteIndex(description) : iis6::GetSiteIndex(description);
}

IisAnswer<std::string> IISGetAnonymousUser() {
    return IsIis7Available() ? iis7::WrapGetIISAnonUser() : iis6::GetAnonymousUser();
}

IisAnswer<int> IISGetFreeSiteNumber() {
    return IsIis7Available() ? iis7::WrapGetIISUniqueAccountID() : iis6::GetFreeSiteNumber();
}
