// Raw registry reads of every value type, the multi-string and binary forms, the engine's own view on
// 64-bit Windows, and the rules of the 64-bit key deletion.
#include "script/registry_values.h"
#include "base/os_identity.h"
#include "base/path_utils.h"

#include <gtest/gtest.h>

#include <string>

using namespace script;

namespace {

// Tests the registry readers and DeleteRegistryKey64 against keys the tests write themselves with
// plain system calls. The helpers take an optional view flag, so a test can place different data
// in the 32-bit and 64-bit views and see which one the code under test reaches. Paths handed to
// the readers join key and value name with a backslash. Tests under the current user's Registry
// key are cleaned up by the fixture, the others clear their own keys before and after.
const char kRoot[] = "Software\\KovaltaTests\\Registry";

// Stores exactly the bytes of data, so a text's closing zero must be part of the string. Parent
// keys that do not exist are created on the way.
void WriteValue(HKEY root, const std::string& key, const std::string& name, DWORD type, const std::string& data,
                REGSAM view = 0) {
    HKEY handle = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_WRITE | view, nullptr, &handle, nullptr));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(handle, name.c_str(), 0, type,
                                            reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size())));
    RegCloseKey(handle);
}

void CreateKey(HKEY root, const std::string& key, REGSAM view = 0) {
    HKEY handle = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_WRITE | view, nullptr, &handle, nullptr));
    RegCloseKey(handle);
}

// The view flag matters for machine keys, where the same path can exist in one view and be absent
// in the other.
bool KeyExists(HKEY root, const std::string& key, REGSAM view = 0) {
    HKEY handle = nullptr;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ | view, &handle) != ERROR_SUCCESS) return false;
    RegCloseKey(handle);
    return true;
}

// Does nothing if the key is absent, so it can run before a test as well as after it.
void DeleteTree(HKEY root, const std::string& key, REGSAM view = 0) {
    HKEY handle = nullptr;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_ALL_ACCESS | view, &handle) != ERROR_SUCCESS) return;
    // RegDeleteTree has no view parameter, so the tree is emptied through a handle opened in the
    // wanted view. The key itself remains and needs the separate delete below, which does take the
    // view.
    RegDeleteTreeA(handle, nullptr);
    RegCloseKey(handle);
    RegDeleteKeyExA(root, key.c_str(), view, 0);
}

// Clearing in SetUp too removes what an interrupted earlier run left behind.
class Registry : public ::testing::Test {
protected:
    void SetUp() override { DeleteTree(HKEY_CURRENT_USER, kRoot); }
    void TearDown() override { DeleteTree(HKEY_CURRENT_USER, kRoot); }
};

struct RawCase {
    const char* name;
    DWORD type;
    std::string data;
};

} // namespace

TEST_F(Registry, RawReadGivesTheBytesOnlyForTheExpectedType) {
    // The lengths are given explicitly because a string built from a literal alone would stop at
    // the first zero byte. "C:\Program Files" has 16 characters, so 17 with its terminator, and
    // the read must return that zero too.
    const RawCase cases[] = {
        {"Text", REG_SZ, std::string("C:\\Program Files\0", 17)},
        {"Expand", REG_EXPAND_SZ, std::string("%TEMP%\\x\0", 9)},
        {"Number", REG_DWORD, std::string("\x2A\0\0\0", 4)},
        {"Wide", REG_QWORD, std::string("\1\0\0\0\2\0\0\0", 8)},
        {"Bytes", REG_BINARY, std::string("\0\xFF\0\x10", 4)},
        {"List", REG_MULTI_SZ, std::string("a\0bc\0\0", 6)},
        {"EmptyBytes", REG_BINARY, std::string()},
    };
    for (const RawCase& c : cases) WriteValue(HKEY_CURRENT_USER, kRoot, c.name, c.type, c.data);
    for (const RawCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The marker makes the EmptyBytes case meaningful: a successful read of a value without
        // data has to replace it with an empty string.
        std::string data = "untouched";
        ASSERT_TRUE(ReadRegistryValueRaw(HKEY_CURRENT_USER, std::string(kRoot) + "\\" + c.name, c.type, data));
        EXPECT_EQ(c.data, data);
        // Picks a type that differs from the stored one: REG_BINARY for the text, REG_SZ for the
        // rest.
        DWORD otherType = c.type == REG_SZ ? REG_BINARY : REG_SZ;
        std::string other = "untouched";
        EXPECT_FALSE(ReadRegistryValueRaw(HKEY_CURRENT_USER, std::string(kRoot) + "\\" + c.name, otherType, other));
        // A read refused for its type must leave the caller's string as it was.
        EXPECT_EQ("untouched", other);
    }
}

