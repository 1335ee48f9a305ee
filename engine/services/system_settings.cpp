/*
 * Answers numbered questions about the system as text. SystemSettingAnswer handles the questions
 * with a text answer itself and passes the other numbers from 0 to 80 to Decide, whose yes or no
 * it turns into text. Decide uses the number to pick a threshold from the tables and compares it
 * with facts that small helpers fetch. The comparison rules take their facts as arguments and keep
 * no state; the one shared piece of state is the replaceable link that asks for the web server's
 * anonymous user.
 */
#include "services/system_settings.h"

#include "services/iis_admin.h"

#include "script/conditions.h"
#include "script/registry_access.h"
#include "script/variables.h"
#include "base/path_utils.h"
#include "base/system_probes.h"

#include <windows.h>

#include <string_view>

namespace sysinfo {

namespace {

// The tables are indexed by question number minus the first number of their range, so order and
// length must match the ranges in Decide. Question 5 reads entry 4, 512 megabytes.
constexpr int kMemoryMegabytes[] = {32, 64, 128, 256, 512, 1024, 2048};  // questions 1 to 7
struct ScreenSize {
    int width, height;
};
constexpr ScreenSize kScreenSizes[] = {{800, 600}, {1024, 768}, {1280, 1024}, {1600, 1200}, {1920, 1440}};  // 8 to 12
constexpr int kColourBits[] = {8, 16, 24, 32};  // 13 to 16
struct MajorMinor {
    int major, minor;
};
// 19 to 26; 19 and 23 ask the same.
constexpr MajorMinor kWindowsVersions[] = {{4, 0}, {4, 10}, {4, 11}, {4, 90}, {4, 0}, {5, 0}, {5, 1}, {5, 2}};
// 37 to 52: the versions of the browser's shell library, newest first.
constexpr FourPartVersion kShellLibraryVersions[] = {
    {6, 0, 2800, 1106}, {6, 0, 2600, 0},    {5, 5, 4807, 2300}, {5, 5, 4522, 1800}, {5, 5, 4134, 100},
    {5, 0, 3502, 5400}, {5, 0, 3314, 2100}, {5, 0, 2919, 6307}, {5, 0, 2014, 213},  {4, 72, 3612, 1707},
    {4, 72, 3110, 3},   {4, 72, 2106, 7},   {4, 71, 1712, 5},   {4, 70, 1300, 0},   {4, 70, 1215, 0},
    {4, 70, 1155, 0}};
constexpr MajorMinor kWebServerVersions[] = {{6, 0}, {5, 1}, {5, 0}, {4, 0}, {3, 0}, {2, 0}};  // 53 to 58

constexpr int kTabletPcMetric = 86;
constexpr int kMediaCenterMetric = 87;

SystemSettingsLinks DefaultLinks() {
    SystemSettingsLinks links;
    // Without a web server there is no anonymous user to ask for (and no administration to start).
    links.iisAnonymousUser = [] {
        if (InstalledIisVersion() == 0) return std::string();
        const IisAnswer<std::string> answer = IISGetAnonymousUser();
        // A failed query gives the same empty text as a computer without a web server.
        return answer.Failed() ? std::string() : answer.value;
    };
    return links;
}

script::WindowsVersion CurrentVersion() {
    script::WindowsVersion version;
    script::GetWindowsVersion(version.isNT, version.major, version.minor, version.servicePack);
    return version;
}

bool WindowsAtLeast(int major, int minor) {
    const script::WindowsVersion version = CurrentVersion();
    // The minor version counts only when the majors are equal: 6.0 passes a demand for 5.2. The NT
    // flag is not looked at here.
    return version.major > major || (version.major == major && version.minor >= minor);
}

// The web server's version from its setup key, read without view bits; a missing key or value is no server.
bool WebServerAtLeast(int major, int minor) {
    constexpr REGSAM kReadAccess = 0x20019;
    int32_t installedMajor = 0, installedMinor = 0;
    if (!script::ReadRegistryNumber(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\INetStp", "MajorVersion", kReadAccess,
                                    installedMajor) ||
        !script::ReadRegistryNumber(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\INetStp", "MinorVersion", kReadAccess,
                                    installedMinor))
        return false;
    // Major times ten plus minor gives one comparable number: 7.5 becomes 75, which 8.0 (80)
    // passes and 7.0 (70) does not. This needs one-digit minor versions. The sum is 64 bits wide
    // because a large registry number times ten could overflow 32 bits.
    return static_cast<int64_t>(installedMajor) * 10 + installedMinor >= major * 10 + minor;
}

bool BrowserAtLeast(const FourPartVersion& target) {
    // The parts are compared as numbers, not as text, so 10.0 ranks above 7.0.
    return VersionAtLeast(VersionFromText(script::GetInternetExplorerVersion()), target);
}

bool ScreenPasses(const ScreenSize& size) {
    int width = 0, height = 0;
    script::GetScreenSize(width, height);
    return ScreenAtLeast(width, height, size.width, size.height);
}

uint64_t TotalPhysicalMemory() {
    uint64_t physical = 0, pageFile = 0, virtualSpace = 0;
    script::GetMemoryStatusValues(true, physical, pageFile, virtualSpace);
    return physical;
}

std::string SystemLanguage(bool name) {
    std::string languageName;
    uint16_t languageId = 0;
    script::GetSystemLanguage(languageName, languageId);
    return name ? languageName : std::to_string(languageId);
}

std::string RegisteredOwner(bool organization) {
    std::string owner, company;
    script::GetRegisteredOwner(owner, company);
    return organization ? company : owner;
}

// The yes-or-no questions; number is known to be one of them.
bool Decide(int number) {
    // Each bare upper bound relies on the tests before it having returned, so the order of these
    // lines matters. Numbers with a text answer, such as 33 or 59, would fall through to the final
    // false.
    if (number == 0) return script::IsAdministratorsMember();
    if (number <= 7) return MemoryAtLeast(TotalPhysicalMemory(), kMemoryMegabytes[number - 1]);
    if (number <= 12) return ScreenPasses(kScreenSizes[number - 8]);
    if (number <= 16) return script::GetDisplayBitsPerPixel() >= kColourBits[number - 13];
    if (number == 17) return !CurrentVersion().isNT;
    if (number == 18) return CurrentVersion().isNT;
    if (number <= 26) return WindowsAtLeast(kWindowsVersions[number - 19].major, kWindowsVersions[number - 19].minor);
    // Questions 27 to 32 ask for service packs 1 to 6; question 29 needs at least 29 - 26 = 3.
    if (number <= 32) return CurrentVersion().servicePack >= number - 26;
    if (number >= 37 && number <= 52)
        return VersionAtLeast(FileVersion(PathGlobals().SystemDir + "shdocvw.dll"), kShellLibraryVersions[number - 37]);
    if (number >= 53 && number <= 58)
        return WebServerAtLeast(kWebServerVersions[number - 53].major, kWebServerVersions[number - 53].minor);
    switch (number) {
    case 65: return IsRunningOnWow64();
    case 66: return GetSystemMetrics(kTabletPcMetric) != 0;
    case 67: return GetSystemMetrics(kMediaCenterMetric) != 0;
    case 68: return script::IsServerEdition();
    case 69: return WindowsAtLeast(6, 0);
    case 70: return IsInsideVMware();
    case 71: return IsInsideVirtualPC();
    case 72: return BrowserAtLeast({7, 0, 5730, 11});
    case 73: return WebServerAtLeast(7, 0);
    case 74: return !IsInsideVMware() && !IsInsideVirtualPC();
    case 76: return IsServer2008Family(CurrentVersion(), script::IsServerEdition());
    case 77: return script::IsProcessElevated();
    case 78: return BrowserAtLeast({8, 0, 6001, 18702});
    case 79: return WindowsAtLeast(6, 1);
    case 80: return WebServerAtLeast(7, 5);
    default: return false;
    }
}

} // namespace

// Built from the defaults on the first call. Callers get a reference to the one shared set, so a
// replaced link stays in force until ResetSettingsLinks.
SystemSettingsLinks& SettingsLinks() {
    static SystemSettingsLinks links = DefaultLinks();
    return links;
}

void ResetSettingsLinks() { SettingsLinks() = DefaultLinks(); }

std::string SystemSettingAnswer(int number) {
    switch (number) {
    case 33: return SystemLanguage(false);
    case 34: return SystemLanguage(true);
    case 35: return RegisteredOwner(false);
    case 36: return RegisteredOwner(true);
    // Calling an empty std::function would throw, so a link that was set to nothing answers with
    // an empty text.
    case 59: return SettingsLinks().iisAnonymousUser ? SettingsLinks().iisAnonymousUser() : std::string();
    case 60: return script::GetLogonUserName(true);
    case 61: return script::GetComputerNameText();
    case 62: return script::GetLogonUserName(false);
    case 63:
        return GroupLevelText(script::IsAdministratorsMember(), script::IsPowerUsersMember(), script::IsUsersMember(),
                              script::IsGuestsMember());
    case 64: return std::to_string(GetScreenDPI());
    case 75: return script::GetProcessorArchitecture();
    default:
        // Keeps Decide within 0 to 80; the questions with a text answer have been taken by the
        // cases above.
        if (number < 0 || number >= kSystemSettingCount) return {};
        return BoolToText(Decide(number));
    }
}

// std::array compares from the first part on: 6.0.2800.1106 passes 6.0.2600.0 at the third part,
// and the fourth is not reached.
bool VersionAtLeast(const FourPartVersion& version, const FourPartVersion& target) { return version >= target; }

bool VersionNewer(const FourPartVersion& version, const FourPartVersion& base) { return version > base; }

FourPartVersion VersionFromText(const std::string& text) {
    std::string_view rest = text;
    FourPartVersion version{};
    // Each call continues in what the previous one left of rest. Anything after the fourth part is
    // ignored.
    for (uint32_t& part : version) part = static_cast<uint32_t>(TakeVersionNumber(rest));
    return version;
}

FourPartVersion FileVersion(const std::string& file) {
    int major = 0, minor = 0, release = 0, build = 0;
    uint32_t versionMS = 0, versionLS = 0;
    script::GetFileVersionParts(file, major, minor, release, build, versionMS, versionLS);
    return {static_cast<uint32_t>(major), static_cast<uint32_t>(minor), static_cast<uint32_t>(release),
            static_cast<uint32_t>(build)};
}

std::string VersionText(const FourPartVersion& version) {
    return std::to_string(version[0]) + "." + std::to_string(version[1]) + "." + std::to_string(version[2]) + "." +
           std::to_string(version[3]);
}

bool MemoryAtLeast(uint64_t totalBytes, int megabytes) {
    // A demand for 256 megabytes is met from 254 * 1048576 = 266338304 bytes. megabytes must be at
    // least 2, or the negative difference would turn into a huge unsigned number; the smallest one
    // asked for is 32.
    return totalBytes >= static_cast<uint64_t>(megabytes - 2) * 1048576u;
}

bool ScreenAtLeast(int width, int height, int minWidth, int minHeight) {
    // Both sides must fit in the same orientation. A 768 by 1024 portrait screen passes 1024 by
    // 768 through the second half.
    return (width >= minWidth && height >= minHeight) || (height >= minWidth && width >= minHeight);
}

std::string GroupLevelText(bool administrators, bool powerUsers, bool users, bool guests) {
    if (administrators) return "ADMIN";
    if (powerUsers) return "POWER";
    if (users) return "USER";
    if (guests) return "GUEST";
    return "ERROR";
}

std::string WindowsLevelText(const script::WindowsVersion& version, bool serverEdition) {
    const int major = version.major, minor = version.minor;
    // The family is tested first because the numbers alone are ambiguous: 4.0 is "NT4" on NT and
    // "95" otherwise.
    if (version.isNT) {
        if (major == 4 && minor == 0) return "NT4";
        if (major == 5 && minor == 0) return "2000";
        if (major == 5 && minor == 1) return "XP";
        if (major == 5 && minor == 2) return "2003";
        // A 6.0 server without a service pack reads "VISTA". For 6.1 the edition is not consulted.
        if (major == 6 && minor == 0) return version.servicePack >= 1 && serverEdition ? "2008" : "VISTA";
        if (major == 6 && minor == 1) return "SEVEN";
        return "UNKNOWN";
    }
    if (major == 4 && minor == 0) return "95";
    if (major == 4 && minor == 10) return "98";
    if (major == 4 && minor == 11) return "98SE";
    if (major == 4 && minor == 90) return "ME";
    return "UNKNOWN";
}

bool IsServer2008Family(const script::WindowsVersion& version, bool serverEdition) {
    return version.major >= 6 && version.servicePack >= 1 && serverEdition;
}

} // namespace sysinfo
