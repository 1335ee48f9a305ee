/*
 * Answers questions about the machine, the user, the Windows version and single files for the
 * script engine. ReadSysInfoText reads machine-wide registry texts in the view kept in SysInfo(),
 * so changing that view changes the owner, boot folder and program folder answers. The group tests
 * share one path: IsMemberOfBuiltinGroup takes the caller's token and compares its groups with a
 * built-in group's number, and IsUserAdmin adds the elevation test where it counts. System
 * functions that old Windows releases lack are looked up at run time, each with an answer for when
 * they are absent.
 */
#include "script/system_queries.h"

#include "base/win_handles.h"
#include "base/os_identity.h"
#include "base/path_utils.h"

#include <shlobj.h>

#include <memory>
#include <vector>

namespace script {

namespace {

constexpr DWORD kAdministratorsRid = DOMAIN_ALIAS_RID_ADMINS; // 544
constexpr DWORD kUsersRid = DOMAIN_ALIAS_RID_USERS;           // 545
constexpr DWORD kGuestsRid = DOMAIN_ALIAS_RID_GUESTS;         // 546
constexpr DWORD kPowerUsersRid = DOMAIN_ALIAS_RID_POWER_USERS; // 547
constexpr DWORD kTokenGroupsBufferBytes = 102400;

// A text value (REG_SZ or REG_EXPAND_SZ, as stored) of root\path; false when key or value is missing.
bool ReadRegistryText(HKEY root, const char* path, const char* valueName, REGSAM access, std::string& text) {
    text.clear();
    RegistryKey key;
    if (!key.Open(root, path, access)) return false;
    DWORD type = 0, size = 0;
    // The first query asks only for type and size, so that other value types are turned down
    // before a buffer is made.
    if (RegQueryValueExA(key.get(), valueName, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
    // The extra byte guarantees a terminating zero, because the registry may hold a text stored
    // without one.
    std::string data(size + 1, '\0');
    LONG result;
    // The value may grow between the two queries; the call then fails with the new size in size,
    // and the loop tries again with a buffer to match.
    while ((result = RegQueryValueExA(key.get(), valueName, nullptr, &type,
                                      reinterpret_cast<BYTE*>(data.data()), &size)) == ERROR_MORE_DATA)
        data.assign(size + 1, '\0');
    if (result != ERROR_SUCCESS) return false;
    data.resize(size);
    // The stored size normally counts the terminating zero; copying up to the first zero drops it,
    // so "abc" stored in 4 bytes gives 3 characters.
    text = data.c_str();
    return true;
}

std::string ReadSysInfoText(const char* path, const char* valueName) {
    std::string text;
    // The result can be ignored because a failed read leaves the text empty. Callers therefore
    // cannot tell a missing value from an empty one.
    ReadRegistryText(HKEY_LOCAL_MACHINE, path, valueName, KEY_READ | SysInfo().SysInfoRegistryView, text);
    return text;
}

// The token the group test looks at: the thread's impersonation token, else the process token.
UniqueHandle OpenCallerToken() {
    UniqueHandle token;
    // TRUE has the access check made against the process and not the impersonated user, who may
    // lack the right to open the token.
    if (OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, token.receive())) return token;
    // Only a thread without a token falls back to the process token. After another error the
    // answer would be about the wrong user, so an empty handle is returned.
    if (GetLastError() != ERROR_NO_TOKEN) return {};
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.receive())) return {};
    return token;
}

bool IsBuiltinGroupSid(PSID sid, DWORD rid) {
    // Built-in groups have the form S-1-5-32-rid, for example S-1-5-32-544 for Administrators. The
    // count of two must be checked before sub-authority 1 is read, since a shorter SID has none.
    if (!IsValidSid(sid) || *GetSidSubAuthorityCount(sid) != 2) return false;
    static const SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    return memcmp(GetSidIdentifierAuthority(sid), &ntAuthority, sizeof ntAuthority) == 0 &&
           *GetSidSubAuthority(sid, 0) == SECURITY_BUILTIN_DOMAIN_RID && *GetSidSubAuthority(sid, 1) == rid;
}

// Without the extended record only the text names the pack, and only in its "Service Pack <n>" form: a
// digit elsewhere in the text (a build or update number) is no pack.
int ServicePackFromText(const std::string& text) {
    static const char kPrefix[] = "Service Pack ";
    if (text.compare(0, sizeof kPrefix - 1, kPrefix) != 0) return 0;
    int pack = 0;
    // "Service Pack 3" gives 3 and "Service Pack 6a" gives 6. The bound on pack stops a long run
    // of digits at four, before the number could overflow.
    for (size_t i = sizeof kPrefix - 1; i < text.size() && text[i] >= '0' && text[i] <= '9' && pack < 1000; ++i)
        pack = pack * 10 + (text[i] - '0');
    return pack;
}

} // namespace

