/*
 * Builds the text that carries script variables to a Windows Installer package, stores it in a
 * private file and clears away such files left by runs that have ended. FormatPropertyFile writes
 * triples of name, value and end mark with SourceDir first, and RemoveStalePropertyFiles
 * recognises a file by that beginning. The handle from WriteHeldPrivateFile must stay open as long
 * as the run needs the file, because the clean-up spares only files it cannot open alone.
 * Separately, the Mask functions replace secret values in command lines and name/value lists, with
 * IsSecretName deciding what is secret.
 */
#include "services/msi_property_file.h"

#include "base/message_table.h"
#include "base/os_identity.h"
#include "base/string_list.h"
#include "base/win_handles.h"
#include "script/variables.h"
#include "services/guarded_folder.h"

#include <windows.h>

#include <algorithm>
#include <cctype>

namespace {

// A mark on a line of its own shows where a triple ends, even when the value itself contains line
// breaks.
const std::string kEndOfTriple = "$ex";

void AddTriple(std::string& text, const std::string& name, const std::string& value) {
    text += name + "\r\n" + value + "\r\n" + kEndOfTriple + "\r\n";
}

// "C:\..." or "\\server\...": a value that names a place on a drive.
bool HasDrivePart(const std::string& path) {
    return (path.size() >= 2 && path[1] == ':') || path.rfind("\\\\", 0) == 0;
}

} // namespace

