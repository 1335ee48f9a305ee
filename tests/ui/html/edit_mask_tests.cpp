// The edit-mask engine without windows: these tests also build and run natively.
#include "ui/controls/edit_mask.h"

#include <gtest/gtest.h>

#include <string>

using ui::EditMask;

TEST(EditMask, FieldsOfTheMask) {
    const struct {
        const char* mask;
        bool save;
        char blank;
        const char* empty;
    } cases[] = {
        {"!99/99/0000;1;_", true, '_', "__/__/____"},
        {"(999) 000-0000;0;*", false, '*', "(***) ***-****"},
        {"LLL;1", true, '_', "___"},
        {"000", true, '_', "___"},
        {"\\;0\\\\;0; ", false, ' ', "; \\"},    // escaped separator and backslash are literals
        {"a;b;c;d0", true, '_', "_;b;_"},          // a ";" far from the end is a literal
        {">LL<>ll_a;0;#", false, '#', "#### #"},  // case directives take no room; "_" shows a space
        {"99\\", true, '_', "__"},                 // a trailing "\" escapes nothing
        {"", true, '_', ""},
    };
    for (const auto& c : cases) {
        EditMask mask(c.mask);
        EXPECT_EQ(c.save, mask.SaveLiterals()) << c.mask;
        EXPECT_EQ(c.blank, mask.Blank()) << c.mask;
        EXPECT_EQ(c.empty, mask.EmptyEditText()) << c.mask;
    }
}

TEST(EditMask, TypingFillsOnlyFittingPositions) {
    const struct {
        const char* mask;
        const char* typed;
        const char* editText;
        const char* value;
        bool complete;
    } cases[] = {
        {"!99/99/0000;1;_", "12311999", "12/31/1999", "12/31/1999", true},
        {"(999) 000-0000;0;_", "555x1234567", "(555) 123-4567", "5551234567", true},
        {"(999) 000-0000;0;_", "55", "(55_) ___-____", "55", false},
        {">LLL-000;1;_", "abc123", "ABC-123", "ABC-123", true},
        {"<LL;0;_", "XY", "xy", "xy", true},
        {"LL", "1a2b", "ab", "ab", true},          // digits refused in letter positions
        {"#99", "-12", "-12", "-12", true},
        {"#99", "+", "+__", "+  ", true},
        {"0aC", "7 Z", "7_Z", "7 Z", true},         // a space leaves an optional position empty
        {"00;0;_", "123", "12", "12", true},        // a full mask refuses more
        {"x-\xE9;0;_", "", "x-\xE9", "", true},
        {"LL;0;_", "\xE9\xE0", "\xE9\xE0", "\xE9\xE0", true}, // Latin-1 letters are letters
        {">L", "\xE9", "\xC9", "\xC9", true},
    };
    for (const auto& c : cases) {
        EditMask mask(c.mask);
        std::string text = mask.EmptyEditText();
        size_t caret = 0;
        // Type moves the caret itself and leaves text and caret alone when it refuses a character.
        // In "555x1234567" the x is dropped and the 1 lands in the next digit position, past the
        // literals.
        for (const char* t = c.typed; *t; ++t) mask.Type(text, caret, *t);
        EXPECT_EQ(c.editText, text) << c.mask << " typed " << c.typed;
        // The value depends on the save field. With 0, literals and unfilled places are left out,
        // so "(55_) ___-____" gives "55"; with 1 they stay and blanks turn into spaces, so "+__"
        // gives "+" and two spaces.
        EXPECT_EQ(c.value, mask.ValueOf(text)) << c.mask;
        // Only required positions count: "+__" is complete because "#" and "9" are optional, while
        // the unfilled "0" places make "(55_) ___-____" incomplete.
        EXPECT_EQ(c.complete, mask.IsComplete(text)) << c.mask;
    }
}

TEST(EditMask, ValuesGoBackIntoTheEditText) {
    const struct {
        const char* mask;
        const char* value;
        const char* editText;
    } cases[] = {
        {"AAAAA-AAAAA;1;_", "ABCDE-FGHIJ", "ABCDE-FGHIJ"},
        {"AAAAA-AAAAA;1;_", "ABCDEFGHIJ", "ABCDE-FGHIJ"},   // a value without its literals still fills
        {"AAAAA-AAAAA;0;_", "ABCDEFGHIJ", "ABCDE-FGHIJ"},
        {"000-000;0;_", "12", "12_-___"},
        {"!999;0;_", "12", "_12"},                           // "!" fills from the right
        {"000;0;_", "1x3", "1_3"},                           // a character that does not fit stays blank
        {">LLL;0;_", "abcdef", "ABC"},
        {"", "anything", ""},
    };
    for (const auto& c : cases) {
        EditMask mask(c.mask);
        // The reverse of ValueOf: a stored value is laid into the mask, with or without its
        // literals, and what does not fit is cut off, as in "abcdef" for three letters.
        EXPECT_EQ(c.editText, mask.EditTextOf(c.value)) << c.mask << " <- " << c.value;
    }
    EditMask save("99:99;1;_");
    // There and back with literals saved: the unfilled last digit returns as a space, so the value
    // keeps the mask's length.
    EXPECT_EQ("12:3 ", save.ValueOf(save.EditTextOf("12:3")));
    EditMask leading("!999;0;_");
    // A mask that fills from the right has its blanks in front, and they must not become part of
    // the value.
    EXPECT_EQ("12", leading.ValueOf("_12"));
}

TEST(EditMask, CaretMovesOverLiteralsAndClearingKeepsThem) {
    // Positions: "(" at 0, digits at 1 to 3, ")" and a space at 4 and 5, digits at 6 to 8.
    EditMask mask("(999) 000;1;_");
    std::string text = mask.EmptyEditText();
    size_t caret = 0;
    EXPECT_EQ(1u, mask.NextEditable(0));
    EXPECT_TRUE(mask.Type(text, caret, '1'));
    // The caret stood on the "(", so the digit went to position 1 and the caret behind it.
    EXPECT_EQ(2u, caret);
    mask.Type(text, caret, '2');
    mask.Type(text, caret, '3');
    EXPECT_EQ(6u, caret) << "past \") \"";
    EXPECT_FALSE(mask.Type(text, caret, 'x'));
    EXPECT_EQ(6u, caret);
    // The range includes the "(", yet only the digits at 1 to 3 go back to blanks.
    mask.Clear(text, 0, 4);
    EXPECT_EQ("(___) ___", text);
    EXPECT_EQ(3u, mask.PreviousEditable(4));
    // The search looks strictly before the given position, and only the "(" lies before 1.
    EXPECT_EQ(std::string::npos, mask.PreviousEditable(1));
    std::string wrongLength = "12";
    caret = 0;
    EXPECT_TRUE(mask.Type(wrongLength, caret, '9')) << "an edit text of another length is put back in shape";
    EXPECT_EQ(mask.Length(), wrongLength.size());
}
