// The little behaviour program of a wizard dialog: one rule per line of its rule file, each of the form
//   IF (Control.Property = value)  THEN  Control.Property := value;
// with " <> " for a negated condition. Pure text handling: it also builds natively and is fuzzed.
#pragma once

#include <string>
#include <vector>

struct DialogRule {
    bool negated = false;
    std::string conditionControl, conditionProperty, conditionValue;
    std::string targetControl, targetProperty, targetValue;
};

// The separators are exact, blanks included. A line that lacks one gives empty pieces from there on, so
// such a rule never assigns anything useful.
DialogRule ParseDialogRule(const std::string& line);

// The lines of a rule file's bytes: CR LF, LF or a lone CR end a line, a UTF-8 byte-order mark is
// dropped, and a last line without a break still counts.
std::vector<std::string> SplitRuleFileLines(const std::string& bytes);
