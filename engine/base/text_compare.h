// The engine's ways of comparing text without regard to letter case, each written once:
//  - ASCII: only A-Z and a-z fold; for names that the system or a stored format defines (window classes,
//    form identifiers, tool switches), whose answer must not depend on the user's code page.
//  - ANSI: the user's ANSI code page upper-cases each text; for script names, variables and list lines.
//  - Locale: the locale's collation with case ignored; for names the user sees, sorts or types.
// Exact comparison is plain ==.
#pragma once

#include <string>
#include <string_view>

bool SameTextAscii(std::string_view left, std::string_view right);
bool StartsWithTextAscii(std::string_view text, std::string_view prefix);
std::string AsciiLowerCase(std::string text);

// Upper and lower case as the system converts ANSI text.
std::string AnsiUpperCase(const std::string& text);
std::string AnsiLowerCase(const std::string& text);
// Equal once both are upper-cased that way.
bool AnsiSameText(std::string_view left, std::string_view right);

enum class TextLocale { User, System };
// Below zero, zero or above zero as left sorts before, with or after right.
int CompareTextLocale(std::string_view left, std::string_view right, TextLocale locale = TextLocale::User);
bool SameTextLocale(std::string_view left, std::string_view right, TextLocale locale = TextLocale::User);
// The same order for wide texts in the user's locale, case ignored: for names the system keeps in UTF-16,
// which the ANSI code page may not be able to tell apart.
int CompareWideTextLocale(std::wstring_view left, std::wstring_view right);
