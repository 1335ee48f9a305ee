// Message texts, the language file and the language and caption rules.
#include "base/engine_error.h"
#include "base/message_table.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Checks how a language file's numbered lines replace the built-in English texts in SetupMessages,
// and how language ids, language names and the wizard title are worked out. Generated blocks carry
// their own line numbers, so a loaded text shows which line fed an entry. The message table and
// the caption are shared by the whole program, so the fixture resets them around its tests. The
// plain tests at the end run without it and must restore what they change.
class MessageTable : public ::testing::Test {
protected:
    void SetUp() override { ResetSetupMessages(); }
    void TearDown() override {
        ResetSetupMessages();
        Caption() = WizardCaption();
    }
};

// A block whose line n reads "<tag> line n"; `lines` cuts it short.
std::string Block(const std::string& tag, int lines = kLanguageBlockLines) {
    std::string text;
    // The last line ends in CRLF too, so a language name appended to the block starts a line of
    // its own.
    for (int n = 1; n <= lines; ++n) text += tag + " line " + std::to_string(n) + "\r\n";
    return text;
}

TEST_F(MessageTable, EnglishDefaultsAreBuiltIn) {
    EXPECT_EQ(SetupMessages[0], "");
    EXPECT_EQ(SetupMessages[2], "Setup resource not found");
    EXPECT_EQ(SetupMessages[5], "Runtime error in install: ");
    EXPECT_EQ(SetupMessages[30], "");
    EXPECT_EQ(SetupMessages[66], "Kovalta Wizard");
    EXPECT_EQ(SetupMessages[70], " Proxy Information (optional) ");
    EXPECT_EQ(SetupMessages[94], "Entire feature will be &unavailable");
    for (int entry = 1; entry < kMessageCount; ++entry) {
        // Entry 30 is blank in English, as asserted above, and entry 0 stands for lines that feed
        // nothing.
        if (entry == 30) continue;
        EXPECT_FALSE(SetupMessages[entry].empty()) << entry;
    }
}

TEST_F(MessageTable, BlockLinesFeedTheirEntries) {
    struct Case {
        int line, entry;
    };
    const Case cases[] = {{1, 1},   {22, 22},  {23, 66}, {39, 82},  {40, 23},  {41, 83},  {42, 84},
                          {43, 24}, {48, 29},  {49, 85}, {53, 89},  {54, 30},  {88, 64},  {89, 90},
                          {90, 91}, {91, 0},   {111, 0}, {112, 65}, {113, 92}, {115, 94}};
    for (const Case& c : cases) EXPECT_EQ(LanguageLineEntry(c.line), c.entry) << c.line;
    // Every entry from 1 to 94 is fed by exactly one line.
    std::multiset<int> fed;
    for (int line = 1; line <= kLanguageBlockLines; ++line)
        if (LanguageLineEntry(line) != 0) fed.insert(LanguageLineEntry(line));
    // A multiset keeps duplicates, so the total of 94 and one hit per entry together rule out
    // double feeding and entries beyond 94.
    EXPECT_EQ(fed.size(), 94u);
    for (int entry = 1; entry <= 94; ++entry) EXPECT_EQ(fed.count(entry), 1u) << entry;
}

TEST_F(MessageTable, FirstBlockAloneReplacesTextsWhateverTheLanguage) {
    LoadLanguageText(Block("first"), "Russian");
    EXPECT_EQ(SetupMessages[1], "first line 1");
    EXPECT_EQ(SetupMessages[66], "first line 23");
    EXPECT_EQ(SetupMessages[23], "first line 40");
    EXPECT_EQ(SetupMessages[65], "first line 112");
    EXPECT_EQ(SetupMessages[94], "first line 115");
    EXPECT_EQ(SetupMessages[0], "");
}

TEST_F(MessageTable, BlockOfTheUserLanguageWinsElseTheLastBlock) {
    // The first block has no name line; each later block follows a line with its language name.
    const std::string file = Block("default") + "German\r\n" + Block("german") + "French\r\n" + Block("french");
    struct Case {
        std::string language, expected;
    };
    const Case cases[] = {{"German", "german line 2"}, {"GERMAN", "german line 2"}, {"French", "french line 2"},
                          {"Russian", "french line 2"}};
    for (const Case& c : cases) {
        // Without this reset, a text left by the previous case could satisfy the next one.
        ResetSetupMessages();
        LoadLanguageText(file, c.language);
        EXPECT_EQ(SetupMessages[2], c.expected) << c.language;
    }
}