SysInfoGlobals& SysInfo() {
    static SysInfoGlobals globals;
    return globals;
}

std::string RemoveQuotes(const std::string& text) {
    std::string result;
    for (char c : text)
        if (c != '"') result += c;
    return result;
}

std::string Int64ToText(int64_t value) { return std::to_string(value); }

// Quotes go first: in a quoted path ending in a backslash, that backslash is last only once the
// closing quote is gone.
std::string TrimPathQuotes(const std::string& path) { return RemoveBackslash(RemoveQuotes(path)); }

std::string GetComputerNameText() {
    // A NetBIOS computer name has at most 15 characters, plus the terminating zero. On success
    // size comes back without that zero.
    char buffer[16] = {};
    DWORD size = sizeof buffer;
    if (!GetComputerNameA(buffer, &size)) return {};
    return std::string(buffer, size);
}

std::string GetLogonUserName(bool userPart) {
    // Windows 95, 98 and Me have no process token to ask, so only the user name can be given and
    // the domain part stays empty.
    if (!IsWindowsNT()) {
        if (!userPart) return {};
        char buffer[261] = {};
        DWORD size = sizeof buffer;
        return GetUserNameA(buffer, &size) ? buffer : "";
    }
    UniqueHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY | READ_CONTROL, token.receive())) return {};
    DWORD size = 0;
    // This call is expected to fail; it is made for the size the record needs.
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    if (size == 0) return {};
    std::vector<BYTE> buffer(size);
    if (!GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return {};
    // The SID lies inside buffer, which must therefore live until the account lookup is done.
    PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    char name[256] = {}, domain[256] = {};
    DWORD nameSize = sizeof name, domainSize = sizeof domain;
    SID_NAME_USE use;
    if (!LookupAccountSidA(nullptr, sid, name, &nameSize, domain, &domainSize, &use)) return {};
    return userPart ? name : domain;
}

void GetRegisteredOwner(std::string& owner, std::string& organization) {
    // The NT line keeps these two values under its own "Windows NT" key.
    std::string path = std::string("SOFTWARE\\Microsoft\\") + (IsWindowsNT() ? "Windows NT" : "Windows") +
                       "\\CurrentVersion\\";
    owner = ReadSysInfoText(path.c_str(), "RegisteredOwner");
    organization = ReadSysInfoText(path.c_str(), "RegisteredOrganization");
}

std::string GetLongFileName(const std::string& path) {
    std::string trimmed = TrimPathQuotes(path);
    std::string parent = ExtractFilePath(trimmed);
    // The recursion ends when taking the folder part no longer changes the path, as at a root.
    if (parent == trimmed) return trimmed;
    // Each level looks up one name: for "C:\PROGRA~1\APP~1" the parent is expanded first, then the
    // long name found for the last part is added to it.
    std::string longParent = GetLongFileName(parent);
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(trimmed.c_str(), &data);
    // When the last part does not exist, the trimmed input comes back as it was, with its parent
    // folders not expanded either.
    if (find == INVALID_HANDLE_VALUE) return trimmed;
    FindClose(find);
    return longParent + "\\" + data.cFileName;
}

std::string GetShortFileName(const std::string& path) {
    char buffer[260] = {};
    DWORD length = GetShortPathNameA(path.c_str(), buffer, sizeof buffer);
    // Zero means failure, for instance a path that does not exist; a length of the buffer's size
    // or more means that the result did not fit. Both give an empty text.
    if (length == 0 || length >= sizeof buffer) return {};
    return std::string(buffer, length);
}

