// The IIS 7 road of the operations in the test program, which carries the wrapper library as the engine
// does: the version test, the library written once into SUPPORTDIR, each operation reaching its export
// (the fake administration server behind it), and the failure values of a library without exports.
#include "iis_fakes.h"
#include "test_support.h"

#include "script/variables.h"
#include "services/iis_admin.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace fakeiis;

// Gives each test a support folder of its own and clears the program-wide wrapper state on both
// sides, so that a library written by one test is not taken up by the next.
class Iis7Operations : public ::testing::Test {
protected:
    void SetUp() override {
        DeleteIisWrapper();
        IisAdmin().IisWrapperPath.clear();
        SetVariable("SUPPORTDIR", support.path(), "Test");
    }
    // Runs before the members are destroyed, so the library is deleted while its folder still
    // exists.
    void TearDown() override { DeleteIisWrapper(); }

    std::string WrapperFile() const { return support / "ahadmin_wrapper.dll"; }

    kvt::test::TempFolder support{"kvtsupport"};
};

struct VersionCase {
    DWORD major, minor;
    bool iis7;
};

// Runs the version check once for each pair of major and minor number.
class IisVersions : public Iis7Operations, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(IisVersions, SevenPointZeroIsTheFirstThatUsesTheLibrary) {
    IisVersionKey version(GetParam().major, GetParam().minor);
    EXPECT_EQ(IsIis7Available(), GetParam().iis7);
    // Asking for the version is what writes the library, so the file appears exactly when the
    // answer is yes.
    EXPECT_EQ(kvt::test::PathExists(WrapperFile()), GetParam().iis7);
    // The version is one number, major times ten plus minor: 6.9 gives 69, 7.0 gives 70 and 10.0
    // gives 100.
    EXPECT_EQ(InstalledIisVersion(), static_cast<int>(GetParam().major * 10 + GetParam().minor));
}

INSTANTIATE_TEST_SUITE_P(Versions, IisVersions,
                         ::testing::Values(VersionCase{6, 0, false}, VersionCase{6, 9, false},
                                           VersionCase{7, 0, true}, VersionCase{7, 5, true},
                                           VersionCase{10, 0, true}));

TEST_F(Iis7Operations, WithoutTheKeyIisCountsAsMissing) {
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\INetStp");
    // A missing key reads as version 0, which lies below 70 and so rules out the library.
    EXPECT_EQ(InstalledIisVersion(), 0);
    EXPECT_FALSE(IsIis7Available());
}

TEST_F(Iis7Operations, TheLibraryIsWrittenOnceAndDeletedAtTheEnd) {
    IisVersionKey version(7, 5);
    FakeIisServer server(SitesState({{"Default Web Site", 1}, {"Shop", 3}}));
    EXPECT_EQ(IISGetSiteList().value, "Default Web Site$NEWLINE$Shop");
    ASSERT_TRUE(kvt::test::PathExists(WrapperFile()));
    EXPECT_EQ(IisAdmin().IisWrapperPath, WrapperFile());
    // A later operation loads the file already written: without it, the call finds no library.
    DeleteFileA(WrapperFile().c_str());
    const IisAnswer<int> index = IISGetSiteIndex("Shop");
    EXPECT_EQ(index.value, 0);
    EXPECT_NE(index.failure.find("Cannot load"), std::string::npos) << index.failure;
    EXPECT_FALSE(kvt::test::PathExists(WrapperFile()));

    // Also forgets that the library was written, so the next operation extracts it again and finds
    // Shop under 3.
    DeleteIisWrapper();
    SetVariable("SUPPORTDIR", support.path(), "Test");
    EXPECT_EQ(IISGetSiteIndex("Shop").value, 3);
    DeleteIisWrapper();
    EXPECT_FALSE(kvt::test::PathExists(WrapperFile()));
}

