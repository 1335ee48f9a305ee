/*
 * Carries out access list, account and share operations through advapi32 and netapi32. Callers
 * reach them through System(), which gives the installed replacement or else the built-in
 * WindowsSecurity. ResolveAccount turns a statement's account into identifier bytes and asks
 * System() only for what it cannot build or parse itself. Failures travel as system error codes,
 * which FailureText makes readable.
 */
#include "services/security_system.h"
#include "base/system_libraries.h"

#include "base/system_message.h"

#include "base/path_utils.h"
#include "base/win_handles.h"

#include <windows.h>

#include <memory>
#include <vector>

namespace security {

namespace {

// The system's numbers for the object kinds of the named-security calls.
constexpr int kFileObject = 1, kServiceObject = 2, kPrinterObject = 3, kRegistryObject = 4, kShareObject = 5;
// Limits the calls to the discretionary list, so owner, group and audit list are neither read nor
// changed.
constexpr DWORD kDaclInformation = 0x4;
constexpr DWORD kTokenUserClass = 1;
constexpr DWORD kDiskShare = 0, kPrintShare = 1;
constexpr DWORD kAllSharePermissions = 0xFF;
constexpr DWORD kUnlimitedUses = static_cast<DWORD>(-1);

using GetNamedSecurityInfoFn = DWORD(WINAPI*)(LPWSTR, int, DWORD, PSID*, PSID*, PACL*, PACL*, PSECURITY_DESCRIPTOR*);
using SetNamedSecurityInfoFn = DWORD(WINAPI*)(LPWSTR, int, DWORD, PSID, PSID, PACL, PACL);
using LookupAccountNameFn = BOOL(WINAPI*)(LPCSTR, LPCSTR, PSID, LPDWORD, LPSTR, LPDWORD, PSID_NAME_USE);

// The share record of the system's level-2 share calls.
struct ShareInfo2 {
    // The order and types of the fields must match the system's SHARE_INFO_2, since NetShareAdd
    // gets the record as plain bytes.
    LPWSTR netname;
    DWORD type;
    LPWSTR remark;
    DWORD permissions;
    DWORD maxUses;
    DWORD currentUses;
    LPWSTR path;
    LPWSTR password;
};
using NetShareAddFn = DWORD(WINAPI*)(LPWSTR, DWORD, LPBYTE, LPDWORD);
using NetShareDelFn = DWORD(WINAPI*)(LPWSTR, LPWSTR, DWORD);

// Gives null when the library or the function is missing. Callers keep the result in a static, so
// the search runs once per function, and a missing one stays missing for the life of the process.
template <class Fn>
Fn Lookup(const char* library, const char* name) {
    HMODULE module = GetModuleHandleA(library);
    if (!module) module = LoadSystemLibrary(library);
    return module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

std::wstring Wide(const std::string& text) { return AnsiToWideCP(text, CP_ACP); }

int SystemKind(ObjectKind kind) {
    switch (kind) {
    case ObjectKind::Share: return kShareObject;
    case ObjectKind::RegistryKey: return kRegistryObject;
    case ObjectKind::Service: return kServiceObject;
    case ObjectKind::Printer: return kPrinterObject;
    case ObjectKind::FileOrFolder: break;
    }
    return kFileObject;
}

// The network calls want "\\name" for another computer and nothing for this one.
std::wstring ServerName(const std::string& computer) {
    if (computer.empty()) return {};
    // "PC1" becomes "\\PC1", while a name that already begins with two backslashes is passed on
    // unchanged.
    return Wide(computer.rfind("\\\\", 0) == 0 ? computer : "\\\\" + computer);
}

LPWSTR OrNull(std::wstring& text) { return text.empty() ? nullptr : text.data(); }

struct LocalFreer {
    void operator()(void* memory) const { LocalFree(memory); }
};

class WindowsSecurity : public SecuritySystem {
public:
    uint32_t ReadAccessList(const std::wstring& object, ObjectKind kind, AccessList& list) override {
        static const auto get = Lookup<GetNamedSecurityInfoFn>("advapi32.dll", "GetNamedSecurityInfoW");
        if (!get) return ERROR_CALL_NOT_IMPLEMENTED;
        std::wstring name = object;
        PACL dacl = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        const DWORD error = get(name.data(), SystemKind(kind), kDaclInformation, nullptr, nullptr, &dacl, nullptr,
                                &descriptor);
        // Takes over the descriptor before the first return, so it is freed on each path. The dacl
        // points into it, which means the list must be parsed while this owner is alive.
        std::unique_ptr<void, LocalFreer> owned(descriptor);
        if (error != ERROR_SUCCESS) return error;
        list = AccessList();
        // No list is a valid state and not an error: the caller gets success and the fresh list
        // set just above.
        if (!dacl) return ERROR_SUCCESS;
        const std::optional<AccessList> parsed =
            ParseAccessList(reinterpret_cast<const uint8_t*>(dacl), reinterpret_cast<const ACL*>(dacl)->AclSize);
        if (!parsed) return ERROR_INVALID_ACL;
        list = *parsed;
        return ERROR_SUCCESS;
    }

    uint32_t WriteAccessList(const std::wstring& object, ObjectKind kind, const AccessList& list) override {
        static const auto set = Lookup<SetNamedSecurityInfoFn>("advapi32.dll", "SetNamedSecurityInfoW");
        if (!set) return ERROR_CALL_NOT_IMPLEMENTED;
        std::wstring name = object;
        // To the system, no list and an empty list are opposites: the first gives everyone full
        // access, the second gives nobody any. So list.present, not the number of entries, decides
        // between null and bytes. The bytes must outlive the call below.
        Bytes bytes = list.present ? AccessListBytes(list) : Bytes();
        PACL dacl = list.present ? reinterpret_cast<PACL>(bytes.data()) : nullptr;
        return set(name.data(), SystemKind(kind), kDaclInformation, nullptr, nullptr, dacl, nullptr);
    }

    uint32_t LookupAccount(const std::string& name, Bytes& sid) override {
        static const auto lookup = Lookup<LookupAccountNameFn>("advapi32.dll", "LookupAccountNameA");
        if (!lookup) return ERROR_CALL_NOT_IMPLEMENTED;
        DWORD sidSize = 0, domainSize = 0;
        SID_NAME_USE use;
        // Asks for the sizes only and is expected to fail. A size still at 0 means the name was
        // not found.
        lookup(nullptr, name.c_str(), nullptr, &sidSize, nullptr, &domainSize, &use);
        if (sidSize == 0) return GetLastError() ? GetLastError() : ERROR_NONE_MAPPED;
        sid.assign(sidSize, 0);
        // The domain is not used, but the call fails without a buffer large enough for it.
        std::string domain(domainSize + 1, '\0');
        domainSize = static_cast<DWORD>(domain.size());
        if (!lookup(nullptr, name.c_str(), sid.data(), &sidSize, domain.data(), &domainSize, &use)) return GetLastError();
        // Cuts the buffer to the identifier's real length. The caller may use sid only when the
        // result is 0, because a failure can leave it filled with other bytes.
        sid.resize(SidLength(sid.data(), sid.size()));
        return sid.empty() ? ERROR_INVALID_SID : ERROR_SUCCESS;
    }

    uint32_t CurrentUser(Bytes& sid) override {
        // This is the user of the engine's process, even if the calling thread is impersonating
        // somebody else.
        script::UniqueHandle token;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.receive())) return GetLastError();
        DWORD size = 0;
        GetTokenInformation(token.get(), static_cast<TOKEN_INFORMATION_CLASS>(kTokenUserClass), nullptr, 0, &size);
        if (size == 0) return GetLastError();
        std::vector<uint8_t> buffer(size);
        if (!GetTokenInformation(token.get(), static_cast<TOKEN_INFORMATION_CLASS>(kTokenUserClass), buffer.data(),
                                 size, &size))
            return GetLastError();
        const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
        const auto* start = static_cast<const uint8_t*>(user->User.Sid);
        // The identifier lies behind the TOKEN_USER record in the same buffer, so only the bytes
        // from its start to the buffer's end may be read. In a 64-bit process, a 44-byte buffer
        // with a 16-byte record leaves 28.
        const size_t available = buffer.data() + buffer.size() - start;
        const size_t length = SidLength(start, available);
        if (length == 0) return ERROR_INVALID_SID;
        sid.assign(start, start + length);
        return ERROR_SUCCESS;
    }

