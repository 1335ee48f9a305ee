/*
 * Turns numbers, flags and paths into configuration texts, and takes apart the lists, MIME items,
 * numbers and state words that come in as text. The functions keep no state and depend only on
 * their arguments. DecimalText is the base of the time spans, and Trimmed is what makes the
 * wide-text parsers tolerate surrounding blanks.
 */
#include "config_text.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace ahadmin {

namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L'\v' || c == L'\f'; }

// Pads but never cuts: 5 gives "05" and 100 stays "100". It expects a value that is not negative,
// which TimeSpanText ensures.
std::wstring TwoDigits(long long value) {
    std::wstring text = DecimalText(value);
    return text.size() < 2 ? L"0" + text : text;
}

std::wstring Trimmed(const std::wstring& text) {
    size_t first = 0, last = text.size();
    while (first < last && IsBlank(text[first])) ++first;
    while (last > first && IsBlank(text[last - 1])) --last;
    return text.substr(first, last - first);
}

} // namespace

std::wstring DecimalText(long long value) {
    const bool negative = value < 0;
    const unsigned long long bits = static_cast<unsigned long long>(value);
    // Negating in unsigned arithmetic is defined even for the lowest long long, whose positive
    // counterpart does not fit the signed type.
    unsigned long long magnitude = negative ? 0ULL - bits : bits;
    std::wstring digits;
    // The loop runs at least once, so that 0 gives "0" and not an empty text.
    do {
        digits.insert(digits.begin(), static_cast<wchar_t>(L'0' + magnitude % 10));
        magnitude /= 10;
    } while (magnitude);
    return negative ? L"-" + digits : digits;
}

std::wstring TimeSpanText(long long seconds) {
    if (seconds < 0) seconds = 0;
    // Hours are not carried into days: 3725 gives "01:02:05" and 90000 gives "25:00:00".
    return TwoDigits(seconds / 3600) + L":" + TwoDigits(seconds / 60 % 60) + L":" + TwoDigits(seconds % 60);
}

std::wstring AccessPolicyText(bool source, bool read, bool write, int scriptLevel) {
    std::wstring text;
    // The separator goes before each word except the first, so read with script level 2 gives
    // "Read, Script, Execute", and no flags give an empty text.
    auto add = [&text](bool on, const wchar_t* word) {
        if (!on) return;
        if (!text.empty()) text += L", ";
        text += word;
    };
    add(source, L"Source");
    add(read, L"Read");
    add(write, L"Write");
    add(scriptLevel > 0, L"Script");
    add(scriptLevel > 1, L"Execute");
    return text;
}

std::wstring TrueFalse(bool flag) { return flag ? L"true" : L"false"; }

std::wstring VirtualPath(const std::wstring& path) {
    std::wstring result = Trimmed(path);
    // Backslashes are turned first, so that "\docs" becomes "/docs" and does not get a second
    // slash. A trailing slash is kept.
    std::replace(result.begin(), result.end(), L'\\', L'/');
    if (result.empty() || result[0] != L'/') result.insert(result.begin(), L'/');
    return result;
}

std::vector<std::wstring> SplitList(const std::wstring& text) {
    std::vector<std::wstring> items;
    size_t start = 0;
    // The step past the comma, or past the end, finishes the loop: "a, ,b" gives "a" and "b", and
    // an empty text gives no items.
    while (start <= text.size()) {
        size_t end = text.find(L',', start);
        if (end == std::wstring::npos) end = text.size();
        std::wstring item = Trimmed(text.substr(start, end - start));
        if (!item.empty()) items.push_back(item);
        start = end + 1;
    }
    return items;
}

std::pair<std::wstring, std::wstring> SplitMimeItem(const std::wstring& item) {
    const size_t bar = item.find(L'=');
    if (bar == std::wstring::npos) return {Trimmed(item), L""};
    return {Trimmed(item.substr(0, bar)), Trimmed(item.substr(bar + 1))};
}

std::optional<long long> ParseWholeNumber(const std::wstring& text) {
    const std::wstring trimmed = Trimmed(text);
    size_t i = 0;
    bool negative = false;
    if (i < trimmed.size() && (trimmed[i] == L'-' || trimmed[i] == L'+')) negative = trimmed[i++] == L'-';
    // A lone sign is no number. At most 18 digits are accepted, leading zeros included, so the
    // value stays below 10^18 and the sum below cannot overflow.
    if (i == trimmed.size() || trimmed.size() - i > 18) return std::nullopt;
    long long value = 0;
    for (; i < trimmed.size(); ++i) {
        if (trimmed[i] < L'0' || trimmed[i] > L'9') return std::nullopt;
        value = value * 10 + (trimmed[i] - L'0');
    }
    return negative ? -value : value;
}

int SiteStateOfText(const std::string& printed) {
    size_t first = 0, last = printed.size();
    while (first < last && std::isspace(static_cast<unsigned char>(printed[first]))) ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(printed[last - 1]))) --last;
    // The words must match in letter case; only the white space around them, such as a line end,
    // is dropped.
    const std::string state = printed.substr(first, last - first);
    if (state == "Started") return 0;
    if (state == "Stopped") return 1;
    return -1;
}

int SmallestUnusedId(const std::vector<long long>& used) {
    // The set absorbs duplicates, and numbers below 1 have no effect: 1, 2 and 4 in use give 3,
    // and an empty list gives 1.
    const std::set<long long> taken(used.begin(), used.end());
    int id = 1;
    while (taken.count(id)) ++id;
    return id;
}

} // namespace ahadmin
