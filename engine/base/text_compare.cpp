#include "base/text_compare.h"

#include <windows.h>

#include <climits>

namespace {

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c ^ 0x20) : c; }

bool IsAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

std::string ConvertCase(const std::string& text, bool upper) {
    std::string result = text;
    // Bytes below 0x80 are the same letters in every ANSI code page and change case the same way under
    // every locale's plain mapping; only other text needs the system call, which goes through UTF-16 and
    // back and costs more than the statements that convert names all the time.
    if (IsAscii(result)) {
        const char from = upper ? 'a' : 'A', to = upper ? 'z' : 'Z';
        for (char& c : result)
            if (c >= from && c <= to) c = static_cast<char>(c ^ 0x20);
        return result;
    }
    if (upper)
        CharUpperBuffA(result.data(), static_cast<DWORD>(result.size()));
    else
        CharLowerBuffA(result.data(), static_cast<DWORD>(result.size()));
    return result;
}

// The system takes lengths as int; longer texts are cut there, which no name the engine compares reaches.
int SystemLength(std::string_view text) {
    return text.size() > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(text.size());
}

} // namespace

bool SameTextAscii(std::string_view left, std::string_view right) {
    if (left.size() != right.size()) return false;
    for (size_t i = 0; i < left.size(); ++i)
        if (AsciiUpper(left[i]) != AsciiUpper(right[i])) return false;
    return true;
}

bool StartsWithTextAscii(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && SameTextAscii(text.substr(0, prefix.size()), prefix);
}

std::string AsciiLowerCase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c ^ 0x20);
    return text;
}

std::string AnsiUpperCase(const std::string& text) { return ConvertCase(text, true); }
std::string AnsiLowerCase(const std::string& text) { return ConvertCase(text, false); }

// ANSI upper-casing maps byte to byte, so texts of different lengths never match, and pure ASCII needs
// no copies: long list searches compare every line this way.
bool AnsiSameText(std::string_view left, std::string_view right) {
    if (left.size() != right.size()) return false;
    if (IsAscii(left) && IsAscii(right)) return SameTextAscii(left, right);
    return AnsiUpperCase(std::string(left)) == AnsiUpperCase(std::string(right));
}

int CompareTextLocale(std::string_view left, std::string_view right, TextLocale locale) {
    const LCID id = locale == TextLocale::System ? LOCALE_SYSTEM_DEFAULT : LOCALE_USER_DEFAULT;
    return CompareStringA(id, NORM_IGNORECASE, left.data(), SystemLength(left), right.data(), SystemLength(right)) -
           CSTR_EQUAL;
}

int CompareWideTextLocale(std::wstring_view left, std::wstring_view right) {
    return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, left.data(), static_cast<int>(left.size()),
                          right.data(), static_cast<int>(right.size())) -
           CSTR_EQUAL;
}

bool SameTextLocale(std::string_view left, std::string_view right, TextLocale locale) {
    return CompareTextLocale(left, right, locale) == 0;
}
