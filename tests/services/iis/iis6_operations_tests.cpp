// The IIS 6 forms on a metabase held in memory: what each operation reads, writes and calls, and what it
// answers when the metabase refuses.
#include "fake_metabase.h"
#include "iis_fakes.h"

#include "services/iis_admin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Compares whole lines: "SetInfo w3svc/3" does not count as "SetInfo w3svc".
bool Logged(const FakeMetabase& metabase, const std::string& line) {
    return std::find(metabase.log.begin(), metabase.log.end(), line) != metabase.log.end();
}

class Iis6Operations : public ::testing::Test {
protected:
    void SetUp() override {
        // Without this key no IIS version is found, so the operations take the IIS 6 road and not
        // the wrapper library.
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\INetStp");
        IisAdmin().IISServerName = "localhost";
    }
    FakeMetabase metabase;
    // Must be declared after the metabase: members go in reverse order, so the connector pointing
    // into the metabase is taken out before the metabase itself ends.
    FakeMetabaseScope scope{metabase};
};

TEST_F(Iis6Operations, CreateSiteTakesTheFirstFreeNumberForANumberThatIsNone) {
    // Numbers 1 and 2 are taken, so the text "new", which is no number, leads to site 3.
    metabase.AddSite(1, "Default Web Site");
    metabase.AddSite(2, "Other");
    IisSiteSettings settings;
    settings.description = "Shop";
    settings.siteNumber = "new";
    settings.ipAddress = "10.0.0.1";
    settings.port = "80";
    settings.sslPort = "443";
    settings.hostHeader = "shop.test";
    // Unlimited wins over the limit of 10 set next to it: -1 is what reaches MaxConnections.
    settings.unlimited = true;
    settings.maxConnections = 10;
    settings.enableLogging = false;
    const IisAnswer<int> answer = IISCreateSite(settings);
    EXPECT_EQ(answer.value, 1) << answer.failure;
    EXPECT_TRUE(Logged(metabase, "Create IIsWebServer w3svc/3"));
    EXPECT_EQ(metabase.objects["w3svc/3"].properties["ServerComment"], "Shop");
    EXPECT_EQ(metabase.objects["w3svc/3"].properties["ServerBindings"], "10.0.0.1:80:shop.test");
    EXPECT_EQ(metabase.objects["w3svc/3"].properties["SecureBindings"], "10.0.0.1:443:shop.test");
    EXPECT_EQ(metabase.objects["w3svc/3"].properties["MaxConnections"], "-1");
    EXPECT_EQ(metabase.objects["w3svc/3"].properties["LogType"], "0");
    EXPECT_TRUE(Logged(metabase, "SetInfo w3svc/3"));
    // Neither extension was asked for: the service is left alone.
    EXPECT_FALSE(Logged(metabase, "SetInfo w3svc"));
}

TEST_F(Iis6Operations, CreateSiteChangesAnExistingSiteAndIgnoresRefusedExtensions) {
    metabase.AddSite(4, "Old");
    // The refused call on the service must not spoil the site: the answer stays 1 and the
    // service's SetInfo is still reached.
    metabase.failing.insert("w3svc:EnableWebServiceExtension");
    IisSiteSettings settings;
    settings.description = "New name";
    // Site 4 exists, so it is opened and changed, and no Create line may appear in the log.
    settings.siteNumber = "4";
    settings.enableAsp = true;
    settings.enableLogging = true;
    EXPECT_EQ(IISCreateSite(settings).value, 1);
    EXPECT_FALSE(Logged(metabase, "Create IIsWebServer w3svc/4"));
    EXPECT_EQ(metabase.objects["w3svc/4"].properties["ServerComment"], "New name");
    EXPECT_EQ(metabase.objects["w3svc/4"].properties["DontLog"], "0");
    EXPECT_TRUE(Logged(metabase, "SetInfo w3svc"));
}

TEST_F(Iis6Operations, TheAnonymousUserQueryNeverLeavesItsTemporarySiteBehind) {
    metabase.AddSite(1, "Default Web Site");
    // The question itself fails: the site made for it must still go.
    metabase.failing.insert("w3svc/2:AnonymousUserName");
    // Site 1 is taken, so the temporary site gets number 2, the one whose property refuses to be
    // read.
    const IisAnswer<std::string> failed = IISGetAnonymousUser();
    EXPECT_EQ(failed.value, "");
    EXPECT_TRUE(failed.Failed());
    EXPECT_TRUE(Logged(metabase, "Delete IIsWebServer w3svc/2"));
    EXPECT_EQ(metabase.objects.count("w3svc/2"), 0u);

    metabase.failing.clear();
    metabase.log.clear();
    // This time the failure comes earlier, when the new site is saved. Create has already put it
    // into the map, so the cleanup has to cover this step as well.
    metabase.failing.insert("w3svc/2:SetInfo");
    EXPECT_TRUE(IISGetAnonymousUser().Failed());
    EXPECT_EQ(metabase.objects.count("w3svc/2"), 0u);
}

