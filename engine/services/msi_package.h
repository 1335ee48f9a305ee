// Facts Windows Installer keeps about an installed product. msi.dll is bound by name on first use, so the
// engine still starts on systems where the installer is missing or too old.
#pragma once

#include <string>

// MsiQueryProductState's answer for a product installed for this user or the machine.
inline constexpr int kMsiProductInstalled = 5;
// The answer when msi.dll or the function is missing.
inline constexpr int kMsiProductUnknown = -1;

int QueryMsiProductState(const std::string& productCode);
// The installed product's package code; empty when the installer cannot tell.
std::string GetInstalledPackageCode(const std::string& productCode);
// True when the installed product came from the package with this code (letter case ignored).
bool IsSamePackageCode(const std::string& productCode, const std::string& packageCode);
