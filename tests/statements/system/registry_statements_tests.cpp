// The registry statements through the executor on the prefix's real registry: every value type read and
// checked in the 64-bit and the 32-bit view as the product's platform picks it, the marker texts, and the
// deletion of values and whole trees in the right view.
#include "executor_fixture.h"

#include "script/wow64_redirection.h"
#include "script/registry_value_text.h"
#include "base/os_identity.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace kvt::test;

// DeleteTestTree names the same key in two pieces, so both have to change together.
const char kTestKey[] = "Software\\KovaltaTests\\RegStatements";

// The caller closes the returned key. On failure the test is marked failed and the key is null.
// Missing parent keys are created as well, and a view of 0 takes the process's own view.
HKEY CreateKey(HKEY root, const std::string& path, REGSAM view) {
    HKEY key = nullptr;
    EXPECT_EQ(ERROR_SUCCESS,
              RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &key, nullptr))
        << path;
    return key;
}

// The bytes are stored exactly as given, with no terminator added, so callers put the closing zero
// into the data and count it in the length.
void SetValue(HKEY root, const std::string& path, REGSAM view, const char* name, DWORD type, const std::string& data) {
    HKEY key = CreateKey(root, path, view);
    RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size()));
    RegCloseKey(key);
}

bool KeyExists(HKEY root, const std::string& path, REGSAM view) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

bool ValueExists(HKEY root, const std::string& path, REGSAM view, const char* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return false;
    // Without buffers the query only tells whether the value is there. An empty name asks for the
    // key's default value.
    const bool found = RegQueryValueExA(key, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(key);
    return found;
}

void DeleteTestTree(HKEY root, REGSAM view) {
    using DeleteTree = LONG(WINAPI*)(HKEY, LPCSTR);
    // The parent is opened in the wanted view, and the tree is then deleted by name below it, so
    // the view need not be passed to the delete call.
    HKEY parent = nullptr;
    if (RegOpenKeyExA(root, "Software\\KovaltaTests", 0, KEY_ALL_ACCESS | view, &parent) != ERROR_SUCCESS) return;
    // The function is looked up at run time; where it is not found, nothing is deleted.
    auto deleteTree = reinterpret_cast<DeleteTree>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("advapi32.dll"), "RegDeleteTreeA")));
    if (deleteTree) deleteTree(parent, "RegStatements");
    RegCloseKey(parent);
}

// A 32-bit engine on 64-bit Windows: the view follows the product's platform.
class RegistryStatements : public ExecutorFixture {
protected:
    void SetUp() override {
        ExecutorFixture::SetUp();
        // Both views are emptied first, since a key left by an earlier run could make a read or an
        // existence check pass wrongly.
        for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
            DeleteTestTree(HKEY_LOCAL_MACHINE, view);
            DeleteTestTree(HKEY_CURRENT_USER, view);
        }
    }
    void TearDown() override {
        // RunAsWow64 resets the identity at its end, but an exception out of the run would skip
        // that, so it is reset here as well.
        ResetOsIdentity();
        for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) DeleteTestTree(HKEY_LOCAL_MACHINE, view);
        // The tests write under the current user with view 0, so that is the view cleaned here.
        DeleteTestTree(HKEY_CURRENT_USER, 0);
        ExecutorFixture::TearDown();
    }

    // Runs the statements as a 32-bit process on 64-bit Windows. It starts from the real system
    // identity and changes only the wow64 flag, then puts a Set 64 Bit Mode statement first so
    // that the statements after it see the product's platform. For x64 its fields are FALSE,
    // FALSE, TRUE. The identity is restored afterwards, so a test can call this once per platform.
    void RunAsWow64(const std::string& platform, std::vector<Stmt> statements) {
        OsIdentity os = ReadRealOsIdentity();
        os.wow64 = true;
        OverrideOsIdentity(os);
        // The product's platform, as the script states it.
        const char* const win32 = platform == "Win32" ? "TRUE" : "FALSE";
        const char* const x64 = platform == "x64" ? "TRUE" : "FALSE";
        std::vector<Stmt> run = {{"Set 64 Bit Mode", {win32, "FALSE", x64}}};
        for (Stmt& statement : statements) run.push_back(std::move(statement));
        Run(std::move(run));
        ResetOsIdentity();
    }
};

