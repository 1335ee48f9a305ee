// The IIS statements run by the executor against the IIS 6 road with a metabase held in memory: how the
// fields reach the operations, which server they go to, and what a failure leaves for the script.
#include "executor_fixture.h"
#include "fake_metabase.h"

#include "script/variables.h"
#include "services/iis_admin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace kvt::test;

// These tests run scripts through the executor while a FakeMetabase stands in for the web server,
// then look at both ends: the objects, calls and server names the fake recorded, and the variables
// the script is left with. The fixture installs the fake after the base set-up and withdraws it
// before the base tear-down, and each test starts with site 1, "Default Web Site". Failures are
// provoked by adding names to the fake's failing set before the run.
Stmt Set(const std::string& name, const std::string& value) { return {"Set Variable", {name, value}}; }

bool Logged(const FakeMetabase& metabase, const std::string& line) {
    return std::find(metabase.log.begin(), metabase.log.end(), line) != metabase.log.end();
}

class IisStatements : public ExecutorFixture {
protected:
    void SetUp() override {
        ExecutorFixture::SetUp();
        // After the composition root, which puts every seam back to its default.
        scope.emplace(metabase);
        // IIS setup records its version under this key, so a leftover must not steer the
        // statements. The result is not checked because the key is usually absent.
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\INetStp");
        metabase.AddSite(1, "Default Web Site");
    }
    void TearDown() override {
        // Taken out in the reverse order of SetUp, while the base fixture still stands.
        scope.reset();
        ExecutorFixture::TearDown();
    }
    // Declared before the scope, so it is destroyed after it and the scope cannot outlive the fake
    // it refers to.
    FakeMetabase metabase;
    // Optional because the scope must begin inside SetUp, after the base class has run, and not
    // when the fixture is constructed.
    std::optional<FakeMetabaseScope> scope;
};

TEST_F(IisStatements, CreateIISSiteHandsOnItsFifteenFields) {
    const uint32_t code = Run({
        Set("PORT", "8080"),
        {"Create IIS Site",
         {"Shop $PORT$", "new", "10.1.1.1", "shop.test", "$PORT$", "8443", "90", "TRUE", "FALSE", "FALSE", "FALSE",
          "FALSE", "TRUE", "25", "1"}},
    });
    EXPECT_EQ(code, 0u);
    // Site 1 is taken by the fixture, so the new site gets number 2. The at() calls below throw
    // when a property was not written, which fails the test.
    const auto& site = metabase.objects["w3svc/2"].properties;
    EXPECT_EQ(site.at("ServerComment"), "Shop 8080");
    // A binding is address:port:host, though the statement gives the host in field 4 and the port
    // in field 5.
    EXPECT_EQ(site.at("ServerBindings"), "10.1.1.1:8080:shop.test");
    EXPECT_EQ(site.at("SecureBindings"), "10.1.1.1:8443:shop.test");
    EXPECT_EQ(site.at("ConnectionTimeout"), "90");
    EXPECT_EQ(site.at("AllowKeepAlive"), "True");
    EXPECT_EQ(site.at("LogType"), "0");
    EXPECT_EQ(site.at("MaxConnections"), "25");
    EXPECT_EQ(site.at("ServerSize"), "1");
    EXPECT_EQ(GetVariable("LASTERROR"), "");
}

TEST_F(IisStatements, EveryStatementGoesToTheServerIISHOSTNamesAtThatMoment) {
    Run({
        {"Get IIS Site List", {"LIST"}},
        Set("IISHOST", "web01"),
        {"Delete IIS Site", {"1"}},
        Set("IISHOST", "web02"),
        {"Get IIS Site Index", {"Default Web Site", "INDEX"}},
    });
    // The first statement runs before IISHOST is set and goes to localhost. Comparing the whole
    // list also shows that each statement connects once.
    EXPECT_EQ(metabase.servers, (std::vector<std::string>{"localhost", "web01", "web02"}));
}