const std::vector<std::string>& StandardMsiProperties() {
    // FormatPropertyFile does not pass script variables with these names on to the package. Some,
    // such as SourceDir and MEDIAPACKAGEPATH, it writes itself from its own inputs.
    static const std::vector<std::string> names = {
        "MSIDISABLEEEUI", "MSIUNINSTALLSUPERSEDEDCOMPONENTS", "MSIRESTARTMANAGERCONTROL",
        "MSIARPSETTINGSIDENTIFIER", "MsiLogging", "MsiLogFileLocation", "MsiSystemRebootPending",
        "MsiRunningElevated", "MsiRestartManagerSessionKey", "MSIDISABLERMRESTART", "MSIRMSHUTDOWN",
        "MSIUSEREALADMINDETECTION", "MinorUpdateTargetRTM", "MSIDISABLELUAPATCHING",
        "MSIENFORCEUPGRADECOMPONENTRULES", "MSIPATCHREMOVE", "MsiPatchRemovalList", "MsiUISourceResOnly",
        "MsiUIHideCancel", "MsiUIProgressOnly", "ACTION", "ALLUSERS", "ARPAUTHORIZEDCDFPREFIX", "ARPCOMMENTS",
        "ARPCONTACT", "ARPINSTALLLOCATION", "ARPNOMODIFY", "ARPNOREMOVE", "ARPNOREPAIR", "ARPPRODUCTICON",
        "ARPREADME", "ARPSIZE", "ARPSYSTEMCOMPONENT", "ARPURLINFOABOUT", "ARPURLUPDATEINFO",
        "AVAILABLEFREEREG", "CCP_DRIVE", "DEFAULTUIFONT", "DISABLEADVTSHORTCUTS", "DISABLEMEDIA",
        "DISABLEROLLBACK", "EXECUTEACTION", "EXECUTEMODE", "FASTOEM", "INSTALLLEVEL", "LIMITUI", "LOGACTION",
        "MEDIAPACKAGEPATH", "MSINODISABLEMEDIA", "PRIMARYFOLDER", "PRIVILEGED", "PROMPTROLLBACKCOST", "REBOOT",
        "REBOOTPROMPT", "ROOTDRIVE", "SEQUENCE", "SHORTFILENAMES", "TRANSFORMS", "TRANSFORMSATSOURCE",
        "TRANSFORMSSECURE", "DATE", "TIME", "ADDDEFAULT", "ADDLOCAL", "ADDSOURCE", "ADVERTISE", "COMPADDLOCAL",
        "COMPADDSOURCE", "FILEADDDEFAULT", "FILEADDLOCAL", "FILEADDSOURCE", "PATCH", "REINSTALL",
        "REINSTALLMODE", "REMOVE", "ALPHA", "BORDERSIDE", "BORDERTOP", "CAPTIONHEIGHT", "COLORBITS", "INTEL",
        "INTEL64", "MSIAMD64", "PHYSICALMEMORY", "SCREENX", "SCREENY", "TEXTHEIGHT", "VIRTUALMEMORY",
        "AFTERREBOOT", "COSTINGCOMPLETE", "INSTALLED", "MSICHECKCRCS", "NOCOMPANYNAME", "NOUSERNAME",
        "OUTOFDISKSPACE", "OUTOFNORBDISKSPACE", "PRESELECTED", "PRIMARYVOLUMEPATH",
        "PRIMARYVOLUMESPACEAVAILABLE", "PRIMARYVOLUMESPACEREMAINING", "PRIMARYVOLUMESPACEREQUIRED",
        "PRODUCTLANGUAGE", "REPLACEINUSEFILES", "RESUME", "ROLLBACKDISABLED", "UILEVEL", "UPDATESTARTED",
        "UPGRADINGPRODUCTCODE", "VERSIONMSI", "ADMINPROPERTIES", "COMPANYNAME", "LOGONUSER",
        "MSIHIDDENPROPERTIES", "PIDKEY", "PRODUCTID", "USERLANGUAGEID", "USERNAME", "USERSID",
        "ADMINTOOLSFOLDER", "APPDATAFOLDER", "COMMONAPPDATAFOLDER", "COMMONFILES64FOLDER", "COMMONFILESFOLDER",
        "DESKTOPFOLDER", "FAVORITESFOLDER", "FONTSFOLDER", "LOCALAPPDATAFOLDER", "MYPICTURESFOLDER",
        "PERSONALFOLDER", "PROGRAMFILES64FOLDER", "PROGRAMFILESFOLDER", "PROGRAMMENUFOLDER", "SENDTOFOLDER",
        "STARTMENUFOLDER", "STARTUPFOLDER", "SYSTEM16FOLDER", "SYSTEM64FOLDER", "SYSTEMFOLDER", "TEMPFOLDER",
        "TEMPLATEFOLDER", "WINDOWSFOLDER", "WINDOWSVOLUME", "PATCHNEWPACKAGECODE", "PATCHNEWSUMMARYCOMMENTS",
        "PATCHNEWSUMMARYSUBJECT", "ARPHELPLINK", "ARPHELPTELEPHONE", "DISKPROMPT", "ISADMINPACKAGE", "LEFTUNI",
        "MANUFACTURER", "MediaSourceDir", "MSIINSTANCEGUID", "MSINEWINSTANCE", "PIDTEMPLATE", "PRODUCTCODE",
        "PRODUCTNAME", "PRODUCTSTATE", "PRODUCTVERSION", "UPGRADECODE", "ADMINUSER", "COMPUTERNAME",
        "MSINTPRODUCTTYPE", "MSINTSUITEBACKOFFICE", "MSINTSUITEDATACENTER", "MSINTSUITEENTERPRISE",
        "MSINTSUITESMALLBUSINESS", "MSINTSUITESMALLBUSINESSRESTRICTED", "MSINTSUITEWEBSERVER",
        "MSINTSUITEPERSONAL", "MSINETASSEMBLYSUPPORT", "MSIWIN32ASSEMBLYSUPPORT", "OLEADVTSUPPORT",
        "REDIRECTEDDLLSUPORT", "REMOTEADMINTS", "SERVICEPACKLEVEL", "SERVICEPACKLEVELMINOR", "SHAREDWINDOWS",
        "SHELLADVTSUPPORT", "SYSTEMLANGUAGEID", "TERMINALSERVER", "TTCSUPPORT", "VERSION9X", "VERSIONDATABASE",
        "VERSIONNT", "VERSIONNT64", "WINDOWSBUILD", "ORIGINALDATABASE", "SourceDir", "SRCDIR",
        "CLEANUPUNINSTALLROLLBACK", "CLIENTPROCESSID", "CLIENTUILEVEL", "CURRENTDIRECTORY", "DATABASE",
        "SUPPORTDIR", "PACKAGECODE", "PACKAGECODECHANGING", "SOURCEDIRPRODUCT"
    };
    return names;
}

