/*
 * Computes the results of the variable and text statements from plain strings and stores them
 * under the naming rules those statements share. Arithmetic works on 64-bit integers that wrap
 * instead of overflowing, while splitting and replacing search a case-folded copy but cut the
 * original. Input that cannot be used either gives an empty result or raises, depending on the
 * function. The random generator is the only state kept here between calls, apart from the script
 * variables that the two storing helpers change.
 */
#include "statements/text_statements.h"

#include "script/conditions.h"
#include "base/script_errors.h"
#include "script/variables.h"
#include "base/message_table.h"
#include "base/path_utils.h"

#include <algorithm>

namespace {

// Sums are formed on unsigned values because signed overflow is undefined in C++. The largest
// value plus 1 comes back as the smallest.
int64_t Wrap(uint64_t bits) { return static_cast<int64_t>(bits); }

// Truncating division and remainder on the 64-bit range, with the one overflowing pair wrapped.
int64_t DivTruncated(int64_t a, int64_t b) {
    // The smallest 64-bit value divided by -1 does not fit and can trap on the processor, so -1 is
    // handled as an unsigned negation: 7 gives -7, and the smallest value gives itself. The caller
    // must already have excluded zero.
    if (b == -1) return Wrap(0 - static_cast<uint64_t>(a));
    return a / b;
}
int64_t ModTruncated(int64_t a, int64_t b) {
    // The remainder is 0 for every dividend, but computing it for the smallest value would hit the
    // same overflow as the division.
    if (b == -1) return 0;
    return a % b;
}

// Positions found in the folded text are used to cut the unfolded one, so folding must keep every
// byte at its place.
std::string FoldForSearch(const std::string& text, bool ignoreCase) {
    return ignoreCase ? AnsiLowerCase(text) : text;
}

}  // namespace

MathRandomGenerator& MathRandom() {
    static MathRandomGenerator generator;
    return generator;
}

std::string ComputeMathematics(std::string_view opText, std::string_view first, std::string_view second,
                               MathRandomGenerator& random) {
    const std::optional<int64_t> op = TextToInt64(opText);
    if (!op || *op < 0 || *op > 15) return {};
    std::optional<int64_t> a;
    // Operation 11 reads the first operand as text, so it must not be rejected for not being a
    // number.
    if (*op != 11) {
        a = TextToInt64(first);
        if (!a) return {};
    }
    std::optional<int64_t> b;
    // Only operations 0 to 9 and 13 use the second operand. The others ignore it, so a non-numeric
    // text there does no harm.
    if (*op < 10 || *op == 13) {
        b = TextToInt64(second);
        if (!b) return {};
    }
    const uint64_t ua = a ? static_cast<uint64_t>(*a) : 0;
    const uint64_t ub = b ? static_cast<uint64_t>(*b) : 0;
    int64_t result = 0;
    switch (*op) {
    case 0: result = Wrap(ua + ub); break;
    case 1: result = Wrap(ua - ub); break;
    case 2: result = Wrap(ua * ub); break;
    case 3:
        if (*b == 0) return {};
        result = DivTruncated(*a, *b);
        break;
    case 4:
        if (*b == 0) return {};
        result = ModTruncated(*a, *b);
        break;
    case 5: result = Wrap(ua & ub); break;
    case 6: result = Wrap(ua | ub); break;
    case 7: result = Wrap(ua ^ ub); break;
    case 8: {
        // Only the low byte of the count is used: 256 shifts by 0 and keeps the value, while -1
        // becomes 255 and gives 0. Counts of 64 and more need their own answer because C++ leaves
        // such shifts undefined.
        const uint64_t count = ub & 255;
        result = count >= 64 ? 0 : Wrap(ua << count);
        break;
    }
    case 9: {
        const uint64_t count = ub & 255;
        // The shift is done unsigned, so zeros enter from the left: -1 shifted by 1 gives
        // 9223372036854775807, not -1.
        result = count >= 64 ? 0 : Wrap(ua >> count);
        break;
    }
    case 10: result = Wrap(~ua); break;
    case 11:
        if (first.empty()) return {};
        // The cast keeps bytes above 127 positive, giving 128 to 255.
        result = static_cast<unsigned char>(first[0]);
        break;
    // The low byte alone picks the character, so 321 gives the same "A" as 65.
    case 12: return std::string(1, static_cast<char>(ua & 255));
    case 13:
        // The generator keeps the low 32 bits of each operand, while the result is the sum of the
        // full 64-bit values.
        random.multiplier = static_cast<int32_t>(static_cast<uint32_t>(ua));
        random.increment = static_cast<int32_t>(static_cast<uint32_t>(ub));
        result = Wrap(ua + ub);
        break;
    case 14:
        random.state = static_cast<int32_t>(static_cast<uint32_t>(ua));
        result = random.state;
        break;
    case 15: {
        // With multiplier 5, increment 3 and state 7, r is 38, the new state is 38, and a range of
        // 10 gives 8. An r of 40000 would leave state 7233. The unsigned arithmetic wraps, so r
        // can be negative, and then so can the state and the result.
        const uint32_t product = static_cast<uint32_t>(random.multiplier) * static_cast<uint32_t>(random.state);
        const int32_t r = static_cast<int32_t>(product + static_cast<uint32_t>(random.increment));
        random.state = r % 32767;
        // The state has already moved on, so a range of 0 returns empty but still uses up one step
        // of the sequence.
        if (*a == 0) return {};
        result = ModTruncated(r, *a);
        break;
    }
    }
    return std::to_string(result);
}

