// The comparison behind If and Else If: operator codes over two texts that compare as numbers when both
// are integers, and dotted version numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The integer a text holds as the runtime converts it (blanks before it, a sign, decimal digits or "$"
// and "0x" hexadecimal, 32-bit signed range); nothing otherwise.
std::optional<int32_t> ParseInteger(std::string_view text);
// ParseInteger, but a text that is no integer raises ConvertError naming it (codes whose failure ends
// the run through the run-time error handler).
int32_t TextToInt32OrRaise(std::string_view text);

// Takes the next part off the front of a dotted version: the text before the first "." as a whole
// integer (a part that is no number raises ConvertError), or, without a ".", the whole text (0 when it is
// no number). An empty text gives 0.
int32_t TakeVersionNumber(std::string_view& text);

// True when version is strictly newer than base: four parts of each by TakeVersionNumber, missing parts
// 0, the first difference decides. Raises ConvertError for a part before a dot that is no number.
bool IsVersionNewer(std::string_view version, std::string_view base);

// Operator codes "0" to "4" and "6"; any other code is false. "5" (defined) is decided by the caller,
// which knows the variable store.
bool CompareByOperator(std::string_view code, std::string_view value, std::string_view comparison);