bool IsStandardMsiProperty(const std::string& name) {
    // binary_search needs a sorted list and the same letter case on both sides, so the names are
    // upper-cased before sorting. The list above can therefore stay in any order and spelling of
    // case.
    static const std::vector<std::string> upper = [] {
        std::vector<std::string> list;
        for (const std::string& standard : StandardMsiProperties()) list.push_back(AnsiUpperCase(standard));
        std::sort(list.begin(), list.end());
        return list;
    }();
    return std::binary_search(upper.begin(), upper.end(), AnsiUpperCase(name));
}

std::string CollapseBackslashes(const std::string& text) {
    // Variables are expanded first, so a double backslash that arises where a folder ending in "\"
    // meets "\file" is collapsed as well.
    const std::string expanded = ExpandVariables(text);
    std::string result;
    result.reserve(expanded.size());
    for (size_t i = 0; i < expanded.size(); ++i) {
        result += expanded[i];
        // Backslashes are taken in pairs from the left: two become one, while three or four become
        // two.
        if (expanded[i] == '\\' && i + 1 < expanded.size() && expanded[i + 1] == '\\') ++i;
    }
    // A leading pair marks a network path and was just cut to one, so one is put back:
    // "\\server\\share" gives "\\server\share".
    if (expanded.rfind("\\\\", 0) == 0) result.insert(0, "\\");
    return result;
}

std::string FormatPropertyFile(const PropertyFileInputs& in) {
    std::string text;
    // Has to remain the first triple: RemoveStalePropertyFiles compares the start of a file with
    // this name.
    AddTriple(text, "SourceDir", in.isPatch ? in.mediaFolder : in.dataFolder);
    if (in.isPatch) AddTriple(text, "SRCDIREX", in.mediaFolder);
    else AddTriple(text, "MEDIAPACKAGEPATH", in.mediaPackagePath);
    // The list is flat, name then value; a last name without a value is dropped.
    for (size_t i = 0; i + 1 < in.changeList.size(); i += 2) {
        std::string value = CollapseBackslashes(in.changeList[i + 1]);
        // In a removal a folder recorded earlier may be gone, for instance "D:\Setup" on a drive
        // no longer there, and the existing data folder takes its place. Without a pathExists
        // callback the value stays.
        if (in.removal && !in.isPatch && HasDrivePart(value) && in.pathExists && !in.pathExists(value))
            value = in.dataFolder;
        AddTriple(text, in.changeList[i], value);
    }
    // Unlike the change list above, script variables are filtered, so they cannot override the
    // installer's own properties.
    for (size_t i = 0; i + 1 < in.variables.size(); i += 2)
        if (!IsStandardMsiProperty(in.variables[i])) AddTriple(text, in.variables[i], CollapseBackslashes(in.variables[i + 1]));
    return text;
}

// A hint counts anywhere in the name, so "DbPassword" is secret, while an entry of the hidden list
// must match the whole name. Both ignore letter case.
bool IsSecretName(const std::string& name, const std::string& hiddenProperties) {
    const std::string upper = AnsiUpperCase(name);
    for (const char* hint : {"PASSWORD", "PASSWD", "PWD"})
        if (upper.find(hint) != std::string::npos) return true;
    size_t start = 0;
    while (start <= hiddenProperties.size()) {
        size_t end = hiddenProperties.find(';', start);
        if (end == std::string::npos) end = hiddenProperties.size();
        std::string hidden = hiddenProperties.substr(start, end - start);
        // For an entry of blanks alone the search returns npos and the erase empties the text; the
        // next line then adds 1 to npos, which wraps to 0, and erases nothing more. Empty entries
        // are skipped below.
        hidden.erase(0, hidden.find_first_not_of(' '));
        hidden.erase(hidden.find_last_not_of(' ') + 1);
        if (!hidden.empty() && AnsiUpperCase(hidden) == upper) return true;
        start = end + 1;
    }
    return false;
}

