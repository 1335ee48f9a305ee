/*
 * Checks three rules for comparing text without regard to case: ASCII only, ANSI code page and
 * locale. One parameterised test sends each table row through Same, which picks the function; the
 * plain tests cover ordering, prefixes and lower-casing.
 */
#include "base/text_compare.h"

#include <gtest/gtest.h>

#include <string>

namespace {

enum class Rule { Ascii, Ansi, Locale };

// In these literals a hex escape swallows following hex digits, so a letter from a to f cannot
// directly follow \xE4.
struct SameCase {
    Rule rule;
    std::string left, right;
    bool same;
};

bool Same(Rule rule, const std::string& left, const std::string& right) {
    switch (rule) {
    case Rule::Ascii: return SameTextAscii(left, right);
    case Rule::Ansi: return AnsiSameText(left, right);
    case Rule::Locale: return SameTextLocale(left, right);
    }
    return false;
}

class TextRules : public ::testing::TestWithParam<SameCase> {};

// The pair "a[" and "A{" guards the ASCII rule: [ is 5B and { is 7B, the same distance of 20 hex
// as between letter cases, yet they are not letters.
TEST_P(TextRules, FoldLetterCaseByTheirOwnRule) {
    const SameCase& c = GetParam();
    EXPECT_EQ(c.same, Same(c.rule, c.left, c.right)) << c.left << " / " << c.right;
    EXPECT_EQ(c.same, Same(c.rule, c.right, c.left)) << "the rule must not depend on the order";
}

// Letters beyond ASCII in code page 1252: a-umlaut (E4) and A-umlaut (C4).
INSTANTIATE_TEST_SUITE_P(
    Cases, TextRules,
    ::testing::Values(SameCase{Rule::Ascii, "ComboBox", "COMBOBOX", true}, SameCase{Rule::Ascii, "\xE4", "\xC4", false},
                      SameCase{Rule::Ascii, "ab", "abc", false}, SameCase{Rule::Ascii, "", "", true},
                      SameCase{Rule::Ascii, "a[", "A{", false},
                      SameCase{Rule::Ansi, "\xE4r", "\xC4R", true}, SameCase{Rule::Ansi, "Name", "NAME", true},
                      SameCase{Rule::Ansi, "abc", "abd", false}, SameCase{Rule::Ansi, "\xE4", "\xE4\xE4", false},
                      SameCase{Rule::Ansi, "a", "\xE4", false},
                      SameCase{Rule::Locale, "\xE4pfel", "\xC4PFEL", true}, SameCase{Rule::Locale, "Setup", "setup", true},
                      SameCase{Rule::Locale, "Setup", "Setups", false}));

// By bytes, "Banana" (B is 42) would precede "apple" (a is 61).
TEST(TextRules, LocaleOrderIgnoresCaseWhereByteOrderWouldNot) {
    EXPECT_LT(CompareTextLocale("apple", "Banana"), 0);
    EXPECT_GT(CompareTextLocale("Banana", "apple"), 0);
    EXPECT_EQ(CompareTextLocale("MEDIA1", "media1", TextLocale::System), 0);
}

// A text shorter than the prefix never matches, and C4 stays as it is because only A to Z are
// folded.
TEST(TextRules, AsciiPrefixAndLowerCase) {
    EXPECT_TRUE(StartsWithTextAscii("HTTP://host", "http://"));
    EXPECT_FALSE(StartsWithTextAscii("ht", "http://"));
    EXPECT_EQ("mixed\xC4", AsciiLowerCase("MiXeD\xC4"));
}

} // namespace
