// The wrapper library as the engine loads it, its exports called under Wine against the fake
// administration server (registered in the prefix) and the fake appcmd.exe.
#include "ahadmin_wrapper.h"
#include "apphost_ids.h"
#include "apphost_interfaces.h"
#include "iis_fakes.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace fakeiis;

// The server-wide configuration path; settings of a site or folder are looked up under it, as in
// kRoot + "/Shop/store".
constexpr const char* kRoot = "MACHINE/WEBROOT/APPHOST";

// Loads the library at run time and finds its exports by name, so a renamed or undecorated export
// shows up here. Pointers from Get are valid only while this object holds the module.
class WrapperLibrary {
public:
    WrapperLibrary() : module_(LoadLibraryA((kvt::test::OutDir() + "ahadmin_wrapper.dll").c_str())) {}
    ~WrapperLibrary() {
        if (module_) FreeLibrary(module_);
    }
    template <class Function>
    Function Get(const char* name) const {
        // Nothing checks that Function matches the export, and a missing name gives a null
        // pointer. The step through void* avoids compiler warnings about casts between unlike
        // function types.
        return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
    }
    HMODULE module() const { return module_; }

private:
    HMODULE module_;
};

// The wrapper asks a real server for these objects: each identifier must be the platform's own, which the
// fake server declares independently.
TEST(AdministrationIdentifiers, AreThePlatformsPublishedValues) {
    struct Case {
        const char* what;
        const GUID& wrapper;
        const GUID& published;
    };
    const Case cases[] = {
        {"writable admin manager class", apphost::kWritableAdminManagerClass, fakeiis::kWritableAdminManagerClass},
        {"admin manager", apphost::kAdminManagerId, fakeiis::kAdminManagerId},
        {"writable admin manager", apphost::kWritableAdminManagerId, fakeiis::kWritableAdminManagerId},
        {"element", apphost::kElementId, fakeiis::kElementId},
        {"element collection", apphost::kElementCollectionId, fakeiis::kElementCollectionId},
        {"property", apphost::kPropertyId, fakeiis::kPropertyId},
    };
    for (const Case& c : cases) EXPECT_TRUE(IsEqualGUID(c.wrapper, c.published)) << c.what;
}

// Google Test builds a new fixture for each test, so the library is loaded and released around
// each one. The fakes are locals of the test bodies and are therefore undone before the release.
class WrapperExports : public ::testing::Test {
protected:
    // A fatal failure in SetUp skips the test body, so no export is looked up in a library that
    // did not load.
    void SetUp() override { ASSERT_NE(library.module(), nullptr); }

    // Fixes the address, host, ports and a timeout of 120 seconds, and leaves open only what the
    // tests vary. The number is text because the export also takes words there.
    int CreateSite(const char* name, const char* number, bool unlimited = false, int maxConnections = 50,
                   bool logging = true) {
        auto create = library.Get<ahadmin::CreateIISSiteFn>("CreateIISSite");
        return create(name, number, "10.0.0.5", "www.example.test", "8080", "8443", 120, 1, logging, 1, 1,
                      unlimited, 0, maxConnections, 2);
    }

    std::string SiteList() {
        // Filled with 'x' so that the terminating zero has to come from the wrapper and not from a
        // cleared buffer.
        std::vector<char> buffer(ahadmin::kTextBufferSize, 'x');
        EXPECT_EQ(library.Get<ahadmin::GetIISSiteListFn>("GetIISSiteList")(buffer.data(), ahadmin::kTextBufferSize), 1);
        return buffer.data();
    }

    WrapperLibrary library;
};

