#include "dialogs/dialog_rules.h"

namespace {

constexpr const char* kThen = ")  THEN  ";
constexpr const char* kAssign = " := ";
constexpr const char* kNegatedOperator = " <> ";
constexpr const char* kOperator = " = ";

// Cuts the text before the first separator off the front of rest (the separator goes too). Without the
// separator the piece and everything after it is empty.
std::string TakeUntil(std::string& rest, const std::string& separator) {
    size_t at = rest.find(separator);
    if (at == std::string::npos) {
        rest.clear();
        return {};
    }
    std::string piece = rest.substr(0, at);
    rest.erase(0, at + separator.size());
    return piece;
}

} // namespace

DialogRule ParseDialogRule(const std::string& line) {
    DialogRule rule;
    // The opening "IF (" is not checked: the authoring tool always writes it.
    std::string rest = line.size() > 4 ? line.substr(4) : std::string();
    // Only the condition decides negation: a target value may well contain " <> " itself.
    const std::string condition = rest.substr(0, rest.find(kThen));
    rule.negated = condition.find(kNegatedOperator) != std::string::npos;
    rule.conditionControl = TakeUntil(rest, ".");
    rule.conditionProperty = TakeUntil(rest, rule.negated ? kNegatedOperator : kOperator);
    rule.conditionValue = TakeUntil(rest, kThen);
    rule.targetControl = TakeUntil(rest, ".");
    rule.targetProperty = TakeUntil(rest, kAssign);
    rule.targetValue = TakeUntil(rest, ";");
    return rule;
}

std::vector<std::string> SplitRuleFileLines(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t start = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    std::string current;
    for (size_t i = start; i < bytes.size(); ++i) {
        char c = bytes[i];
        if (c != '\r' && c != '\n') {
            current += c;
            continue;
        }
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        lines.push_back(std::move(current));
        current.clear();
    }
    if (!current.empty()) lines.push_back(std::move(current));
    return lines;
}
