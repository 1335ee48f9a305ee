// Texts of the web download and the media block passwords: address credentials and escapes, the byte
// counts shown while downloading, the status texts of the URL Moniker road, the range a server says it
// answered, and the scrambled block passwords. Pure text work: it reads addresses, headers and script
// data that come from outside, so it builds natively and is fuzzed.
#pragma once

#include <cstdint>
#include <string>

// Takes "user:password@" out of an http:// or https:// address (any letter case) when the first ":" after
// the scheme comes before the first "@", which comes before the first "/"; otherwise leaves everything as
// it is and user and password empty.
void SplitUrlCredentials(std::string& url, std::string& user, std::string& password);

// The decimal digits of value with "," between groups of groupSize digits counted from the right. A
// negative value keeps its sign in front; a group size below 1 gives the plain digits.
void FormatCount64(std::string& text, int64_t groupSize, int64_t value);

// An address turned back into plain text: "+" a blank, "%" with two hexadecimal digits that character,
// "%%" a percent sign. False, with `error` saying why, when a "%" is followed by anything else.
bool DecodeUrlText(const std::string& text, std::string& decoded, std::string& error);

// The English text of a URL Moniker binding status 0 to 33; codes outside count as 0 ("NULL").
const char* DownloadStatusText(uint32_t status);
inline constexpr uint32_t kDownloadStatusCount = 34;

// Percent done for a progress report: position * 100 / max + 1, at most 100; 1 when max is 0 or less.
int32_t DownloadPercent(int64_t position, int64_t max);

// "bytes first-last/total" of a Content-Range header ("*" as total gives -1). False when malformed.
struct ContentRange {
    int64_t first = 0;
    int64_t last = 0;
    int64_t total = -1;
};
bool ParseContentRange(const std::string& value, ContentRange& range);

// The value of the first line "name: value" (name in any letter case) of a server's raw response headers,
// trimmed; empty when no line has that name.
std::string FindHeaderValue(const std::string& headers, const std::string& name);

// The announced length of a Content-Length value; 0 when it is none (empty, not a number, negative), and
// kUnfitLength for digits too many for a signed 64-bit count, which no download can be given.
inline constexpr int64_t kUnfitLength = -1;
int64_t ParseAnnouncedLength(const std::string& value);

// A block password as the compiled script stores it, turned back into clear text: each character XOR its
// 0-based position (mod 256), then pairs of characters, swapped, read as a hexadecimal character code.
// Raises EngineError for a text of odd length or a pair that is not hexadecimal.
void DescrambleText(const std::string& text, std::string& plain);
