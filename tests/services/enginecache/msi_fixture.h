// A real Windows Installer package built with wixl and installed with msiexec in the test prefix.
#pragma once

#include "test_support.h"

#include <string>

class InstalledPackage {
public:
    // Builds the package with the given product and package codes (GUID texts in braces) and installs it
    // silently; the product is removed again when the object goes.
    InstalledPackage(const std::string& productCode, const std::string& packageCode);
    ~InstalledPackage();
    InstalledPackage(const InstalledPackage&) = delete;
    InstalledPackage& operator=(const InstalledPackage&) = delete;

    bool installed() const { return installed_; }
    const std::string& error() const { return error_; }
    const std::string& packagePath() const { return package_; }

private:
    kvt::test::TempFolder folder_{"kvtmsi"};
    std::string productCode_;
    std::string package_;
    std::string error_;
    bool installed_ = false;
};
