#include "msi_fixture.h"

using namespace kvt::test;

namespace {

std::string PackageSource(const std::string& productCode, const std::string& packageCode) {
    return R"(<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id=")" + productCode + R"(" Name="Kvt Cache Probe" Language="1033" Version="1.0.0"
           Manufacturer="Drelmont" UpgradeCode="{5B0C5C83-8E0A-4C1E-9A43-6A1F00C0FFEE}">
    <Package Id=")" + packageCode + R"(" InstallerVersion="200" Compressed="yes" InstallScope="perMachine"/>
    <Media Id="1" Cabinet="probe.cab" EmbedCab="yes"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="ProgramFiles64Folder">
        <Directory Id="INSTALLDIR" Name="KvtCacheProbe">
          <Component Id="Main" Guid="{0E6A1B7C-2D3F-4A5B-8C9D-0E1F2A3B4C5D}">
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
    // 3010 is success with a restart asked for (a file in use is replaced at the next start, as Wine's
    // installer sometimes answers while other test programs install beside this one): the product is
    // registered, which is what the tests look at.
    if (!result.started || (result.exitCode != 0 && result.exitCode != ERROR_SUCCESS_REBOOT_REQUIRED)) {
        error_ = "msiexec /i failed with " + std::to_string(result.exitCode);
        return;
    }
    installed_ = true;
}

InstalledPackage::~InstalledPackage() {
    if (installed_) RunProcess("msiexec /x " + productCode_ + " /qn");
}
