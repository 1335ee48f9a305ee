/*
 * Text helpers for downloads: they take addresses and response headers apart, format counts,
 * progress and status, and unmask scrambled text. FindHeaderValue yields the trimmed value that
 * ParseContentRange and ParseAnnouncedLength can read, and both leave number checking to
 * ReadCount. The functions share only a constant table of status texts. Bad input is reported
 * through a false result or a fallback value, except in DescrambleText, which throws.
 */
#include "services/web_media_text.h"

#include "base/engine_error.h"
#include "base/integer_text.h"

#include "base/text_compare.h"

#include <array>
#include <cctype>

namespace {

// Cuts every byte up to 32 at both ends, so tabs and carriage returns go too. The unsigned cast
// keeps bytes above 127 from counting as blanks.
std::string Trimmed(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
    return text.substr(begin, end - begin);
}

// Digits only, no sign; false on anything else or a value that does not fit 63 bits.
bool ReadCount(const std::string& text, int64_t& value) {
    if (text.empty()) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        // Tested before multiplying, so the signed value cannot overflow: after 922337203685477580
        // a final 7 still fits and an 8 is refused. On failure, value holds the digits read so
        // far.
        if (value > (INT64_MAX - (c - '0')) / 10) return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

// The status number is the index, so the order is fixed; entry 0 also serves unknown numbers.
constexpr std::array<const char*, kDownloadStatusCount> kStatusTexts = {
    "NULL", "Finding resource", "Connecting", "Redirecting", "Begin download data", "Downloading data",
    "End download data", "Begin download components", "Installing components", "End download components",
    "Using cached copy", "Sending request", "Classid available", "Mime type available",
    "Cache filename available", "Begin sync operation", "End sync operation", "Begin upload data",
    "Uploading data", "End uploading data", "Protocol classid", "Encoding", "Verfied mime type available",
    "Class install location", "Decoding", "Loading mime handler", "Content disposition attach",
    "Filter report mime type", "Clsid can instantiate", "Iunknown available", "Direct bind", "Raw mime type",
    "Proxy detecting", "Accept ranges"};

} // namespace

void SplitUrlCredentials(std::string& url, std::string& user, std::string& password) {
    user.clear();
    password.clear();
    size_t schemeEnd;
    if (StartsWithTextAscii(url, "http://")) schemeEnd = 7;
    else if (StartsWithTextAscii(url, "https://")) schemeEnd = 8;
    else return;
    const std::string rest = url.substr(schemeEnd);
    // First occurrences count, so a second colon before the at sign belongs to the password.
    const size_t at = rest.find('@'), colon = rest.find(':'), slash = rest.find('/');
    if (at == std::string::npos || colon == std::string::npos || slash == std::string::npos) return;
    // The order check leaves "host:80/a@b" alone: there the at sign lies in the path and the colon
    // starts a port.
    if (!(colon < at && at < slash)) return;
    user = rest.substr(0, colon);
    password = rest.substr(colon + 1, at - colon - 1);
    url = url.substr(0, schemeEnd) + rest.substr(at + 1);
}

// With groups of 3, -1234567 becomes "-1,234,567". A group size below 1 means no commas.
void FormatCount64(std::string& text, int64_t groupSize, int64_t value) {
    const bool negative = value < 0;
    // Built from the unsigned magnitude, so the smallest 64-bit value has a form too.
    uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    std::string digits;
    // The body runs at least once, so 0 yields "0" and not an empty text.
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + magnitude % 10));
        magnitude /= 10;
    } while (magnitude);
    text.clear();
    if (negative) text += '-';
    if (groupSize < 1) {
        text += digits;
        return;
    }
    const size_t group = static_cast<size_t>(groupSize);
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes where the digits still to come fill whole groups: for seven digits, before
        // index 1 (six left) and index 4 (three left). Testing i first prevents a leading comma.
        if (i && (digits.size() - i) % group == 0) text += ',';
        text += digits[i];
    }
}

// "a+b%20c%%" decodes to "a b c%". On failure, decoded keeps what came before the bad escape, and
// the message counts positions from 1.
bool DecodeUrlText(const std::string& text, std::string& decoded, std::string& error) {
    decoded.clear();
    error.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            decoded += ' ';
        } else if (c != '%') {
            decoded += c;
        } else if (i + 1 < text.size() && text[i + 1] == '%') {
            decoded += '%';
            ++i;
        } else {
            // An escape cut off by the end of the text counts as a bad digit, so the text is not
            // read past its end.
            const int high = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
            const int low = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
            if (high < 0 || low < 0) {
                error = "Malformed escape at position " + std::to_string(i + 1) + " of the address";
                return false;
            }
            decoded += static_cast<char>(high * 16 + low);
            // Skips the two digits; the loop's own step passes the percent sign.
            i += 2;
        }
    }
    return true;
}

