/*
 * Checks the small lookups that the statement checks rest on: fetching a field by statement key,
 * replacing build constants, telling variable references from plain text, judging file names and
 * splitting source positions. Most run as tables of input and expected output. Two of them read
 * shared state, the variables and the script's constants, so their tests set it up first and clear
 * it afterwards.
 */
#include "script/statement_fields.h"
#include "script/variables.h"
#include "script/compiled_script.h"

#include <gtest/gtest.h>

namespace {

// Field 0 is the key itself and the fields count from 1; keys match in any letter case. {K2}
// stands in both lists, and field 1 gives two-1 from the first, never other-1. An unknown key or
// an empty set of lists gives an empty text.
TEST(StatementFields, FieldsFollowTheKeyInTheFirstListThatHoldsIt) {
    std::vector<StringList> parameters = {
        StringList{"{K1}", "one-1", "one-2", "{K2}", "two-1"},
        StringList{"{K2}", "other-1", "{K3}", "three-1"},
    };
    struct Case {
        const char* key;
        int n;
        const char* field;
    } cases[] = {
        {"{K1}", 0, "{K1}"},    {"{K1}", 1, "one-1"},  {"{K1}", 2, "one-2"},
        {"{k1}", 1, "one-1"},   {"{K2}", 1, "two-1"},  {"{K3}", 1, "three-1"},
        {"{K9}", 1, ""},        {"{K9}", 0, ""},
        // Past the end of the list holding the key: the last statement's missing field.
        {"{K2}", 2, ""},        {"{K3}", 2, ""},       {"{K3}", 5, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.field, GetStatementField(parameters, c.key, c.n)) << c.key << " " << c.n;
    EXPECT_EQ("", GetStatementField({}, "{K1}", 1));
}

struct ConstantCase {
    std::string text;
    std::string replaced;
};

class BuildConstants : public ::testing::TestWithParam<ConstantCase> {};

TEST_P(BuildConstants, ReplacesNamesBetweenNumberSigns) {
    // Names and values alternate, and the order matters because a pass works through the constants
    // from first to last. TITLE is listed twice and its first value wins.
    StringList constants{"TITLE",  "App",           "BUILDMODE", "#MODE#",   "MODE",   "Release",
                         "SELF",   "<#SELF#>",       "PING",      "#PONG#",   "PONG",   "#PING#",
                         "EMPTY",  "",              "TITLE",     "Second"};
    EXPECT_EQ(GetParam().replaced, ReplaceBuildConstants(GetParam().text, constants));
}

// In #PONG# a pass first looks for #PING#, finds none, then turns #PONG# into #PING#. The next
// pass goes to #PONG# and back to #PING#, so it ends as it began and the replacing stops. #SELF#
// gains one pair of brackets per pass, so its 16 pairs show a bound of 16 passes.
INSTANTIATE_TEST_SUITE_P(
    Cases, BuildConstants,
    ::testing::Values(ConstantCase{"#title# Setup", "App Setup"}, ConstantCase{"#TITLE##Title#", "AppApp"},
                      ConstantCase{"no constants", "no constants"}, ConstantCase{"#UNKNOWN#", "#UNKNOWN#"},
                      ConstantCase{"a # b", "a # b"}, ConstantCase{"[#EMPTY#]", "[]"},
                      // A value naming a later constant is resolved within the same pass.
                      ConstantCase{"#BUILDMODE#", "Release"},
                      // Two constants naming each other: passes end once a pass leaves the text as it found it.
                      ConstantCase{"#PONG#", "#PING#"},
                      // Self-reference grows once per pass and stops at the bound.
                      ConstantCase{"#SELF#", std::string(16, '<') + "#SELF#" + std::string(16, '>')}));

TEST(StatementFields, ReplaceBuildConstantsReadsTheScriptsConstants) {
    ScriptData().BuildConstants = StringList{"LOCMODE", "TRUE"};
    EXPECT_EQ("TRUE", ReplaceBuildConstants("#LOCMODE#"));
    // With the constant gone the name stays in the text, signs included, instead of becoming
    // empty.
    ScriptData().BuildConstants.Clear();
    EXPECT_EQ("#LOCMODE#", ReplaceBuildConstants("#LOCMODE#"));
}

// Without allowPlain the text must name an existing variable, with or without the dollar signs.
// With it, plain or empty text passes and only a text of the form $NAME$ is looked up; $A$B$ has a
// sign in the middle and so counts as plain.
TEST(StatementFields, VariableReferences) {
    ClearVariables();
    SetVariable("DEFINED", "x", "Initialization");
    struct Case {
        const char* text;
        bool allowPlain;
        bool result;
    } cases[] = {
        {"$DEFINED$", false, true}, {"$defined$", false, true}, {"DEFINED", false, true},
        {"$UNDEFINED$", false, false}, {"UNDEFINED", false, false}, {"", false, false},
        {"$DEFINED$", true, true},  {"$UNDEFINED$", true, false}, {"plain value", true, true},
        {"", true, true},           {"$A$B$", true, true},
    };
    for (const auto& c : cases) EXPECT_EQ(c.result, IsVariableReference(c.text, c.allowPlain)) << c.text;
    ClearVariables();
}

// Only the part after the last backslash is judged, so bad|dir\good passes. A forward slash is not
// a separator here but a forbidden character, while an empty name and a colon are accepted.
TEST(StatementFields, LegalFileNames) {
    struct Case {
        const char* name;
        bool legal;
    } cases[] = {{"block1", true}, {"folder\\block", true}, {"C:block", true}, {"", true},
                 {"a/b", false},    {"a*b", false},          {"a?b", false},   {"a\"b", false},
                 {"a<b", false},    {"a>b", false},          {"a|b", false},   {"bad|dir\\good", true}};
    for (const auto& c : cases) EXPECT_EQ(c.legal, IsLegalFileName(c.name)) << c.name;
}

TEST(StatementFields, SourcePositions) {
    struct Case {
        const char* entry;
        const char* file;
        int line;
    } cases[] = {{"C:\\Projects\\setup.kvs*41", "setup", 41}, {"setup.kvs*0", "setup", 0},
                 {"no star", "", 0},                           {"x.kvs*abc", "x", 0},
                 {"x.kvs*12*3", "x", 0},                       {"x.kvs*", "x", 0},
                 {"dir\\a.b.kvs*7", "a.b", 7}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.file, GetStatementSourceFile(c.entry)) << c.entry;
        EXPECT_EQ(c.line, GetStatementSourceLine(c.entry)) << c.entry;
    }
}

} // namespace