TEST_F(Iis6Operations, TheAnonymousUserIsReadFromAFreshSite) {
    metabase.AddSite(1, "Default Web Site");
    // The fake's Create changes just the class of an existing entry, so this seeded user name
    // shows through the temporary site as if the server had supplied it.
    metabase.objects["w3svc/2"].properties["AnonymousUserName"] = "IUSR_HOST";
    metabase.objects["w3svc/2"].className = "Placeholder";  // not a site: number 2 is free
    const IisAnswer<std::string> answer = IISGetAnonymousUser();
    EXPECT_EQ(answer.value, "IUSR_HOST") << answer.failure;
    EXPECT_EQ(metabase.objects.count("w3svc/2"), 0u);
}

// The calls are the complete log expected for the action, in order.
struct ControlCase {
    int action;
    std::vector<std::string> calls;
};

class Iis6Control : public Iis6Operations, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(Iis6Control, StartsBeforePausingOrContinuing) {
    // AddSite writes straight into the map and logs nothing, so the log compared below holds just
    // what IISControlSite did.
    metabase.AddSite(1, "Site", "4");
    EXPECT_EQ(IISControlSite(1, GetParam().action).value, 1);
    EXPECT_EQ(metabase.log, GetParam().calls);
}

// Actions 0 and 1 are a single Start or Stop; 2 and 3 send Start first and then Pause or Continue.
INSTANTIATE_TEST_SUITE_P(Actions, Iis6Control,
                         ::testing::Values(ControlCase{0, {"Call w3svc/1 Start"}}, ControlCase{1, {"Call w3svc/1 Stop"}},
                                           ControlCase{2, {"Call w3svc/1 Start", "Call w3svc/1 Pause"}},
                                           ControlCase{3, {"Call w3svc/1 Start", "Call w3svc/1 Continue"}}));

TEST_F(Iis6Operations, ControlFailsWithoutAStateAndCallsNothing) {
    // Site 9 does not exist. The state query answers -1, and the control must stop there with 0
    // and a reason, before any Start is logged.
    EXPECT_EQ(IISGetSiteState(9).value, -1);
    const IisAnswer<int> answer = IISControlSite(9, 0);
    EXPECT_EQ(answer.value, 0);
    EXPECT_TRUE(answer.Failed());
    EXPECT_TRUE(metabase.log.empty());
}

TEST_F(Iis6Operations, VirtualFolderSettingsMimeMapAndApplication) {
    metabase.AddSite(1, "Site");
    // The container that the new pool is created in. The next test leaves it out, and there the
    // pool cannot be assigned.
    metabase.objects["w3svc/AppPools"].className = "IISApplicationPools";
    IisFolderSettings s;
    s.site = 1;
    s.path = "shop";
    s.physicalPath = "C:\\shop";
    s.accessRead = true;
    // The setting is turned round on its way to the metabase: visits not logged become DontLog
    // "True".
    s.logVisits = false;
    s.appMode = 3;
    // Level 1 gives scripts but not programs: AccessScript is "True" and AccessExecute "False".
    s.scriptLevel = 1;
    s.docFooter = "";
    // Entries are split at commas and then at the equals sign. "xyz" has none and gets an empty
    // type; ".log" keeps its dot.
    s.mimeMap = "xyz,.log=text/plain";
    s.appPool = "ShopPool";
    const IisAnswer<int> answer = IISCreateVirtualFolder(s);
    EXPECT_EQ(answer.value, 1) << answer.failure;
    // The reference stays good while other entries are added, since std::map does not move its
    // elements. Indexing would make a missing entry, so the class check below is what proves the
    // folder was created.
    FakeMetabaseObjectData& folder = metabase.objects["w3svc/1/Root/shop"];
    EXPECT_EQ(folder.className, "IIsWebVirtualDir");
    EXPECT_EQ(folder.properties["Path"], "C:\\shop");
    EXPECT_EQ(folder.properties["DontLog"], "True");
    EXPECT_EQ(folder.properties["AccessScript"], "True");
    EXPECT_EQ(folder.properties["AccessExecute"], "False");
    EXPECT_EQ(folder.properties["EnableDocFooter"], "False");
    EXPECT_EQ(folder.properties["AppPoolId"], "ShopPool");
    EXPECT_EQ(folder.properties["AppFriendlyName"], "ShopPool");
    EXPECT_TRUE(Logged(metabase, "Create IISApplicationPool w3svc/AppPools/ShopPool"));
    // Mode 3 ends as argument 1 of AppCreate2; mode 1 in the next test ends as 0.
    EXPECT_TRUE(Logged(metabase, "Call w3svc/1/Root/shop AppCreate2 1"));
    EXPECT_EQ(folder.mimeMap, (std::vector<std::string>{"xyz=", ".log=text/plain"}));
}

