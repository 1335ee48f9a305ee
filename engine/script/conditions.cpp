#include "script/conditions.h"

#include "base/message_table.h"

#include <array>
#include <cctype>

std::optional<int32_t> ParseInteger(std::string_view text) {
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
    int base = 10;
    if (at < text.size() && text[at] == '$') {
        base = 16;
        ++at;
    } else if (at + 1 < text.size() && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X')) {
        base = 16;
        at += 2;
    }
    if (at >= text.size()) return std::nullopt;
    int64_t magnitude = 0;
    for (; at < text.size(); ++at) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        int digit;
        if (std::isdigit(c)) digit = c - '0';
        else if (base == 16 && std::isxdigit(c)) digit = std::toupper(c) - 'A' + 10;
        else return std::nullopt;
        magnitude = magnitude * base + digit;
        if (magnitude > 0x80000000LL) return std::nullopt;
    }
    const int64_t value = negative ? -magnitude : magnitude;
    if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
    return static_cast<int32_t>(value);
}

namespace {

std::array<uint32_t, 4> VersionParts(std::string_view text) {
    std::array<uint32_t, 4> parts{};
    size_t part = 0;
    for (char c : text) {
        if (c == '.') {
            if (++part == parts.size()) break;
        } else if (c >= '0' && c <= '9') {
            parts[part] = parts[part] * 10 + static_cast<uint32_t>(c - '0');
        }
    }
    return parts;
}

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string AsciiUpper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = AsciiUpper(c);
    return upper;
}

} // namespace

bool IsVersionNewer(std::string_view version, std::string_view base) {
    return VersionParts(version) > VersionParts(base);
}

bool CompareByOperator(std::string_view code, std::string_view value, std::string_view comparison) {
    if (code == "6") return IsVersionNewer(value, comparison);
    const auto left = ParseInteger(value);
    const auto right = ParseInteger(comparison);
    if (left && right) {
        if (code == "2") return *left > *right;
        if (code == "0" || code == "1" || code == "3" || code == "4") return *left == *right;
        return false;
    }
    if (code == "0") return value == comparison;
    if (code == "1") return value.find(comparison) != std::string_view::npos;
    if (code == "2") return value.compare(comparison) > 0;  // byte order: char_traits compares unsigned
    if (code == "3") return AnsiUpperCase(std::string(value)).find(AnsiUpperCase(std::string(comparison))) != std::string::npos;
    if (code == "4") return AsciiUpper(value) == AsciiUpper(comparison);
    return false;
}
