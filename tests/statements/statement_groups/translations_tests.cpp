/*
 * Checks how a statement's text is found in the loaded translation lists, and how the files of a
 * language are loaded as one unit. The lookup finds the key's line in the matrix, adds the text
 * number less one, and reads the strings and original lists at that index. The lookup tests use
 * small lists held by their fixture. The loading test works on the lists and the message table
 * shared through the globals, so it resets the messages before and after.
 */
#include "statements/translations.h"

#include "script/script_globals.h"
#include "base/engine_error.h"
#include "base/message_table.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

using kvt::test::TempFolder;
using kvt::test::WriteFileBytes;

StringList Lines(const std::string& text) {
    StringList list(true);
    list.SetText(text);
    return list;
}

// The three lists are declared before the lookup because members are initialised in that order and
// the lookup is built from them.
class TranslateTest : public ::testing::Test {
protected:
    // Statement {K1} has two texts, Localization Variable NAME one; the last key's N runs past the lists.
    StringList matrix = Lines("{K1}\n\nKOLDMARK$NAME$KOLDMARK\n{LAST}\n");
    StringList strings = Lines("Hallo\nWelt #TITLE#\nWert\nEnde\n");
    StringList original = Lines("Hello\nWorld\nValue\nEnd\n");
    TranslationLookup lists{matrix, strings, original};
    // Stands in for the constant replacement of a real run; 7 is the length of #TITLE#.
    BuildConstantReplacer constants = [](const std::string& text) {
        std::string result = text;
        const size_t at = result.find("#TITLE#");
        if (at != std::string::npos) result.replace(at, 7, "Demo");
        return result;
    };

    std::string Translate(const std::string& text, const std::string& key, int n, const std::string& mode = "") {
        return TranslateStatementText(lists, text, key, n, mode, constants);
    }
};

TEST_F(TranslateTest, KeysMatchIgnoringCaseAndTextsCountFromTheKey) {
    EXPECT_EQ(Translate("Hello", "{K1}", 1), "Hallo");
    EXPECT_EQ(Translate("Hello", "{k1}", 1), "Hallo");
    // Index 0 + 2 - 1 = 1 gives "Welt #TITLE#", and the constant is replaced after the lookup.
    EXPECT_EQ(Translate("World", "{K1}", 2), "Welt Demo");
    EXPECT_EQ(Translate("as written", "{UNKNOWN}", 1), "as written");
    EXPECT_EQ(Translate("Value", "KOLDMARK$NAME$KOLDMARK", 1), "Wert");
}

TEST_F(TranslateTest, ModesLimitWhatIsTranslated) {
    // VARSONLY leaves statement texts alone and translates those of Localization Variables.
    EXPECT_EQ(Translate("Hello", "{K1}", 1, "VARSONLY"), "Hello");
    EXPECT_EQ(Translate("Value", "KOLDMARK$NAME$KOLDMARK", 1, "varsonly"), "Wert");
    EXPECT_EQ(Translate("Hello", "{K1}", 1, "NEWONLY"), "Hallo");
    // NEWONLY translates a text only while it still equals its entry in the original list, so an
    // edited text is kept. An unknown mode translates as if none were given.
    EXPECT_EQ(Translate("Hello, edited", "{K1}", 1, "NewOnly"), "Hello, edited");
    EXPECT_EQ(Translate("Hello, edited", "{K1}", 1, "OTHER"), "Hallo");
}

TEST_F(TranslateTest, EntryPastTheListsReadsAsUntranslated) {
    EXPECT_EQ(Translate("End", "{LAST}", 1), "Ende");
    EXPECT_EQ(Translate("Beyond", "{LAST}", 2), "Beyond");
    EXPECT_EQ(Translate("Beyond", "{LAST}", 2, "NEWONLY"), "Beyond");
}

TEST(LoadTranslations, SwapsOnlyWhenEveryListLoaded) {
    TempFolder support;
    WriteFileBytes(support / "translations.Map", "\r\n");
    WriteFileBytes(support / "Product.mtx", "{K1}\r\n");
    WriteFileBytes(support / "translations.Original", "Hello\r\n");
    WriteFileBytes(support / "translations.German", "Hallo\r\n");
    WriteFileBytes(support / "translations.French", "Bonjour\r\n");
    std::string messages;
    for (int line = 1; line < 20; ++line) messages.append("-\r\n");
    messages.append("Erreur d'execution :\r\n");
    WriteFileBytes(support / "shared.translations.French", messages);

    ResetSetupMessages();
    LoadTranslations(support.path(), "Product", "German");
    // There is no shared message file for German, which is no error: the lists load and message 20
    // keeps its default.
    EXPECT_EQ(SetupMessages[20], DefaultMessage(20));
    EXPECT_EQ(ScriptGlobals().TranslationStrings.Text(), "Hallo\r\n");
    EXPECT_EQ(ScriptGlobals().TranslationMatrix.Text(), "{K1}\r\n");

    // No strings file exists for Italian, so the load raises and the German lists stay in place.
    EXPECT_THROW(LoadTranslations(support.path(), "Product", "Italian"), EngineError);
    EXPECT_EQ(ScriptGlobals().TranslationStrings.Text(), "Hallo\r\n");
    // The French strings exist but Other.mtx does not; the strings must not be swapped in without
    // their matrix.
    EXPECT_THROW(LoadTranslations(support.path(), "Other", "French"), EngineError);
    EXPECT_EQ(ScriptGlobals().TranslationStrings.Text(), "Hallo\r\n");

    LoadTranslations(support.path(), "Product", "French");
    EXPECT_EQ(ScriptGlobals().TranslationStrings.Text(), "Bonjour\r\n");
    EXPECT_EQ(SetupMessages[20], "Erreur d'execution :");
    ResetSetupMessages();
}

}  // namespace