TEST_F(Iis6Operations, ARefusedPoolLeavesThePoolOutButNotTheFriendlyName) {
    metabase.AddSite(1, "Site");
    IisFolderSettings s;
    s.site = 1;
    s.appMode = 1;
    s.appPool = "Pool";
    EXPECT_EQ(IISCreateVirtualFolder(s).value, 1);
    // With no path set, the settings go to the site's Root itself.
    FakeMetabaseObjectData& root = metabase.objects["w3svc/1/Root"];
    // Uses count, because reading through the index would insert the very property that must be
    // missing.
    EXPECT_EQ(root.properties.count("AppPoolId"), 0u);
    EXPECT_EQ(root.properties["AppFriendlyName"], "Pool");
    EXPECT_TRUE(Logged(metabase, "Call w3svc/1/Root AppCreate2 0"));
}

TEST_F(Iis6Operations, QueriesListAndFindSites) {
    metabase.AddSite(1, "Default Web Site");
    metabase.AddSite(5, "Shop");
    // A direct child of the service that is no site; it must not turn up in the list.
    metabase.objects["w3svc/Filters"].className = "IIsFilters";
    EXPECT_EQ(IISGetSiteList().value, "Default Web Site$NEWLINE$Shop");
    EXPECT_EQ(IISGetSiteIndex("Shop").value, 5);
    EXPECT_EQ(IISGetSiteIndex("None").value, 0);
    // The search fills gaps: with 1 and 5 taken the answer is 2, not 6.
    EXPECT_EQ(IISGetFreeSiteNumber().value, 2);
    // The state is the status text "2" that AddSite stores by default, read as a number.
    EXPECT_EQ(IISGetSiteState(5).value, 2);
}

// Only a site that is not there makes its number free: a site the server refuses to show is taken as far
// as the search can tell, so the search fails with the server's reason instead of offering its number.
TEST_F(Iis6Operations, AFreeSiteNumberIsOneNoSiteHasNotOneThatCannotBeRead) {
    metabase.AddSite(1, "Default Web Site");
    // The bare path makes Open raise a refusal in place of MetabaseNotFound.
    metabase.failing.insert("w3svc/2");
    const IisAnswer<int> refused = IISGetFreeSiteNumber();
    EXPECT_EQ(refused.value, -1);
    EXPECT_NE(refused.failure.find("fake metabase refuses w3svc/2"), std::string::npos) << refused.failure;
    metabase.failing.clear();
    EXPECT_EQ(IISGetFreeSiteNumber().value, 2);
}

TEST_F(Iis6Operations, PropertiesOfSitesAndFolders) {
    metabase.AddSite(1, "Site");
    metabase.objects["w3svc/1/Root/app"].className = "IIsWebVirtualDir";
    // The flag chooses the target: false takes the folder "app" below the site's Root, true in the
    // lines below takes the site itself and an empty path.
    EXPECT_EQ(IISSetProperty(1, false, "app", "AuthFlags", "5").value, 1);
    EXPECT_EQ(IISGetProperty(1, false, "app", "AuthFlags").value, "5");
    EXPECT_EQ(IISGetProperty(1, true, "", "ServerComment").value, "Site");
    const IisAnswer<std::string> missing = IISGetProperty(1, true, "", "Nothing");
    // The marker text is the value of a failed read, so an empty property can still be told from
    // an error.
    EXPECT_EQ(missing.value, "!ERROR!");
    EXPECT_TRUE(missing.Failed());
}

TEST_F(Iis6Operations, AnUnreachableServerGivesEveryFailureValue) {
    IisAdmin().IISServerName = "far.example.test";
    // Refuses the connection itself, so each operation falls back to its own failure value: 0
    // where a site index or success is asked for, -1 for a state or a free number, and an empty
    // text or "!ERROR!" for texts.
    metabase.failing.insert("connect");
    EXPECT_EQ(IISGetSiteList().value, "");
    EXPECT_TRUE(IISGetSiteList().Failed());
    EXPECT_EQ(IISGetSiteIndex("x").value, 0);
    EXPECT_EQ(IISGetFreeSiteNumber().value, -1);
    EXPECT_EQ(IISGetSiteState(1).value, -1);
    EXPECT_EQ(IISDeleteSite(1).value, 0);
    EXPECT_EQ(IISGetProperty(1, true, "", "x").value, "!ERROR!");
    const IisAnswer<std::string> user = IISGetAnonymousUser();
    EXPECT_EQ(user.value, "");
    EXPECT_NE(user.failure.find("far.example.test"), std::string::npos);
    // The connector notes the server's name before it refuses, so the name can be checked although
    // no connection was made.
    EXPECT_EQ(metabase.servers.back(), "far.example.test");
}

} // namespace
