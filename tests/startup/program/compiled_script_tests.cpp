// The reader of the twenty sections behind the engine image.
#include "script/compiled_script.h"
#include "base/engine_error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A script with one list or line per section, in order, given as the lines of each section; list
// sections get their "$" terminator here.
struct Sections {
    // The defaults form a valid script with empty lists, so a test sets only the sections it is
    // about.
    std::vector<std::string> kinds, keys, fields, marks;
    std::string code = "{C0DEC0DE-0000-4000-8000-00000000C0DE}", title = "Acme Tools";
    std::vector<std::string> plugins;
    // These six lines together are one section without a terminator; the reader has to count them.
    std::vector<std::string> product = {"Acme", "help@acme.example", "http://acme.example/help",
                                        "http://acme.example/update", "Tools for all", "2.5.1"};
    std::vector<std::string> passwords, mediaBlocks;
    std::string mediaMode = "2";
    std::vector<std::string> components;
    std::string revision = "{2E7A1B90-5C3D-4E6F-8A1B-2C3D4E5F6A7B}";
    std::vector<std::string> offline;
    std::string askLanguage = "TRUE", language = "German";
    std::vector<std::string> headers, constants;
    std::string codePage = "1252";
    std::vector<std::string> sourceMap;

    // Writes the sections in the order in which the reader expects them. Nothing in the text names
    // a section, so two swapped calls would put values into the wrong place without any other
    // sign.
    std::string Text() const {
        std::string out;
        auto line = [&](const std::string& text) { out += text + "\r\n"; };
        auto list = [&](const std::vector<std::string>& lines) {
            for (const auto& text : lines) line(text);
            // Written for empty lists too. Because a bare "$" ends a list, an entry that is itself
            // "$" has to be written as a placeholder.
            line("$");
        };
        list(kinds); list(keys); list(fields); list(marks);
        line(code); line(title); list(plugins);
        for (const auto& text : product) line(text);
        list(passwords); list(mediaBlocks); line(mediaMode); list(components); line(revision); list(offline);
        line(askLanguage); line(language); list(headers); list(constants); line(codePage); list(sourceMap);
        return out;
    }
};

std::vector<std::string> Lines(const StringList& list) { return list.Lines(); }

// Kinds, keys and marks run in parallel, one line per statement: the second is "Display Dialog"
// with key {K2} and mark "C". The fields of all statements share one list, in which each
// statement's key comes before its values.
Sections TwoStatements() {
    Sections s;
    s.kinds = {"Set Variable", "Display Dialog"};
    s.keys = {"{K1}", "{K2}"};
    s.fields = {"{K1}", "TARGETDIR", "C:\\Acme", "{K2}", "Welcome"};
    s.marks = {"", "C"};
    s.mediaBlocks = {"", "Block1"};
    s.passwords = {"Block1", "x#9"};
    s.components = {"Main\\Docs", "1024"};
    s.offline = {"OFFLINE", "a\\b.txt", "C:\\T"};
    s.headers = {"0A0B0C0D", "1"};
    s.constants = {"CACHESOURCES", "FALSE", "CACHESOURCES", "TRUE"};
    s.plugins = {"Acme Plugin"};
    s.sourceMap = {"acme.kvs*3", "acme.kvs*7"};
    return s;
}

TEST(CompiledScriptReader, ReadsEverySectionIntoItsPlace) {
    TCompiledScript script;
    ScriptSections data;
    ReadSetupScript(TwoStatements().Text(), script, data);

    EXPECT_EQ(Lines(script.Kinds), (std::vector<std::string>{"Set Variable", "Display Dialog"}));
    EXPECT_EQ(Lines(script.Keys), (std::vector<std::string>{"{K1}", "{K2}"}));
    // The fields of all statements end up in a single list, the first and only element of
    // Parameters.
    ASSERT_EQ(script.Parameters.size(), 1u);
    EXPECT_EQ(Lines(script.Parameters[0]),
              (std::vector<std::string>{"{K1}", "TARGETDIR", "C:\\Acme", "{K2}", "Welcome"}));
    EXPECT_EQ(Lines(script.Marks), (std::vector<std::string>{"", "C"}));
    EXPECT_EQ(Lines(script.MediaBlocks), (std::vector<std::string>{"", "Block1"}));
    EXPECT_EQ(data.ProductCode, "{C0DEC0DE-0000-4000-8000-00000000C0DE}");
    // One line of the script fills both titles.
    EXPECT_EQ(data.ProductTitle, "Acme Tools");
    EXPECT_EQ(data.ScriptProductTitle, "Acme Tools");
    EXPECT_EQ(Lines(data.PluginCommands), (std::vector<std::string>{"Acme Plugin"}));
    EXPECT_EQ(data.ProductPublisher, "Acme");
    EXPECT_EQ(data.ProductContact, "help@acme.example");
    EXPECT_EQ(data.ProductHelpLink, "http://acme.example/help");
    EXPECT_EQ(data.ProductUpdateUrl, "http://acme.example/update");
    EXPECT_EQ(data.ProductComments, "Tools for all");
    EXPECT_EQ(data.ProductVersion, "2.5.1");
    EXPECT_EQ(Lines(data.MediaBlockPasswords), (std::vector<std::string>{"Block1", "x#9"}));
    EXPECT_EQ(data.MediaMode, 2);
    EXPECT_EQ(Lines(data.ComponentSizes), (std::vector<std::string>{"Main\\Docs", "1024"}));
    EXPECT_EQ(data.RevisionCode, "{2E7A1B90-5C3D-4E6F-8A1B-2C3D4E5F6A7B}");
    EXPECT_EQ(Lines(data.OfflineFileMap), (std::vector<std::string>{"OFFLINE", "a\\b.txt", "C:\\T"}));
    EXPECT_TRUE(data.AskLanguage);
    EXPECT_EQ(data.DefaultLanguage, "German");
    EXPECT_EQ(Lines(data.CommandHeaders), (std::vector<std::string>{"0A0B0C0D", "1"}));
    // A repeated name is kept with both values and in order; the reader does not merge entries.
    EXPECT_EQ(Lines(data.BuildConstants),
              (std::vector<std::string>{"CACHESOURCES", "FALSE", "CACHESOURCES", "TRUE"}));
    EXPECT_EQ(data.ScriptCodePage, 1252u);
    EXPECT_EQ(Lines(data.StatementSourceMap), (std::vector<std::string>{"acme.kvs*3", "acme.kvs*7"}));
}

