#include "services/launch_text.h"

std::string BuildEnvironmentBlock(const std::string& text) {
    std::string block;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        size_t lineEnd = end;
        if (lineEnd > start && text[lineEnd - 1] == '\r') --lineEnd;
        // A zero inside a line would end the entry there and be read as the block's end after it.
        const size_t zero = text.find('\0', start);
        if (zero < lineEnd) lineEnd = zero;
        if (lineEnd > start) {
            block.append(text, start, lineEnd - start);
            block += '\0';
        }
        start = end + 1;
    }
    if (!block.empty()) block += '\0';
    return block;
}

std::string QuotedCommandLine(const std::string& program, const std::string& parameters) {
    return "\"" + program + "\" " + parameters;
}

namespace {

bool StartsArgument(const std::string& text, size_t i) {
    if (i == 0) return true;
    const char before = text[i - 1];
    return before == ' ' || before == '"' || before == '=';
}

} // namespace

std::string CollapseParameterBackslashes(const std::string& expanded) {
    std::string result;
    result.reserve(expanded.size());
    size_t i = 0;
    while (i < expanded.size()) {
        const bool pair = expanded[i] == '\\' && i + 1 < expanded.size() && expanded[i + 1] == '\\';
        if (pair && StartsArgument(expanded, i)) {
            // A UNC opening keeps both backslashes; a longer run behind it still collapses pairwise.
            result += "\\\\";
            i += 2;
            continue;
        }
        result += expanded[i];
        i += pair ? 2 : 1;
    }
    return result;
}