TEST_F(WrapperExports, CreateIISSiteWritesTheSiteAndItsLocationSettings) {
    // Starts with another site, so the new one must be added beside existing content.
    FakeIisServer server(SitesState({{"Default Web Site", 1}}));
    ASSERT_EQ(CreateSite("Shop", "7"), 1);

    const ConfigState state = server.State();
    const auto site = state.Site("Shop");
    ASSERT_TRUE(site);
    EXPECT_EQ(site->Get("id"), "7");
    const auto application = site->Entry("path", "/");
    ASSERT_TRUE(application);
    const auto root = application->Entry("path", "/");
    ASSERT_TRUE(root);
    // The folder is named after the host, not the site, and %systemdrive% is stored unexpanded.
    EXPECT_EQ(root->Get("physicalPath"), "%systemdrive%\\inetpub\\wwwroot\\www.example.test");
    const auto bindings = site->Child("bindings");
    ASSERT_TRUE(bindings->Entry("protocol", "http"));
    // Address, port and host are joined with colons; the https binding differs only in its port,
    // 8443 instead of 8080.
    EXPECT_EQ(bindings->Entry("protocol", "http")->Get("bindingInformation"), "10.0.0.5:8080:www.example.test");
    EXPECT_EQ(bindings->Entry("protocol", "https")->Get("bindingInformation"), "10.0.0.5:8443:www.example.test");
    EXPECT_EQ(site->Child("limits")->Get("maxConnections"), "50");
    // The 120 seconds are stored as a time span of hours, minutes and seconds.
    EXPECT_EQ(site->Child("limits")->Get("connectionTimeout"), "00:02:00");
    EXPECT_EQ(site->Child("logFile")->Get("enabled"), "true");

    ConfigState located = server.State();
    // These settings belong to a location, the root path plus the site's name, and not to the
    // site's entry in the sites section.
    const std::string location = std::string(kRoot) + "/Shop";
    EXPECT_EQ(located.Section(location, "system.webServer/httpProtocol")->Get("allowKeepAlive"), "true");
    EXPECT_EQ(located.Section(location, "system.webServer/httpLogging")->Get("selectiveLogging"), "LogSuccessful");
    EXPECT_EQ(located.Section(location, "system.webServer/httpLogging")->Get("dontLog"), "false");
}

TEST_F(WrapperExports, CreateIISSiteChangesAnExistingSiteInsteadOfAddingASecond) {
    FakeIisServer server(SitesState({{"Shop", 3}}));
    ASSERT_EQ(CreateSite("Shop", "3", true, 0, false), 1);
    // The first call fills in a site that has no bindings yet, the second meets the bindings just
    // written. Both must leave one site with two bindings, http and https.
    ASSERT_EQ(CreateSite("Shop", "3", true, 0, false), 1);

    ConfigState state = server.State();
    EXPECT_EQ(state.Section(kRoot, "system.applicationHost/sites")->entries.size(), 1u);
    EXPECT_EQ(state.Site("Shop")->Child("bindings")->entries.size(), 2u);
    // The largest 32-bit unsigned number means no limit; the 0 passed as maximum is not what gets
    // stored.
    EXPECT_EQ(state.Site("Shop")->Child("limits")->Get("maxConnections"), "4294967295");
    EXPECT_EQ(state.Site("Shop")->Child("logFile")->Get("enabled"), "false");
    EXPECT_EQ(state.Section(std::string(kRoot) + "/Shop", "system.webServer/httpLogging")->Get("selectiveLogging"),
              "LogAll");
}

TEST_F(WrapperExports, ASiteNumberThatIsNoNumberTakesTheSmallestUnusedId) {
    // With 1, 2 and 4 taken, the gap at 3 is used before anything past the highest id.
    FakeIisServer server(SitesState({{"A", 1}, {"B", 2}, {"D", 4}}));
    ASSERT_EQ(CreateSite("New", "new"), 1);
    EXPECT_EQ(server.State().Site("New")->Get("id"), "3");

    int free = 0;
    ASSERT_EQ(library.Get<ahadmin::GetIISUniqueAccountIDFn>("GetIISUniqueAccountID")(&free), 1);
    // The new site has filled the gap, so 1 to 4 are taken and 5 is the next free id.
    EXPECT_EQ(free, 5);
}

TEST_F(WrapperExports, QueriesReadSitesAndTheAnonymousUser) {
    FakeIisServer server(SitesState({{"Default Web Site", 1}, {"Shop", 9}}) +
                         "section MACHINE/WEBROOT/APPHOST|"
                         "system.webServer/security/authentication/anonymousAuthentication\n"
                         "  prop userName\tIUSR\n");
    // Names are joined by the literal text $NEWLINE$, not by a line break, and none follows the
    // last name.
    EXPECT_EQ(SiteList(), "Default Web Site$NEWLINE$Shop");

    auto index = library.Get<ahadmin::GetIISSiteIndexFn>("GetIISSiteIndex");
    // A value no lookup here should give, so the result must have been written by the export.
    int found = -5;
    // The lookup ignores case and yields the site's id, 9, not its position in the list.
    EXPECT_EQ(index("shop", &found), 1);
    EXPECT_EQ(found, 9);
    // An unknown name still counts as success and is told by the 0 in the output, unlike the calls
    // that take a site number and fail with kSiteNotFound.
    EXPECT_EQ(index("Missing", &found), 1);
    EXPECT_EQ(found, 0);

    std::vector<char> user(ahadmin::kTextBufferSize);
    EXPECT_EQ(library.Get<ahadmin::GetIISAnonUserFn>("GetIISAnonUser")(user.data(), ahadmin::kTextBufferSize), 1);
    EXPECT_STREQ(user.data(), "IUSR");
    // Nothing was changed, so nothing was committed.
    for (const std::string& line : server.Log()) EXPECT_NE(line, "CommitChanges");
}

