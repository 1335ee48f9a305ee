// The texts the wrapper writes into the IIS 7 configuration and reads back from the command-line tool,
// worked out without touching the system.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ahadmin {

// A number in decimal (the runtime's wide formatting is not on every system the library loads on).
std::wstring DecimalText(long long value);

// Seconds as hours, minutes and seconds separated by ":" ("00:02:00" for 120); negative counts as 0.
std::wstring TimeSpanText(long long seconds);

// The "accessPolicy" words: Source, Read, Write, Script (script level above 0), Execute (above 1).
std::wstring AccessPolicyText(bool source, bool read, bool write, int scriptLevel);

std::wstring TrueFalse(bool flag);

// A folder path of the engine as an IIS 7 path: "/" for none, a leading "/" added, "\" turned into "/".
std::wstring VirtualPath(const std::wstring& path);

// Items of a comma list, each trimmed of blanks; empty items are left out.
std::vector<std::wstring> SplitList(const std::wstring& text);

// A MIME map item split at its first "=": extension and type (empty without "=").
std::pair<std::wstring, std::wstring> SplitMimeItem(const std::wstring& item);

// A whole decimal number (optional sign, surrounding blanks allowed), or nothing.
std::optional<long long> ParseWholeNumber(const std::wstring& text);

// The state number of the tool's printed site state: "Started" 0, "Stopped" 1, anything else -1.
int SiteStateOfText(const std::string& printed);

// The smallest number from 1 upward that is not among the used ones.
int SmallestUnusedId(const std::vector<long long>& used);

} // namespace ahadmin
