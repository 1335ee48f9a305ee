// Text helpers and GUID texts.
#include "base/guid_text.h"
#include "script/registry_values.h"
#include "script/system_queries.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

using namespace script;

// The first three groups are reversed digit by digit, so 12345678 becomes 87654321 and ABCD
// becomes DCBA; in the rest 2345 becomes 3254. Braces may be missing, but a text with too few
// groups or no hyphens gives an empty result.
TEST(PackGuid, PacksTheRegistryFormForInstallerKeys) {
    struct Case {
        const char* guid;
        const char* packed;
    } cases[] = {
        // The last two groups are bytes: each has its two hex digits swapped.
        {"{12345678-ABCD-EF01-2345-6789ABCDEF01}", "87654321DCBA10FE32547698BADCFE10"},
        {"{00000000-0000-0000-C000-000000000046}", "00000000000000000C00000000000064"},
        {"12345678-ABCD-EF01-2345-6789ABCDEF01", "87654321DCBA10FE32547698BADCFE10"},
        {"{12345678-ABCD-EF01-2345}", ""},
        {"", ""},
        {"{12345678ABCDEF0123456789ABCDEF01}", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.packed, PackGuid(c.guid)) << c.guid;
}

TEST(NewGuidText, GivesDistinctUpperCaseRegistryForms) {
    std::regex form("\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}");
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        std::string guid = NewGuidText();
        EXPECT_TRUE(std::regex_match(guid, form)) << guid;
        seen.insert(guid);
        // The registry form has 38 characters; without two braces and four hyphens 32 digits
        // remain. An empty result would mean PackGuid refused the new text.
        EXPECT_EQ(32u, PackGuid(guid).size());
    }
    EXPECT_EQ(20u, seen.size());
}

TEST(TextHelpers, SplitAtSubstringTakesTheFirstOccurrence) {
    struct Case {
        const char* text;
        const char* separator;
        const char* head;
        const char* tail;
    } cases[] = {
        {"a=b=c", "=", "a", "b=c"},
        {"key::value", "::", "key", "value"},
        {"no separator", "|", "no separator", ""},
        {"=leading", "=", "", "leading"},
        {"", "=", "", ""},
    };
    for (const auto& c : cases) {
        // Filled beforehand, so an output that should become empty but is left untouched shows up.
        std::string head = "x", tail = "y";
        SplitAtSubstring(c.text, c.separator, head, tail);
        EXPECT_EQ(c.head, head) << c.text;
        EXPECT_EQ(c.tail, tail) << c.text;
    }
}

// Zero is free to mean "not found" because positions count from one. In the last case the second
// backslash follows 8 + 1 + 3 characters, which makes it the 13th.
TEST(TextHelpers, LastDelimiterPosIsOneBased) {
    EXPECT_EQ(0u, LastDelimiterPos('\\', "none"));
    EXPECT_EQ(1u, LastDelimiterPos('\\', "\\a"));
    EXPECT_EQ(13u, LastDelimiterPos('\\', "Software\\Key\\Value"));
}

// Quotes go first, wherever they stand, and then a single trailing backslash: in the first case
// the backslash is last only once the closing quote is gone. Of two trailing backslashes one
// stays.
TEST(TextHelpers, QuotesAndTrailingBackslashAreTrimmed) {
    struct Case {
        const char* path;
        const char* trimmed;
    } cases[] = {
        {"\"C:\\App\\\"", "C:\\App"},
        {"\"\"\"", ""},
        {"", ""},
        {"C:\\App\\\\", "C:\\App\\"},
        {"C:\\\"Program Files\"\\App", "C:\\Program Files\\App"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.trimmed, TrimPathQuotes(c.path)) << c.path;
    EXPECT_EQ("ab", RemoveQuotes("\"a\"b\""));
    // The smallest value has no positive counterpart in 64 bits, so a conversion that simply
    // negates it would overflow.
    EXPECT_EQ("-9223372036854775808", Int64ToText(INT64_MIN));
    EXPECT_EQ("5368709120", Int64ToText(5368709120LL));
}
