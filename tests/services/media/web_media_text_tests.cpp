// The texts of web downloads and block passwords: tables of the cases that decide what reaches a server,
// what a user reads, and which byte a resumed download continues from.
#include "services/web_media_text.h"
#include "base/engine_error.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SplitUrlCredentials, TakesOutUserAndPasswordOnlyInTheirPlace) {
    struct Case {
        const char* url;
        const char* expectedUrl;
        const char* user;
        const char* password;
    } cases[] = {
        {"http://anna:secret@host/file.7zip", "http://host/file.7zip", "anna", "secret"},
        {"HTTPS://anna:se:cret@host:8080/a/b", "HTTPS://host:8080/a/b", "anna", "se:cret"},
        {"http://anna:@host/f", "http://host/f", "anna", ""},
        // A user name without a colon before the "@" leaves the address as it is.
        {"http://anna@host/f", "http://anna@host/f", "", ""},
        // The "@" of a path is no credential.
        {"http://host/a:b@c", "http://host/a:b@c", "", ""},
        {"http://host:81/p@q", "http://host:81/p@q", "", ""},
        // No "/" after the host: nothing changes.
        {"http://anna:secret@host", "http://anna:secret@host", "", ""},
        {"ftp://anna:secret@host/f", "ftp://anna:secret@host/f", "", ""},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        std::string url = c.url, user = "stale", password = "stale";
        SplitUrlCredentials(url, user, password);
        EXPECT_EQ(url, c.expectedUrl) << c.url;
        EXPECT_EQ(user, c.user) << c.url;
        EXPECT_EQ(password, c.password) << c.url;
    }
}

TEST(FormatCount64, GroupsDigitsFromTheRight) {
    struct Case {
        int64_t group, value;
        const char* text;
    } cases[] = {
        {3, 1234567, "1,234,567"}, {3, 0, "0"}, {3, 999, "999"}, {3, 1000, "1,000"}, {3, 123456, "123,456"},
        {4, 123456789, "1,2345,6789"}, {3, -1234, "-1,234"}, {0, 1234, "1234"},
        {3, INT64_MIN, "-9,223,372,036,854,775,808"}, {3, INT64_MAX, "9,223,372,036,854,775,807"},
    };
    for (const Case& c : cases) {
        std::string text;
        FormatCount64(text, c.group, c.value);
        EXPECT_EQ(text, c.text) << c.value;
    }
}

TEST(DecodeUrlText, DecodesEscapesAndRefusesMalformedOnes) {
    struct Case {
        const char* text;
        bool ok;
        const char* decoded;
    } cases[] = {
        {"a+b%41%2f%%c", true, "a bA/%c"}, {"plain", true, "plain"}, {"%", false, ""}, {"%4", false, ""},
        {"%G1", false, ""}, {"x%4g", false, ""}, {"100%%", true, "100%"},
    };
    for (const Case& c : cases) {
        std::string decoded, error;
        EXPECT_EQ(DecodeUrlText(c.text, decoded, error), c.ok) << c.text;
        if (c.ok) EXPECT_EQ(decoded, c.decoded) << c.text;
        else EXPECT_FALSE(error.empty()) << c.text;
    }
}

TEST(DownloadStatusText, NamesTheThirtyFourCodesAndFoldsOthersToNull) {
    EXPECT_STREQ(DownloadStatusText(0), "NULL");
    EXPECT_STREQ(DownloadStatusText(5), "Downloading data");
    EXPECT_STREQ(DownloadStatusText(14), "Cache filename available");
    EXPECT_STREQ(DownloadStatusText(22), "Verfied mime type available");
    EXPECT_STREQ(DownloadStatusText(33), "Accept ranges");
    EXPECT_STREQ(DownloadStatusText(34), "NULL");
    EXPECT_STREQ(DownloadStatusText(0xFFFFFFFF), "NULL");
}

TEST(DownloadPercent, CountsFromOneAndStopsAtAHundred) {
    EXPECT_EQ(DownloadPercent(0, 0), 1);   // no maximum reported
    EXPECT_EQ(DownloadPercent(0, 200), 1);
    EXPECT_EQ(DownloadPercent(100, 200), 51);
    EXPECT_EQ(DownloadPercent(199, 200), 100);
    EXPECT_EQ(DownloadPercent(200, 200), 100);
    EXPECT_EQ(DownloadPercent(INT64_MAX, INT64_MAX), 100);
}

