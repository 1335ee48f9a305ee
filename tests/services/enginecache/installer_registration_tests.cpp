// Whether a product may be known to Windows Installer, told from its registration.
#include "services/installer_registration.h"
#include "services/msi_package.h"
#include "base/product_codes.h"

#include "msi_fixture.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {
// Tests a quick registration check that may answer no only when the product is certainly unknown
// to Windows Installer, and the code packing it relies on. One test installs a real package to get
// a genuine registration. The check for an absent product runs in a child process, because it also
// asserts that msi.dll stays unloaded.
const char* const kProduct = "{5E2A7C41-9B3D-4F60-8A1C-2D4E6F8091B3}";
const char* const kPackage = "{1B3D5F70-2A4C-4E68-9C0E-3F5A7B9D1E24}";
const char* const kAbsentProduct = "{8F9E0D1C-2B3A-4958-A7B6-C5D4E3F2A1B0}";
} // namespace

// In a fresh process: the test must see the installer library still unloaded.
TEST(InstallerRegistration, AProductWithoutRegistrationIsAnsweredWithoutTheInstallerLibrary) {
    kvt::test::RunTestInFreshProcess("InstallerRegistration.DISABLED_WithoutTheInstallerLibraryInAFreshProcess");
}

// The DISABLED_ prefix keeps this out of an ordinary run, where an earlier test may already have
// loaded msi.dll.
TEST(InstallerRegistration, DISABLED_WithoutTheInstallerLibraryInAFreshProcess) {
    ASSERT_EQ(nullptr, GetModuleHandleA("msi.dll")) << "loaded before the test";
    EXPECT_FALSE(MayBeKnownToInstaller(kAbsentProduct));
    EXPECT_EQ(kMsiProductUnknown, QueryMsiProductState(kAbsentProduct));
    EXPECT_EQ(nullptr, GetModuleHandleA("msi.dll"));
}

TEST(InstallerRegistration, AnInstalledProductIsFoundUnderTheInstallersPackedCode) {
    InstalledPackage package(kProduct, kPackage);
    ASSERT_TRUE(package.installed()) << package.error();
    EXPECT_TRUE(MayBeKnownToInstaller(kProduct));
    EXPECT_TRUE(MayBeKnownToInstaller("{5e2a7c41-9b3d-4f60-8a1c-2d4e6f8091b3}"));
    EXPECT_EQ(kMsiProductInstalled, QueryMsiProductState(kProduct));
    EXPECT_FALSE(MayBeKnownToInstaller(kAbsentProduct));
}

TEST(InstallerRegistration, ACodeThatIsNoGuidIsLeftToTheInstaller) {
    // None of these can be packed: empty, one digit short, no braces. The answer stays true, since
    // false would rule the product out.
    for (const char* code : {"", "{5E2A7C41-9B3D-4F60-8A1C-2D4E6F8091B}", "5E2A7C41-9B3D-4F60-8A1C-2D4E6F8091B3"})
        EXPECT_TRUE(MayBeKnownToInstaller(code)) << code;
}

// The first three groups are reversed whole, so 5E2A7C41 becomes 14C7A2E5; after them each pair is
// swapped, so 8A1C becomes A8C1. Letter case is kept, and malformed text gives an empty result.
TEST(PackedGuid, ReversesTheFirstGroupsAndSwapsTheDigitsOfEachLaterByte) {
    struct Case {
        const char* code;
        const char* packed;
    } cases[] = {
        {"{5E2A7C41-9B3D-4F60-8A1C-2D4E6F8091B3}", "14C7A2E5D3B906F4A8C1D2E4F608193B"},
        {"{01234567-89AB-CDEF-0123-456789ABCDEF}", "76543210BA98FEDC1032547698BADCFE"},
        {"{01234567-89ab-cdef-0123-456789abcdef}", "76543210ba98fedc1032547698badcfe"},
        {"{0123456-89AB-CDEF-0123-456789ABCDEF}", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.packed, PackedGuid(c.code)) << c.code;
}
