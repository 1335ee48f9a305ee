// The edits the engine makes to its package before a run, read back from real wixl packages, and the
// source-list repair before a removal.
#include "msi_test_support.h"

#include "base/string_list.h"
#include "script/compiled_script.h"
#include "base/guid_text.h"
#include "services/msi_api.h"
#include "services/msi_package_edits.h"

#include <gtest/gtest.h>

namespace {

using namespace kvt::test;

// Each test edits its own copy of a package and reads it back through queries or summary lines, so
// it checks what reached the file and not what a call reported. The edits also depend on state
// outside the package, the recorded properties and the script's codes, which SetUp puts in a known
// condition.
class PackageEditsTest : public ::testing::Test {
protected:
    // PackageEdits and ScriptData outlive a single test, so without the reset a recorded property
    // or NewInstance would carry over into the next one. The codes set here must differ from the
    // fixture's own, or a test could not tell whether they were written.
    void SetUp() override {
        PackageEdits() = PackageEditGlobals{};
        ScriptData().ProductCode = "{11111111-2222-3333-4444-555555555555}";
        ScriptData().RevisionCode = "{99999999-8888-7777-6666-555555555555}";
        package = CopyFixture("1.0.0", folder);
    }

    // The ids come in the order the query returns them, and the new instance test compares them
    // position by position.
    std::vector<std::string> ComponentIds(const std::string& path) {
        std::vector<std::string> ids;
        for (const auto& row : QueryPackage(path, "SELECT `ComponentId` FROM `Component`", 1)) ids.push_back(row[0]);
        return ids;
    }
    // Component attributes are bit flags; the platform test looks only at 0x100, which marks a
    // 64-bit component.
    std::vector<int> ComponentAttributes(const std::string& path) {
        std::vector<int> attributes;
        for (const auto& row : QueryPackage(path, "SELECT `Attributes` FROM `Component`", 1))
            attributes.push_back(std::stoi(row[0]));
        return attributes;
    }

