/*
 * Reads an object's discretionary access list through the Windows security calls and turns each
 * entry into one line of text that a test can compare whole. ReadAccessListView fills the view,
 * Has looks for an exact line in it, and CurrentUserSidText supplies the SID text for lines that
 * name the current user.
 */
#include "access_list_view.h"

#include <sddl.h>

#include <algorithm>
#include <cstdio>

namespace kvt::test {

bool AccessListView::Has(const std::string& entry) const {
    return std::find(entries.begin(), entries.end(), entry) != entries.end();
}

AccessListView ReadAccessListView(const std::string& object, SE_OBJECT_TYPE type) {
    AccessListView view;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoA(const_cast<char*>(object.c_str()), type, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return view;
    view.read = true;
    view.present = dacl != nullptr;
    // A null list skips the loop, leaving read true and present false; a list without entries
    // gives present true and no lines.
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* entry = nullptr;
        if (!GetAce(dacl, i, reinterpret_cast<void**>(&entry))) continue;
        char* sid = nullptr;
        ConvertSidToStringSidA(&entry->SidStart, &sid);
        char line[160];
        snprintf(line, sizeof line, "%d %d %08lX %s", entry->Header.AceType, entry->Header.AceFlags, entry->Mask,
                 sid ? sid : "?");
        LocalFree(sid);
        view.entries.push_back(line);
    }
    // dacl points into this descriptor, so it is released only after the loop has read the
    // entries.
    LocalFree(descriptor);
    return view;
}

std::string CurrentUserSidText() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    // Receives the TOKEN_USER and, behind it, the SID it points to; a SID takes at most 68 bytes.
    BYTE buffer[256];
    DWORD size = sizeof buffer;
    const BOOL ok = GetTokenInformation(token, TokenUser, buffer, size, &size);
    CloseHandle(token);
    if (!ok) return {};
    char* text = nullptr;
    ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text);
    std::string sid = text ? text : "";
    LocalFree(text);
    return sid;
}

} // namespace kvt::test
