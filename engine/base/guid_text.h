// GUID texts: new GUIDs in their braced text form and the packed form Windows Installer keys use, and the
// text split that GUID-bearing fields are read with.
#pragma once

#include <string>

// Head before the first occurrence of separator and tail after it; the whole text and an empty tail when
// the separator is empty or absent.
void SplitAtSubstring(const std::string& text, const std::string& separator, std::string& head,
                      std::string& tail);
std::string NewGuidText();
// The packed 32-character form Windows Installer uses in registry keys; empty for a malformed GUID.
std::string PackGuid(const std::string& guid);