TEST_F(WrapperExports, PropertiesAreAppSettingsOfTheSiteOrFolder) {
    FakeIisServer server(SitesState({{"Shop", 2}}));
    auto set = library.Get<ahadmin::SetIISPropertyFn>("SetIISProperty");
    auto get = library.Get<ahadmin::GetIISPropertyFn>("GetIISProperty");
    ASSERT_EQ(set(2, "app", "Mode", "fast"), 1);
    // Setting the same name again must replace the value; the entry count of 1 further down proves
    // that no second entry was added.
    ASSERT_EQ(set(2, "app", "Mode", "slow"), 1);
    // An empty folder addresses the site itself, so this "Mode" lives apart from the one of "app".
    ASSERT_EQ(set(2, "", "Mode", "site"), 1);

    std::vector<char> value(ahadmin::kTextBufferSize);
    EXPECT_EQ(get(2, "app", "Mode", value.data(), ahadmin::kTextBufferSize), 1);
    EXPECT_STREQ(value.data(), "slow");
    EXPECT_EQ(get(2, "", "Mode", value.data(), ahadmin::kTextBufferSize), 1);
    EXPECT_STREQ(value.data(), "site");
    EXPECT_EQ(server.State().Section(std::string(kRoot) + "/Shop/app", "appSettings")->entries.size(), 1u);

    EXPECT_EQ(get(2, "app", "Other", value.data(), ahadmin::kTextBufferSize), 0);
    EXPECT_EQ(GetLastError(), ahadmin::kPropertyNotFound);
    // The buffer still held "site" from the call before, so an empty text shows that a failed read
    // clears it.
    EXPECT_STREQ(value.data(), "");
    // No site has number 42; the error must tell this apart from a property missing on a known
    // site.
    EXPECT_EQ(get(42, "", "Mode", value.data(), ahadmin::kTextBufferSize), 0);
    EXPECT_EQ(GetLastError(), ahadmin::kSiteNotFound);
}

// One way of creating the folder: the mode and pool passed in, and where the folder is expected to
// end up.
struct FolderCase {
    int appMode;
    const char* appPool;
    bool application;  // an application of the folder's path, or a folder of the root application
};

// Joins the fixture that loads the library with the parameter interface, so the test has both the
// exports and GetParam.
class FolderCreation : public WrapperExports, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(FolderCreation, PlacesTheFolderAndWritesItsSettings) {
    const FolderCase c = GetParam();
    // The seeded pool has autoStart false, the opposite of what a newly made pool gets, so any
    // rewriting of it would show.
    FakeIisServer server(SitesState({{"Shop", 4}}) +
                         "section MACHINE/WEBROOT/APPHOST|system.applicationHost/applicationPools\n"
                         "  entry add\n    prop name\tExisting\n    prop autoStart\tfalse\n");
    auto create = library.Get<ahadmin::CreateIISSiteFolderFn>("CreateIISSiteFolder");
    // Only the mode and the pool vary between the cases; the settings checked further down must
    // come out the same for each.
    ASSERT_EQ(create("store", 4, "C:\\web\\store", 0, 1, 1, 0, 1, 1, c.appMode, 2, 1, "index.htm, default.asp",
                     "", 1, 0, 1, "xyz,.log=text/plain", c.appPool),
              1);

    ConfigState state = server.State();
    const auto site = state.Site("Shop");
    if (c.application) {
        const auto application = site->Entry("path", "/store");
        ASSERT_TRUE(application);
        // An application keeps its physical path in its own root entry "/", one level below the
        // application.
        EXPECT_EQ(application->Entry("path", "/")->Get("physicalPath"), "C:\\web\\store");
        EXPECT_EQ(application->Get("applicationPool"), c.appPool);
    } else {
        EXPECT_FALSE(site->Entry("path", "/store"));
        // Otherwise the folder is an entry "/store" inside the site's root application.
        EXPECT_EQ(site->Entry("path", "/")->Entry("path", "/store")->Get("physicalPath"), "C:\\web\\store");
    }
    const auto pools = state.Section(kRoot, "system.applicationHost/applicationPools");
    // Only "Fresh" is missing from the seeded pools, so only there must a pool be created.
    if (std::string(c.appPool) == "Fresh") {
        ASSERT_TRUE(pools->Entry("name", "Fresh"));
        EXPECT_EQ(pools->Entry("name", "Fresh")->Get("autoStart"), "true");
    }
    EXPECT_EQ(pools->Entry("name", "Existing")->Get("autoStart"), "false");

