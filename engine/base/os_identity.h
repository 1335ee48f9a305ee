// What the engine knows of the operating system it runs on: family, version, service pack, WOW64.
// Everything that branches on Windows 9x, Vista or 64-bit Windows asks here, so those branches can be
// exercised under any real system by overriding the identity.
#pragma once

#include <cstdint>
#include <string>

struct OsIdentity {
    bool isNT = true;          // Windows NT family; false for 95, 98 and ME
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t build = 0;
    uint32_t buildNumberField = 0; // dwBuildNumber as reported; on 9x its high word holds the version
    std::string csdVersion;    // service pack text, e.g. "Service Pack 1" (on 9x: " A" for 98 SE)
    uint16_t servicePackMajor = 0;
    uint16_t servicePackMinor = 0;
    uint16_t productType = 1;  // VER_NT_WORKSTATION (1), domain controller (2), server (3)
    bool wow64 = false;        // a 32-bit process on 64-bit Windows
    // The extended version record was read, so servicePackMajor holds the pack (NT 4 before SP 6 and
    // Windows 9x give only the text).
    bool extendedRecord = true;
};

// The identity in force: the real one read once, or the override set by a test.
const OsIdentity& CurrentOs();
OsIdentity ReadRealOsIdentity();

// Test seam: the override stays in force until ResetOsIdentity.
void OverrideOsIdentity(const OsIdentity& identity);
void ResetOsIdentity();

inline bool IsWindowsNT() { return CurrentOs().isNT; }

// The two version marks the wizard branches on: Windows XP (5.1) and Windows 7 (6.1) or later, that is a
// higher major version, or the same one with a minor version other than 0. One rule for every caller, so
// the taskbar, the marquee bars and the start-up icons never disagree about the system.
inline bool IsWindowsXPOrLater(const OsIdentity& os) { return os.major > 5 || (os.major == 5 && os.minor != 0); }
inline bool IsWindows7OrLater(const OsIdentity& os) { return os.major > 6 || (os.major == 6 && os.minor != 0); }
inline bool IsWindowsXPOrLater() { return IsWindowsXPOrLater(CurrentOs()); }
inline bool IsWindows7OrLater() { return IsWindows7OrLater(CurrentOs()); }