TEST(CompiledScriptReader, EmptyListsReadAsEmpty) {
    Sections s;  // every list a bare "$"
    TCompiledScript script;
    ScriptSections data;
    ReadSetupScript(s.Text(), script, data);
    EXPECT_TRUE(script.Kinds.Empty());
    // The list of fields exists even when it holds nothing, so Parameters[0] can be read without a
    // check for size.
    ASSERT_EQ(script.Parameters.size(), 1u);
    EXPECT_TRUE(script.Parameters[0].Empty());
    for (const StringList* list : {&data.MediaBlockPasswords, &data.ComponentSizes, &data.OfflineFileMap,
                                   &data.CommandHeaders, &data.BuildConstants, &data.StatementSourceMap})
        EXPECT_TRUE(list->Empty());
    EXPECT_EQ(data.ProductTitle, "Acme Tools");
    EXPECT_EQ(data.ScriptCodePage, 1252u);
}

TEST(CompiledScriptReader, ListsThatHoldEntriesKeepThem) {
    TCompiledScript script;
    ScriptSections data;
    // The reader adds to the lists and does not clear them: two entries from before and four from
    // the script make 6, with the earlier ones in front.
    data.BuildConstants.Add("EARLIER");
    data.BuildConstants.Add("1");
    ReadSetupScript(TwoStatements().Text(), script, data);
    EXPECT_EQ(data.BuildConstants.Count(), 6u);
    EXPECT_EQ(data.BuildConstants[0], "EARLIER");
}

TEST(CompiledScriptReader, DollarPlaceholdersBecomeDollarFields) {
    Sections s;
    s.kinds = {"Set Variable"};
    s.keys = {"{K1}"};
    // A placeholder is replaced only if it is the whole line, and case does not matter.
    // "$DOLLARS$" and "x$DOLLAR$" therefore stay as they are.
    s.fields = {"{K1}", "$DOLLAR$", "$wild_dollar$", "$Dollar$", "$DOLLARS$", "x$DOLLAR$"};
    s.marks = {""};
    TCompiledScript script;
    ScriptSections data;
    ReadSetupScript(s.Text(), script, data);
    EXPECT_EQ(Lines(script.Parameters[0]),
              (std::vector<std::string>{"{K1}", "$", "$", "$", "$DOLLARS$", "x$DOLLAR$"}));
    // The lookup has to know the replaced text, not the placeholder that was read; the first "$"
    // is at position 1.
    EXPECT_EQ(script.Parameters[0].IndexOf("$"), 1);
}

TEST(CompiledScriptReader, LineSectionsFollowTheirExactRules) {
    struct Case {
        std::string askLanguage, codePage, mediaMode;
        bool ask;
        uint32_t page;
        int mode;
    };
    // Only the exact upper-case "TRUE" switches the question on; a trailing blank is enough to
    // make it false. The code page is read as a number with leading blanks and trailing text
    // ignored, and 4294968548 - 4294967296 leaves 1252. The media mode may be negative.
    const Case cases[] = {
        {"TRUE", "1252", "2", true, 1252, 2},
        {"true", "1251", "3", false, 1251, 3},
        {"True", "932 trailing text", "0", false, 932, 0},
        {"", "4294968548", "-1", false, 1252, -1},  // 2^32 + 1252: only the low 32 bits count
        {"TRUE ", "  65001", "7", false, 65001, 7},
    };
    for (const Case& c : cases) {
        Sections s;
        s.askLanguage = c.askLanguage;
        s.codePage = c.codePage;
        s.mediaMode = c.mediaMode;
        TCompiledScript script;
        ScriptSections data;
        ReadSetupScript(s.Text(), script, data);
        EXPECT_EQ(data.AskLanguage, c.ask) << c.askLanguage;
        EXPECT_EQ(data.ScriptCodePage, c.page) << c.codePage;
        EXPECT_EQ(data.MediaMode, c.mode) << c.mediaMode;
    }
}