const char* DownloadStatusText(uint32_t status) {
    return kStatusTexts[status < kDownloadStatusCount ? status : 0];
}

// Runs from 1 to 100: with a max of 200, position 0 gives 1, 50 gives 26, and 200 gives 101, which
// is capped. A max of 0 or less also gives 1.
int32_t DownloadPercent(int64_t position, int64_t max) {
    if (max <= 0) return 1;
    if (position < 0) position = 0;
    // position * 100 may not fit when both are huge: divide first then.
    const int64_t percent = position <= INT64_MAX / 100 ? position * 100 / max + 1 : position / max * 100 + 1;
    return percent > 100 ? 100 : static_cast<int32_t>(percent);
}

// "bytes 0-499/1234" gives first 0, last 499, total 1234; a total of "*" becomes -1. The range may
// be partly filled when the result is false, so use it only after true.
bool ParseContentRange(const std::string& value, ContentRange& range) {
    const std::string text = Trimmed(value);
    if (!StartsWithTextAscii(text, "bytes")) return false;
    const std::string byteRange = Trimmed(text.substr(5));
    const size_t dash = byteRange.find('-'), slash = byteRange.find('/');
    // Requiring the dash before the slash also keeps the length of the middle piece from wrapping
    // below zero.
    if (dash == std::string::npos || slash == std::string::npos || dash > slash) return false;
    if (!ReadCount(Trimmed(byteRange.substr(0, dash)), range.first)) return false;
    if (!ReadCount(Trimmed(byteRange.substr(dash + 1, slash - dash - 1)), range.last)) return false;
    const std::string total = Trimmed(byteRange.substr(slash + 1));
    if (total == "*") range.total = -1;
    else if (!ReadCount(total, range.total)) return false;
    if (range.last < range.first) return false;
    // last is inclusive and must stay below the total: 0-499/500 passes, 0-500/500 does not.
    if (range.total >= 0 && range.last >= range.total) return false;
    return true;
}

// The first matching line wins, and letter case in the name does not count. Lines without a colon,
// such as a status line, are passed over.
std::string FindHeaderValue(const std::string& headers, const std::string& name) {
    size_t begin = 0;
    while (begin < headers.size()) {
        size_t end = headers.find('\n', begin);
        if (end == std::string::npos) end = headers.size();
        const std::string line = headers.substr(begin, end - begin);
        // Splits at the first colon only, so a value may itself contain colons.
        const size_t colon = line.find(':');
        // Equal lengths are required first because the comparison below indexes name by the
        // positions of key.
        if (colon != std::string::npos && Trimmed(line.substr(0, colon)).size() == name.size()) {
            const std::string key = Trimmed(line.substr(0, colon));
            bool same = true;
            for (size_t i = 0; i < key.size() && same; ++i)
                same = std::tolower(static_cast<unsigned char>(key[i])) == std::tolower(static_cast<unsigned char>(name[i]));
            if (same) return Trimmed(line.substr(colon + 1));
        }
        begin = end + 1;
    }
    return "";
}

int64_t ParseAnnouncedLength(const std::string& value) {
    const std::string digits = Trimmed(value);
    int64_t length = 0;
    if (ReadCount(digits, length)) return length;
    // Separates a number too large for 63 bits, which yields kUnfitLength, from an empty or
    // non-numeric text, which yields 0.
    const bool allDigits = !digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos;
    return allDigits ? kUnfitLength : 0;
}

// Each byte is XORed with its position modulo 256, then pairs of hex digits are read with the low
// digit first. "15" unmasks to "14", which is read as 0x41, the letter A.
void DescrambleText(const std::string& text, std::string& plain) {
    plain.clear();
    std::string unmasked(text);
    for (size_t p = 0; p < unmasked.size(); ++p)
        unmasked[p] = static_cast<char>(static_cast<unsigned char>(unmasked[p]) ^ (p % 256));
    // Checked before the loop, which reads two characters at a time and would otherwise index past
    // the last one.
    if (unmasked.size() % 2) throw EngineError("'" + unmasked.substr(unmasked.size() - 1) + "' is not a valid integer value");
    for (size_t p = 0; p < unmasked.size(); p += 2) {
        const int high = HexDigit(unmasked[p + 1]), low = HexDigit(unmasked[p]);
        if (high < 0 || low < 0)
            throw EngineError("'$" + std::string{unmasked[p + 1], unmasked[p]} + "' is not a valid integer value");
        plain += static_cast<char>(high * 16 + low);
    }
}