TEST(ParseContentRange, ReadsTheRangeAServerAnswered) {
    struct Case {
        const char* value;
        bool ok;
        int64_t first, last, total;
    } cases[] = {
        {"bytes 100-199/200", true, 100, 199, 200},
        {"  bytes 0-0/1 ", true, 0, 0, 1},
        {"bytes 5-9/*", true, 5, 9, -1},
        {"bytes 10-5/20", false, 0, 0, 0},
        {"bytes 5-20/20", false, 0, 0, 0},
        {"bytes */200", false, 0, 0, 0},
        {"items 1-2/3", false, 0, 0, 0},
        {"bytes -1-2/3", false, 0, 0, 0},
        {"bytes 99999999999999999999-1/2", false, 0, 0, 0},
        {"", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        ContentRange range;
        EXPECT_EQ(ParseContentRange(c.value, range), c.ok) << c.value;
        if (!c.ok) continue;
        EXPECT_EQ(range.first, c.first) << c.value;
        EXPECT_EQ(range.last, c.last) << c.value;
        EXPECT_EQ(range.total, c.total) << c.value;
    }
}

TEST(FindHeaderValue, FindsTheNamedLineInRawHeaders) {
    const std::string headers = "HTTP/1.1 206 Partial Content\r\nContent-Length: 10\r\ncontent-range:  bytes 5-14/15 \r\n"
                                "X-Content-Range: bytes 0-0/1\r\nContent-Range: bytes 1-1/2\r\n\r\n";
    struct Case {
        const char* name;
        const char* value;
    } cases[] = {{"Content-Range", "bytes 5-14/15"}, {"CONTENT-LENGTH", "10"}, {"Range", ""}, {"Accept-Ranges", ""}};
    for (const Case& c : cases) EXPECT_EQ(FindHeaderValue(headers, c.name), c.value) << c.name;
    EXPECT_EQ(FindHeaderValue("Content-Range", "Content-Range"), "");
    EXPECT_EQ(FindHeaderValue("", "Content-Range"), "");
}

// Lengths of 2 GB and more are real lengths (a short body must not pass for the whole file); digits beyond
// a 64-bit count cannot be a length at all.
TEST(ParseAnnouncedLength, ReadsSixtyFourBitLengthsAndTellsUnfitOnes) {
    struct Case {
        const char* text;
        int64_t length;
    } cases[] = {
        {" 1234 ", 1234},
        {"2147483647", 2147483647},
        {"2147483648", 2147483648},
        {"4294967296", 4294967296},
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", kUnfitLength},
        {"99999999999999999999999", kUnfitLength},
        {"-5", 0},
        {"12a", 0},
        {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseAnnouncedLength(c.text), c.length) << c.text;
}

TEST(DescrambleText, TurnsStoredPasswordsBackIntoClearText) {
    struct Case {
        std::string text, plain;
    } cases[] = {{"15", "A"}, {"", ""}};
    for (const Case& c : cases) {
        std::string plain = "stale";
        DescrambleText(c.text, plain);
        EXPECT_EQ(plain, c.plain) << c.text;
    }
    // Round trip of a longer password through the scrambling the builder applies.
    const std::string password = "media-pw 42";
    std::string scrambled;
    for (unsigned char ch : password) {
        const char* hex = "0123456789ABCDEF";
        scrambled += hex[ch & 15];
        scrambled += hex[ch >> 4];
    }
    for (size_t p = 0; p < scrambled.size(); ++p) scrambled[p] = static_cast<char>(scrambled[p] ^ (p % 256));
    std::string plain;
    DescrambleText(scrambled, plain);
    EXPECT_EQ(plain, password);
}

TEST(DescrambleText, RaisesForOddLengthAndNonHexPairs) {
    std::string plain;
    EXPECT_THROW(DescrambleText("1", plain), EngineError);
    EXPECT_THROW(DescrambleText("1Z", plain), EngineError);
}

} // namespace