std::pair<std::string, std::string> ParseStringParts(const std::string& source, const std::string& pattern,
                                                     std::string_view modeText, bool trim, bool ignoreCase) {
    const int32_t mode = TextToInt32OrRaise(modeText);
    const std::string s = FoldForSearch(source, ignoreCase);
    const std::string p = FoldForSearch(pattern, ignoreCase);
    std::string firstPart, secondPart;
    // Both parts are cut from source, not from the folded copy, so they keep their letter case.
    auto splitAround = [&](size_t at, size_t skip) {
        firstPart = source.substr(0, at);
        secondPart = source.substr(at + skip);
    };
    // The split point of modes 2 and 3, held within the text (a negative count reads as none).
    auto count = [&](bool& valid) -> size_t {
        // In modes 2 and 3 the pattern field is the count. For "abc" a count of 5 is held to 3, so
        // mode 2 puts everything in the first part and mode 3 everything in the second.
        const std::optional<int32_t> n = ParseInteger(pattern);
        valid = n.has_value();
        if (!valid || *n <= 0) return 0;
        return std::min<size_t>(static_cast<size_t>(*n), source.size());
    };
    switch (mode) {
    case 0: {
        // An empty pattern counts as not found, since find would otherwise match it at position 0.
        // Without a match the whole text goes to the first part here and to the second part in
        // mode 1. With "=" as pattern, "a=b=c" splits into "a" and "b=c" here, and into "a=b" and
        // "c" in mode 1.
        const size_t at = p.empty() ? std::string::npos : s.find(p);
        if (at == std::string::npos) firstPart = source;
        else splitAround(at, p.size());
        break;
    }
    case 1: {
        const size_t at = p.empty() ? std::string::npos : s.rfind(p);
        if (at == std::string::npos) secondPart = source;
        else splitAround(at, p.size());
        break;
    }
    case 2: {
        bool valid = false;
        const size_t n = count(valid);
        if (valid) splitAround(n, 0);
        break;
    }
    case 3: {
        bool valid = false;
        const size_t n = count(valid);
        // "abcde" with a count of 2 is cut at 3, giving "abc" and "de".
        if (valid) splitAround(source.size() - n, 0);
        break;
    }
    default: break;
    }
    // Trimming comes after the split, so blanks in the source still count towards positions.
    if (trim) {
        firstPart = TrimControls(firstPart);
        secondPart = TrimControls(secondPart);
    }
    return {firstPart, secondPart};
}