TEST_F(RegistryStatements, EveryValueTypeReadsAsTextInTheProductsView) {
    const std::string key = kTestKey;
    // All bits set reads as the signed number -1. Literals with zero bytes need an explicit length
    // here and below, because the text would otherwise end at the first zero.
    const std::string dword("\xFF\xFF\xFF\xFF", 4);
    const std::string qword("\x01\0\0\0\0\0\0\0", 8);
    // The length counts the terminator: ten characters and one zero make 11.
    SetValue(HKEY_LOCAL_MACHINE, key, KEY_WOW64_64KEY, "Str", REG_SZ, std::string("sixty-four\0", 11));
    SetValue(HKEY_LOCAL_MACHINE, key, KEY_WOW64_64KEY, "Exp", REG_EXPAND_SZ, std::string("%TEMP%\\x\0", 9));
    SetValue(HKEY_LOCAL_MACHINE, key, KEY_WOW64_64KEY, "Num", REG_DWORD, dword);
    SetValue(HKEY_LOCAL_MACHINE, key, KEY_WOW64_64KEY, "Bin", REG_BINARY, "\x0A\xFF");
    SetValue(HKEY_LOCAL_MACHINE, key, KEY_WOW64_64KEY, "Multi", REG_MULTI_SZ, std::string("a\0b\0\0", 5));
    SetValue(HKEY_LOCAL_MACHINE, key, KEY_WOW64_64KEY, "NoStrings", REG_MULTI_SZ, std::string("\0", 1));
    SetValue(HKEY_LOCAL_MACHINE, key, KEY_WOW64_64KEY, "Quad", REG_QWORD, qword);
    // The stored text equals a marker, to show how the two statements treat a value that looks
    // like one.
    SetValue(HKEY_LOCAL_MACHINE, key, KEY_WOW64_64KEY, "Marker", REG_SZ, std::string("NO$VALUE\0", 9));
    SetValue(HKEY_LOCAL_MACHINE, key, KEY_WOW64_64KEY, "", REG_SZ, std::string("default\0", 8));
    // The same value name with another text in the other view shows which view a statement has
    // read.
    SetValue(HKEY_LOCAL_MACHINE, key, KEY_WOW64_32KEY, "Str", REG_SZ, std::string("thirty-two\0", 11));
    SetValue(HKEY_LOCAL_MACHINE, key, KEY_WOW64_32KEY, "Bin", REG_BINARY, "\x32");

    // Root 2 is the local machine key written above, and 7 is no known root, which reads like a
    // missing key. Check Registry reports what is wrong as a marker text, while Read Registry
    // gives an empty text in its place. That is why the stored text NO$VALUE comes back from the
    // first and is lost in the second. Environment names in a REG_EXPAND_SZ value stay unexpanded,
    // and doubled backslashes in a key path are accepted.
    struct Case {
        const char* kind;
        const char* root;
        std::string key;
        const char* value;
        const char* expected;
    } cases[] = {
        {"Check Registry", "2", key, "Str", "sixty-four"},
        {"Check Registry", "2", key, "Exp", "%TEMP%\\x"},
        {"Check Registry", "2", key, "Num", "-1"},
        {"Check Registry", "2", key, "Bin", "0AFF"},
        {"Check Registry", "2", key, "Multi", "a$NEWLINE$b"},
        {"Check Registry", "2", key, "NoStrings", ""},
        {"Check Registry", "2", key, "Quad", "UNKNOWN$TYPE"},
        {"Check Registry", "2", key, "Marker", "NO$VALUE"},
        {"Check Registry", "2", key, "", "default"},
        {"Check Registry", "2", key, "Missing", "NO$VALUE"},
        {"Check Registry", "2", key + "\\Missing", "Str", "NO$KEY"},
        {"Check Registry", "7", key, "Str", "NO$KEY"},
        {"Check Registry", "2", "Software\\\\KovaltaTests\\\\RegStatements", "Str", "sixty-four"},
        {"Read Registry", "2", key, "Str", "sixty-four"},
        {"Read Registry", "2", key, "Bin", "0AFF"},
        {"Read Registry", "2", key, "Quad", ""},
        {"Read Registry", "2", key, "Marker", ""},
        {"Read Registry", "2", key, "Missing", ""},
        {"Read Registry", "2", key + "\\Missing", "Str", ""},
    };
    std::vector<Stmt> statements;
    // Each case stores into its own variable, R0, R1 and so on, so one run can carry the whole
    // table and be checked afterwards.
    for (size_t i = 0; i < std::size(cases); ++i)
        statements.push_back({cases[i].kind, {"R" + std::to_string(i), cases[i].root, cases[i].key, cases[i].value}});
    RunAsWow64("x64", statements);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(GetVariable("R" + std::to_string(i)), cases[i].expected)
            << cases[i].kind << " " << cases[i].key << " " << cases[i].value;

    RunAsWow64("Win32", {{"Check Registry", {"thirtyTwo", "2", key, "Str"}},
                         {"Check Registry", {"BIN32", "2", key, "Bin"}},
                         {"Check Registry", {"NUM32", "2", key, "Num"}}});
    EXPECT_EQ(GetVariable("THIRTYTWO"), "thirty-two");
    EXPECT_EQ(GetVariable("BIN32"), "32");
    // Num was written in the 64-bit view alone, so NO$VALUE shows that there is no fallback to the
    // other view.
    EXPECT_EQ(GetVariable("NUM32"), "NO$VALUE");
    // Missing keys, missing values and unknown types are results and not run-time errors.
    EXPECT_TRUE(boxes.empty());
}

