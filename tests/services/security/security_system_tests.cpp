// The system side of access lists on real objects of the test prefix: a registry key's list written and
// read back through the system's own calls, accounts looked up, and the calls' failures passed on.
#include "services/security_system.h"

#include "access_list_view.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace security;

// Writes access lists to a real registry key and checks them through a second, independent reader.
// The fixture makes the key before each of its tests and removes it afterwards. Lists go through
// System().ReadAccessList and WriteAccessList, while ReadAccessListView shows what the system
// really holds. The accounts test needs no key and checks how ResolveAccount turns kinds and names
// into identifiers. This path and the fixture's objectName must name the same key.
const wchar_t* const kKeyPath = L"Software\\KvtSecurityTest";

class RegistryKeyLists : public ::testing::Test {
protected:
    void SetUp() override {
        // Removes a key left by an interrupted run, so that the test does not start with an old
        // access list. Usually there is none, so the result is ignored.
        RegDeleteKeyW(HKEY_CURRENT_USER, kKeyPath);
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    void TearDown() override {
        // A test may stop while the key has an empty list, which grants nobody access. Writing a
        // null list first opens the key again so that it can be deleted.
        System().WriteAccessList(object, ObjectKind::RegistryKey, AccessList{});
        RegDeleteKeyW(HKEY_CURRENT_USER, kKeyPath);
    }
    const std::string objectName = "CURRENT_USER\\Software\\KvtSecurityTest";
    // Built from objectName, so it must be declared after it. Widening character by character is
    // enough because the name is plain ASCII.
    const std::wstring object = std::wstring(objectName.begin(), objectName.end());
};

TEST_F(RegistryKeyLists, ListReadIsTheSystemsAndWrittenListReadsBack) {
    AccessList before;
    ASSERT_EQ(System().ReadAccessList(object, ObjectKind::RegistryKey, before), 0u);
    const kvt::test::AccessListView system = kvt::test::ReadAccessListView(objectName, SE_REGISTRY_KEY);
    ASSERT_EQ(before.present, system.present);
    ASSERT_EQ(before.entries.size(), system.entries.size());

    Bytes user;
    ASSERT_EQ(ResolveAccount(AccountKind::CurrentUser, "", user), 0u);
    const AccessList granted = WithGrants(before, ObjectKind::RegistryKey,
                                          {{.account = SidBytes(kEveryone), .read = true, .full = false},
                                           {.account = user, .read = false, .full = true}});
    ASSERT_EQ(System().WriteAccessList(object, ObjectKind::RegistryKey, granted), 0u);
    const kvt::test::AccessListView after = kvt::test::ReadAccessListView(objectName, SE_REGISTRY_KEY);
    ASSERT_TRUE(after.present);
    EXPECT_EQ(after.entries.size(), granted.entries.size());
    // The text gives type, flags, mask and identifier: an allow entry with registry read rights
    // for Everyone.
    EXPECT_TRUE(after.Has("0 3 00020019 S-1-1-0"));

    // A list that is present but has no entries must stay distinct from a null one: the first
    // admits nobody, the second everybody.
    ASSERT_EQ(System().WriteAccessList(object, ObjectKind::RegistryKey, AccessList{.present = true, .revision = 2, .entries = {}}), 0u);
    EXPECT_TRUE(kvt::test::ReadAccessListView(objectName, SE_REGISTRY_KEY).present);
    EXPECT_TRUE(kvt::test::ReadAccessListView(objectName, SE_REGISTRY_KEY).entries.empty());

    ASSERT_EQ(System().WriteAccessList(object, ObjectKind::RegistryKey, AccessList{}), 0u);
    EXPECT_FALSE(kvt::test::ReadAccessListView(objectName, SE_REGISTRY_KEY).present);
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
    // An identifier in text form is accepted where a name is expected.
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

    // The system's own error code comes back unchanged; its number, 1332, must also appear in the
    // failure text.
    EXPECT_EQ(ResolveAccount(AccountKind::Named, "KvtNoSuchAccount", sid), static_cast<uint32_t>(ERROR_NONE_MAPPED));
    EXPECT_NE(FailureText(ERROR_NONE_MAPPED).find("1332"), std::string::npos);
}

} // namespace