void GetSystemLanguage(std::string& name, uint16_t& langId) {
    name.clear();
    langId = 0;
    // The language is taken from the version resource of a program that comes with Windows.
    // SystemDir must end in a backslash, as the name is simply appended.
    std::string file = PathGlobals().SystemDir + "winver.exe";
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(file.c_str(), &ignored);
    if (size == 0) return;
    std::vector<BYTE> info(size);
    if (!GetFileVersionInfoA(file.c_str(), 0, size, info.data())) return;
    void* translation = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", &translation, &length) ||
        length < sizeof(DWORD))
        return;
    DWORD entry = 0;
    // Only the first translation entry counts. Its low word is the language and its high word the
    // code page, so 0x04B00409 gives language 0x0409. The language number stays set even when no
    // name is found for it.
    memcpy(&entry, translation, sizeof entry);
    langId = LOWORD(entry);
    char buffer[260] = {};
    if (VerLanguageNameA(langId, buffer, sizeof buffer)) name = buffer;
}

std::string GetFirstCdRomDrive() {
    // Letters are tried in order, so with several drives the one with the lowest letter is
    // returned.
    for (char drive = 'A'; drive <= 'Z'; ++drive) {
        std::string root = std::string(1, drive) + ":\\";
        if (GetDriveTypeA(root.c_str()) == DRIVE_CDROM) return root;
    }
    return {};
}

std::string GetBootDir() { return ReadSysInfoText("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup", "BootDir"); }

std::string GetCsidlFolder(int csidl) {
    std::string folder;
    if (csidl == CSIDL_PROGRAM_FILES || csidl == CSIDL_PROGRAM_FILES_COMMON) {
        // Read from the registry so that the folder follows the selected (32- or 64-bit) view.
        folder = ReadSysInfoText("SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                                 csidl == CSIDL_PROGRAM_FILES ? "ProgramFilesDir" : "CommonFilesDir");
    } else {
        LPITEMIDLIST idList = nullptr;
        // The owner window is reserved and changes no answer; asking for the desktop window would create
        // the desktop (and start its shell process under Wine) for a run that shows no window at all.
        if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, csidl, &idList)) && idList) {
            // A failed conversion must not leave a partial path behind.
            if (!SafePathFromIDList(idList, folder)) folder.clear();
            // The shell allocates the list and the caller has to free it with the COM task
            // allocator.
            CoTaskMemFree(idList);
        }
    }
    return AddBackslash(folder);
}

std::string GetEnvironmentText() {
    char* block = GetEnvironmentStringsA();
    if (!block) return {};
    std::string text;
    // The block is a row of zero-terminated entries closed by an empty one, so "A=1" and "B=2"
    // become "A=1$NEWLINE$B=2".
    for (const char* entry = block; *entry; entry += strlen(entry) + 1) {
        if (!text.empty()) text += "$NEWLINE$";
        text += entry;
    }
    FreeEnvironmentStringsA(block);
    return text;
}

std::string GetInternetExplorerVersion() {
    std::string text;
    // Unlike ReadSysInfoText, this read adds no view flag and so sees the process's default view.
    ReadRegistryText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Internet Explorer", "Version", KEY_READ, text);
    return text;
}

std::string GetSystemWow64Folder() {
    using GetWow64Dir = UINT(WINAPI*)(LPSTR, UINT);
    auto get = LookUpFunction<GetWow64Dir>(GetModuleHandleA("kernel32.dll"), "GetSystemWow64DirectoryA");
    if (!get) return {};
    char buffer[261] = {};
    UINT length = get(buffer, sizeof buffer);
    // Zero is the answer on 32-bit Windows, which has no such folder; a length above 260 means
    // that the buffer was too small.
    if (length < 1 || length > 260) return {};
    return std::string(buffer, length);
}

