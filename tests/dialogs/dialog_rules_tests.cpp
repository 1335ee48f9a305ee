/*
 * Checks how a rule line, IF (control.property = value)  THEN  control.property := value; is taken
 * apart, and how the bytes of a rule file become lines. The parser does not raise on a malformed
 * line: it fills the fields up to the place where the expected separator is missing and leaves the
 * others empty.
 */
#include "dialogs/dialog_rules.h"

#include <gtest/gtest.h>

namespace {

struct RuleCase {
    const char* name;
    std::string line;
    DialogRule expected;
};

class ParseDialogRuleTest : public ::testing::TestWithParam<RuleCase> {};

// Compares field by field, so a failure names the part that was cut wrongly. Separators count with
// their blanks: with one blank before THEN, the end of the condition is not found, so A and B are
// kept while the condition value and the whole target stay empty.
TEST_P(ParseDialogRuleTest, SplitsAtTheExactSeparators) {
    const RuleCase& c = GetParam();
    DialogRule rule = ParseDialogRule(c.line);
    EXPECT_EQ(rule.negated, c.expected.negated);
    EXPECT_EQ(rule.conditionControl, c.expected.conditionControl);
    EXPECT_EQ(rule.conditionProperty, c.expected.conditionProperty);
    EXPECT_EQ(rule.conditionValue, c.expected.conditionValue);
    EXPECT_EQ(rule.targetControl, c.expected.targetControl);
    EXPECT_EQ(rule.targetProperty, c.expected.targetProperty);
    EXPECT_EQ(rule.targetValue, c.expected.targetValue);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ParseDialogRuleTest,
    ::testing::Values(
        RuleCase{"plain", "IF (CheckBox1.Checked = True)  THEN  Button1.Enabled := True;",
                 {false, "CheckBox1", "Checked", "True", "Button1", "Enabled", "True"}},
        RuleCase{"negated", "IF (CheckBox1.Checked <> True)  THEN  Button1.Enabled := False;",
                 {true, "CheckBox1", "Checked", "True", "Button1", "Enabled", "False"}},
        // Only the condition negates: a value holding " <> " is assigned as it stands.
        RuleCase{"unequal sign in the value", "IF (Edit1.Text = a)  THEN  Label1.Caption := x <> y;",
                 {false, "Edit1", "Text", "a", "Label1", "Caption", "x <> y"}},
        RuleCase{"reference value", "IF (Memo1.MaxLength = 2147483647)  THEN  Label1.Caption := Edit1.Text;",
                 {false, "Memo1", "MaxLength", "2147483647", "Label1", "Caption", "Edit1.Text"}},
        RuleCase{"text after the semicolon is ignored", "IF (A.B = 1)  THEN  C.D := 2; trailing",
                 {false, "A", "B", "1", "C", "D", "2"}},
        RuleCase{"one blank before THEN", "IF (A.B = 1) THEN  C.D := 2;", {false, "A", "B", "", "", "", ""}},
        RuleCase{"no assignment", "IF (A.B = 1)  THEN  C.D = 2;", {false, "A", "B", "1", "C", "", ""}},
        RuleCase{"no operator", "IF (A.B == 1)  THEN  C.D := 2;", {false, "A", "", "", "", "", ""}},
        RuleCase{"too short", "IF", {false, "", "", "", "", "", ""}},
        RuleCase{"empty", "", {false, "", "", "", "", "", ""}}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so "too short" becomes
        // too_short.
        std::string name = info.param.name;
        for (char& c : name)
            if (!isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

// A carriage return and line feed count as one break, and a break at the end adds no empty line,
// though an empty line in between is kept. The literal with the byte order mark is split because
// the hex escape would otherwise take in the a that follows.
TEST(RuleFileLines, AnyLineBreakEndsALineAndTheByteOrderMarkGoes) {
    const struct {
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"\xEF\xBB\xBF" "a\r\n\r\nb", {"a", "", "b"}},
        {"", {}},
        {"\xEF\xBB\xBF", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitRuleFileLines(c.bytes), c.lines) << c.bytes;
}

} // namespace
