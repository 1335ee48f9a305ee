// Letter case of ANSI texts in the user's locale. The engine's names and list lines are ANSI, so upper-casing
// maps byte to byte and never changes a text's length.
#pragma once

#include <string>
#include <string_view>

// The byte's upper-case form in the user's ANSI code page.
unsigned char AnsiUpperByte(unsigned char byte);
std::string AnsiUpperCase(std::string_view text);
// Equal without regard to letter case (user locale).
bool AnsiSameText(std::string_view left, std::string_view right);