TEST(CompiledScriptReader, DamagedScriptsRaiseInsteadOfHanging) {
    const std::string whole = TwoStatements().Text();
    std::string numberless = whole;
    // The line "2" occurs once between line ends, as the media mode; the 5 replaced characters are
    // the digit and both line ends around it.
    numberless.replace(numberless.find("\r\n2\r\n"), 5, "\r\nweb\r\n");
    // Each text breaks off or goes wrong at another place: before the first list ends, in the
    // middle of the six product lines, before the twentieth section, or at the number. Running out
    // of text has to raise an error, since waiting for a terminator that never comes would not
    // end.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"empty", ""},
        {"list without terminator", "Set Variable\r\nDisplay Dialog\r\n"},
        {"nineteen sections", whole.substr(0, whole.rfind("acme.kvs*3"))},
        {"cut inside section 8", whole.substr(0, whole.find("Tools for all"))},
        {"media mode not a number", numberless},
        {"binary blob", std::string("\x4d\x5a\x90\x00\x03\x00\x00\x00\xff\xfe\x00\x01", 12) + std::string(4096, '\x01')},
    };
    for (const auto& [name, text] : cases) {
        // New objects for each case, so that what a failed read left behind does not reach the
        // next one.
        TCompiledScript script;
        ScriptSections data;
        EXPECT_THROW(ReadSetupScript(text, script, data), EngineError) << name;
    }
}

TEST(CompiledScriptReader, CodesThatAreNoBracedGuidAreDamage) {
    // Both codes become folder names of the engine cache and registry key names.
    const char* const bad[] = {"", "..", "plain", "{C0DEC0DE-0000-4000-8000-00000000C0DE}\\..",
                               "C0DEC0DE-0000-4000-8000-00000000C0DE", "{C0DEC0DE-0000-4000-8000-00000000C0DG}",
                               "{C0DEC0DE-0000-4000-8000-00000000C0DE} ", "{C0DEC0DE+0000-4000-8000-00000000C0DE}"};
    for (const char* code : bad) {
        // The same bad value is tried once as the product code and once as the revision code. The
        // rest of the script stays valid, so the error can only come from that one line.
        for (bool revision : {false, true}) {
            Sections s = TwoStatements();
            (revision ? s.revision : s.code) = code;
            TCompiledScript script;
            ScriptSections data;
            EXPECT_THROW(ReadSetupScript(s.Text(), script, data), EngineError) << code << " " << revision;
        }
    }
    // Lower-case hexadecimal digits are valid, and the code is kept as written and not converted
    // to upper case.
    Sections lower = TwoStatements();
    lower.revision = "{2e7a1b90-5c3d-4e6f-8a1b-2c3d4e5f6a7b}";
    TCompiledScript script;
    ScriptSections data;
    ReadSetupScript(lower.Text(), script, data);
    EXPECT_EQ(data.RevisionCode, lower.revision);
}

TEST(CompiledScriptReader, LinesEndedByLineFeedAloneReadTheSame) {
    std::string text = TwoStatements().Text();
    std::string bare;
    // Removing the carriage returns leaves line feeds alone; the terminators and numbers still
    // have to be recognised.
    for (char c : text)
        if (c != '\r') bare += c;
    TCompiledScript script;
    ScriptSections data;
    ReadSetupScript(bare, script, data);
    EXPECT_EQ(Lines(script.Kinds), (std::vector<std::string>{"Set Variable", "Display Dialog"}));
    EXPECT_EQ(data.ScriptCodePage, 1252u);
}

// The reader freezes its hashed lists; a frozen list still follows later changes.
TEST(ScriptListLookup, FindsTheFirstLineWithoutRegardToCase) {
    // The first and third entries differ only in case, so they are duplicates for the lookup.
    StringList list({"{abc}", "Field", "{ABC}"}, true);
    list.Freeze();
    EXPECT_EQ(list.IndexOf("{ABC}"), 0);
    EXPECT_EQ(list.IndexOf("field"), 1);
    EXPECT_EQ(list.IndexOf("missing"), -1);
    // After the first entry is replaced, the lookup has to move on to the duplicate at position 2.
    // An index that remembered only the first position of each text would report it as missing.
    list.Set(0, "other");
    EXPECT_EQ(list.IndexOf("{abc}"), 2);
    // Adding is still possible after Freeze, and the new line is found at once under any case.
    list.Add("late");
    EXPECT_EQ(list.IndexOf("LATE"), 3);
}

} // namespace
