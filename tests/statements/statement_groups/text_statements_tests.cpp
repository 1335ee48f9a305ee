/*
 * Checks the text functions behind the arithmetic, split, path, replace and set-variable
 * statements by calling them directly, without an executor or a run. Where there are many cases
 * they sit in a table walked by one loop, and the inputs are streamed into the failure message so
 * that a failing row can be found. Values go in and come out as text: a calculation that cannot be
 * done gives an empty text, while a mode or path code that is no integer raises EngineError. The
 * random generator carries state from call to call, so the steps of its test depend on their
 * order.
 */
#include "statements/text_statements.h"

#include "base/engine_error.h"

#include <gtest/gtest.h>

namespace {

// One row is one ComputeMathematics call. The operation is kept as text so that rows can also hold
// codes that are out of range or no number, such as -1 and x.
struct MathCase {
    const char* op;
    const char* a;
    const char* b;
    const char* expected;
};

TEST(Mathematics, OperationTable) {
    // As the rows show, codes 0 to 4 are add, subtract, multiply, divide and remainder, 5 to 7 are
    // and, or and exclusive or, 8 and 9 shift left and right, 10 inverts the bits, 11 gives the
    // code of the first character and 12 the character of a code. Results wrap at 64 bits: 2^62
    // times 4 is 2^64, which leaves 0. A shift by 259 uses 259 and 255 = 3, so 1 becomes 8.
    // Numbers may be hexadecimal ($10 + 0x10 = 32) and may have leading blanks, but not trailing
    // ones.
    const MathCase cases[] = {
        {"0", "2", "3", "5"},
        {"0", "9223372036854775807", "1", "-9223372036854775808"},  // wraps at 64 bits
        {"1", "-9223372036854775808", "1", "9223372036854775807"},
        {"2", "4611686018427387904", "4", "0"},
        {"2", "-7", "6", "-42"},
        {"3", "-7", "2", "-3"},  // truncated toward zero
        {"3", "7", "0", ""},
        {"3", "-9223372036854775808", "-1", "-9223372036854775808"},
        {"4", "-7", "2", "-1"},  // sign of the dividend
        {"4", "7", "0", ""},
        {"4", "-9223372036854775808", "-1", "0"},
        {"5", "12", "10", "8"},
        {"6", "12", "10", "14"},
        {"7", "12", "10", "6"},
        {"8", "1", "3", "8"},
        {"8", "1", "63", "-9223372036854775808"},
        {"8", "1", "64", "0"},
        {"8", "1", "259", "8"},  // count is b and 255
        {"8", "-1", "1", "-2"},
        {"9", "-1", "60", "15"},  // logical shift: no sign bits come in
        {"9", "-8", "64", "0"},
        {"10", "0", "ignored", "-1"},
        {"11", "Apple", "x", "65"},
        {"11", "\xE9t\xE9", "", "233"},  // codes above 127 stay positive
        {"11", "", "", ""},
        {"12", "65", "", "A"},
        {"12", "321", "", "A"},  // a and 255
        {"0", "1.5", "1", ""},
        {"0", "abc", "1", ""},
        {"0", "$10", "0x10", "32"},
        {"0", " 5", "1", "6"},
        {"0", "5 ", "1", ""},
        {"0", "9223372036854775808", "0", ""},
        {"16", "1", "1", ""},
        {"-1", "1", "1", ""},
        {"x", "1", "1", ""},
    };
    for (const MathCase& c : cases) {
        // A new generator for each row keeps the rows independent of one another.
        MathRandomGenerator random;
        EXPECT_EQ(ComputeMathematics(c.op, c.a, c.b, random), c.expected)
            << "op " << c.op << " a " << c.a << " b " << c.b;
    }
}

TEST(Mathematics, RandomGeneratorKeepsItsSeedAndState) {
    MathRandomGenerator random;
    EXPECT_EQ(ComputeMathematics("15", "100", "", random), "0");  // unseeded: 0 * 0 + 0
    // Operation 13 stores multiplier and increment and returns their sum, 1103515245 + 12345 =
    // 1103527590.
    EXPECT_EQ(ComputeMathematics("13", "1103515245", "12345", random), "1103527590");
    // Operation 14 stores the state: 4294967297 is 2^32 + 1, so 1 is kept.
    EXPECT_EQ(ComputeMathematics("14", "4294967297", "", random), "1");  // low 32 bits
    // r = 1103515245 * 1 + 12345; state = r mod 32767; result r mod 1000
    EXPECT_EQ(ComputeMathematics("15", "1000", "", random), "590");
    // The state is reduced by 32767 and not by the caller's limit: 1103527590 mod 32767 = 564,
    // while the returned number was 590.
    EXPECT_EQ(random.state, 1103527590 % 32767);
    // Next: r wraps in 32-bit signed arithmetic.
    const int32_t r = static_cast<int32_t>(1103515245u * static_cast<uint32_t>(random.state) + 12345u);
    // With state 564 the 32-bit product wraps to r = -387647395. The remainder takes the sign of
    // r, so the result is -2 and the new state is -13785; a drawn number can therefore be
    // negative.
    EXPECT_EQ(ComputeMathematics("15", "7", "", random), std::to_string(r % 7));
    EXPECT_EQ(random.state, r % 32767);
    // A limit of zero gives an empty text instead of a division by zero.
    EXPECT_EQ(ComputeMathematics("15", "0", "", random), "");
}

// The mode decides what the pattern is: a separator in modes 0 and 1, a number of characters in
// modes 2 and 3.
struct ParseCase {
    const char* source;
    const char* pattern;
    const char* mode;
    bool trim;
    bool ignoreCase;
    const char* first;
    const char* second;
};

TEST(ParseString, FourModes) {
    // Mode 0 splits at the first separator and mode 1 at the last, and the separator itself is
    // dropped. When it is not found, mode 0 leaves the whole text in the first part and mode 1 in
    // the second. Mode 2 counts from the left, so 2 splits abcdef into ab and cdef, and 9 takes
    // all of it. Mode 3 counts from the right, so 0 leaves the second part empty. A count that is
    // no number, or a mode such as 4, gives two empty parts.
    const ParseCase cases[] = {
        {"a\\b\\c", "\\", "0", false, false, "a", "b\\c"},
        {"a\\b\\c", "\\", "1", false, false, "a\\b", "c"},
        {"abc", "x", "0", false, false, "abc", ""},
        {"abc", "x", "1", false, false, "", "abc"},
        {"Key=Value", "=", "0", false, false, "Key", "Value"},
        {"oneXtwoxthree", "x", "0", false, false, "oneXtwo", "three"},
        {"oneXtwoxthree", "x", "0", false, true, "one", "twoxthree"},  // parts keep their own case
        {"oneXtwoxthree", "X", "1", false, true, "oneXtwo", "three"},
        {"abcdef", "2", "2", false, false, "ab", "cdef"},
        {"abcdef", "0", "2", false, false, "", "abcdef"},
        {"abcdef", "9", "2", false, false, "abcdef", ""},
        {"abcdef", "3", "3", false, false, "abc", "def"},
        {"abcdef", "0", "3", false, false, "abcdef", ""},
        {"abcdef", "6", "3", false, false, "", "abcdef"},
        {"abcdef", "x", "2", false, false, "", ""},
        {"abcdef", "x", "3", false, false, "", ""},
        {"abc", "b", "4", false, false, "", ""},
        {"  left \t|  right\r\n", "|", "0", true, false, "left", "right"},
        {"  left |  right", "|", "0", false, false, "  left ", "  right"},
    };
    for (const ParseCase& c : cases) {
        const auto parts = ParseStringParts(c.source, c.pattern, c.mode, c.trim, c.ignoreCase);
        EXPECT_EQ(parts.first, c.first) << c.source << " mode " << c.mode << " by " << c.pattern;
        EXPECT_EQ(parts.second, c.second) << c.source << " mode " << c.mode << " by " << c.pattern;
    }
}

TEST(ParseString, ModeThatIsNoIntegerRaises) {
    // Compare the row with mode 4 above: an unknown integer gives empty parts, but text that is no
    // integer raises.
    EXPECT_THROW(ParseStringParts("abc", "b", "first", false, false), EngineError);
}

TEST(ExtractPath, Codes) {
    const std::string path = "C:\\a\\b\\file.txt";
    // Code 1 cuts only the last extension, so file.tar.gz gives file.tar. Code 2 looks for the dot
    // in the last path part, so the dot in the folder a.d does not count. Code 5 treats server and
    // share together as the root. Code 6 replaces pairs of backslashes in one pass, so a run of
    // three becomes two. An integer without a meaning, here 7, returns the path unchanged.
    const struct {
        const char* code;
        const char* value;
        const char* expected;
    } cases[] = {
        {"0", "C:\\a\\b\\file.txt", "file.txt"},
        {"1", "C:\\a\\b\\file.tar.gz", "file.tar"},
        {"2", "C:\\a\\b\\file.txt", "txt"},
        {"2", "C:\\a.d\\b\\file", ""},
        {"3", "C:\\a\\b\\file.txt", "C:\\a\\b\\"},
        {"4", "C:\\a\\b\\file.txt", "C:\\a\\"},
        {"5", "C:\\a\\b\\file.txt", "C:\\"},
        {"5", "\\\\server\\share\\dir\\f.txt", "\\\\server\\share\\"},
        {"6", "C:\\\\a\\\\\\b", "C:\\a\\\\b"},
        {"7", "C:\\a\\b\\file.txt", "C:\\a\\b\\file.txt"},
    };
    for (const auto& c : cases) EXPECT_EQ(ExtractPathPart(c.value, c.code), c.expected) << "code " << c.code;
    EXPECT_THROW(ExtractPathPart(path, "name"), EngineError);
}

TEST(ReplaceString, FirstOrAllWithOrWithoutCase) {
    // The last two arguments are ignore case and replace all, in that order.
    EXPECT_EQ(ReplaceInValue("a-b-c", "-", "+", false, false), "a+b-c");
    EXPECT_EQ(ReplaceInValue("a-b-c", "-", "+", false, true), "a+b+c");
    EXPECT_EQ(ReplaceInValue("Hello HELLO", "hello", "bye", false, true), "Hello HELLO");
    EXPECT_EQ(ReplaceInValue("Hello HELLO", "hello", "bye", true, true), "bye bye");
    // The first two letters become one a and the third is copied, giving aa; scanning the result
    // again would shrink it to a.
    EXPECT_EQ(ReplaceInValue("aaa", "aa", "a", false, true), "aa");  // no rescan of replaced text
    // An empty search text matches nothing and returns the value as it was.
    EXPECT_EQ(ReplaceInValue("abc", "", "x", false, true), "abc");
}

TEST(ReplaceString, LineBreaksMatchOnlyInTheirEscapedForm) {
    const std::string twoLines = "one\r\ntwo";
    // The value is escaped before the search, so the result holds $NEWLINE$ even though nothing
    // matched.
    EXPECT_EQ(ReplaceInValue(twoLines, "one two", "x", false, false), "one$NEWLINE$two");
    EXPECT_EQ(ReplaceInValue(twoLines, "one$NEWLINE$two", "x", false, false), "x");
    // Search text and replacement are escaped as well, so a raw line break in the search text
    // still matches and the one in the replacement comes back escaped.
    EXPECT_EQ(ReplaceInValue(twoLines, "one\r\ntwo", "a\r\nb", false, false), "a$NEWLINE$b");
}

TEST(SetVariableTarget, PersistOnlyWithExactTrue) {
    // The name ends where $QORN$ begins, whether or not the variable is persisted, and dollar
    // signs around the name stay part of it. A lower-case true or a trailing blank after TRUE is
    // enough to turn persisting off.
    const struct {
        const char* field;
        const char* name;
        bool persist;
    } cases[] = {
        {"SAVEME$QORN$QORN$TRUE", "SAVEME", true},
        {"SAVEME$QORN$QORN$true", "SAVEME", false},
        {"SAVEME$QORN$QORN$TRUE ", "SAVEME", false},
        {"$SAVEME$$QORN$QORN$TRUE", "$SAVEME$", true},
        {"SAVEME", "SAVEME", false},
    };
    for (const auto& c : cases) {
        const SetVariableTarget target = SplitPersistMarker(c.field);
        EXPECT_EQ(target.name, c.name) << c.field;
        EXPECT_EQ(target.persist, c.persist) << c.field;
    }
}

TEST(IntegerTexts, RuntimeConversion) {
    EXPECT_EQ(TextToInt64("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(TextToInt64("9223372036854775807"), INT64_MAX);
    // These check that there is no result at all, which is different from a result of 0.
    EXPECT_FALSE(TextToInt64(""));
    EXPECT_FALSE(TextToInt64("-"));
    EXPECT_FALSE(TextToInt64("$"));
    // A leading tab, then the sign, then the hexadecimal mark are accepted in that order: minus ff
    // is -255.
    EXPECT_EQ(TextToInt64("\t-$ff"), -255);
    EXPECT_THROW(TextToInt32OrRaise("50%"), EngineError);
}

}  // namespace