TEST_F(RegistryStatements, ARootThatIsNoNumberIsARunTimeError) {
    // The root must be a number; the box has to quote the offending text so that the script's
    // mistake can be found.
    Run({{"Check Registry", {"CHECKED", "HKLM", kTestKey, "Str"}}});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("HKLM"), std::string::npos) << boxes[0].text;
    EXPECT_TRUE(VariableExists("CHECKED")) << "the result variable exists before the root is read";
}

TEST_F(RegistryStatements, DeletingATreeRemovesAllSubKeysInTheProductsViewOnly) {
    const std::string tree = std::string(kTestKey) + "\\Tree";
    // The same tree is built in both views. The key b lies two levels down, so a delete that
    // handles only keys without sub-keys could not remove the tree.
    for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
        SetValue(HKEY_LOCAL_MACHINE, tree + "\\a\\b", view, "v", REG_SZ, "x");
        SetValue(HKEY_LOCAL_MACHINE, tree + "\\c", view, "v", REG_SZ, "x");
    }
    // An empty value name with TRUE as the last field deletes the key with all that is below it.
    RunAsWow64("x64", {{"Delete Registry", {"2", tree, "", "TRUE"}}});
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, tree, KEY_WOW64_64KEY)) << "a 64-bit product's tree is gone whole";
    // Checked before the second run, while the 32-bit copy must still be untouched.
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, tree + "\\a\\b", KEY_WOW64_32KEY));

    RunAsWow64("Win32", {{"Delete Registry", {"2", tree, "", "TRUE"}}});
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, tree, KEY_WOW64_32KEY));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kTestKey, KEY_WOW64_32KEY)) << "the parent stays";
}