    TempFolder folder{"kvtedit"};
    std::string package;
};

// SAME is recorded twice, and the later value, 2, is the one that ends up in the table.
TEST_F(PackageEditsTest, RecordedPropertiesReachThePropertyTableAsParameters) {
    RecordMsiProperty("GREET", "It's");
    RecordMsiProperty("TWOLINES", "first\r\nsecond");
    RecordMsiProperty("SAME", "1");
    RecordMsiProperty("SAME", "2");
    RecordMsiProperty("PROBEGREETING", "changed");
    // A value or name that would end a quoted text in a query is stored as it stands.
    RecordMsiProperty("ODD'NAME", "x` OR 1=1");
    // Entry 1 is the second call, TWOLINES. The line break is already replaced when the property
    // is recorded and comes back when it is written, while the quote mark of GREET stays as
    // $QUOTE$ in the table.
    EXPECT_EQ(PackageEdits().Recorded[1].second, "first$NEWLINE$second");
    WriteRecordedProperties(package);
    EXPECT_EQ(PackageProperty(package, "GREET"), "It$QUOTE$s");
    EXPECT_EQ(PackageProperty(package, "TWOLINES"), "first\r\nsecond");
    EXPECT_EQ(PackageProperty(package, "SAME"), "2");
    EXPECT_EQ(PackageProperty(package, "PROBEGREETING"), "changed");
    EXPECT_EQ(PackageProperty(package, "ODD'NAME"), "x` OR 1=1");
    // NewInstance is not set here, so writing properties must leave the product code alone.
    EXPECT_EQ(PackageProperty(package, "ProductCode"), kProbeProductCode);
    // The lists are consumed: a second write changes nothing.
    EXPECT_FALSE(PackageEdits().recorded);
    EXPECT_TRUE(PackageEdits().Recorded.empty());
}

TEST_F(PackageEditsTest, ANewInstanceGetsItsCodesAndRenewsComponentCodesOncePerProcess) {
    const std::vector<std::string> original = ComponentIds(package);
    PackageEdits().NewInstance = true;
    RecordMsiProperty("MSINTEMP", "C:\\Temp\\");
    WriteRecordedProperties(package);
    const std::vector<std::string> renewed = ComponentIds(package);
    // The loop below indexes both lists, so a different number of rows has to stop the test first.
    ASSERT_EQ(renewed.size(), original.size());
    for (size_t i = 0; i < renewed.size(); ++i) EXPECT_NE(renewed[i], original[i]);
    EXPECT_EQ(PackageProperty(package, "ProductCode"), ScriptData().ProductCode);
    EXPECT_EQ(SummaryLine(package, "Revision number (UUID)"), ScriptData().RevisionCode);
    EXPECT_EQ(PackageEdits().NewInstancePackage, package);

    // A second run of the process: codes of the instance again, component codes left alone.
    const std::string second = CopyFixture("1.0.0", folder, "second.msi");
    // The first write emptied the list, so a property must be recorded again; with nothing
    // recorded, the second package would not get the instance's codes either.
    RecordMsiProperty("MSINTEMP", "C:\\Temp\\");
    WriteRecordedProperties(second);
    EXPECT_EQ(ComponentIds(second), original);
    EXPECT_EQ(PackageProperty(second, "ProductCode"), ScriptData().ProductCode);

    // Without recorded properties the codes are not written at all.
    const std::string third = CopyFixture("1.0.0", folder, "third.msi");
    WriteRecordedProperties(third);
    EXPECT_EQ(PackageProperty(third, "ProductCode"), kProbeProductCode);
}

// The steps build on one another in the same package: 64-bit at first, then Win32 clears the 0x100
// bit, and ia64 has to set it again. The language, 1033, stays through each change.
TEST_F(PackageEditsTest, PlatformFollowsTheEnginesMode) {
    // Checks the starting point, so that the later changes can be put down to SetPackagePlatform.
    ASSERT_EQ(SummaryLine(package, "Template"), "x64;1033");
    for (int attributes : ComponentAttributes(package)) ASSERT_TRUE(attributes & 0x100);
    SetPackagePlatform(package, "x64");
    EXPECT_EQ(SummaryLine(package, "Template"), "x64;1033");

    SetPackagePlatform(package, "Win32");
    EXPECT_EQ(SummaryLine(package, "Template"), "Intel;1033");
    for (int attributes : ComponentAttributes(package)) EXPECT_FALSE(attributes & 0x100);

    SetPackagePlatform(package, "ia64");
    EXPECT_EQ(SummaryLine(package, "Template"), "Intel64;1033");
    for (int attributes : ComponentAttributes(package)) EXPECT_TRUE(attributes & 0x100);

    // An unknown platform wants nothing.
    SetPackagePlatform(package, "WIN32");
    // Platform names are matched by case: "WIN32" is not "Win32", so the result of the ia64 step
    // stands.
    EXPECT_EQ(SummaryLine(package, "Template"), "Intel64;1033");
}

TEST_F(PackageEditsTest, WordCountSaysNoElevationIsNeeded) {
    SetMsiWordCount(package);
    // In the summary's word count, the bit with value 8 says that no elevated privileges are
    // needed. Only the first character is compared, as the line may go on after the number.
    EXPECT_EQ(SummaryLine(package, "Source").substr(0, 1), "8");
}

TEST_F(PackageEditsTest, ShortcutAndProgIdTextsAreWrittenAsTheyStand) {
    StringList shortcuts;
    // Entries come in threes: the key of the row, its new name and its new description. The
    // apostrophe, the umlaut and the double quotes must survive unchanged.
    for (const char* line : {"ProbeMenu", "Probe~1|Probe's Menü", "Opens \"the\" payload"}) shortcuts.Add(line);
    UpdateMsiShortcuts(package, shortcuts);
    const auto rows = QueryPackage(package, "SELECT `Name`, `Description` FROM `Shortcut`", 2);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "Probe~1|Probe's Menü");
    EXPECT_EQ(rows[0][1], "Opens \"the\" payload");

    {
        // The block ends the database handle's life before UpdateMsiProgIds works on the same
        // package.
        MsiHandle database;
        ASSERT_EQ(MsiCalls().OpenDatabase(package.c_str(), kMsiOpenDirect, database.receive()), 0u);
        for (const char* query :
             {"CREATE TABLE `ProgId` (`ProgId` CHAR(255) NOT NULL, `Description` CHAR(255) PRIMARY KEY `ProgId`)",
              "INSERT INTO `ProgId` (`ProgId`, `Description`) VALUES ('Probe.Doc', 'Old')"}) {
            MsiHandle view;
            ASSERT_EQ(MsiCalls().DatabaseOpenView(database.get(), query, view.receive()), 0u) << query;
            // Opening a view only prepares the query; the table and its row come into being when
            // it is executed, so CREATE has to run before INSERT.
            MsiCalls().ViewExecute(view.get(), 0);
            MsiCalls().ViewClose(view.get());
        }
        // Commits the new table and row, so that they are in the package when UpdateMsiProgIds
        // looks for Probe.Doc.
        MsiCalls().DatabaseCommit(database.get());
    }
    StringList progIds;
    for (const char* line : {"Probe.Doc", "Probe.Dokument", "Probe-Dokument 'neu'"}) progIds.Add(line);
    UpdateMsiProgIds(package, progIds);
    const auto progIdRows = QueryPackage(package, "SELECT `ProgId`, `Description` FROM `ProgId`", 2);
    // One row means that the old entry was changed, key included, and no second one added beside
    // it.
    ASSERT_EQ(progIdRows.size(), 1u);
    EXPECT_EQ(progIdRows[0][0], "Probe.Dokument");
    EXPECT_EQ(progIdRows[0][1], "Probe-Dokument 'neu'");
}

