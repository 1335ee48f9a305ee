#include "services/folder_locations.h"

#include "script/instance_data.h"
#include "script/wow64_redirection.h"
#include "script/registry_access.h"
#include "script/system_queries.h"
#include "base/path_utils.h"

#include <windows.h>

#include <vector>

namespace sysinfo {

namespace {

constexpr int kFoundOtherwise = -1;
constexpr REGSAM kReadAccess = 0x20019;
// The buffer of the environment expansion of the web root.
constexpr DWORD kExpansionBufferBytes = 266240;

struct FolderEntry {
    int user;
    int allUsers;
};

// Indexed by folder number; shell folder numbers (CSIDL) of the user's own and of the all-users folder.
constexpr FolderEntry kFolders[kFolderLocationCount] = {
    {0x20, 0x20},  // 0 temporary Internet files
    {0x21, 0x21},  // 1 cookies
    {0x05, 0x2E},  // 2 documents
    {0x06, 0x1F},  // 3 favorites
    {0x0D, 0x35},  // 4 music
    {0x27, 0x36},  // 5 pictures
    {0x0E, 0x37},  // 6 videos
    {0x13, 0x13},  // 7 network shortcuts
    {0x1B, 0x1B},  // 8 printer shortcuts
    {kFoundOtherwise, kFoundOtherwise},  // 9 boot folder
    {kFoundOtherwise, kFoundOtherwise},  // 10 first CD-ROM drive
    {0x30, 0x2F},  // 11 administrative tools
    {0x0B, 0x16},  // 12 Start menu
    {0x07, 0x18},  // 13 Startup
    {0x02, 0x17},  // 14 Programs
    {0x1A, 0x23},  // 15 application data
    {0x3B, 0x3B},  // 16 CD burning staging area
    {0x00, 0x19},  // 17 desktop
    {0x14, 0x14},  // 18 fonts
    {0x28, 0x3E},  // 19 profile; the folder of all profiles
    {0x26, 0x2B},  // 20 program files; common files
    {0x08, 0x08},  // 21 recent documents
    {0x09, 0x09},  // 22 Send To
    {kFoundOtherwise, kFoundOtherwise},  // 23 system folder
    {0x15, 0x15},  // 24 templates
    {kFoundOtherwise, kFoundOtherwise},  // 25 Windows folder
    {kFoundOtherwise, kFoundOtherwise},  // 26 Quick Launch
    {kFoundOtherwise, kFoundOtherwise},  // 27 web server root
};

std::string WithBackslash(const std::string& folder) { return folder.empty() ? folder : AddBackslash(folder); }

std::string SystemFolder() {
    // A 32-bit product on 64-bit Windows puts its system files into the 32-bit system folder.
    if (IsRunningOnWow64() && InstanceGlobals().TargetPlatform == "Win32") {
        const std::string wow64 = script::GetSystemWow64Folder();
        if (!wow64.empty()) return wow64;
    }
    char buffer[MAX_PATH + 1] = {};
    const UINT length = GetSystemDirectoryA(buffer, MAX_PATH);
    return length > 0 && length <= MAX_PATH ? std::string(buffer, length) : std::string();
}

std::string WindowsFolder() {
    char buffer[MAX_PATH + 1] = {};
    const UINT length = GetWindowsDirectoryA(buffer, MAX_PATH);
    return length > 0 && length <= MAX_PATH ? std::string(buffer, length) : std::string();
}

std::string QuickLaunchFolder() {
    std::string appData;
    if (!script::ReadRegistryString(HKEY_CURRENT_USER,
                                    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders\\",
                                    "AppData", kReadAccess, appData) ||
        appData.empty())
        return {};
    return AddBackslash(appData) + "Microsoft\\Internet Explorer\\Quick Launch\\";
}

std::string ExpandEnvironment(const std::string& text) {
    std::vector<char> buffer(kExpansionBufferBytes);
    const DWORD length = ExpandEnvironmentStringsA(text.c_str(), buffer.data(), kExpansionBufferBytes);
    if (length == 0 || length > kExpansionBufferBytes) return {};
    return buffer.data();
}

std::string WebRootFolder() {
    std::string root;
    if (script::ReadRegistryString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\InetStp", "PathWWWRoot", kReadAccess,
                                   root))
        root = ExpandEnvironment(root);
    const char* const kVirtualRoots = "SYSTEM\\CurrentControlSet\\Services\\W3SVC\\Parameters\\Virtual Roots\\";
    for (const char* name : {"/", "/,"}) {
        if (!root.empty()) break;
        std::string value;
        if (script::ReadRegistryString(HKEY_LOCAL_MACHINE, kVirtualRoots, name, kReadAccess, value))
            root = VirtualRootFolder(value);
    }
    return root;
}

std::string FolderFoundOtherwise(int number) {
    switch (number) {
    case 9: return script::GetBootDir();
    case 10: return script::GetFirstCdRomDrive();
    case 23: return SystemFolder();
    case 25: return WindowsFolder();
    case 26: return QuickLaunchFolder();
    case 27: return WebRootFolder();
    default: return {};
    }
}

} // namespace

int FolderLocationCsidl(int number, bool allUsers) {
    if (number < 0 || number >= kFolderLocationCount) return kFoundOtherwise;
    return allUsers ? kFolders[number].allUsers : kFolders[number].user;
}

std::string FolderLocation(int number, bool allUsers) {
    if (number < 0 || number >= kFolderLocationCount) return {};
    const int csidl = FolderLocationCsidl(number, allUsers);
    return WithBackslash(csidl == kFoundOtherwise ? FolderFoundOtherwise(number) : script::GetCsidlFolder(csidl));
}

std::string VirtualRootFolder(const std::string& value) { return value.substr(0, value.find(',')); }

} // namespace sysinfo
