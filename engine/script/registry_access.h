// The registry reads and deletions of the script's registry statements. Every call takes the view bits
// (0, KEY_WOW64_64KEY or KEY_WOW64_32KEY) the statement runs in, so a 32-bit setup of a 64-bit product
// sees the same keys the product will.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace script {

// The root key a script names by number: 0 HKEY_CLASSES_ROOT, 1 HKEY_CURRENT_USER, 2 HKEY_LOCAL_MACHINE,
// 3 HKEY_USERS, 4 HKEY_CURRENT_CONFIG; null for any other number.
HKEY RegistryRootFromNumber(int number);

// The type and bytes of a value; false when the key or value is missing or cannot be read.
bool ReadRegistryValue(HKEY root, const std::string& keyPath, const std::string& valueName, REGSAM access,
                       DWORD& type, std::string& data);
// A text value (REG_SZ or REG_EXPAND_SZ, references not expanded) or a 32-bit number; false when the
// value is missing, unreadable or of another type.
bool ReadRegistryString(HKEY root, const std::string& keyPath, const std::string& valueName, REGSAM access,
                        std::string& text);
bool ReadRegistryNumber(HKEY root, const std::string& keyPath, const std::string& valueName, REGSAM access,
                        int32_t& number);

// The value of root\keyPath as script text (an empty value name reads the key's default value), or one
// of "NO$KEY", "NO$VALUE", "UNKNOWN$TYPE", "READ$ERROR".
std::string ReadRegistryValueText(HKEY root, const std::string& keyPath, const std::string& valueName, REGSAM view);

// Deletes root\keyPath with all its sub-keys, deepest first; true when the key is gone afterwards.
// An empty path deletes nothing: it would name the root itself.
bool DeleteRegistryTree(HKEY root, const std::string& keyPath, REGSAM view);
// Deletes one value; a missing key or value is no error (true).
bool DeleteRegistryValue(HKEY root, const std::string& keyPath, const std::string& valueName, REGSAM view);

} // namespace script
