// How a registry value reads as script text: strings as stored, numbers in signed decimal, binary data in
// hexadecimal, string lists joined by the script's line break. Pure: the stored type and bytes come from
// the caller, so the conversion also runs (and is fuzzed) without the registry.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The registry's type numbers the conversion knows.
inline constexpr uint32_t kRegistryString = 1;
inline constexpr uint32_t kRegistryExpandString = 2;
inline constexpr uint32_t kRegistryBinary = 3;
inline constexpr uint32_t kRegistryNumber = 4;
inline constexpr uint32_t kRegistryStringList = 7;

// The texts a registry read answers instead of a value.
inline constexpr const char* kNoKeyText = "NO$KEY";
inline constexpr const char* kNoValueText = "NO$VALUE";
inline constexpr const char* kUnknownTypeText = "UNKNOWN$TYPE";
inline constexpr const char* kReadErrorText = "READ$ERROR";
inline constexpr const char* kBinaryValueText = "BINARY$VALUE";

// The value's text: a string up to its first zero byte (references of an expandable string stay as they
// are), a 32-bit number in signed decimal ("READ$ERROR" when the data is not four bytes), binary data as
// two upper-case hex digits per byte, a string list joined by "$NEWLINE$" up to its first empty string;
// "UNKNOWN$TYPE" for any other type.
std::string RegistryValueText(uint32_t type, std::string_view data);

// The strings of a string list's data (its final zero byte dropped, cut at each zero byte, ended by the
// first empty string) joined by "$NEWLINE$".
std::string StringListText(std::string_view data);
std::string BinaryValueText(std::string_view data);

// True for each of the five texts a read answers instead of a value; the plain read turns them into "".
bool IsRegistryMarkerText(std::string_view text);