TEST_F(MessageTable, DroppedLinesNeverReachTheTable) {
    LoadLanguageText(Block("x"), "English");
    // Entry 0 is searched as well, because that is the number the dropped lines map to.
    for (int entry = 0; entry < kMessageCount; ++entry)
        for (int line = 91; line <= 111; ++line)
            EXPECT_NE(SetupMessages[entry], "x line " + std::to_string(line));
}

TEST_F(MessageTable, ShortFileKeepsEnglishForWhatItDoesNotGive) {
    // Thirty lines reach entries 1 to 22 and 66 to 73 only.
    LoadLanguageText(Block("short", 30), "English");
    EXPECT_EQ(SetupMessages[2], "short line 2");
    EXPECT_EQ(SetupMessages[66], "short line 23");
    EXPECT_EQ(SetupMessages[23], DefaultMessage(23));   // line 40 missing
    EXPECT_EQ(SetupMessages[65], DefaultMessage(65));
    EXPECT_EQ(SetupMessages[94], DefaultMessage(94));

    // A second block cut short falls back to English too, not to the first block's language.
    ResetSetupMessages();
    LoadLanguageText(Block("first") + "German\r\n" + Block("german", 3), "German");
    EXPECT_EQ(SetupMessages[3], "german line 3");
    EXPECT_EQ(SetupMessages[4], DefaultMessage(4));
}

TEST_F(MessageTable, PresentEmptyLinesBlankTheirEntries) {
    std::string block = Block("b");
    block.replace(0, block.find("\r\n"), "");
    LoadLanguageText(block, "English");
    EXPECT_EQ(SetupMessages[1], "");
    EXPECT_EQ(SetupMessages[2], "b line 2");
}

TEST_F(MessageTable, LanguageFileFromDisk) {
    kvt::test::TempFolder folder;
    kvt::test::WriteFileBytes(folder / "lang.loc", Block("disk"));
    // With a single block in the file, the result does not depend on the user's language.
    LoadLanguageFile(folder / "lang.loc");
    EXPECT_EQ(SetupMessages[3], "disk line 3");
    EXPECT_THROW(LoadLanguageFile(folder / "missing.loc"), EngineError);
}

TEST(LanguageNames, IdsAndNamesMapBothWays) {
    struct IdCase {
        int id;
        const char* name;
    };
    // Regional ids share a name: 2057 is 0x0809 and 1033 is 0x0409, both with primary language 9,
    // English. The unknown 99999 falls back to English.
    const IdCase ids[] = {{1031, "German"}, {1036, "French"}, {1033, "English"}, {2052, "Chinese (PRC)"},
                          {1034, "Spanish"}, {2057, "English"}, {3079, "German"}, {1069, "Basque"},
                          {0x0409, "English"}, {99999, "English"}};
    for (const IdCase& c : ids) EXPECT_EQ(LanguageIdToName(c.id), c.name) << c.id;

    struct NameCase {
        const char* name;
        const char* id;
    };
    // The two directions are not exact inverses: 1034 gives Spanish, but Spanish gives 3082.
    const NameCase names[] = {{"portugese (brazil)", "1046"}, {"Portugese (Portugal)", "2070"}, {"SPANISH", "3082"},
                              {"Klingon", "1033"}, {"", "1033"}};
    for (const NameCase& c : names) EXPECT_EQ(LanguageNameToId(c.name), c.id) << c.name;
}

TEST(LanguageNames, LocaleLanguageIsAHexNumberOfTheSystem) {
    // The expected id comes from the running system, so the test is not tied to one locale.
    EXPECT_EQ(GetLocaleLanguageId(true, false), static_cast<int>(LANGIDFROMLCID(GetUserDefaultLCID())));
    EXPECT_GT(GetLocaleLanguageId(false, true), 0);
}

TEST(WizardTitle, FollowsProductNameAndBrandFlag) {
    struct Case {
        const char* product;
        bool hide;
        const char* title;
    };
    const Case cases[] = {{"", false, "Kovalta Wizard"},
                          {"Acme Tools", false, "Acme Tools - Kovalta Wizard"},
                          {"Acme Tools", true, "Acme Tools"},
                          {"", true, ""}};
    for (const Case& c : cases) {
        Caption().WizardProductName = c.product;
        Caption().HideEngineBrand = c.hide;
        EXPECT_EQ(GetWizardTitle(), c.title);
    }
    // The last case left the brand hidden, which must not carry over into the suffix check or
    // later tests.
    Caption() = WizardCaption();
    EXPECT_EQ(GetWizardTitleSuffix(), " - Kovalta Wizard");
}

} // namespace
