/*
 * Checks the product state and package code queries against a package that msiexec has really
 * installed, and against a product code that nothing here installs. The installed package is a
 * local object of the first test, so the product is present just for that test's body.
 */
#include "services/msi_package.h"

#include "msi_fixture.h"

#include <gtest/gtest.h>

namespace {
const char* const kProduct = "{7D1C3A52-0F4B-4E61-9B2A-1C5E7F901A11}";
const char* const kPackage = "{2F6B8D40-5C1E-4A97-B3D2-8E4F6A1C7B22}";
const char* const kOtherPackage = "{9A0B1C2D-3E4F-4051-8627-38495A6B7C33}";
const char* const kAbsentProduct = "{4C5D6E7F-8091-42A3-B4C5-D6E7F8091A44}";
} // namespace

TEST(MsiPackage, PackageCodeOfAnInstalledProductIsComparedWithoutLetterCase) {
    InstalledPackage package(kProduct, kPackage);
    ASSERT_TRUE(package.installed()) << package.error();

    EXPECT_EQ(kMsiProductInstalled, QueryMsiProductState(kProduct));
    EXPECT_TRUE(IsSamePackageCode(kProduct, kPackage));
    EXPECT_TRUE(IsSamePackageCode(kProduct, "{2f6b8d40-5c1e-4a97-b3d2-8e4f6a1c7b22}"));
    EXPECT_FALSE(IsSamePackageCode(kProduct, kOtherPackage));
    EXPECT_FALSE(IsSamePackageCode(kProduct, ""));
}

TEST(MsiPackage, AProductThatIsNotInstalledHasNoPackageCode) {
    EXPECT_NE(kMsiProductInstalled, QueryMsiProductState(kAbsentProduct));
    EXPECT_EQ("", GetInstalledPackageCode(kAbsentProduct));
    EXPECT_FALSE(IsSamePackageCode(kAbsentProduct, kPackage));
    // The lookup above gave an empty text, so a bare comparison with "" would call them equal;
    // absence has to be ruled out first.
    EXPECT_FALSE(IsSamePackageCode(kAbsentProduct, ""));
}