// The expected short names fit one order of steps: blanks go first, the rest is cut to five
// characters, and then forbidden ones are dropped. "My Application" gives "MyApp", while "a*b?c:d"
// is cut to "a*b?c" and gives "abc", without the d. If nothing is left, LINK stands in. The long
// name after the bar keeps its text as given.
TEST(ShortcutNamePairTest, ShortNamesAreOnesTheInstallerAccepts) {
    const std::pair<const char*, const char*> cases[] = {
        {"App", "App~1|App"},
        {"Tools X", "Tools~1|Tools X"},
        {"My Application", "MyApp~1|My Application"},
        {"a*b?c:d", "abc~1|a*b?c:d"},
        {"  ", "LINK~1|  "},
    };
    for (const auto& [name, pair] : cases) EXPECT_EQ(ShortcutNamePair(name), pair) << name;
}

class SourceListTest : public ::testing::Test {
protected:
    // The Net names have a gap after 2 and one that is no number, so the test shows how the next
    // free number is found: one above the highest, 7, with "x" ignored.
    void SetUp() override {
        base = "SOFTWARE\\Microsoft\\Installer\\Products\\" + PackGuid(kProduct) + "\\SourceList\\";
        Write(base, "LastUsedSource", "n;1;D:\\Old\\");
        Write(base + "Media\\", "MediaPackage", "\\OldMedia\\");
        for (const char* name : {"1", "2", "7", "x"}) Write(base + "Net\\", name, "old");
    }
    // These are real keys of the current user, so the product's whole key is removed, subkeys
    // included.
    void TearDown() override {
        RegDeleteTreeA(HKEY_CURRENT_USER,
                       ("SOFTWARE\\Microsoft\\Installer\\Products\\" + PackGuid(kProduct)).c_str());
    }
    // RegCreateKeyExA opens the key or creates it with any missing parents, so SetUp needs no
    // order among its keys. The size counts the closing null, as REG_SZ data should.
    static void Write(const std::string& key, const char* name, const std::string& value) {
        HKEY handle = nullptr;
        RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr);
        RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1));
        RegCloseKey(handle);
    }
    static std::string Read(const std::string& key, const char* name) {
        char buffer[512] = {};
        DWORD size = sizeof buffer;
        // Accepts both text types, and RRF_NOEXPAND returns the text as stored, without replacing
        // environment variables.
        if (RegGetValueA(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND,
                         nullptr, buffer, &size) != ERROR_SUCCESS)
            return "<none>";
        return buffer;
    }

    static constexpr const char* kProduct = "{ABCDEF01-2345-6789-ABCD-EF0123456789}";
    std::string base;
};

// The package folder becomes the last used source and Net entry 8, and the data folder follows as
// 9. The older entries stay, as "1" shows.
TEST_F(SourceListTest, PointsTheProductAtTheFoldersTheEngineRunsFrom) {
    UpdateSourceList(kProduct, "C:\\SETUP\\", "C:\\SETUP\\data\\", "\\SETUP\\");
    EXPECT_EQ(Read(base, "LastUsedSource"), "n;1;C:\\SETUP\\");
    EXPECT_EQ(Read(base + "Media\\", "MediaPackage"), "\\SETUP\\");
    EXPECT_EQ(Read(base + "Net\\", "8"), "C:\\SETUP\\");
    EXPECT_EQ(Read(base + "Net\\", "9"), "C:\\SETUP\\data\\");
    EXPECT_EQ(Read(base + "Net\\", "1"), "old");
}

// This product is not the one SetUp wrote keys for, so a key found afterwards could only come from
// UpdateSourceList.
TEST_F(SourceListTest, MissingKeysAreNotCreated) {
    const std::string product = "{00000000-1111-2222-3333-444444444444}";
    UpdateSourceList(product, "C:\\SETUP\\", "C:\\SETUP\\data\\", "\\SETUP\\");
    HKEY key = nullptr;
    EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER,
                            ("SOFTWARE\\Microsoft\\Installer\\Products\\" + PackGuid(product)).c_str(), 0,
                            KEY_READ, &key),
              ERROR_SUCCESS);
}

} // namespace
