#include "script/evaluator.h"

#include <algorithm>

namespace {

constexpr int kTrue = 1;
constexpr int kFalse = 0;
constexpr int kSyntaxError = -1;
// Each parenthesis costs a few stack frames; an expression nested deeper than any script needs is refused
// as a syntax error instead of overflowing the script thread's stack.
constexpr int kMaxNesting = 256;

// Each step consumes from the front of the working text and answers kTrue, kFalse or kSyntaxError.
class ConditionParser {
public:
    explicit ConditionParser(std::string text) : s_(std::move(text)) {}

    int Sequence() {
        int v = Term();
        if (v == kSyntaxError) return kSyntaxError;
        for (;;) {
            if (AtEnd()) return v;
            SkipBlanks();
            if (AtEnd() || s_[p_] == ')') return v;
            const std::string connector = Run();
            int w = Term();
            if (w == kSyntaxError) return kSyntaxError;
            if (connector == "and") {
                v = (v == kTrue && w == kTrue) ? kTrue : kFalse;
            } else if (connector == "or") {
                v = (v == kTrue || w == kTrue) ? kTrue : kFalse;
            } else {
                return kSyntaxError;
            }
        }
    }

    bool AtEnd() const { return p_ >= s_.size(); }

private:
    int Term() {
        SkipBlanks();
        if (AtEnd()) return kSyntaxError;
        if (s_[p_] == '(') {
            if (depth_ >= kMaxNesting) return kSyntaxError;
            ++p_;
            ++depth_;
            int v = Sequence();
            --depth_;
            if (v == kSyntaxError) return kSyntaxError;
            SkipBlanks();
            if (AtEnd() || s_[p_] != ')') return kSyntaxError;
            ++p_;
            return v;
        }
        if (s_[p_] == '"') return Comparison();
        return kSyntaxError;
    }

    int Comparison() {
        std::string left, right;
        if (!QuotedText(left)) return kSyntaxError;
        SkipBlanks();
        const std::string op = Run();
        SkipBlanks();
        if (AtEnd() || s_[p_] != '"') return kSyntaxError;
        if (!QuotedText(right)) return kSyntaxError;
        SkipBlanks();
        // std::string compares as unsigned bytes, a prefix before the longer text.
        int order = left.compare(right);
        if (op == "=") return order == 0 ? kTrue : kFalse;
        if (op == "<>") return order != 0 ? kTrue : kFalse;
        if (op == "<") return order < 0 ? kTrue : kFalse;
        if (op == "<=") return order <= 0 ? kTrue : kFalse;
        if (op == ">") return order > 0 ? kTrue : kFalse;
        if (op == ">=") return order >= 0 ? kTrue : kFalse;
        return kSyntaxError;
    }

    // An operand whose closing quote is missing can only end in a syntax error, so it fails here.
    bool QuotedText(std::string& text) {
        size_t q = p_ + 1;
        while (q < s_.size()) {
            if (s_[q] == '"') {
                if (q + 1 < s_.size() && s_[q + 1] == '"') {
                    text += '"';
                    q += 2;
                    continue;
                }
                p_ = q + 1;
                return true;
            }
            text += s_[q++];
        }
        return false;
    }

    // Connectors and operators: the characters up to the next double quote or blank.
    std::string Run() {
        size_t end = p_;
        while (end < s_.size() && s_[end] != '"' && s_[end] != ' ') ++end;
        std::string run = s_.substr(p_, end - p_);
        p_ = end;
        return run;
    }

    void SkipBlanks() {
        while (p_ < s_.size() && s_[p_] == ' ') ++p_;
    }

    std::string s_;
    size_t p_ = 0;
    int depth_ = 0;
};

} // namespace

std::string EvaluateCondition(const std::string& text) {
    ConditionParser parser("(" + text + ")");
    int result = parser.Sequence();
    if (result == kSyntaxError || !parser.AtEnd()) return "ERROR";
    return result == kTrue ? "TRUE" : "FALSE";
}

bool IsValidCondition(const std::string& text) {
    std::string shape = text;
    std::replace(shape.begin(), shape.end(), '$', '"');
    return EvaluateCondition(shape) != "ERROR";
}