    uint32_t AddShare(const ShareRequest& share) override {
        static const auto add = Lookup<NetShareAddFn>("netapi32.dll", "NetShareAdd");
        if (!add) return ERROR_CALL_NOT_IMPLEMENTED;
        std::wstring server = ServerName(share.computer);
        std::wstring name = Wide(share.name), remark = Wide(share.remark), path = Wide(share.path);
        // The strings are passed as pointers, so the wide copies above must live until the call
        // returns. The 2 in the call names the layout of this record.
        ShareInfo2 info{name.data(), share.printer ? kPrintShare : kDiskShare, remark.data(), kAllSharePermissions,
                        kUnlimitedUses, 0, path.data(), nullptr};
        DWORD badParameter = 0;
        return add(OrNull(server), 2, reinterpret_cast<LPBYTE>(&info), &badParameter);
    }

    uint32_t DeleteShare(const std::string& name, const std::string& computer) override {
        static const auto del = Lookup<NetShareDelFn>("netapi32.dll", "NetShareDel");
        if (!del) return ERROR_CALL_NOT_IMPLEMENTED;
        std::wstring server = ServerName(computer);
        std::wstring share = Wide(name);
        return del(OrNull(server), share.data(), 0);
    }
};

SecuritySystem*& Installed() {
    // The pointer is not owned: whoever installs a replacement must keep it alive until null or
    // another one is installed.
    static SecuritySystem* installed = nullptr;
    return installed;
}

} // namespace

SecuritySystem& System() {
    static WindowsSecurity windows;
    return Installed() ? *Installed() : windows;
}

void InstallSecuritySystem(SecuritySystem* system) { Installed() = system; }

uint32_t ResolveAccount(AccountKind kind, const std::string& name, Bytes& sid) {
    // The name matters only for Named; the other kinds ignore it.
    switch (kind) {
    case AccountKind::Everyone: sid = SidBytes(kEveryone); return 0;
    case AccountKind::AuthenticatedUsers: sid = SidBytes(kAuthenticatedUsers); return 0;
    case AccountKind::CurrentUser: return System().CurrentUser(sid);
    case AccountKind::Named: break;
    }
    // Identifier text is tried before the lookup, so it also works for an account this computer
    // cannot resolve to a name.
    if (const std::optional<Sid> parsed = ParseSidText(name)) {
        sid = SidBytes(*parsed);
        return 0;
    }
    return System().LookupAccount(name, sid);
}

std::string FailureText(uint32_t code) {
    const std::string text = SystemMessageText(code);
    // Code 5 gives the system's message followed by " (error 5)", or just "error 5" when the
    // system has no message for it.
    return text.empty() ? "error " + std::to_string(code) : text + " (error " + std::to_string(code) + ")";
}

} // namespace security
