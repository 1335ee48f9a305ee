// Product and revision codes: GUID texts that also name folders of the engine cache and registry keys.
#pragma once

#include <string>

// True for "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" with hexadecimal digits of either letter case. A code
// that fails this test must never become part of a path: an empty line or ".." would name the cache root
// or the folder above it.
bool IsBracedGuid(const std::string& text);

// The packed form under which Windows Installer files a product code in the registry: the first three
// groups reversed, each byte of the last two groups with its two digits swapped, no braces or dashes.
// Empty unless the code passes IsBracedGuid.
std::string PackedGuid(const std::string& bracedGuid);
