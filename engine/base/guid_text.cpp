/*
 * Makes and reshapes GUID texts and splits a text at a separator. PackGuid takes the braced form
 * that NewGuidText gives, or the same without braces, and answers malformed input with an empty
 * text.
 */
#include "base/guid_text.h"

#include <objbase.h>

#include <cstdio>
#include <vector>

void SplitAtSubstring(const std::string& text, const std::string& separator, std::string& head,
                      std::string& tail) {
    // Searching for an empty separator would match at position 0 and give an empty head, so that
    // case counts as not found.
    size_t pos = separator.empty() ? std::string::npos : text.find(separator);
    if (pos == std::string::npos) {
        head = text;
        tail.clear();
        return;
    }
    head = text.substr(0, pos);
    tail = text.substr(pos + separator.size());
}

std::string NewGuidText() {
    GUID guid{};
    if (FAILED(CoCreateGuid(&guid))) return {};
    // The braced form is 38 characters, which with the terminator fits in 40.
    char text[40];
    std::snprintf(text, sizeof text, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned long>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1],
                  guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return text;
}

std::string PackGuid(const std::string& guid) {
    std::string bare = guid;
    if (bare.size() >= 2 && bare.front() == '{' && bare.back() == '}') bare = bare.substr(1, bare.size() - 2);
    static const size_t kGroupLengths[] = {8, 4, 4, 4, 12};
    std::vector<std::string> groups;
    size_t start = 0;
    for (size_t length : kGroupLengths) {
        if (start + length > bare.size()) return {};
        groups.push_back(bare.substr(start, length));
        start += length;
        // A hyphen must follow each of the first four groups; the fifth must end the text.
        if (groups.size() < 5) {
            if (start >= bare.size() || bare[start] != '-') return {};
            ++start;
        }
    }
    if (start != bare.size()) return {};
    std::string packed;
    // The first three groups are reversed whole: 12345678 becomes 87654321.
    for (size_t i = 0; i < 3; ++i) packed.append(groups[i].rbegin(), groups[i].rend());
    for (size_t i = 3; i < 5; ++i)
        for (size_t pair = 0; pair + 1 < groups[i].size(); pair += 2) {
            // The last two groups swap the digits within each byte: 12AB becomes 21BA.
            packed += groups[i][pair + 1];
            packed += groups[i][pair];
        }
    return packed;
}