std::string GetProcessorArchitecture() {
    using GetNativeInfo = void(WINAPI*)(LPSYSTEM_INFO);
    // The native call is needed because GetSystemInfo describes the emulated processor to a 32-bit
    // process on 64-bit Windows. Systems without the function are taken for X86.
    auto get = LookUpFunction<GetNativeInfo>(GetModuleHandleA("kernel32.dll"), "GetNativeSystemInfo");
    if (!get) return "X86";
    SYSTEM_INFO info{};
    get(&info);
    switch (info.wProcessorArchitecture) {
    case PROCESSOR_ARCHITECTURE_INTEL: return "X86";
    case PROCESSOR_ARCHITECTURE_IA64: return "IA64";
    case PROCESSOR_ARCHITECTURE_AMD64: return "AMD64";
    // Other processors, ARM64 among them, end up here.
    default: return "UNKNOWN";
    }
}

bool IsProcessElevated() {
    UniqueHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.receive())) return false;
    // TokenElevation (20) does not exist before Vista; the query then fails and the answer is no.
    DWORD elevation = 0, size = 0;
    if (!GetTokenInformation(token.get(), static_cast<TOKEN_INFORMATION_CLASS>(20), &elevation, sizeof elevation,
                             &size))
        return false;
    return elevation != 0;
}

bool IsMemberOfBuiltinGroup(DWORD rid) {
    // Windows 95, 98 and Me have no groups, so everyone counts as a member of whatever group is
    // asked for.
    if (!IsWindowsNT()) return true;
    UniqueHandle token = OpenCallerToken();
    if (!token) return false;
    // Over-aligned storage: the buffer holds a TOKEN_GROUPS record with pointers.
    std::unique_ptr<uint64_t[]> buffer(new uint64_t[kTokenGroupsBufferBytes / sizeof(uint64_t)]);
    DWORD size = 0;
    // A group list larger than the buffer makes the query fail, which counts as no membership.
    if (!GetTokenInformation(token.get(), TokenGroups, buffer.get(), kTokenGroupsBufferBytes, &size)) return false;
    auto groups = reinterpret_cast<const TOKEN_GROUPS*>(buffer.get());
    // Attributes are not looked at: a group listed for deny-only use still counts as membership.
    for (DWORD i = 0; i < groups->GroupCount; ++i)
        if (IsBuiltinGroupSid(groups->Groups[i].Sid, rid)) return true;
    return false;
}

bool UserAdminFromFacts(const OsIdentity& os, bool administratorsMember, bool elevated) {
    if (!os.isNT) return true;
    // From major version 6 on, membership alone is not enough. A member running without elevation
    // on 6.1 gets false, the same member on 5.1 gets true, and an elevated process of a non-member
    // gets false on both.
    if (administratorsMember && os.major > 5) return elevated;
    return administratorsMember;
}

bool IsUserAdmin() {
    const OsIdentity& os = CurrentOs();
    if (!os.isNT) return true;
    bool member = IsMemberOfBuiltinGroup(kAdministratorsRid);
    // Elevation is asked for only where UserAdminFromFacts uses it; otherwise false is passed and
    // has no effect.
    return UserAdminFromFacts(os, member, member && os.major > 5 && IsProcessElevated());
}

bool IsAdministratorsMember() { return IsMemberOfBuiltinGroup(kAdministratorsRid); }
// IsMemberOfBuiltinGroup says yes to everything outside the NT line. These three tests turn that
// into no, while the administrators test above keeps the yes.
bool IsUsersMember() { return IsWindowsNT() && IsMemberOfBuiltinGroup(kUsersRid); }
bool IsPowerUsersMember() { return IsWindowsNT() && IsMemberOfBuiltinGroup(kPowerUsersRid); }
bool IsGuestsMember() { return IsWindowsNT() && IsMemberOfBuiltinGroup(kGuestsRid); }

int GetDisplayBitsPerPixel() {
    HDC dc = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    if (!dc) return 0;
    int bits = GetDeviceCaps(dc, BITSPIXEL);
    DeleteDC(dc);
    return bits;
}

void GetScreenSize(int& width, int& height) {
    // These metrics describe the primary monitor only, in pixels.
    width = GetSystemMetrics(SM_CXSCREEN);
    height = GetSystemMetrics(SM_CYSCREEN);
}