    const std::string location = std::string(kRoot) + "/Shop/store";
    EXPECT_EQ(state.Section(location, "system.webServer/handlers")->Get("accessPolicy"), "Read, Write, Script, Execute");
    EXPECT_EQ(state.Section(location, "system.webServer/directoryBrowse")->Get("enabled"), "false");
    EXPECT_EQ(state.Section(location, "system.webServer/httpLogging")->Get("dontLog"), "false");
    const auto defaults = state.Section(location, "system.webServer/defaultDocument");
    EXPECT_EQ(defaults->Get("enabled"), "true");
    ASSERT_EQ(defaults->Child("files")->entries.size(), 2u);
    // The comma list is split and the blank after the comma removed, or the value would be "
    // default.asp".
    EXPECT_EQ(defaults->Child("files")->entries[1]->Get("value"), "default.asp");
    const auto content = state.Section(location, "system.webServer/staticContent");
    EXPECT_EQ(content->Get("enableDocFooter"), "false");
    ASSERT_TRUE(content->Entry("fileExtension", "xyz"));
    // "xyz" has no "=", so its type stays empty, and no dot is put before the extension.
    EXPECT_EQ(content->Entry("fileExtension", "xyz")->Get("mimeType"), "");
    EXPECT_EQ(content->Entry("fileExtension", ".log")->Get("mimeType"), "text/plain");
    const std::string authentication = "system.webServer/security/authentication/";
    EXPECT_EQ(state.Section(location, authentication + "anonymousAuthentication")->Get("enabled"), "true");
    // One scheme differs from the other two, so mixing it up with either of them would fail.
    EXPECT_EQ(state.Section(location, authentication + "windowsAuthentication")->Get("enabled"), "false");
    EXPECT_EQ(state.Section(location, authentication + "basicAuthentication")->Get("enabled"), "true");
}

INSTANTIATE_TEST_SUITE_P(Modes, FolderCreation,
                         ::testing::Values(FolderCase{0, "", false}, FolderCase{3, "Fresh", true},
                                           FolderCase{1, "Existing", true}));

TEST_F(WrapperExports, DeletesRemoveOnlyTheirElement) {
    FakeIisServer server(SitesState({{"A", 1}, {"B", 2}}));
    auto createFolder = library.Get<ahadmin::CreateIISSiteFolderFn>("CreateIISSiteFolder");
    // Mode 2 with an empty pool name makes an application, as the check on the site's "/app" entry
    // confirms.
    ASSERT_EQ(createFolder("app", 2, "C:\\app", 0, 1, 0, 0, 0, 0, 2, 1, 0, "", "", 1, 0, 0, "", ""), 1);
    ASSERT_TRUE(server.State().Site("B")->Entry("path", "/app"));

    EXPECT_EQ(library.Get<ahadmin::DeleteIISSiteFolderFn>("DeleteIISSiteFolder")(2, "app"), 1);
    EXPECT_FALSE(server.State().Site("B")->Entry("path", "/app"));
    // The root application must outlive the removal of the one beside it.
    EXPECT_TRUE(server.State().Site("B")->Entry("path", "/"));

    EXPECT_EQ(library.Get<ahadmin::DeleteIISSiteFn>("DeleteIISSite")(1), 1);
    EXPECT_FALSE(server.State().Site("A"));
    EXPECT_TRUE(server.State().Site("B"));
    // Deleting is not repeatable: the second call for the same number fails because the site is
    // gone.
    EXPECT_EQ(library.Get<ahadmin::DeleteIISSiteFn>("DeleteIISSite")(1), 0);
    EXPECT_EQ(GetLastError(), ahadmin::kSiteNotFound);
}

// The text the fake tool prints and the number the export must make of it.
struct StateCase {
    const char* printed;
    int state;
};

class SiteStates : public WrapperExports, public ::testing::WithParamInterface<StateCase> {};

TEST_P(SiteStates, ComeFromTheToolsPrintedState) {
    // The export takes a number, but the tool is called with a name, so the server must be there
    // to supply it.
    FakeIisServer server(SitesState({{"Default Web Site", 1}}));
    FakeAppCmd tool(GetParam().printed);
    int state = 99;
    const int result = library.Get<ahadmin::GetIISSiteStateFn>("GetIISSiteState")(1, &state);
    // Saved at once, since WhyNotStarted makes system calls that would overwrite it.
    const DWORD error = GetLastError();
    ASSERT_EQ(result, 1) << "error " << error << "; " << FakeAppCmd::WhyNotStarted();
    EXPECT_EQ(state, GetParam().state);
    // Exactly one run is expected, with the name in quotes because it contains blanks.
    EXPECT_EQ(tool.Calls(), std::vector<std::string>{"list site \"Default Web Site\" /text:state"});
}