TEST_F(Registry, RawReadFailsWithoutKeyValueOrBackslash) {
    WriteValue(HKEY_CURRENT_USER, kRoot, "Text", REG_SZ, std::string("x\0", 2));
    // In turn: no backslash to split key from value name, a key that does not exist, and an
    // existing key without that value.
    const char* paths[] = {"NoBackslash", "Software\\KovaltaTests\\Missing\\Text", "Software\\KovaltaTests\\Registry\\Missing"};
    for (const char* path : paths) {
        std::string data;
        EXPECT_FALSE(ReadRegistryValueRaw(HKEY_CURRENT_USER, path, REG_SZ, data)) << path;
    }
}

// The result holds each string with one zero and drops the extra zero that closes the list: "one",
// "two" stored in 9 bytes come back as 8. Missing terminators are added, so 7 stored bytes also
// become 8, and surplus zeros are cut, so the 7 bytes of OddSized become 5.
TEST_F(Registry, MultiStringKeepsEachStringEndedByOneZero) {
    struct Case {
        const char* name;
        DWORD type;
        std::string stored;
        bool ok;
        std::string expected;
    } cases[] = {
        {"Usual", REG_MULTI_SZ, std::string("one\0two\0\0", 9), true, std::string("one\0two\0", 8)},
        {"EmptyList", REG_MULTI_SZ, std::string("\0", 1), true, ""},
        {"NoData", REG_MULTI_SZ, "", true, ""},
        {"NoTerminators", REG_MULTI_SZ, std::string("one\0two", 7), true, std::string("one\0two\0", 8)},
        {"OddSized", REG_MULTI_SZ, std::string("ab\0c\0\0\0", 7), true, std::string("ab\0c\0", 5)},
        {"PlainText", REG_SZ, std::string("one\0", 4), false, ""},
    };
    for (const Case& c : cases) WriteValue(HKEY_CURRENT_USER, kRoot, c.name, c.type, c.stored);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text;
        EXPECT_EQ(c.ok, ReadRegistryMultiString(HKEY_CURRENT_USER, std::string(kRoot) + "\\" + c.name, text));
        // After a failed read the content of text is left open, so only the result is checked.
        if (c.ok) {
            EXPECT_EQ(c.expected, text);
        }
    }
}

TEST_F(Registry, BinaryReadKeepsZeroBytes) {
    std::string bytes("\0\1\0\2\xFE", 5);
    WriteValue(HKEY_CURRENT_USER, kRoot, "Blob", REG_BINARY, bytes);
    WriteValue(HKEY_CURRENT_USER, kRoot, "Text", REG_SZ, std::string("x\0", 2));
    std::string data;
    ASSERT_TRUE(ReadRegistryBinary(HKEY_CURRENT_USER, std::string(kRoot) + "\\Blob", data));
    EXPECT_EQ(bytes, data);
    // The value exists, but as REG_SZ, so it is refused for its type.
    EXPECT_FALSE(ReadRegistryBinary(HKEY_CURRENT_USER, std::string(kRoot) + "\\Text", data));
}

