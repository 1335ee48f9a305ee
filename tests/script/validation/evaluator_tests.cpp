/*
 * Pins down the condition language from three sides: the text that evaluating a finished condition
 * gives, the yes or no of the shape check on a condition that still holds $NAME$ references, and
 * the expansion that turns stored values into quoted operands. Tables of cases feed the first two.
 * The expansion test runs the whole chain: a value goes into the shared variables, is expanded
 * with its quotes doubled, and the resulting text is evaluated.
 */
#include "script/evaluator.h"
#include "script/variables.h"

#include <gtest/gtest.h>

namespace {

// A malformed condition has a result too, the text ERROR, so one case type serves both good and
// bad input.
struct ConditionCase {
    std::string expression;
    std::string result;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ConditionCase; without it a case would be listed as raw bytes.
void PrintTo(const ConditionCase& c, std::ostream* os) { *os << c.expression; }

class Evaluation : public ::testing::TestWithParam<ConditionCase> {};

TEST_P(Evaluation, GivesTrueFalseOrError) {
    EXPECT_EQ(GetParam().result, EvaluateCondition(GetParam().expression)) << GetParam().expression;
}

// Operands compare as text, byte by byte, and letter case counts: "10" is below "9" because '1'
// sorts before '9', and "B" (0x42) is below "a" (0x61). Where one operand is the start of the
// other, the shorter is the lesser. A doubled quote inside an operand stands for one quote, so
// """" is a text of a single quote character.
INSTANTIATE_TEST_SUITE_P(
    Comparisons, Evaluation,
    ::testing::Values(ConditionCase{R"("a" = "a")", "TRUE"}, ConditionCase{R"("a"<>"a")", "FALSE"},
                      ConditionCase{R"("a"="b")", "FALSE"}, ConditionCase{R"("10" < "9")", "TRUE"},
                      ConditionCase{R"("B" < "a")", "TRUE"}, ConditionCase{R"("a" > "B")", "TRUE"},
                      ConditionCase{R"("ab" > "a")", "TRUE"}, ConditionCase{R"("" < "a")", "TRUE"},
                      ConditionCase{R"("a" <= "a")", "TRUE"}, ConditionCase{R"("a" < "a")", "FALSE"},
                      ConditionCase{R"("a" > "a")", "FALSE"}, ConditionCase{R"("a" >= "a")", "TRUE"},
                      ConditionCase{R"("a" = "ab")", "FALSE"}, ConditionCase{R"("b" > "ab")", "TRUE"}, ConditionCase{R"("b" <= "a")", "FALSE"},
                      ConditionCase{R"("a" >= "b")", "FALSE"}, ConditionCase{R"("" = "")", "TRUE"},
                      // Bytes compare unsigned: a-umlaut (0xE4) sorts after "z".
                      ConditionCase{"\"\xE4\" > \"z\"", "TRUE"},
                      ConditionCase{R"("a""b" = "a""b")", "TRUE"}, ConditionCase{R"("a""b" = "a"b")", "ERROR"},
                      ConditionCase{R"("""" = """")", "TRUE"}, ConditionCase{R"("x" = """")", "FALSE"}));

// Both connectors have equal rank and group from the left: true or true and false is read as (true
// or true) and false, hence FALSE, where a stronger "and" would give TRUE. Parentheses around the
// second half turn the same values into TRUE.
INSTANTIATE_TEST_SUITE_P(
    Connectors, Evaluation,
    ::testing::Values(ConditionCase{R"(("a" = "b") or "c" <> "d")", "TRUE"},
                      ConditionCase{R"("1" = "1" or "1" = "1" and "1" = "2")", "FALSE"},
                      ConditionCase{R"("1" = "2" and "1" = "1" or "1" = "1")", "TRUE"},
                      ConditionCase{R"("1" = "1" or ("1" = "1" and "1" = "2"))", "TRUE"},
                      ConditionCase{R"((("a" = "a")))", "TRUE"}, ConditionCase{R"( ( "a" = "a" ) )", "TRUE"},
                      ConditionCase{R"("a" = "a"and"b" = "b")", "TRUE"},
                      ConditionCase{R"("a" = "a" and ("b" = "b"))", "TRUE"},
                      // The wrapping parentheses let a balanced inner pair close early.
                      ConditionCase{R"("a" = "a") and ("b" = "b")", "TRUE"}));

// Connectors are accepted in lower case only, and a tab does not count as blank space. An "and"
// directly followed by a parenthesis is refused, although one squeezed between two quotes is
// accepted above.
INSTANTIATE_TEST_SUITE_P(
    Malformed, Evaluation,
    ::testing::Values(ConditionCase{"", "ERROR"}, ConditionCase{"   ", "ERROR"},
                      ConditionCase{R"("a" == "b")", "ERROR"}, ConditionCase{R"("a" = "a" AND "b" = "b")", "ERROR"},
                      ConditionCase{R"("a" = "a" Or "b" = "b")", "ERROR"},
                      ConditionCase{R"("a" = "a" && "b" = "b")", "ERROR"}, ConditionCase{R"(a = "a")", "ERROR"},
                      ConditionCase{R"("a" = a)", "ERROR"}, ConditionCase{R"("a" = "a"))", "ERROR"},
                      ConditionCase{R"(("a" = "a")", "ERROR"}, ConditionCase{R"("a" = "a)", "ERROR"},
                      ConditionCase{R"("a = "a")", "ERROR"}, ConditionCase{R"("a")", "ERROR"},
                      ConditionCase{R"("a" =)", "ERROR"}, ConditionCase{R"("a" = "a" and)", "ERROR"},
                      ConditionCase{R"("a" = "a" "b" = "b")", "ERROR"}, ConditionCase{R"("a" = "a" x)", "ERROR"},
                      ConditionCase{R"("x" = "x" and("y" = "y"))", "ERROR"},
                      ConditionCase{"\"a\"\t= \"a\"", "ERROR"}, ConditionCase{"\t\"a\" = \"a\"", "ERROR"},
                      ConditionCase{R"(() )", "ERROR"}, ConditionCase{R"("a" = "a" or ())", "ERROR"}));

TEST(Evaluation, NestingIsBoundedInsteadOfExhaustingTheStack) {
    auto nested = [](size_t depth) {
        return std::string(depth, '(') + "\"a\" = \"a\"" + std::string(depth, ')');
    };
    EXPECT_EQ("TRUE", EvaluateCondition(nested(200)));
    // With 200 accepted and 300 refused, the limit lies somewhere between; 100000 would show a
    // refusal that came only after deep recursion. The shape check has to refuse the same depths
    // as the evaluation.
    for (size_t depth : {300u, 100000u}) {
        EXPECT_EQ("ERROR", EvaluateCondition(nested(depth))) << depth;
        EXPECT_FALSE(IsValidCondition(nested(depth))) << depth;
    }
}

// Were a doubled quote taken as the end of the operand, the first condition would read as "x" =
// "x" or "a" = "b" and give TRUE.
TEST(Evaluation, AQuotedValueFromUserInputStaysOneOperand) {
    // The expansion doubles the quotes of x" = "x" or "a, so the evaluator must read them back as one text.
    EXPECT_EQ("FALSE", EvaluateCondition(R"("x"" = ""x"" or ""a" = "b")"));
    EXPECT_EQ("TRUE", EvaluateCondition(R"("x"" = ""x"" or ""a" = "x"" = ""x"" or ""a")"));
}

// The road of "Evaluate Expression": values typed by a user are expanded into quoted operands and must
// not change the expression's shape.
TEST(Evaluation, ExpandedUserValuesCannotRewriteTheExpression) {
    ClearVariables();
    // Pasted in without doubling, the first value would turn its expression into "x" = "x" or "a"
    // = "secret", which is TRUE; as one operand it merely differs from secret. The $OTHER$ row
    // shows that a reference inside a value is itself expanded.
    struct Case {
        const char* value;
        const char* expression;
        const char* result;
    } cases[] = {
        {"x\" = \"x\" or \"a", "$INPUT$ = \"secret\"", "FALSE"},
        {"x\" = \"x\" or \"a", "$INPUT$ = $INPUT$", "TRUE"},
        {"\"", "$INPUT$ = \"\"\"\"", "TRUE"},
        {"a) or (\"b", "$INPUT$ <> \"z\"", "TRUE"},
        {"$OTHER$", "$INPUT$ = \"other value\"", "TRUE"},
        {"", "$INPUT$ = \"\"", "TRUE"},
    };
    SetVariable("OTHER", "other value", "Initialization");
    for (const auto& c : cases) {
        SetVariable("INPUT", c.value, "Edit1Change");
        EXPECT_EQ(c.result, EvaluateCondition(ExpandVariablesQuoted(c.expression))) << c.value;
    }
    ClearVariables();
}

struct ShapeCase {
    std::string expression;
    bool valid;
};

class Shape : public ::testing::TestWithParam<ShapeCase> {};

// The condition is checked before expansion, so $A$ may stand bare where a text needs quotes; the
// variable need not exist. A bare 1 and an upper-case AND still fail.
TEST_P(Shape, ReferencesStandForOperands) {
    EXPECT_EQ(GetParam().valid, IsValidCondition(GetParam().expression)) << GetParam().expression;
}

INSTANTIATE_TEST_SUITE_P(Cases, Shape,
                         ::testing::Values(ShapeCase{R"($A$ = "1")", true}, ShapeCase{R"($A$ = 1)", false},
                                           ShapeCase{R"($A$ <> $B$ and ($C$ = "x"))", true},
                                           ShapeCase{R"($A$ = "1" AND $B$ = "2")", false},
                                           ShapeCase{"", false}));

} // namespace
