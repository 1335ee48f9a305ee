#include "msi_fixture.h"

#include <cctype>

using namespace kvt::test;

namespace {

// The hex digits of a GUID text in braces, read backwards and set in a GUID's shape again: one product's
// component and upgrade code, distinct from every other product's (programs install their probes at the
// same time in one prefix, and a shared component would be counted for two products).
std::string MirroredGuid(const std::string& guid, char tag) {
    std::string digits;
    for (char c : guid)
        if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
    std::string mirrored = "{";
    mirrored += tag;
    for (size_t i = 1; i < digits.size(); ++i) {
        if (i == 8 || i == 12 || i == 16 || i == 20) mirrored += '-';
        mirrored += digits[digits.size() - 1 - i];
    }
    return mirrored + "}";
}

// The folder the probe installs into, named after its product.
std::string ProbeFolderName(const std::string& productCode) {
    std::string name = "KvtCacheProbe-";
    for (char c : productCode)
        if (std::isxdigit(static_cast<unsigned char>(c))) name += c;
    return name;
}

std::string PackageSource(const std::string& productCode, const std::string& packageCode) {
    return R"(<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id=")" + productCode + R"(" Name="Kvt Cache Probe" Language="1033" Version="1.0.0"
           Manufacturer="Drelmont" UpgradeCode=")" + MirroredGuid(productCode, 'A') + R"(">
    <Package Id=")" + packageCode + R"(" InstallerVersion="200" Compressed="yes" InstallScope="perMachine"/>
    <Media Id="1" Cabinet="probe.cab" EmbedCab="yes"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="ProgramFiles64Folder">
        <Directory Id="INSTALLDIR" Name=")" + ProbeFolderName(productCode) + R"(">
          <Component Id="Main" Guid=")" + MirroredGuid(productCode, 'C') + R"(">
            <File Id="Payload" Source="payload.txt"/>
          </Component>
        </Directory>
      </Directory>
    </Directory>
    <Feature Id="Complete" Level="1"><ComponentRef Id="Main"/></Feature>
  </Product>
</Wix>
)";
}

} // namespace

InstalledPackage::InstalledPackage(const std::string& productCode, const std::string& packageCode)
    : productCode_(productCode), package_(folder_ / "probe.msi") {
    WriteFileBytes(folder_ / "probe.wxs", PackageSource(productCode, packageCode));
    WriteFileBytes(folder_ / "payload.txt", "payload\r\n");
    std::string output;
    std::string host = ToHostPath(folder_.path());
    // wixl gives every package a fresh package code; msibuild sets the one the test asks for.
    std::string build = "cd '" + host + "' && wixl -a x64 -o probe.msi probe.wxs && msibuild probe.msi -s 'Kvt Cache Probe' Drelmont 'x64;1033' '" + packageCode + "'";
    if (RunHostCommand(build, &output) != 0) {
        error_ = "the package could not be built: " + output;
        return;
    }
    ProcessResult result = RunProcess("msiexec /i " + QuoteArgument(package_) + " /qn");
    // Anything but 0 is a fault, 3010 included: a restart is asked for when a file of this product is in
    // use, which only a second product sharing its folder or component could cause.
    if (!result.started || result.exitCode != 0) {
        error_ = "msiexec /i failed with " + std::to_string(result.exitCode);
        return;
    }
    installed_ = true;
}

InstalledPackage::~InstalledPackage() {
    if (installed_) RunProcess("msiexec /x " + productCode_ + " /qn");
}