TEST_F(Iis7Operations, OperationsReachTheirExports) {
    IisVersionKey version(7, 5);
    FakeIisServer server(SitesState({{"Default Web Site", 1}}));
    FakeAppCmd tool("Stopped");
    IisSiteSettings site;
    site.description = "Shop";
    // No number, so the site gets the first free one: 1 is taken and Shop becomes 2, which the
    // calls below rely on.
    site.siteNumber = "x";
    site.unlimited = true;
    EXPECT_EQ(IISCreateSite(site).value, 1);
    EXPECT_EQ(server.State().Site("Shop")->Get("id"), "2");
    // Unlimited is 4294967295 here, the largest unsigned 32-bit number, where the IIS 6 road
    // writes -1.
    EXPECT_EQ(server.State().Site("Shop")->Child("limits")->Get("maxConnections"), "4294967295");
    EXPECT_EQ(IISGetFreeSiteNumber().value, 3);
    EXPECT_EQ(IISSetProperty(2, true, "", "Color", "blue").value, 1);
    EXPECT_EQ(IISGetProperty(2, true, "", "Color").value, "blue");
    EXPECT_EQ(IISGetSiteState(2).value, 1) << FakeAppCmd::WhyNotStarted();
    // Has to stop the test on failure: with no call recorded, back() below would read from an
    // empty list.
    ASSERT_EQ(IISControlSite(2, 0).value, 1) << FakeAppCmd::WhyNotStarted();
    // The tool is addressed by site name, so number 2 has to be looked up first.
    EXPECT_EQ(tool.Calls().back(), "start site \"Shop\"");
    EXPECT_EQ(IISDeleteSite(2).value, 1);
    EXPECT_FALSE(server.State().Site("Shop"));
}

TEST_F(Iis7Operations, FailuresOfTheLibraryCarryTheirReasons) {
    IisVersionKey version(7, 5);
    FakeIisServer server(SitesState({{"Shop", 1}}));
    // Takes away the tool that the state query runs. The property query does not need it and fails
    // for its own reason.
    DeleteFileA(FakeAppCmd::ToolPath().c_str());
    const IisAnswer<int> state = IISGetSiteState(1);
    EXPECT_EQ(state.value, -1);
    EXPECT_EQ(state.failure, "Cannot call AppCmd");
    const IisAnswer<std::string> property = IISGetProperty(1, true, "", "Missing");
    EXPECT_EQ(property.value, "!ERROR!");
    EXPECT_EQ(property.failure, "IISProperty not found");
}

TEST_F(Iis7Operations, ALibraryWithoutTheExportsGivesTheFailureValues) {
    IisVersionKey version(7, 0);
    // Has to come before the copy: it writes the real library and marks it as written, so the
    // operations below load the replacement and do not extract over it.
    ASSERT_TRUE(IsIis7Available());
    ASSERT_TRUE(CopyFileA((kvt::test::BinaryDir() + "tests\\kvt_no_exports.dll").c_str(), WrapperFile().c_str(),
                          FALSE));
    // From here each operation finds a library but no export, and must answer with the same
    // failure value as on an unreachable IIS 6 server.
    EXPECT_EQ(IISCreateSite({}).value, 0);
    EXPECT_EQ(IISGetSiteList().value, "");
    EXPECT_EQ(IISGetProperty(1, true, "", "x").value, "!ERROR!");
    EXPECT_EQ(IISSetProperty(1, true, "", "x", "y").value, 0);
    EXPECT_EQ(IISCreateVirtualFolder({}).value, 0);
    EXPECT_EQ(IISDeleteVirtualFolder(1, "").value, 0);
    EXPECT_EQ(IISGetSiteState(1).value, -1);
    EXPECT_EQ(IISControlSite(1, 0).value, 0);
    EXPECT_EQ(IISDeleteSite(1).value, 0);
    EXPECT_EQ(IISGetSiteIndex("x").value, 0);
    EXPECT_EQ(IISGetAnonymousUser().value, "");
    const IisAnswer<int> free = IISGetFreeSiteNumber();
    EXPECT_EQ(free.value, -1);
    // The reason names the export that was looked for.
    EXPECT_EQ(free.failure, "The IIS library has no GetIISUniqueAccountID");
}

TEST_F(Iis7Operations, ALibraryThatCannotBeWrittenRaises) {
    IisVersionKey version(7, 5);
    // The folder does not exist, so the file cannot be created in it.
    SetVariable("SUPPORTDIR", support / "missing\\folder\\", "Test");
    EXPECT_THROW(IsIis7Available(), std::exception);
    // The mark must stay off after a failed write, or later operations would count on a file that
    // is not there.
    EXPECT_FALSE(IisAdmin().IisWrapperExtracted);
}

} // namespace
