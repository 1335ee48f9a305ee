// The one integer reader of the engine: conditions, version parts and Mathematics all convert text with it,
// so "12", " -7", "$1F" and "0x1f" mean the same everywhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Blanks before it, a sign, then decimal digits or "$"/"0x" hexadecimal, over the 64-bit range. Empty when
// the text is no integer or leaves the range.
std::optional<int64_t> TextToInt64(std::string_view text);

// The value of one hexadecimal digit (either letter case); -1 for any other character.
int HexDigit(char c);
