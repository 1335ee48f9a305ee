// The system side of access lists on real objects of the test prefix: a registry key's list written and
// read back through the system's own calls, accounts looked up, and the calls' failures passed on.
#include "services/security_system.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace security;

const wchar_t* const kKeyPath = L"Software\\KvtSecurityTest";

struct ReadBack {
    bool present = false;
    std::vector<std::string> entries;  // "type flags mask sid"
};

// The key's list as the system reports it, independently of the layer under test.
ReadBack SystemList(const std::wstring& object, SE_OBJECT_TYPE type) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ReadBack result;
    if (GetNamedSecurityInfoW(const_cast<wchar_t*>(object.c_str()), type, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return result;
    result.present = dacl != nullptr;
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* entry = nullptr;
        GetAce(dacl, i, reinterpret_cast<void**>(&entry));
        char* sid = nullptr;
        ConvertSidToStringSidA(&entry->SidStart, &sid);
        char line[128];
        snprintf(line, sizeof line, "%d %d %08lX %s", entry->Header.AceType, entry->Header.AceFlags, entry->Mask,
                 sid ? sid : "?");
        LocalFree(sid);
        result.entries.push_back(line);
    }
    LocalFree(descriptor);
    return result;
}

class RegistryKeyLists : public ::testing::Test {
protected:
    void SetUp() override {
        RegDeleteKeyW(HKEY_CURRENT_USER, kKeyPath);
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    void TearDown() override {
        System().WriteAccessList(object, ObjectKind::RegistryKey, AccessList{});
        RegDeleteKeyW(HKEY_CURRENT_USER, kKeyPath);
    }
    const std::wstring object = std::wstring(L"CURRENT_USER\\") + kKeyPath;
};

TEST_F(RegistryKeyLists, ListReadIsTheSystemsAndWrittenListReadsBack) {
    AccessList before;
    ASSERT_EQ(System().ReadAccessList(object, ObjectKind::RegistryKey, before), 0u);
    const ReadBack system = SystemList(object, SE_REGISTRY_KEY);
    ASSERT_EQ(before.present, system.present);
    ASSERT_EQ(before.entries.size(), system.entries.size());

    Bytes user;
    ASSERT_EQ(ResolveAccount(AccountKind::CurrentUser, "", user), 0u);
    const AccessList granted = WithGrants(before, ObjectKind::RegistryKey,
                                          {{.account = SidBytes(kEveryone), .read = true, .full = false},
                                           {.account = user, .read = false, .full = true}});
    ASSERT_EQ(System().WriteAccessList(object, ObjectKind::RegistryKey, granted), 0u);
    const ReadBack after = SystemList(object, SE_REGISTRY_KEY);
    ASSERT_TRUE(after.present);
    EXPECT_EQ(after.entries.size(), granted.entries.size());
    EXPECT_NE(std::find(after.entries.begin(), after.entries.end(), "0 3 00020019 S-1-1-0"), after.entries.end());

    ASSERT_EQ(System().WriteAccessList(object, ObjectKind::RegistryKey, AccessList{.present = true, .revision = 2, .entries = {}}), 0u);
    EXPECT_TRUE(SystemList(object, SE_REGISTRY_KEY).present);
    EXPECT_TRUE(SystemList(object, SE_REGISTRY_KEY).entries.empty());

    ASSERT_EQ(System().WriteAccessList(object, ObjectKind::RegistryKey, AccessList{}), 0u);
    EXPECT_FALSE(SystemList(object, SE_REGISTRY_KEY).present);
}

TEST_F(RegistryKeyLists, MissingObjectsAreReportedNotTakenAsEmpty) {
    AccessList list;
    EXPECT_NE(System().ReadAccessList(L"CURRENT_USER\\Software\\KvtNoSuchKey\\Below", ObjectKind::RegistryKey, list), 0u);
    EXPECT_NE(System().WriteAccessList(L"CURRENT_USER\\Software\\KvtNoSuchKey\\Below", ObjectKind::RegistryKey,
                                       AccessList{.present = true, .revision = 2, .entries = {}}),
              0u);
}

TEST(Accounts, WellKnownIdentifiersNamesAndUnknownNames) {
    Bytes sid;
    ASSERT_EQ(ResolveAccount(AccountKind::Everyone, "", sid), 0u);
    EXPECT_EQ(SidText(sid), "S-1-1-0");
    ASSERT_EQ(ResolveAccount(AccountKind::AuthenticatedUsers, "", sid), 0u);
    EXPECT_EQ(SidText(sid), "S-1-5-11");
    ASSERT_EQ(ResolveAccount(AccountKind::Named, "S-1-5-32-544", sid), 0u);
    EXPECT_EQ(SidText(sid), "S-1-5-32-544");

    // The process's own user, by token and by name, is one identifier.
    Bytes user, byName;
    ASSERT_EQ(ResolveAccount(AccountKind::CurrentUser, "", user), 0u);
    char name[256] = {};
    DWORD size = sizeof name;
    ASSERT_TRUE(GetUserNameA(name, &size));
    ASSERT_EQ(ResolveAccount(AccountKind::Named, name, byName), 0u);
    EXPECT_EQ(SidText(byName), SidText(user));

    EXPECT_EQ(ResolveAccount(AccountKind::Named, "KvtNoSuchAccount", sid), static_cast<uint32_t>(ERROR_NONE_MAPPED));
    EXPECT_NE(FailureText(ERROR_NONE_MAPPED).find("1332"), std::string::npos);
}

} // namespace