namespace {

// The length is fixed, so the mask does not show how long the value was.
constexpr const char* kMaskedValue = "********";

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

// One argument of a command line with the value of a secret NAME=value preset masked; a quote opened
// before the "=" is closed again after the mask, so the masked text still splits as before.
std::string MaskedArgument(const std::string& argument, const std::string& hiddenProperties) {
    const size_t equals = argument.find('=');
    if (equals == std::string::npos) return argument;
    const std::string prefix = argument.substr(0, equals + 1);
    std::string name = prefix.substr(0, equals);
    // The quote may stand before the name, as in "MY_PASSWORD=a b" quoted as a whole; the name is
    // compared without it.
    std::erase(name, '"');
    if (name.empty() || name[0] == '/' || name[0] == '-' || !IsSecretName(name, hiddenProperties)) return argument;
    // An odd number of quotes before the value means one is still open. A wholly quoted
    // MY_PASSWORD=a b keeps its opening quote and gets a closing one after the mask; with
    // PASSWORD="a b" both quotes belong to the value and vanish with it.
    const bool quoteOpen = std::count(prefix.begin(), prefix.end(), '"') % 2 == 1;
    return prefix + kMaskedValue + (quoteOpen ? "\"" : "");
}

} // namespace

std::string MaskSecretArguments(const std::string& commandLine, const std::string& hiddenProperties) {
    std::string masked;
    size_t at = 0;
    while (at < commandLine.size()) {
        if (IsBlank(commandLine[at])) {
            masked += commandLine[at++];
            continue;
        }
        // An argument runs to the next blank outside double quotes, as the engine splits its own.
        size_t end = at;
        // The first character is not blank, so each argument has at least one character and the
        // outer loop moves on. An unclosed quote makes the argument run to the end of the line.
        bool quoted = false;
        while (end < commandLine.size() && (quoted || !IsBlank(commandLine[end]))) {
            if (commandLine[end] == '"') quoted = !quoted;
            ++end;
        }
        masked += MaskedArgument(commandLine.substr(at, end - at), hiddenProperties);
        at = end;
    }
    return masked;
}

std::string MaskSecretPairs(const std::string& commaText, const std::string& hiddenProperties) {
    std::vector<std::string> items = SplitCommaText(commaText);
    // A secret name has its whole value masked. Other values are searched too, since a value may
    // itself be a command line with presets in it.
    for (size_t i = 0; i + 1 < items.size(); i += 2)
        items[i + 1] = IsSecretName(items[i], hiddenProperties) ? kMaskedValue
                                                                 : MaskSecretArguments(items[i + 1], hiddenProperties);
    return JoinCommaText(items);
}

namespace {

// Calls that Windows 95's advapi32 may lack: looked up when needed (the access list is NT's alone).
struct AccessListCalls {
    BOOL(WINAPI* allocateSid)(PSID_IDENTIFIER_AUTHORITY, BYTE, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD,
                              PSID*) = nullptr;
    PVOID(WINAPI* freeSid)(PSID) = nullptr;
    BOOL(WINAPI* addAllowedAce)(PACL, DWORD, DWORD, PSID) = nullptr;
    DWORD(WINAPI* sidLength)(PSID) = nullptr;
    BOOL(WINAPI* initializeAcl)(PACL, DWORD, DWORD) = nullptr;
    BOOL(WINAPI* initializeDescriptor)(PSECURITY_DESCRIPTOR, DWORD) = nullptr;
    BOOL(WINAPI* setDacl)(PSECURITY_DESCRIPTOR, BOOL, PACL, BOOL) = nullptr;

