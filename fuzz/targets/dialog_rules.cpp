// A rule file: split into lines and every line parsed as a rule. No piece may be longer than its line,
// and only a condition holding the unequal sign negates.
#include "dialogs/dialog_rules.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    for (const std::string& line : SplitRuleFileLines(input)) {
        if (line.find_first_of("\r\n") != std::string::npos) std::abort();
        const DialogRule rule = ParseDialogRule(line);
        const size_t pieces = rule.conditionControl.size() + rule.conditionProperty.size() + rule.conditionValue.size() +
                              rule.targetControl.size() + rule.targetProperty.size() + rule.targetValue.size();
        if (pieces > line.size()) std::abort();
        if (rule.negated && line.find(" <> ") == std::string::npos) std::abort();
    }
    return 0;
}
