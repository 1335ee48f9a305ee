/*
 * Looks up statement fields and expands or tests the texts found in them. A field is found by its
 * distance from the statement's key line in a flat list, and build constants are expanded by
 * repeated passes over the whole text. Source entries are split at their first "*" into a file and
 * a line.
 */
#include "script/statement_fields.h"

#include "script/variables.h"
#include "script/compiled_script.h"
#include "base/message_table.h"
#include "base/path_utils.h"

#include <charconv>

// The first list holding the key decides: when it ends before the field, later lists are not
// tried.
std::string GetStatementField(const std::vector<StringList>& parameters, const std::string& key, int n) {
    for (const StringList& list : parameters) {
        int at = list.IndexOf(key);
        if (at < 0) continue;
        if (n < 0) return {};
        return list.LineOrEmpty(at + n);
    }
    return {};
}

namespace {

// Every occurrence of pattern in text, found without regard to letter case from left to right and not
// overlapping, replaced by replacement; the replacement itself is not searched again in this call.
std::string ReplaceAllIgnoringCase(const std::string& text, const std::string& pattern, const std::string& replacement) {
    if (pattern.empty()) return text;
    // Positions found in the upper-cased copy are used on the original text, so upper-casing must
    // keep the length.
    const std::string upperText = AnsiUpperCase(text);
    const std::string upperPattern = AnsiUpperCase(pattern);
    std::string result;
    size_t from = 0;
    for (;;) {
        size_t found = upperText.find(upperPattern, from);
        if (found == std::string::npos) break;
        result.append(text, from, found - from);
        result += replacement;
        from = found + pattern.size();
    }
    // The pattern is not empty here, so from is still 0 only when nothing was found.
    if (from == 0) return text;
    result.append(text, from, std::string::npos);
    return result;
}

} // namespace

std::string ReplaceBuildConstants(const std::string& text, const StringList& buildConstants) {
    std::string result = text;
    if (result.find('#') == std::string::npos) return result;
    for (int pass = 0; pass < kBuildConstantPasses; ++pass) {
        const std::string passStart = result;
        // Order matters within a pass: if A stands for "#B#" and B for "x", "#A#" is finished in
        // one pass when A is listed first and needs a second when B is. A last name without a
        // value line is left out.
        for (int i = 0; i + 1 < buildConstants.Count(); i += 2) {
            result = ReplaceAllIgnoringCase(result, "#" + buildConstants[i] + "#", buildConstants[i + 1]);
        }
        if (result.find('#') == std::string::npos || result == passStart) break;
    }
    return result;
}

std::string ReplaceBuildConstants(const std::string& text) {
    return ReplaceBuildConstants(text, ScriptData().BuildConstants);
}

bool IsVariableReference(const std::string& text, bool allowPlain) {
    const std::string name = StripVariableDelimiters(text);
    if (allowPlain) return name.empty() || VariableExists(name);
    return VariableExists(name.empty() ? text : name);
}

bool IsLegalFileName(const std::string& name) {
    // A slash does not separate here, so "C:\a/b" fails on its part "a/b".
    size_t cut = name.find_last_of("\\:");
    std::string_view part(name);
    if (cut != std::string::npos) part.remove_prefix(cut + 1);
    return part.find_first_of("\\/:*?\"<>|") == std::string_view::npos;
}

std::string GetStatementSourceFile(const std::string& entry) {
    size_t star = entry.find('*');
    if (star == std::string::npos) return {};
    return GetFileBaseName(entry.substr(0, star));
}

int GetStatementSourceLine(const std::string& entry) {
    size_t star = entry.find('*');
    if (star == std::string::npos) return 0;
    const char* first = entry.data() + star + 1;
    const char* last = entry.data() + entry.size();
    // from_chars accepts no plus sign, so one is stepped over: "f*+12" gives 12, while "f*12a"
    // gives 0 because text is left after the number.
    if (first != last && *first == '+') ++first;
    int line = 0;
    auto [end, error] = std::from_chars(first, last, line);
    if (error != std::errc() || end != last || first == last) return 0;
    return line;
}