    // All or nothing: with one function absent no access list is built, and Attributes() returns
    // null.
    bool Complete() const {
        return allocateSid && freeSid && addAllowedAce && sidLength && initializeAcl && initializeDescriptor && setDacl;
    }
};

const AccessListCalls& AccessLists() {
    static const AccessListCalls calls = [] {
        AccessListCalls bound;
        HMODULE advapi = GetModuleHandleA("advapi32.dll");
        bound.allocateSid = script::LookUpFunction<decltype(bound.allocateSid)>(advapi, "AllocateAndInitializeSid");
        bound.freeSid = script::LookUpFunction<decltype(bound.freeSid)>(advapi, "FreeSid");
        bound.addAllowedAce = script::LookUpFunction<decltype(bound.addAllowedAce)>(advapi, "AddAccessAllowedAce");
        bound.sidLength = script::LookUpFunction<decltype(bound.sidLength)>(advapi, "GetLengthSid");
        bound.initializeAcl = script::LookUpFunction<decltype(bound.initializeAcl)>(advapi, "InitializeAcl");
        bound.initializeDescriptor =
            script::LookUpFunction<decltype(bound.initializeDescriptor)>(advapi, "InitializeSecurityDescriptor");
        bound.setDacl = script::LookUpFunction<decltype(bound.setDacl)>(advapi, "SetSecurityDescriptorDacl");
        return bound;
    }();
    return calls;
}

// An access list granting full control to the process's account and the local system, nobody else.
class PrivateFileSecurity {
public:
    // Each early return leaves ready_ false, which is how CreatePrivateFile learns that there is
    // no access list.
    PrivateFileSecurity() {
        const AccessListCalls& calls = AccessLists();
        if (!calls.Complete()) return;
        user_ = ProcessAccountSid();
        if (user_.empty()) return;
        SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
        if (!calls.allocateSid(&nt, 1, SECURITY_LOCAL_SYSTEM_RID, 0, 0, 0, 0, 0, 0, 0, &system_)) return;
        // ACCESS_ALLOWED_ACE already contains the first DWORD of its SID, so that DWORD is taken
        // off for both entries. With a 28-byte account SID and the 12-byte system SID this gives 8
        // + 2 * (12 - 4) + 28 + 12 = 64 bytes.
        const DWORD aclSize = sizeof(ACL) + 2 * (sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD)) +
                              calls.sidLength(user_.data()) + calls.sidLength(system_);
        acl_.resize(aclSize);
        auto* acl = reinterpret_cast<ACL*>(acl_.data());
        // The chain stops at the first failure. The list must be initialised before entries are
        // added, and the descriptor before the list is attached to it.
        ready_ = calls.initializeAcl(acl, aclSize, ACL_REVISION) &&
                 calls.addAllowedAce(acl, ACL_REVISION, GENERIC_ALL, user_.data()) &&
                 calls.addAllowedAce(acl, ACL_REVISION, GENERIC_ALL, system_) &&
                 calls.initializeDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) &&
                 calls.setDacl(&descriptor_, TRUE, acl, FALSE);
    }
    ~PrivateFileSecurity() {
        // A SID from AllocateAndInitializeSid has to go back through FreeSid; the account's SID
        // lives in a vector and needs no such step.
        if (system_) AccessLists().freeSid(system_);
    }
    // A copy would free system_ twice, and its descriptor would still point into the first
    // object's acl_.
    PrivateFileSecurity(const PrivateFileSecurity&) = delete;
    PrivateFileSecurity& operator=(const PrivateFileSecurity&) = delete;

    // Null where the system keeps no access lists (Windows 9x): the file then gets the defaults.
    SECURITY_ATTRIBUTES* Attributes() {
        if (!ready_) return nullptr;
        // The result points into this object, so the object must outlive the call that uses it.
        // FALSE keeps child processes from inheriting the file handle.
        attributes_ = {sizeof attributes_, &descriptor_, FALSE};
        return &attributes_;
    }
    bool Ready() const { return ready_; }

private:
    std::vector<BYTE> user_;
    PSID system_ = nullptr;
    // descriptor_ keeps a pointer to this buffer, so it must not be resized once the constructor
    // is done.
    std::vector<BYTE> acl_;
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
    bool ready_ = false;
};

} // namespace