std::string ReplaceInValue(const std::string& value, const std::string& find, const std::string& replacement,
                           bool ignoreCase, bool replaceAll) {
    const std::string text = EscapeNewlines(value);
    const std::string pattern = EscapeNewlines(find);
    const std::string with = EscapeNewlines(replacement);
    // An empty pattern would match without advancing and keep the loop running forever when all
    // occurrences are replaced. The text returned here already has its line breaks escaped.
    if (pattern.empty()) return text;
    const std::string haystack = ignoreCase ? AnsiUpperCase(text) : text;
    const std::string needle = ignoreCase ? AnsiUpperCase(pattern) : pattern;
    std::string result;
    size_t from = 0;
    while (true) {
        const size_t at = haystack.find(needle, from);
        if (at == std::string::npos) break;
        result.append(text, from, at - from).append(with);
        // The search goes on behind the match in the original text, so inserted text is never
        // searched again: replacing "a" by "aa" in "aba" ends with "aabaa".
        from = at + needle.size();
        if (!replaceAll) break;
    }
    result.append(text, from, std::string::npos);
    return result;
}

std::string ExtractPathPart(const std::string& value, std::string_view codeText) {
    switch (TextToInt32OrRaise(codeText)) {
    case 0: return ExtractFileName(value);
    case 1: return ExtractFileNameNoExt(value);
    case 2: return ExtractFileExtNoDot(value);
    case 3: return ExtractFilePath(value);
    case 4: {
        const std::string folder = ExtractFilePath(value);
        // The trailing backslash has to go first, or ExtractFilePath would return the same folder
        // again instead of its parent.
        const std::string parent = ExtractFilePath(RemoveBackslash(folder));
        // A root is its own parent: "C:\" must not become the drive-relative "C:".
        return parent.empty() || parent.back() == '\\' ? parent : folder;
    }
    case 5: {
        std::string drive;
        if (value.size() >= 2 && value[1] == ':') {
            drive = value.substr(0, 2);
        } else if (value.rfind("\\\\", 0) == 0) {
            // A UNC path's drive is its server and share.
            size_t end = value.find('\\', 2);
            // The second search finds the end of the share: "\\srv\share\dir" gives
            // "\\srv\share\". If either backslash is missing, the whole value is taken as the
            // drive. A path with neither form ends up as a lone backslash.
            if (end != std::string::npos) end = value.find('\\', end + 1);
            drive = value.substr(0, end);
        }
        return drive + "\\";
    }
    case 6: {
        std::string result;
        // Backslashes are reduced pair by pair, so two become one but a run of four becomes two.
        for (size_t i = 0; i < value.size(); ++i) {
            result += value[i];
            if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == '\\') ++i;
        }
        return result;
    }
    default: return value;
    }
}

SetVariableTarget SplitPersistMarker(const std::string& field) {
    static const std::string kMarker = "$QORN$QORN$";
    const size_t at = field.find(kMarker);
    if (at == std::string::npos) return {field, false};
    return {field.substr(0, at), field.substr(at + kMarker.size()) == "TRUE"};
}

std::string ResultVariableName(const std::string& field) { return VariableNameOfRef(field); }

// The unsigned comparison keeps accented letters, whose bytes would be negative as signed char and
// count as blanks. A text made only of blanks comes back empty.
std::string TrimControls(std::string_view text) {
    size_t begin = 0, end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
    return std::string(text.substr(begin, end - begin));
}

void SetResultAsWritten(const std::string& name, const std::string& value, const std::string& reason) {
    if (name.empty()) return;
    DefineWhenMissing(name, reason);
    AssignVariable(name, value, reason);
}

void DefineWhenMissing(const std::string& name, const std::string& reason) {
    // A variable that already exists keeps its value, so callers can run this before a computation
    // that may raise.
    if (!name.empty() && !VariableExists(name)) SetVariable(AnsiUpperCase(name), "", reason);
}
