// The answers of the system-information statements: the numbered questions about hardware, Windows
// version and editions, installed components, the user and virtual machines; the Windows level text; file
// versions. Rules that decide from plain facts are pure functions here, so the branches a test machine
// cannot show are checked with made-up facts.
#pragma once

#include "script/system_queries.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace sysinfo {

// What the answers need from the web server's administration: its anonymous user (empty when there is
// no server). A link, so that tests answer it without a server.
struct SystemSettingsLinks {
    std::function<std::string()> iisAnonymousUser;
};
SystemSettingsLinks& SettingsLinks();
void ResetSettingsLinks();

// Questions 0 to 80.
inline constexpr int kSystemSettingCount = 81;

// The answer to question number ("TRUE"/"FALSE" or a text); empty for a number outside 0 to 80.
// A malformed version text of Internet Explorer raises ConvertError.
std::string SystemSettingAnswer(int number);

using FourPartVersion = std::array<uint32_t, 4>;

// At least: the first differing part decides, equal versions count.
bool VersionAtLeast(const FourPartVersion& version, const FourPartVersion& target);
// Strictly newer, part by part as unsigned numbers.
bool VersionNewer(const FourPartVersion& version, const FourPartVersion& base);
// Four numbers cut from a dotted text: every part before a "." must be an integer (ConvertError
// otherwise); the last part counts 0 when it is none; missing parts are 0.
FourPartVersion VersionFromText(const std::string& text);
// The file's fixed version, 0.0.0.0 when the file is missing or has no version information.
FourPartVersion FileVersion(const std::string& file);
std::string VersionText(const FourPartVersion& version);

// Physical memory counts as megabytes with two megabytes of slack for what the firmware keeps.
bool MemoryAtLeast(uint64_t totalBytes, int megabytes);
// The screen passes in either orientation.
bool ScreenAtLeast(int width, int height, int minWidth, int minHeight);
// "ADMIN", "POWER", "USER", "GUEST" or "ERROR" by the first group the user is in, in that order.
std::string GroupLevelText(bool administrators, bool powerUsers, bool users, bool guests);
// "NT4", "2000", "XP", "2003", "2008", "VISTA", "SEVEN", "95", "98", "98SE", "ME" or "UNKNOWN".
std::string WindowsLevelText(const script::WindowsVersion& version, bool serverEdition);
// 6.0 or later with a service pack, on a server edition.
bool IsServer2008Family(const script::WindowsVersion& version, bool serverEdition);

} // namespace sysinfo
