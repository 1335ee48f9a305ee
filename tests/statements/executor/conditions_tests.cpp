// The comparison of If and Else If: numbers, texts, letter case, versions and unknown operator codes.
#include "script/conditions.h"
#include "base/script_errors.h"

#include <gtest/gtest.h>

namespace {

// Code 0 tests equality, 1 and 3 containment with and without letter case, 2 greater than, 4
// equality ignoring case. When both sides parse as integers they compare as numbers, so "010"
// equals "10", yet "12" does not contain "1".
TEST(ConditionTest, OperatorCodesCompareNumbersAsNumbersAndOtherwiseTexts) {
    struct Case {
        const char* code;
        const char* value;
        const char* comparison;
        bool expected;
    };
    // One side that is no number turns both into texts: "10" against "9a" is false because '1'
    // sorts before '9', and 2147483648 is past 32 bits, so it loses to "300" as text. Byte E9 must
    // rank above 'z', which a signed char comparison would get wrong.
    const Case cases[] = {
        {"0", "abc", "abc", true},        {"0", "abc", "ABC", false},       {"0", "010", "10", true},
        {"0", "", "", true},              {"0", " 5", "5", true},           {"0", "$1F", "31", true},
        {"0", "0x1f", "31", true},        {"0", "-7", "-7", true},          {"0", "5 ", "5", false},
        {"1", "Hello World", "World", true}, {"1", "Hello World", "WORLD", false}, {"1", "12", "1", false},
        {"2", "10", "9", true},           {"2", "10", "9a", false},         {"2", "b", "a", true},
        {"2", "a", "a", false},           {"2", "\xE9", "z", true},         {"2", "-1", "-2", true},
        {"3", "Hello World", "WORLD", true}, {"3", "Hello World", "xyz", false}, {"3", "12", "1", false},
        {"4", "Hello", "hELLO", true},    {"4", "Hello", "Hell", false},    {"4", "007", "7", true},
        {"7", "a", "a", false},           {"", "a", "a", false},            {"x", "1", "1", false},
        {"0", "2147483647", "2147483647", true}, {"2", "2147483648", "300", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareByOperator(c.code, c.value, c.comparison), c.expected)
            << "code " << c.code << " '" << c.value << "' '" << c.comparison << "'";
}

TEST(ConditionTest, VersionsCompareByUpToFourNumericParts) {
    struct Case {
        const char* version;
        const char* base;
        bool newer;
    };
    const Case cases[] = {
        {"1.2.3.4", "1.2.3.3", true}, {"1.2.3.4", "1.2.3.4", false}, {"1.10", "1.9", true},
        {"2", "1.99.99.99", true},    {"1.0", "1.0.0.0", false},     {"1.2.3.4.9", "1.2.3.4", false},
        {"", "0.0.0.1", false},       {"0.0.0.1", "", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsVersionNewer(c.version, c.base), c.newer) << c.version << " vs " << c.base;
        // Operator code 6 must give the same answer as the direct call.
        EXPECT_EQ(CompareByOperator("6", c.version, c.base), c.newer) << c.version << " vs " << c.base;
    }
}

// A last part that is no number reads 0, making "1.2-rc1" 1.0. Cut to 32 bits, 4294967298 would
// become 2 and falsely equal "1.2".
TEST(ConditionTest, VersionPartsAreWholeIntegers) {
    struct Case {
        const char* version;
        const char* base;
        bool newer;
    };
    const Case cases[] = {
        {"1.2-rc1", "1.1", false},  {"1.1", "1.2-rc1", true},      {"v2", "1", false},
        {"1", "v2", true},          {"1.4294967298", "1.2", false}, {"1.2", "1.4294967298", true},
        {"-1", "0", false},         {"$10", "15", true},
    };
    for (const Case& c : cases) EXPECT_EQ(IsVersionNewer(c.version, c.base), c.newer) << c.version << " vs " << c.base;
    // A part before a dot that is no number is a conversion error, as in every other integer field.
    for (const char* version : {"v2.1", "1.x.3", "4294967296.0", ".1"})
        EXPECT_THROW(IsVersionNewer(version, "1"), ConvertError) << version;
}

// An empty optional keeps "no number" apart from a real 0; a lone sign or "$" has no digits to
// convert.
TEST(ConditionTest, IntegersFollowTheRuntimeConversion) {
    EXPECT_EQ(ParseInteger("-2147483648"), INT32_MIN);
    EXPECT_EQ(ParseInteger("2147483648"), std::nullopt);
    EXPECT_EQ(ParseInteger("  +12"), 12);
    EXPECT_EQ(ParseInteger("abc"), std::nullopt);
    EXPECT_EQ(ParseInteger(""), std::nullopt);
    EXPECT_EQ(ParseInteger("-"), std::nullopt);
    EXPECT_EQ(ParseInteger("$"), std::nullopt);
}

} // namespace
