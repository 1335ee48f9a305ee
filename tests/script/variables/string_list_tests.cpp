/*
 * Exercises the string list: searching, index checks, and conversion to and from comma text and
 * line-broken text. The search tests run twice, with the constructor's flag off and on, and expect
 * the same answers, so a faster lookup may not change which line is found. The comma text tests
 * write a list and read it back, then feed looser input to the reader alone.
 */
#include "base/script_errors.h"
#include "base/string_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<std::string> Lines(const StringList& list) { return list.Lines(); }

class StringListSearch : public ::testing::TestWithParam<bool> {};

// Each change shifts the answer. After Delete(0) the list is beta, ALPHA, so "alpha" moves from 0
// to 1; inserting "gamma" in front moves it to 2, and Set(2) removes it. Only whole lines match,
// which is why "alph" is not found.
TEST_P(StringListSearch, FindsTheFirstLineWithoutRegardToCaseAndFollowsChanges) {
    StringList list(GetParam());
    list.Add("Alpha");
    list.Add("beta");
    list.Add("ALPHA");
    EXPECT_EQ(0, list.IndexOf("alpha"));
    EXPECT_EQ(1, list.IndexOf("BETA"));
    EXPECT_EQ(-1, list.IndexOf("gamma"));
    EXPECT_EQ(-1, list.IndexOf("alph"));

    list.Delete(0);
    EXPECT_EQ(1, list.IndexOf("alpha")) << "the index must follow a deletion";
    list.Insert(0, "gamma");
    EXPECT_EQ(0, list.IndexOf("GAMMA"));
    EXPECT_EQ(2, list.IndexOf("alpha"));
    list.Set(2, "delta");
    EXPECT_EQ(-1, list.IndexOf("alpha"));
    EXPECT_EQ(2, list.IndexOf("Delta"));
    list.Add("alpha");
    EXPECT_EQ(3, list.IndexOf("alpha"));
    list.Add("Alpha");
    EXPECT_EQ(3, list.IndexOf("ALPHA")) << "an appended duplicate must not hide the first line";
    list.Clear();
    EXPECT_EQ(-1, list.IndexOf("alpha"));
    list.Add("x");
    EXPECT_EQ(0, list.IndexOf("X"));
}

// The list folds by locale, unlike the string hash table, which folds only A-Z. The bytes 0xE4 and
// 0xC4 pair up only under a code page such as 1252.
TEST_P(StringListSearch, FoldsLettersBeyondAsciiByTheUserLocale) {
    StringList list(GetParam());
    list.Add("\xE4r");   // a-umlaut r (code page 1252)
    EXPECT_EQ(0, list.IndexOf("\xC4R"));
}

INSTANTIATE_TEST_SUITE_P(PlainAndHashed, StringListSearch, ::testing::Bool());

// Insert accepts one index more than the other calls: a position equal to the count appends.
TEST(StringList, IndexOutsideTheListRaisesTheListIndexError) {
    StringList list;
    list.Add("a");
    EXPECT_THROW(list[1], ListIndexError);
    EXPECT_THROW(list[-1], ListIndexError);
    EXPECT_THROW(list.Delete(1), ListIndexError);
    EXPECT_THROW(list.Insert(2, "x"), ListIndexError);
    list.Insert(1, "b");
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), Lines(list));
}

// Parallel lists (statement kinds and marks) may be shorter than the statement count.
TEST(StringList, LineOrEmptyGivesEmptyTextOutsideTheList) {
    const StringList list{"a", "b"};
    for (int index : {-1, 2, 1000}) EXPECT_EQ("", list.LineOrEmpty(index)) << index;
    EXPECT_EQ("b", list.LineOrEmpty(1));
}

struct CommaCase {
    std::vector<std::string> lines;
    std::string text;
};

class CommaTextWriting : public ::testing::TestWithParam<CommaCase> {};

TEST_P(CommaTextWriting, WritesAndReadsBack) {
    StringList list;
    for (const auto& line : GetParam().lines) list.Add(line);
    EXPECT_EQ(GetParam().text, list.CommaText());
    StringList back;
    back.SetCommaText(list.CommaText());
    EXPECT_EQ(GetParam().lines, Lines(back));
}

// Blanks, control characters, commas and quotes force quoting, and inner quotes are doubled. A
// single empty line is written as a quoted pair so that it differs from an empty list; among other
// lines it stays bare.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommaTextWriting,
    ::testing::Values(CommaCase{{}, ""}, CommaCase{{"a", "b"}, "a,b"}, CommaCase{{""}, "\"\""},
                      CommaCase{{"a", "", "b"}, "a,,b"}, CommaCase{{"a", ""}, "a,"},
                      CommaCase{{"", "a"}, ",a"}, CommaCase{{"x y"}, "\"x y\""},
                      CommaCase{{"a,b"}, "\"a,b\""}, CommaCase{{"say \"hi\""}, "\"say \"\"hi\"\"\""},
                      CommaCase{{"l1\r\nl2"}, "\"l1\r\nl2\""}, CommaCase{{"tab\there"}, "\"tab\there\""},
                      CommaCase{{std::string("nul\0in", 6)}, std::string("\"nul\0in\"", 8)},
                      CommaCase{{"\xE4\xF6\xFC"}, "\xE4\xF6\xFC"}));

struct ReadCase {
    std::string text;
    std::vector<std::string> items;
};

class CommaTextReading : public ::testing::TestWithParam<ReadCase> {};

TEST_P(CommaTextReading, SplitsItems) {
    StringList list;
    list.Add("old");
    list.SetCommaText(GetParam().text);
    EXPECT_EQ(GetParam().items, Lines(list));
}

// A blank separates items just as a comma does, and a closing quote ends its item even with no
// separator after it. A comma as the very last character adds an empty item, but one followed only
// by blanks or line breaks does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommaTextReading,
    ::testing::Values(ReadCase{"", {}}, ReadCase{"   ", {}}, ReadCase{"  a , b ", {"a", "b"}},
                      ReadCase{"a b", {"a", "b"}}, ReadCase{"\"a\"b", {"a", "b"}},
                      ReadCase{"\"\"b", {"", "b"}}, ReadCase{"\"open", {"open"}},
                      ReadCase{",", {"", ""}}, ReadCase{"a,\r\n", {"a"}},
                      ReadCase{"a,,", {"a", "", ""}}));

// Text ends each line with CR LF, the last one included. On reading, a final break therefore
// closes a line and does not start another.
TEST(StringList, TextSplitsAtEveryLineBreakKind) {
    StringList list;
    list.SetText("a\r\nb\nc\rd");
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c", "d"}), Lines(list));
    EXPECT_EQ("a\r\nb\r\nc\r\nd\r\n", list.Text());
    list.SetText("x\r\n\r\n");
    EXPECT_EQ((std::vector<std::string>{"x", ""}), Lines(list));
}

} // namespace
