/*
 * Reads the Windows version once and hands the same record to all callers. CurrentOs checks the
 * override at each call and falls back to the cached real identity, so setting or resetting an
 * override takes effect at the next call. ReadRealOsIdentity always asks the system and ignores
 * the override.
 */
#include "base/os_identity.h"

#include <windows.h>

#include <optional>

namespace {

std::optional<OsIdentity>& Override() {
    static std::optional<OsIdentity> value;
    return value;
}

bool QueryWow64() {
    using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
    // Looked up at run time, since older systems lack the function and a direct import would stop
    // the program from loading there.
    auto isWow64 = reinterpret_cast<IsWow64ProcessFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "IsWow64Process")));
    BOOL result = FALSE;
    return isWow64 && isWow64(GetCurrentProcess(), &result) && result;
}

} // namespace

OsIdentity ReadRealOsIdentity() {
    OsIdentity os;
    OSVERSIONINFOEXA info{};
    info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&info))) {
        // Systems that reject the extended record get the shorter one. The size field then tells
        // below which fields were filled.
        info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
        GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&info));
    }
#pragma GCC diagnostic pop
    os.isNT = info.dwPlatformId == VER_PLATFORM_WIN32_NT;
    os.major = info.dwMajorVersion;
    os.minor = info.dwMinorVersion;
    os.buildNumberField = info.dwBuildNumber;
    // On 9x, 0x040A08AE is cut to 0x08AE, which is build 2222.
    os.build = os.isNT ? info.dwBuildNumber : (info.dwBuildNumber & 0xFFFF);
    os.csdVersion = info.szCSDVersion;
    if (info.dwOSVersionInfoSize == sizeof info) {
        os.servicePackMajor = info.wServicePackMajor;
        os.servicePackMinor = info.wServicePackMinor;
        os.productType = info.wProductType;
    } else {
        os.extendedRecord = false;
    }
    os.wow64 = QueryWow64();
    return os;
}

const OsIdentity& CurrentOs() {
    if (Override()) return *Override();
    static const OsIdentity real = ReadRealOsIdentity();
    return real;
}

void OverrideOsIdentity(const OsIdentity& identity) { Override() = identity; }
void ResetOsIdentity() { Override().reset(); }
