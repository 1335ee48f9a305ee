// "Set Access Control" in the real engine under Wine on objects whose lists the platform really keeps:
// registry keys (read back with the system's own calls) and a folder, whose list the platform maps onto
// the host's permission bits.
#include "access_list_view.h"
#include "script_builder.h"
#include "setup_fixture.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace kvt::test;

// Each test turns this product block and a few statements into a setup, runs it as a separate
// process with "/S", and then reads the object's access list back in the test process. The
// registry key is made afresh for every test, and its list is opened up again before the key is
// deleted. Where a failure is expected, the script writes LASTERROR to a file, since the variables
// end with the engine process.
const char* const kProduct =
    "product\n"
    "  code {6B1C2D3E-4F50-4A61-8B72-9C8D7E6F5A41}\n"
    "  title Access Product\n"
    "  version 1.0.0\n"
    "  revision {7C2D3E4F-5061-4B72-9C83-AD9E8F7A6B52}\n";

// Relative to HKEY_CURRENT_USER; the tests put the root in front in whichever spelling the API or
// the statement expects.
const char* const kKey = "Software\\KvtAccessEngineTest";

// "Set Access Control" with the fields by number (unlisted ones empty).
Stmt AccessControl(const std::map<int, std::string>& fields) {
    // Field numbers count from 1 and must lie between 1 and 16: field 9 lands in list[8].
    std::vector<std::string> list(16);
    for (const auto& [n, text] : fields) list[static_cast<size_t>(n - 1)] = text;
    return {"Set Access Control", list};
}

