// Small queries of the machine for the statements that report system facts and for start-up. Each asks
// one operating-system source and returns plain values; none shows a message, failures give empty
// texts, zeros or false.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

struct OsIdentity;

namespace script {

struct SysInfoGlobals {
    // Registry view bits (0, KEY_WOW64_64KEY or KEY_WOW64_32KEY) or-ed into the statements' registry
    // access and into the reads below that follow the product's platform.
    REGSAM SysInfoRegistryView = 0;
};
SysInfoGlobals& SysInfo();

// Texts.
std::string RemoveQuotes(const std::string& text);
std::string Int64ToText(int64_t value);
std::string TrimPathQuotes(const std::string& path);
std::string GetComputerNameText();
// NT: the process user's account name (userPart) or its domain; 9x: the user name or empty.
std::string GetLogonUserName(bool userPart);
void GetRegisteredOwner(std::string& owner, std::string& organization);
std::string GetLongFileName(const std::string& path);
std::string GetShortFileName(const std::string& path);
void GetSystemLanguage(std::string& name, uint16_t& langId);
std::string GetFirstCdRomDrive();
std::string GetBootDir();
// The folder with one trailing backslash, or empty.
std::string GetCsidlFolder(int csidl);
// Every NAME=value entry of the process environment joined by "$NEWLINE$".
std::string GetEnvironmentText();
std::string GetInternetExplorerVersion();
std::string GetSystemWow64Folder();
// "X86", "IA64", "AMD64" or "UNKNOWN".
std::string GetProcessorArchitecture();

// Token and group facts.
bool IsProcessElevated();
bool IsMemberOfBuiltinGroup(DWORD rid);
bool IsUserAdmin();
bool IsAdministratorsMember();
bool IsUsersMember();
bool IsPowerUsersMember();
bool IsGuestsMember();
// The decision of IsUserAdmin from the facts it reads: on Vista and later a member of Administrators
// counts only with an elevated token.
bool UserAdminFromFacts(const OsIdentity& os, bool administratorsMember, bool elevated);

// Screen, memory, files.
int GetDisplayBitsPerPixel();
void GetScreenSize(int& width, int& height);
// Totals (total) or available amounts of physical memory, page file and virtual address space.
void GetMemoryStatusValues(bool total, uint64_t& physical, uint64_t& pageFile, uint64_t& virtualSpace);
bool GetFileVersionParts(const std::string& file, int& major, int& minor, int& release, int& build,
                         uint32_t& versionMS, uint32_t& versionLS);
int64_t GetFileSizeByName(const std::string& path);

// Version.
struct WindowsVersion {
    bool isNT = false;
    int major = 0;
    int minor = 0;
    int servicePack = 0;
};
// The version of the given identity: 98 Second Edition reads as 4.11, the service pack as its number.
WindowsVersion WindowsVersionOf(const OsIdentity& os);
void GetWindowsVersion(bool& isNT, int& major, int& minor, int& servicePack);
bool IsServerEdition();

} // namespace script
