// The access list of a product's engine cache folder, read back through the system's own calls (not the
// engine's reader): administrators and the system in full, the installing account in full, users reading
// and running, every entry handed down to what is made inside, and nobody else.
#include "services/guarded_folder.h"

#include "access_list_view.h"

#include <windows.h>

#include <sddl.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

std::string EntryText(const ACCESS_ALLOWED_ACE* entry) {
    char* sid = nullptr;
    ConvertSidToStringSidA(const_cast<DWORD*>(&entry->SidStart), &sid);
    char text[160];
    snprintf(text, sizeof text, "%u %u %08lX %s", entry->Header.AceType, entry->Header.AceFlags,
             static_cast<unsigned long>(entry->Mask), sid ? sid : "?");
    LocalFree(sid);
    return text;
}

TEST(GuardedFolderTest, OnlyAdministratorsTheSystemAndTheInstallerMayChangeIt) {
    security::Bytes list = GuardedFolderAccessList();
    auto* acl = reinterpret_cast<PACL>(list.data());
    ASSERT_TRUE(IsValidAcl(acl));
    std::set<std::string> entries;
    for (DWORD i = 0; i < acl->AceCount; ++i) {
        void* entry = nullptr;
        ASSERT_TRUE(GetAce(acl, i, &entry));
        entries.insert(EntryText(static_cast<const ACCESS_ALLOWED_ACE*>(entry)));
    }
    const std::set<std::string> expected = {
        "0 3 001F01FF S-1-5-32-544",
        "0 3 001F01FF S-1-5-18",
        "0 3 001200A9 S-1-5-32-545",
        "0 3 001F01FF " + kvt::test::CurrentUserSidText(),
    };
    EXPECT_EQ(entries, expected);
}

} // namespace