// Owns the test key and the folders, and keeps the trace of the latest run for the test to search.
class AccessControlEngine : public ::testing::Test {
protected:
    void SetUp() override {
        // Removes what an interrupted run may have left, so the key is created with a default
        // list.
        RegDeleteKeyA(HKEY_CURRENT_USER, kKey);
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    void TearDown() override {
        // A null list lets everyone in. Without this step the empty list one test leaves would
        // refuse the delete; the key's owner may still replace the list.
        SetNamedSecurityInfoA(const_cast<char*>(object.c_str()), SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, nullptr, nullptr);
        RegDeleteKeyA(HKEY_CURRENT_USER, kKey);
    }

    void RunScript(const std::vector<Stmt>& statements, const std::string& traceFile = "") {
        SetupSpec spec;
        spec.script = kProduct + ScriptText(statements);
        const EngineRun run = RunEngine(BuildSetup(setup, spec), "/S", temp.path(), traceFile);
        // ASSERT leaves only this helper, not the calling test, so the trace then keeps its
        // earlier content.
        ASSERT_TRUE(run.process.started);
        EXPECT_EQ(run.process.exitCode, 0u);
        trace = run.trace;
    }

    TempFolder setup{"kvtsetup"};
    TempFolder temp{"kvttemp"};
    std::vector<std::string> trace;
    // The security calls name this root CURRENT_USER, not HKEY_CURRENT_USER.
    const std::string object = std::string("CURRENT_USER\\") + kKey;
};

TEST_F(AccessControlEngine, RegistryKeyGetsKeyRightsForEachAccount) {
    const std::string user = CurrentUserSidText();
    // Two statements work on the same key, with the root spelled in two ways. The entries of the
    // first must survive the second, as all are checked afterwards.
    RunScript({{"Set Variable", {"KEY", kKey}},
               AccessControl({{1, "HKEY_CURRENT_USER\\$KEY$"}, {2, "TRUE"}, {3, "TRUE"}, {7, "TRUE"}, {9, "TRUE"},
                              {14, "TRUE"}}),
               AccessControl({{1, "hkcu\\$KEY$"}, {5, "TRUE"}, {6, "S-1-5-32-545"}, {7, "TRUE"}, {8, "TRUE"},
                              {9, "TRUE"}, {14, "TRUE"}})});
    const AccessListView list = ReadAccessListView(object, SE_REGISTRY_KEY);
    ASSERT_TRUE(list.present);
    // An entry reads type, flags, mask, SID: 0 is an allow entry, 3 means inherited by subkeys and
    // values, 00020019 is KEY_READ and S-1-1-0 is Everyone.
    EXPECT_TRUE(list.Has("0 3 00020019 S-1-1-0")) << ::testing::PrintToString(list.entries);
    EXPECT_TRUE(list.Has("0 3 00020019 " + user)) << ::testing::PrintToString(list.entries);
    // Read and full for one account leave the full entry only.
    EXPECT_TRUE(list.Has("0 3 000F003F S-1-5-32-545")) << ::testing::PrintToString(list.entries);
    EXPECT_EQ(std::count_if(list.entries.begin(), list.entries.end(),
                            [](const std::string& e) { return e.find("S-1-5-32-545") != std::string::npos; }),
              1);
    // No file rights anywhere on a key.
    for (const std::string& entry : list.entries) EXPECT_EQ(entry.find("001F01FF"), std::string::npos) << entry;
}

TEST_F(AccessControlEngine, EmptyListAndNullListOnPurpose) {
    RunScript({AccessControl({{1, std::string("HKCU\\") + kKey}, {9, "FALSE"}, {10, "TRUE"}, {14, "TRUE"}})});
    AccessListView list = ReadAccessListView(object, SE_REGISTRY_KEY);
    // Checked apart from present, so that a failed read is not mistaken for a null list.
    ASSERT_TRUE(list.read);
    // A list that is present but has no entries lets nobody in, the opposite of the null list
    // below.
    EXPECT_TRUE(list.present);
    EXPECT_TRUE(list.entries.empty());

    RunScript({AccessControl({{1, std::string("HKCU\\") + kKey}, {11, "TRUE"}, {14, "TRUE"}})});
    list = ReadAccessListView(object, SE_REGISTRY_KEY);
    ASSERT_TRUE(list.read);
    EXPECT_FALSE(list.present);
}

TEST_F(AccessControlEngine, NullListIsNamedInTheTrace) {
    const std::string traceFile = temp / "trace.log";
    RunScript({AccessControl({{1, std::string("HKCU\\") + kKey}, {11, "TRUE"}, {14, "TRUE"}})}, traceFile);
    // The event and the key must stand on the same line, so an entry about another object does not
    // count.
    const bool named = std::any_of(trace.begin(), trace.end(), [](const std::string& line) {
        return line.find("AccessListRemoved") != std::string::npos && line.find("KvtAccessEngineTest") != std::string::npos;
    });
    EXPECT_TRUE(named) << ::testing::PrintToString(trace);
}

TEST_F(AccessControlEngine, MissingKeyAndUnknownAccountLeaveLastErrorAndTheRunGoesOn) {
    const std::string marker = temp / "after.txt";
    // LASTERROR is written out right after each statement, before the next one can replace it.
    // Both messages are expected in the file, so the second write has to add to the first.
    RunScript({AccessControl({{1, "HKCU\\Software\\KvtNoSuchKey"}, {2, "TRUE"}, {7, "TRUE"}, {9, "TRUE"}, {14, "TRUE"}}),
               {"Write to Text File", {marker, "$LASTERROR$", "FALSE"}},
               AccessControl({{1, std::string("HKCU\\") + kKey}, {5, "TRUE"}, {6, "KvtNoSuchAccount"}, {7, "TRUE"},
                              {9, "TRUE"}, {14, "TRUE"}}),
               {"Write to Text File", {marker, "$LASTERROR$", "FALSE"}}});
    const std::string written = ReadFileBytes(marker);
    // The message quotes the key as the script wrote it, not in the form the security calls use.
    EXPECT_NE(written.find("Cannot read the access list of \"HKCU\\Software\\KvtNoSuchKey\""), std::string::npos)
        << written;
    EXPECT_NE(written.find("Cannot find the account \"KvtNoSuchAccount\""), std::string::npos) << written;
}

TEST_F(AccessControlEngine, FolderReadAccessForEveryone) {
    TempFolder folder{"kvtacl"};
    RunScript({AccessControl({{1, folder.path()}, {2, "TRUE"}, {7, "TRUE"}, {9, "TRUE"}, {12, "TRUE"}})});
    const AccessListView list = ReadAccessListView(folder.path(), SE_FILE_OBJECT);
    ASSERT_TRUE(list.present);
    // Looks for one entry by its beginning and ignores the others, because the platform derives
    // the list from permission bits and may add entries of its own.
    const bool everyoneReads = std::any_of(list.entries.begin(), list.entries.end(), [](const std::string& e) {
        return e.rfind("0 3 001200A9 S-1-1-0", 0) == 0;
    });
    EXPECT_TRUE(everyoneReads) << ::testing::PrintToString(list.entries);
}

} // namespace