void GetMemoryStatusValues(bool total, uint64_t& physical, uint64_t& pageFile, uint64_t& virtualSpace) {
    // The extended call gives true 64-bit amounts; the plain one saturates at 4 GB and is the only one
    // Windows 95 and NT 4 have.
    using MemoryStatusEx = BOOL(WINAPI*)(LPMEMORYSTATUSEX);
    auto statusEx = LookUpFunction<MemoryStatusEx>(GetModuleHandleA("kernel32.dll"), "GlobalMemoryStatusEx");
    MEMORYSTATUSEX extended{};
    // Windows fails the call unless the record's size is filled in beforehand.
    extended.dwLength = sizeof extended;
    if (statusEx && statusEx(&extended)) {
        physical = total ? extended.ullTotalPhys : extended.ullAvailPhys;
        pageFile = total ? extended.ullTotalPageFile : extended.ullAvailPageFile;
        virtualSpace = total ? extended.ullTotalVirtual : extended.ullAvailVirtual;
        return;
    }
    // Reached when the extended function is missing and also when it fails.
    MEMORYSTATUS status{};
    status.dwLength = sizeof status;
    GlobalMemoryStatus(&status);
    physical = total ? status.dwTotalPhys : status.dwAvailPhys;
    pageFile = total ? status.dwTotalPageFile : status.dwAvailPageFile;
    virtualSpace = total ? status.dwTotalVirtual : status.dwAvailVirtual;
}

bool GetFileVersionParts(const std::string& file, int& major, int& minor, int& release, int& build,
                         uint32_t& versionMS, uint32_t& versionLS) {
    // The outputs are cleared first, so every failure below leaves zeros and no values from an
    // earlier file.
    major = minor = release = build = 0;
    versionMS = versionLS = 0;
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(file.c_str(), &ignored);
    if (size == 0) return false;
    std::vector<BYTE> info(size);
    if (!GetFileVersionInfoA(file.c_str(), 0, size, info.data())) return false;
    void* fixed = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(info.data(), "\\", &fixed, &length) || !fixed || length < sizeof(VS_FIXEDFILEINFO))
        return false;
    // The record lies inside info and is valid only while that buffer lives.
    auto fileInfo = static_cast<const VS_FIXEDFILEINFO*>(fixed);
    versionMS = fileInfo->dwFileVersionMS;
    versionLS = fileInfo->dwFileVersionLS;
    // Each 32-bit half packs two 16-bit numbers: versionMS 0x000A0003 gives major 10 and minor 3.
    major = HIWORD(versionMS);
    minor = LOWORD(versionMS);
    release = HIWORD(versionLS);
    build = LOWORD(versionLS);
    return true;
}

int64_t GetFileSizeByName(const std::string& path) {
    WIN32_FIND_DATAA data;
    // The size comes from the directory entry, so the file need not be opened and one locked by
    // another program can still be measured. A missing file gives 0, the same as an empty one.
    HANDLE find = FindFirstFileA(path.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return 0;
    FindClose(find);
    // The high half is widened before the shift, because shifting a 32-bit value by 32 is
    // undefined. High 1 and low 5 give 4294967301.
    return static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

// On the non-NT line the build number field carries the version above the build, so the limit
// 0x040A08AD reads as 4.10 build 2221. Build 2222 lies above it and is reported as minor version
// 11, a number made up here to keep the two editions apart.
WindowsVersion WindowsVersionOf(const OsIdentity& os) {
    WindowsVersion version;
    version.isNT = os.isNT;
    version.major = static_cast<int>(os.major);
    version.minor = static_cast<int>(os.minor);
    // 98 Second Edition reports 4.10 like 98; only its build number field tells it apart.
    if (version.major == 4 && version.minor == 10 && !os.isNT && os.buildNumberField > 0x040A08ADu)
        version.minor = 11;
    // The text form is used only when the system gave no extended record.
    version.servicePack = os.extendedRecord ? os.servicePackMajor : ServicePackFromText(os.csdVersion);
    return version;
}

void GetWindowsVersion(bool& isNT, int& major, int& minor, int& servicePack) {
    WindowsVersion version = WindowsVersionOf(CurrentOs());
    isNT = version.isNT;
    major = version.major;
    minor = version.minor;
    servicePack = version.servicePack;
}

// A domain controller has a product type of its own, so comparing with the workstation type counts
// it as a server too.
bool IsServerEdition() { return CurrentOs().productType != VER_NT_WORKSTATION; }

} // namespace script
