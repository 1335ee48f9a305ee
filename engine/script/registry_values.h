// Raw registry reads in the engine's own view and the deletion of a key in the 64-bit view.
#pragma once

#include <windows.h>

#include <string>

namespace script {

// 1-based position of the last occurrence of c in text; 0 when there is none.
size_t LastDelimiterPos(char c, const std::string& text);
// Reads "key\value" of root in the engine's own view; true only when the value has expectedType.
bool ReadRegistryValueRaw(HKEY root, const std::string& keyAndValue, DWORD expectedType, std::string& data);
// The strings of a REG_MULTI_SZ value, each ended by a zero byte.
bool ReadRegistryMultiString(HKEY root, const std::string& keyAndValue, std::string& text);
bool ReadRegistryBinary(HKEY root, const std::string& keyAndValue, std::string& data);
// Deletes a key without sub-keys in the 64-bit view (where the system has views).
bool DeleteRegistryKey64(HKEY root, const std::string& path);

} // namespace script
