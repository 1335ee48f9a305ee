// The Boolean expressions of "Evaluate Expression": comparisons of double-quoted texts joined by "and" and
// "or" strictly from left to right, with parentheses. Texts compare byte by byte; only the blank is white
// space; a doubled double quote inside an operand stands for one.
#pragma once

#include <string>

// "TRUE", "FALSE", or "ERROR" for any syntax error.
std::string EvaluateCondition(const std::string& text);
// The shape of an unexpanded expression: every "$" stands for a double quote, so $A$ is an operand.
bool IsValidCondition(const std::string& text);