// A text that is neither Started nor Stopped gives -1, yet the call itself still returns 1.
INSTANTIATE_TEST_SUITE_P(Printed, SiteStates,
                         ::testing::Values(StateCase{"Started", 0}, StateCase{"Stopped", 1},
                                           StateCase{"Unknown", -1}));

// An action number and the command lines it must lead to, in order.
struct ActionCase {
    int action;
    std::vector<std::string> calls;
};

class SiteActions : public WrapperExports, public ::testing::WithParamInterface<ActionCase> {};

TEST_P(SiteActions, RunTheToolOncePerStep) {
    FakeIisServer server(SitesState({{"Shop", 5}}));
    FakeAppCmd tool;
    const int result = library.Get<ahadmin::ControlIISSiteFn>("ControlIISSite")(5, GetParam().action);
    const DWORD error = GetLastError();
    ASSERT_EQ(result, 1) << "error " << error << "; " << FakeAppCmd::WhyNotStarted();
    // The whole list is compared, so an extra, missing or reordered run fails too.
    EXPECT_EQ(tool.Calls(), GetParam().calls);
}

INSTANTIATE_TEST_SUITE_P(
    Actions, SiteActions,
    ::testing::Values(ActionCase{0, {"start site \"Shop\""}}, ActionCase{1, {"stop site \"Shop\""}},
                      ActionCase{2, {"start site \"Shop\"", "stop site \"Shop\""}},
                      ActionCase{3, {"start site \"Shop\"", "start site \"Shop\""}}));

TEST_F(WrapperExports, WithoutTheToolStatesAndActionsFailWithCannotCallAppCmd) {
    FakeIisServer server(SitesState({{"Shop", 5}}));
    // Clears away a tool that may lie there; the result is ignored because normally there is none.
    // With the server in place, the tool is the only thing the calls lack.
    DeleteFileA(FakeAppCmd::ToolPath().c_str());
    int state = 0;
    EXPECT_EQ(library.Get<ahadmin::GetIISSiteStateFn>("GetIISSiteState")(5, &state), 0);
    EXPECT_EQ(GetLastError(), ahadmin::kCannotCallAppCmd);
    EXPECT_STREQ(ahadmin::ErrorText(GetLastError()), "Cannot call AppCmd");
    // The output must change from 0 to -1, since 0 would read as a started site.
    EXPECT_EQ(state, -1);
    EXPECT_EQ(library.Get<ahadmin::ControlIISSiteFn>("ControlIISSite")(5, 0), 0);
    EXPECT_EQ(GetLastError(), ahadmin::kCannotCallAppCmd);
}

TEST_F(WrapperExports, AnUnreachableServerFailsEveryExportWithItsReason) {
    // No fake registered and no state: creating the administration object fails.
    int number = 7;
    EXPECT_EQ(library.Get<ahadmin::GetIISUniqueAccountIDFn>("GetIISUniqueAccountID")(&number), 0);
    // Any nonzero code will do, as the reason comes from the failed creation of the object.
    EXPECT_NE(GetLastError(), 0u);
    EXPECT_EQ(number, -1);
    EXPECT_EQ(CreateSite("Shop", "1"), 0);
    std::vector<char> buffer(16, 'x');
    EXPECT_EQ(library.Get<ahadmin::GetIISSiteListFn>("GetIISSiteList")(buffer.data(), 16), 0);
    // The buffer began as 'x' throughout, so failure must leave an empty text and not the old
    // content.
    EXPECT_STREQ(buffer.data(), "");
}

TEST_F(WrapperExports, LongListsAreCutToTheBuffer) {
    FakeIisServer server(SitesState({{"Alpha", 1}, {"Beta", 2}}));
    std::vector<char> buffer(8, 'x');
    EXPECT_EQ(library.Get<ahadmin::GetIISSiteListFn>("GetIISSiteList")(buffer.data(), 8), 1);
    // Of "Alpha$NEWLINE$Beta", seven characters and the terminating zero fit into 8 bytes. The cut
    // may fall inside a separator, and the call still reports success.
    EXPECT_STREQ(buffer.data(), "Alpha$N");
}

} // namespace
