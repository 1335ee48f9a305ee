// The wixl packages of the installer-run tests and ways to read a package back.
#pragma once

#include "test_support.h"

#include <string>
#include <vector>

namespace kvt::test {

inline constexpr const char* kProbeProductCode = "{7D3C1E5A-2B4F-4A6C-9E8D-1F2A3B4C5D6E}";

// The package built by the test build for a version ("1.0.0" or "1.0.1").
std::string FixturePackage(const std::string& version);
// A copy of it in folder (the engine edits the package it runs).
std::string CopyFixture(const std::string& version, const TempFolder& folder, const std::string& name = "probe.msi");

// The string columns of every row a query selects, read through msi.dll.
std::vector<std::vector<std::string>> QueryPackage(const std::string& path, const std::string& query, int columns);
// The Value of a Property row; "<none>" when the row is missing.
std::string PackageProperty(const std::string& path, const std::string& name);
// A summary line as msiinfo prints it, e.g. "Template" gives "x64;1033".
std::string SummaryLine(const std::string& path, const std::string& label);

// Removes the probe product quietly when it is installed (a test that failed half-way leaves it behind).
void RemoveProbeProduct();

} // namespace kvt::test