TEST_F(RegistryStatements, DeletingAValueLeavesTheKeyAndMissingOnesAreNoError) {
    const std::string key = kTestKey;
    SetValue(HKEY_CURRENT_USER, key, 0, "Gone", REG_SZ, "x");
    SetValue(HKEY_CURRENT_USER, key, 0, "Kept", REG_SZ, "x");
    // The first statement deletes the value and the second finds it gone. The last two name a key
    // that does not exist, once for a value and once for a tree; Kept has to survive in the parent
    // key.
    Run({{"Delete Registry", {"1", key, "Gone", "FALSE"}},
         {"Delete Registry", {"1", key, "Gone", "FALSE"}},
         {"Delete Registry", {"1", key + "\\Missing", "Kept", "FALSE"}},
         {"Delete Registry", {"1", key + "\\Missing", "", "TRUE"}}});
    EXPECT_FALSE(ValueExists(HKEY_CURRENT_USER, key, 0, "Gone"));
    EXPECT_TRUE(ValueExists(HKEY_CURRENT_USER, key, 0, "Kept"));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(RegistryStatements, ARootOutsideTheTableDeletesNothing) {
    const std::string key = std::string(kTestKey) + "\\Kept";
    SetValue(HKEY_CURRENT_USER, key, 0, "v", REG_SZ, "x");
    // Root 1 is the current user key, where the value was written; 5, -1 and HKCU name no root
    // here. Unlike Check Registry, which raises for a root that is no number, Delete Registry does
    // nothing and shows no box.
    Run({{"Delete Registry", {"5", key, "", "TRUE"}},
         {"Delete Registry", {"-1", key, "v", "FALSE"}},
         {"Delete Registry", {"HKCU", key, "", "TRUE"}}});
    EXPECT_TRUE(ValueExists(HKEY_CURRENT_USER, key, 0, "v"));
    EXPECT_TRUE(boxes.empty());
}

// Tests the conversion alone, with data that is cut short or badly terminated, so no registry
// access is needed.
TEST(RegistryValueText, StoredBytesAsScriptText) {
    struct Case {
        uint32_t type;
        // A std::string, because the stored bytes may contain zeros.
        std::string data;
        const char* text;
    } cases[] = {
        {kRegistryString, std::string("abc\0def\0", 8), "abc"},
        {kRegistryString, "no terminator", "no terminator"},
        {kRegistryExpandString, std::string("%WINDIR%\0", 9), "%WINDIR%"},
        {kRegistryNumber, std::string("\x2A\0\0\0", 4), "42"},
        {kRegistryNumber, std::string("\0\0\0\x80", 4), "-2147483648"},
        {kRegistryNumber, "\x01\x02", "READ$ERROR"},
        {kRegistryBinary, "", ""},
        {kRegistryBinary, std::string("\0\x10\xAB", 3), "0010AB"},
        {kRegistryStringList, std::string("one\0two\0three\0\0", 15), "one$NEWLINE$two$NEWLINE$three"},
        {kRegistryStringList, std::string("one\0\0two\0\0", 10), "one"},
        {kRegistryStringList, "unterminated", "unterminated"},
        {kRegistryStringList, "", ""},
        {0, "x", "UNKNOWN$TYPE"},
        {11, std::string(8, '\0'), "UNKNOWN$TYPE"},
    };
    // Text ends at the first zero or, without one, at the end of the data. Numbers are read as
    // four little-endian bytes, signed: 00 00 00 80 gives -2147483648, and two bytes are too few
    // and give READ$ERROR. A string list ends at its first empty string, so "two" after a double
    // zero is dropped.
    for (const Case& c : cases) EXPECT_EQ(RegistryValueText(c.type, c.data), c.text) << c.type << " " << c.text;
    for (const char* marker : {"NO$KEY", "NO$VALUE", "UNKNOWN$TYPE", "READ$ERROR", "BINARY$VALUE"})
        EXPECT_TRUE(IsRegistryMarkerText(marker)) << marker;
    // Markers match by exact case, and an empty text is an ordinary value and not a marker.
    EXPECT_FALSE(IsRegistryMarkerText("no$key"));
    EXPECT_FALSE(IsRegistryMarkerText(""));
}

} // namespace
