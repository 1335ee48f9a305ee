/*
 * Creates a folder whose access list is set in the same call that makes it, so it never exists
 * with the rights inherited from its parent. ProcessAccountSid supplies the running account,
 * GuardedFolderAccessList turns it and three fixed groups into a list, and CreateGuardedFolder
 * attaches that list. Windows 9x has no access lists, so a plain folder is made there.
 */
#include "services/guarded_folder.h"

#include "base/os_identity.h"
#include "base/win_handles.h"
#include "services/access_lists.h"

#include <windows.h>

#include <vector>

security::Bytes ProcessAccountSid() {
    HANDLE rawToken = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &rawToken)) return {};
    script::UniqueHandle token(rawToken);
    DWORD size = 0;
    GetTokenInformation(rawToken, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    if (!size || !GetTokenInformation(rawToken, TokenUser, buffer.data(), size, &size)) return {};
    const auto* sid = static_cast<const uint8_t*>(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid);
    // The SID lies in the same buffer behind TOKEN_USER, so its length is limited to the bytes
    // left: of 44 bytes with a 16-byte structure in front, 28 remain.
    const size_t available = buffer.size() - static_cast<size_t>(sid - buffer.data());
    const size_t length = security::SidLength(sid, available);
    return length ? security::Bytes(sid, sid + length) : security::Bytes();
}

namespace {

security::Bytes WellKnown(const char* text) { return security::SidBytes(*security::ParseSidText(text)); }

} // namespace

security::Bytes GuardedFolderAccessList() {
    std::vector<security::AccountGrant> grants = {
        {WellKnown("S-1-5-32-544"), false, true},
        {WellKnown("S-1-5-18"), false, true},
        {WellKnown("S-1-5-32-545"), true, false},
    };
    const security::Bytes account = ProcessAccountSid();
    // If the account cannot be read, the folder is still made, without a grant for it.
    if (!account.empty()) grants.push_back({account, false, true});
    return security::AccessListBytes(security::WithGrants({}, security::ObjectKind::FileOrFolder, grants));
}

bool CreateGuardedFolder(const std::string& folder) {
    if (!IsWindowsNT()) return CreateDirectoryA(folder.c_str(), nullptr) != 0;
    // Must stay alive until CreateDirectoryA returns, because the descriptor only points into it.
    security::Bytes list = GuardedFolderAccessList();
    // The descriptor in its absolute form, filled field by field (the calls that would build it are
    // missing from some systems' advapi32); its list is protected from the parent's inherited entries.
    SECURITY_DESCRIPTOR descriptor{};
    descriptor.Revision = SECURITY_DESCRIPTOR_REVISION;
    descriptor.Control = SE_DACL_PRESENT | SE_DACL_PROTECTED;
    descriptor.Dacl = reinterpret_cast<PACL>(list.data());
    SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
    return CreateDirectoryA(folder.c_str(), &attributes) != 0;
}
