/*
 * Turns text into a signed 64-bit integer. TextToInt64 strips blanks, sign and hexadecimal prefix,
 * ReadMagnitude reads the remaining digits as unsigned, and the sign is applied last, after the
 * range check. A character left over, such as a trailing blank, makes the whole text invalid.
 */
#include "base/integer_text.h"

#include <limits>

namespace {

// Magnitude of the digits, with room for the one negative value whose magnitude exceeds the maximum.
std::optional<uint64_t> ReadMagnitude(std::string_view digits, bool hex) {
    if (digits.empty()) return std::nullopt;
    const uint64_t base = hex ? 16 : 10;
    uint64_t value = 0;
    for (char c : digits) {
        const int digit = HexDigit(c);
        if (digit < 0 || (!hex && digit > 9)) return std::nullopt;
        // Tests before multiplying, because an unsigned overflow would wrap unnoticed.
        if (value > (std::numeric_limits<uint64_t>::max() - static_cast<uint64_t>(digit)) / base)
            return std::nullopt;
        value = value * base + static_cast<uint64_t>(digit);
    }
    return value;
}

}  // namespace

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<int64_t> TextToInt64(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) negative = text[pos++] == '-';
    bool hex = false;
    if (pos < text.size() && text[pos] == '$') {
        hex = true;
        ++pos;
    } else if (pos + 1 < text.size() && text[pos] == '0' && (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
        hex = true;
        pos += 2;
    }
    const std::optional<uint64_t> magnitude = ReadMagnitude(text.substr(pos), hex);
    if (!magnitude) return std::nullopt;
    // The negative side reaches one further: -9223372036854775808 is accepted, while the same
    // digits without the minus are not.
    const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + (negative ? 1 : 0);
    if (*magnitude > limit) return std::nullopt;
    // Negating while still unsigned keeps the lowest value free of signed overflow.
    return negative ? static_cast<int64_t>(0 - *magnitude) : static_cast<int64_t>(*magnitude);
}
