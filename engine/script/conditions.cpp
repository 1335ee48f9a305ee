/*
 * Decides operator-code comparisons by trying integers first and falling back to text. Operands go
 * through the non-raising parse, so a non-number merely selects the text branch, while version
 * parts before a dot go through the raising one. Version comparison consumes a view part by part
 * and compares the resulting arrays.
 */
#include "script/conditions.h"

#include "base/integer_text.h"
#include "base/message_table.h"
#include "base/script_errors.h"

#include <array>

std::optional<int32_t> ParseInteger(std::string_view text) {
    const std::optional<int64_t> value = TextToInt64(text);
    // The range check must precede the cast: 2147483648 fits 64 bits but not the 32-bit result.
    if (!value || *value > INT32_MAX || *value < INT32_MIN) return std::nullopt;
    return static_cast<int32_t>(*value);
}

int32_t TextToInt32OrRaise(std::string_view text) {
    const std::optional<int32_t> value = ParseInteger(text);
    if (!value) throw ConvertError("'" + std::string(text) + "' is not a valid integer value");
    return *value;
}

int32_t TakeVersionNumber(std::string_view& text) {
    if (text.empty()) return 0;
    const size_t dot = text.find('.');
    if (dot == std::string_view::npos) {
        const std::optional<int32_t> last = ParseInteger(text);
        text = {};
        return last.value_or(0);
    }
    const std::string_view part = text.substr(0, dot);
    text.remove_prefix(dot + 1);
    return TextToInt32OrRaise(part);
}

namespace {

std::array<int32_t, 4> VersionParts(std::string_view text) {
    std::array<int32_t, 4> parts{};
    // Each call shortens the local view, and an emptied view yields 0, so "2.10" becomes {2, 10,
    // 0, 0}.
    for (int32_t& part : parts) part = TakeVersionNumber(text);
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
    // Arrays compare element by element as numbers, so "1.10" is newer than "1.9". Both sides are
    // parsed completely first, so a bad part raises even when an earlier part already differs.
    return VersionParts(version) > VersionParts(base);
}

bool CompareByOperator(std::string_view code, std::string_view value, std::string_view comparison) {
    if (code == "6") return IsVersionNewer(value, comparison);
    const auto left = ParseInteger(value);
    const auto right = ParseInteger(comparison);
    if (left && right) {
        if (code == "2") return *left > *right;
        // Between two integers the containment codes "1" and "3" also mean equality: "12" does not
        // contain "1" here, though "12a" does.
        if (code == "0" || code == "1" || code == "3" || code == "4") return *left == *right;
        return false;
    }
    if (code == "0") return value == comparison;
    if (code == "1") return value.find(comparison) != std::string_view::npos;
    if (code == "2") return value.compare(comparison) > 0;  // byte order: char_traits compares unsigned
    if (code == "3") return AnsiUpperCase(std::string(value)).find(AnsiUpperCase(std::string(comparison))) != std::string::npos;
    // Folds only a to z; other bytes must match exactly, unlike code "3", which folds through
    // AnsiUpperCase.
    if (code == "4") return AsciiUpper(value) == AsciiUpper(comparison);
    return false;
}