TEST_F(IisStatements, CreateVirtualFolderSplitsItsBarFields) {
    metabase.objects["w3svc/AppPools"].className = "IISApplicationPools";
    Run({{"Create Virtual Folder",
          {"app", "C:\\web\\app", "FALSE", "TRUE", "FALSE", "TRUE", "TRUE", "FALSE", "3|AppPool", "2|0", "TRUE",
           "index.htm", "", "TRUE", "FALSE", "FALSE", "xyz", "1"}}});
    const auto& folder = metabase.objects["w3svc/1/Root/app"];
    EXPECT_EQ(folder.properties.at("Path"), "C:\\web\\app");
    EXPECT_EQ(folder.properties.at("EnableDirBrowsing"), "True");
    EXPECT_EQ(folder.properties.at("AccessExecute"), "True");
    EXPECT_EQ(folder.properties.at("AppPoolId"), "AppPool");
    EXPECT_EQ(folder.properties.at("DefaultDoc"), "index.htm");
    // The field gives an extension without a type, and the entry still gets its equals sign.
    EXPECT_EQ(folder.mimeMap, std::vector<std::string>{"xyz="});
    EXPECT_TRUE(Logged(metabase, "Call w3svc/1/Root/app AppCreate2 1"));
}

TEST_F(IisStatements, PropertiesAndTheSiteIndexComeBackIntoVariables) {
    metabase.objects["w3svc/1"].properties["AnonymousUserName"] = "ignored";
    // The rename comes first, so the later queries must see the new name. A result variable may be
    // written with or without dollar signs: "$NAME$" fills NAME just as "INDEX" fills INDEX.
    Run({
        {"Set IIS Property", {"TRUE", "", "1", "", "ServerComment", "Renamed"}},
        {"Get IIS Property", {"TRUE", "", "1", "", "ServerComment", "$NAME$"}},
        {"Get IIS Property", {"TRUE", "", "one", "", "ServerComment", "NOTANUMBER"}},
        {"Get IIS Site Index", {"Renamed", "INDEX"}},
        {"Get IIS Site List", {"$LIST$"}},
        {"Control IIS Site", {"1", "1"}},
    }, {}, {"NAME", "NOTANUMBER", "INDEX"});
    EXPECT_EQ(GetVariable("NAME"), "Renamed");
    // "one" is no site number, so the query answers with the error text instead of a property.
    EXPECT_EQ(GetVariable("NOTANUMBER"), "!ERROR!");
    EXPECT_EQ(GetVariable("INDEX"), "1");
    EXPECT_EQ(GetVariable("LIST"), "Renamed");
    EXPECT_TRUE(Logged(metabase, "Call w3svc/1 Stop"));
}

TEST_F(IisStatements, AnUnreachableServerFailsTheQueriesWithErrorAndTheRunGoesOn) {
    metabase.failing.insert("connect");
    const uint32_t code = Run({
        Set("IISHOST", "nowhere.test"),
        {"Get IIS Site List", {"LIST"}},
        {"Get IIS Site Index", {"Shop", "INDEX"}},
        {"IIS Anonymous User", {"ANON"}},
        {"Get IIS Property", {"TRUE", "", "1", "", "ServerComment", "PROPERTY"}},
        Set("REACHED", "yes"),
    }, {}, {"PROPERTY", "REACHED"});
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(GetVariable("LIST"), "!ERROR!");
    EXPECT_EQ(GetVariable("INDEX"), "!ERROR!");
    EXPECT_EQ(GetVariable("ANON"), "!ERROR!");
    EXPECT_EQ(GetVariable("PROPERTY"), "!ERROR!");
    EXPECT_EQ(GetVariable("REACHED"), "yes");
    // The Set Variable after the failures did not clear the message, which names the server that
    // was tried.
    EXPECT_NE(GetVariable("LASTERROR").find("nowhere.test"), std::string::npos) << GetVariable("LASTERROR");
}

TEST_F(IisStatements, FailedChangesAreReportedInLastErrorAndTheRunGoesOn) {
    // The entry names the object and the operation, so only SetInfo on site 1 fails.
    metabase.failing.insert("w3svc/1:SetInfo");
    Run({{"Set IIS Property", {"TRUE", "", "1", "", "ServerComment", "x"}}, Set("AFTER", "1")}, {}, {"AFTER"});
    EXPECT_NE(GetVariable("LASTERROR").find("SetInfo"), std::string::npos) << GetVariable("LASTERROR");
    EXPECT_EQ(GetVariable("AFTER"), "1");

    Run({{"Delete IIS Site", {"first"}}});
    EXPECT_NE(GetVariable("LASTERROR"), "");
    // Asked with count, because operator[] would create the missing object and hide a deletion.
    EXPECT_TRUE(metabase.objects.count("w3svc/1"));
}

TEST_F(IisStatements, AnonymousUserWithoutAVariableAsksNothing) {
    Run({{"IIS Anonymous User", {""}}});
    // With no variable to fill there is no reason to connect, so not even localhost is recorded.
    EXPECT_TRUE(metabase.servers.empty());
}

} // namespace
