// The texts the wrapper writes: times, access policies, folder paths and lists.
#include "config_text.h"

#include <gtest/gtest.h>

namespace {

using namespace ahadmin;

TEST(WrapperTexts, DecimalNumbers) {
    EXPECT_EQ(DecimalText(0), L"0");
    // The largest unsigned 32-bit value must not come out as -1.
    EXPECT_EQ(DecimalText(4294967295LL), L"4294967295");
    EXPECT_EQ(DecimalText(-12), L"-12");
    // The lowest 64-bit value is built by subtraction because 9223372036854775808 itself does not
    // fit a signed 64-bit literal.
    EXPECT_EQ(DecimalText(-9223372036854775807LL - 1), L"-9223372036854775808");
}

// 3661 is 3600 + 60 + 1, and 90000 is 25 * 3600, which stays 25 hours instead of turning into a
// day. Negative spans count as zero.
TEST(WrapperTexts, TimeSpansCountHoursPastADay) {
    EXPECT_EQ(TimeSpanText(0), L"00:00:00");
    EXPECT_EQ(TimeSpanText(120), L"00:02:00");
    EXPECT_EQ(TimeSpanText(3661), L"01:01:01");
    EXPECT_EQ(TimeSpanText(90000), L"25:00:00");
    EXPECT_EQ(TimeSpanText(-5), L"00:00:00");
}

// The last argument is a level: 1 adds Script, 2 adds Script and Execute.
TEST(WrapperTexts, AccessPolicyWordsKeepTheirOrder) {
    EXPECT_EQ(AccessPolicyText(false, false, false, 0), L"");
    EXPECT_EQ(AccessPolicyText(true, true, true, 2), L"Source, Read, Write, Script, Execute");
    EXPECT_EQ(AccessPolicyText(false, true, false, 1), L"Read, Script");
    EXPECT_EQ(AccessPolicyText(false, false, false, 2), L"Script, Execute");
}

TEST(WrapperTexts, FolderPathsBecomeSlashedPaths) {
    EXPECT_EQ(VirtualPath(L""), L"/");
    EXPECT_EQ(VirtualPath(L"app"), L"/app");
    // A path that already starts with a slash gets no second one.
    EXPECT_EQ(VirtualPath(L"/app"), L"/app");
    EXPECT_EQ(VirtualPath(L"shop\\images"), L"/shop/images");
}

TEST(WrapperTexts, ListsAndMimeItems) {
    // Items are trimmed, and one that is blank after trimming is dropped.
    EXPECT_EQ(SplitList(L" a.htm, ,b.asp "), (std::vector<std::wstring>{L"a.htm", L"b.asp"}));
    EXPECT_EQ(SplitMimeItem(L"xyz"), std::make_pair(std::wstring(L"xyz"), std::wstring()));
    // Only the first '=' splits, so later ones stay in the second part.
    EXPECT_EQ(SplitMimeItem(L".a=x/y=z"), std::make_pair(std::wstring(L".a"), std::wstring(L"x/y=z")));
}

TEST(WrapperTexts, NumbersStatesAndFreeIds) {
    EXPECT_EQ(ParseWholeNumber(L" 12 "), 12);
    EXPECT_EQ(ParseWholeNumber(L"-3"), -3);
    EXPECT_FALSE(ParseWholeNumber(L"new"));
    EXPECT_FALSE(ParseWholeNumber(L""));
    // Digits followed by other text are refused as a whole, not read as 1.
    EXPECT_FALSE(ParseWholeNumber(L"1x"));
    EXPECT_EQ(SiteStateOfText("Started\r\n"), 0);
    EXPECT_EQ(SiteStateOfText("Stopped"), 1);
    // The match is case-sensitive, and unknown text gives -1.
    EXPECT_EQ(SiteStateOfText("started"), -1);
    EXPECT_EQ(SmallestUnusedId({}), 1);
    // The input need not be sorted: 1 and 2 are taken, so the gap at 3 wins over 5.
    EXPECT_EQ(SmallestUnusedId({2, 1, 4}), 3);
}

} // namespace