TEST(RegistryViews, RawReadsUseTheEngineViewUnderWow64) {
    const std::string key = "Software\\KovaltaTests\\Views";
    // This test works under the local machine root, outside the fixture's key, and so clears both
    // views itself.
    DeleteTree(HKEY_LOCAL_MACHINE, key, KEY_WOW64_64KEY);
    DeleteTree(HKEY_LOCAL_MACHINE, key, KEY_WOW64_32KEY);
    // The same path and name in both views with different data, so the bytes read tell which view
    // was used.
    WriteValue(HKEY_LOCAL_MACHINE, key, "Which", REG_BINARY, "64", KEY_WOW64_64KEY);
    WriteValue(HKEY_LOCAL_MACHINE, key, "Which", REG_BINARY, "32", KEY_WOW64_32KEY);
    std::string data;
    ASSERT_TRUE(ReadRegistryBinary(HKEY_LOCAL_MACHINE, key + "\\Which", data));
    EXPECT_EQ("64", data);

    // As a 32-bit engine on 64-bit Windows sees it: its own reads go to the 32-bit view.
    OsIdentity wow64 = ReadRealOsIdentity();
    wow64.wow64 = true;
    OverrideOsIdentity(wow64);
    // The path globals are refreshed after each change of the identity, here and after the reset,
    // so that they match it.
    RefreshPathGlobals();
    // The result is kept and checked only after the reset; an assertion failing here would leave
    // the false identity in place for later tests.
    bool read = ReadRegistryBinary(HKEY_LOCAL_MACHINE, key + "\\Which", data);
    ResetOsIdentity();
    RefreshPathGlobals();
    ASSERT_TRUE(read);
    EXPECT_EQ("32", data);
    DeleteTree(HKEY_LOCAL_MACHINE, key, KEY_WOW64_64KEY);
    DeleteTree(HKEY_LOCAL_MACHINE, key, KEY_WOW64_32KEY);
}

TEST(DeleteRegistryKey64, DeletesOnlyLeafKeysWithAPath) {
    const std::string base = "Software\\KovaltaTests\\Delete";
    DeleteTree(HKEY_CURRENT_USER, base);
    CreateKey(HKEY_CURRENT_USER, base + "\\Leaf");
    // Creates Parent as well, which then has a subkey and must be refused.
    CreateKey(HKEY_CURRENT_USER, base + "\\Parent\\Child");
    struct Case {
        std::string path;
        bool deleted;
    } cases[] = {
        {"KovaltaTestsNoBackslash", false},
        {base + "\\Parent", false},
        {base + "\\Missing", false},
        {base + "\\Leaf", true},
    };
    // Leaf comes last and is the only path that may go; the checks below confirm that Parent\Child
    // survived the refused call.
    for (const Case& c : cases) EXPECT_EQ(c.deleted, DeleteRegistryKey64(HKEY_CURRENT_USER, c.path)) << c.path;
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, base + "\\Leaf"));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, base + "\\Parent\\Child"));
    DeleteTree(HKEY_CURRENT_USER, base);
}

TEST(DeleteRegistryKey64, DeletesTheKeyOfThe64BitViewOnly) {
    const std::string base = "Software\\KovaltaTests\\DeleteViews";
    DeleteTree(HKEY_LOCAL_MACHINE, base, KEY_WOW64_64KEY);
    DeleteTree(HKEY_LOCAL_MACHINE, base, KEY_WOW64_32KEY);
    CreateKey(HKEY_LOCAL_MACHINE, base + "\\Key", KEY_WOW64_64KEY);
    CreateKey(HKEY_LOCAL_MACHINE, base + "\\Key", KEY_WOW64_32KEY);
    // A parent that exists only in the 64-bit view still lets its key go.
    CreateKey(HKEY_LOCAL_MACHINE, base + "\\Only64\\Key", KEY_WOW64_64KEY);
    // Makes sure of the starting point: if the parent were in the 32-bit view too, the deletion
    // below would not show that the 64-bit one is used.
    ASSERT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, base + "\\Only64", KEY_WOW64_32KEY));

    EXPECT_TRUE(DeleteRegistryKey64(HKEY_LOCAL_MACHINE, base + "\\Key"));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, base + "\\Key", KEY_WOW64_64KEY));
    // The twin key in the 32-bit view must outlive the deletion.
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, base + "\\Key", KEY_WOW64_32KEY));
    EXPECT_TRUE(DeleteRegistryKey64(HKEY_LOCAL_MACHINE, base + "\\Only64\\Key"));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, base + "\\Only64\\Key", KEY_WOW64_64KEY));
    DeleteTree(HKEY_LOCAL_MACHINE, base, KEY_WOW64_64KEY);
    DeleteTree(HKEY_LOCAL_MACHINE, base, KEY_WOW64_32KEY);
}