namespace {

// The new file, written and still open for writing (readers may open it beside); none on failure.
script::UniqueHandle CreatePrivateFile(const std::string& path, const std::string& content) {
    PrivateFileSecurity security;
    // On NT a file that cannot be made private is not written at all: it would hold the script's secrets.
    if (!security.Ready() && IsWindowsNT()) return {};
    // Whatever lies under the name goes first; CREATE_NEW then never opens a file someone else put there
    // in the meantime, nor follows a link planted under the name.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    // A missing file is the ordinary case. With any other error the old file is still there and
    // CREATE_NEW could not succeed.
    if (!DeleteFileA(path.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) return {};
    script::UniqueHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, security.Attributes(),
                                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return {};
    DWORD written = 0;
    // Fewer bytes written than asked also counts as failure; empty content skips the write and
    // leaves an empty file.
    if (!content.empty() &&
        (!WriteFile(file.get(), content.data(), static_cast<DWORD>(content.size()), &written, nullptr) ||
         written != content.size()))
        return {};
    return file;
}

// Must match the first line FormatPropertyFile produces. Its 11 characters have to fit the 16-byte
// buffer in RemoveStalePropertyFiles.
constexpr const char* kPropertyFileStart = "SourceDir\r\n";

// SetFileInformationByHandle with the published class FileDispositionInfo (4) and its one-flag record, for
// the systems that have it (older headers lack both names).
bool DeleteThroughHandle(HANDLE file) {
    struct DispositionRecord {
        BOOLEAN deleteFile;
    } disposition{TRUE};
    constexpr int kFileDispositionInfo = 4;
    using SetInformation = BOOL(WINAPI*)(HANDLE, int, LPVOID, DWORD);
    static const auto setInformation =
        script::LookUpFunction<SetInformation>(GetModuleHandleA("kernel32.dll"), "SetFileInformationByHandle");
    // The handle needs DELETE access, and the file disappears once it is closed. False, also on
    // systems without the function, sends the caller to deletion by name.
    return setInformation && setInformation(file, kFileDispositionInfo, &disposition, sizeof disposition);
}

// "{" 8-4-4-4-12 hexadecimal digits "}": the product codes that name property files.
bool IsBracedGuid(const std::string& name) {
    // 38 characters: two braces, 32 digits and four dashes, the dashes at 9, 14, 19 and 24 counted
    // from 0.
    if (name.size() != 38 || name.front() != '{' || name.back() != '}') return false;
    for (size_t i = 1; i < 37; ++i) {
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        if (dash ? name[i] != '-' : !std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
    }
    return true;
}

} // namespace

bool WritePrivateFile(const std::string& path, const std::string& content) {
    // The temporary handle closes at the end of this statement, so the file is complete and closed
    // when the caller gets its answer.
    return static_cast<bool>(CreatePrivateFile(path, content));
}

script::UniqueHandle WriteHeldPrivateFile(const std::string& path, const std::string& content) {
    script::UniqueHandle writer = CreatePrivateFile(path, content);
    if (!writer) return {};
    // The reading handle is opened before the writing one closes, so the file is never without an owner;
    // it lets readers in but no one who would have it alone.
    script::UniqueHandle reader(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    // The writer closes on return and leaves this handle as the file's only holder. It is empty
    // when reopening failed, even though the file was written.
    return reader;
}

void RemoveStalePropertyFiles(const std::string& folder) {
    WIN32_FIND_DATAA found;
    // The folder must end in a backslash, as pattern and names are simply appended. The pattern
    // also finds names that are no GUID, which IsBracedGuid sorts out.
    HANDLE search = FindFirstFileA((folder + "{*}").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::string name = found.cFileName;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !IsBracedGuid(name)) continue;
        const std::string path = folder + name;
        // A run under way holds its file open: alone, it opens only when its run is gone.
        script::UniqueHandle file(CreateFileA(path.c_str(), GENERIC_READ | DELETE, 0, nullptr, OPEN_EXISTING,
                                              FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) continue;
        char start[16] = {};
        DWORD got = 0;
        const std::string expected = kPropertyFileStart;
        // A file shorter than the expected start gives a shorter text, fails the comparison and is
        // kept. Each continue still runs FindNextFileA in the loop's condition.
        if (!ReadFile(file.get(), start, static_cast<DWORD>(expected.size()), &got, nullptr) ||
            std::string(start, got) != expected)
            continue;
        // Deleted through the handle where the system can, so no new file of the same name is hit.
        if (DeleteThroughHandle(file.get())) continue;
        // This handle shares the file with nobody, so it has to close before a deletion by name
        // can succeed.
        file.reset();
        DeleteFileA(path.c_str());
    } while (FindNextFileA(search, &found));
    FindClose(search);
}
