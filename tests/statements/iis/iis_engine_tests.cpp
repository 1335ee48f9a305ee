// The IIS statements in the real engine under Wine with IIS 7.5 in the prefix's registry: the engine
// writes its wrapper library into the support folder, loads it for every statement, and the library
// works on the fake administration server registered in the prefix and starts the fake appcmd.exe; the
// launch probe stands in for aspnet_regiis. Each script checks the values it read itself.
#include "iis_fakes.h"
#include "launch_probe.h"
#include "script_builder.h"
#include "setup_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace kvt::test;
using namespace fakeiis;

// Builds a setup from a list of IIS statements, runs it silently in the real engine and learns the
// outcome from the exit code, because the script compares its own variables. Afterwards the first
// test also looks at what the fakes recorded: the server's configuration, the appcmd calls and the
// command line given to the probe. The fakes and the version key must be in place before the
// engine starts, since it meets them in the prefix.
const char* const kProduct =
    "product\n"
    "  code {6A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D}\n"
    "  title IIS Product\n"
    "  version 1.0.0\n"
    "  revision {7B2C3D4E-5F6A-4B7C-9D8E-0F1A2B3C4D5E}\n";

// The exit code names the check that failed: 2000 plus its position, so 2002 means the third
// expectation. The success code 1000 lies below that range and cannot be mistaken for a failure.
constexpr uint32_t kFirstCheck = 2000;
constexpr uint32_t kAllHeld = 1000;

struct Expect {
    std::string variable, value;
};

Stmt Set(const std::string& name, const std::string& value) { return {"Set Variable", {name, value}}; }

class IisEngine : public ::testing::Test {
protected:
    uint32_t RunAndCheck(std::vector<Stmt> statements, const std::vector<Expect>& expects) {
        for (size_t i = 0; i < expects.size(); ++i) {
            // The last argument negates the comparison, so the exit inside the block is taken when
            // the variable differs from the expected value. The checks come after all the
            // statements and the first mismatch ends the run, so one run reports one failure at
            // most.
            statements.push_back(IfStmt(expects[i].variable, "0", expects[i].value, true));
            statements.push_back(ExitWith(std::to_string(kFirstCheck + i)));
            statements.push_back({"End", {}});
        }
        statements.push_back(ExitWith(std::to_string(kAllHeld)));
        SetupSpec spec;
        spec.script = kProduct + ScriptText(statements);
        const EngineRun run = RunEngine(BuildSetup(setup, spec), "/S", temp.path());
        EXPECT_TRUE(run.process.started);
        return run.process.exitCode;
    }

    void ExpectAllHeld(uint32_t code, const std::vector<Expect>& expects) {
        // `expects` must be the same list that was given to RunAndCheck, as the code is turned
        // back into a position in it. The range test keeps other exit codes, such as an engine
        // failure, from being used as an index.
        EXPECT_EQ(code, kAllHeld) << (code >= kFirstCheck && code < kFirstCheck + expects.size()
                                          ? expects[code - kFirstCheck].variable + " should be '" +
                                                expects[code - kFirstCheck].value + "'"
                                          : std::string("no check failed"));
    }

    // Any copy of the wrapper library left below the temporary folder.
    bool WrapperLeftBehind() {
        std::string output;
        // The search runs on the host, not under Wine, so the folder has to be converted to a host
        // path first.
        RunHostCommand("find " + QuoteArgument(ToHostPath(temp.path())) + " -iname ahadmin_wrapper.dll", &output);
        return !output.empty();
    }

    TempFolder setup{"kvtsetup"};
    TempFolder temp{"kvttemp"};
};

TEST_F(IisEngine, EveryKindReachesItsExportOnIis75) {
    IisVersionKey version(7, 5);
    FakeIisServer server(SitesState({{"Default Web Site", 1}}) +
                         "section MACHINE/WEBROOT/APPHOST|"
                         "system.webServer/security/authentication/anonymousAuthentication\n"
                         "  prop userName\tIUSR\n");
    FakeAppCmd tool("Started");
    const std::string aspnet = WindowsFolder() + "Microsoft.NET\\Framework\\v2.0.50727\\aspnet_regiis.exe";
    // Dropping the last four characters removes ".exe", which gives the log that lies beside the
    // probe.
    const std::string probeLog = aspnet.substr(0, aspnet.size() - 4) + ".log";
    // A log left by an earlier run would add to the runs counted below, where exactly one is
    // expected.
    DeleteFileA(probeLog.c_str());
    InstallProbe(aspnet);

    // The order matters: the Default Web Site holds index 1, so Shop gets 2, and later statements
    // reach it through $SHOPID$. The wrapper is looked for after the first IIS statements, since
    // they cause it to be written. Deleting site 1 near the end must leave Shop alone in the list.
    const std::vector<Stmt> statements = {
        Set("COLOR", ""),
        Set("COLOR2", ""),
        {"Create IIS Site",
         {"Shop", "new", "*", "shop.test", "80", "443", "60", "TRUE", "TRUE", "FALSE", "FALSE", "TRUE", "FALSE",
          "0", "0"}},
        {"Get IIS Site Index", {"Shop", "SHOPID"}},
        {"Does File/Folder Exist", {"WRAPPER", "$SUPPORTDIR$ahadmin_wrapper.dll", "TRUE"}},
        {"Create Virtual Folder",
         {"app", "C:\\shop\\app", "FALSE", "TRUE", "FALSE", "FALSE", "TRUE", "FALSE", "3|ShopPool", "1|2", "TRUE",
          "default.aspx", "", "TRUE", "FALSE", "FALSE", "xyz", "$SHOPID$"}},
        {"Set IIS Property", {"TRUE", "", "$SHOPID$", "", "Color", "blue"}},
        {"Get IIS Property", {"TRUE", "", "$SHOPID$", "", "Color", "COLOR"}},
        {"Control IIS Site", {"$SHOPID$", "1"}},
        {"IIS Anonymous User", {"ANON"}},
        {"Delete Virtual Folder", {"1", ""}},
        {"Get IIS Property", {"TRUE", "", "$SHOPID$", "", "Missing", "COLOR2"}},
        {"Delete IIS Site", {"1"}},
        {"Get IIS Site List", {"LIST"}},
    };
    // COLOR2 reads a property that was never set: the variable gets !ERROR! and the run goes on to
    // the statements after it.
    const std::vector<Expect> expects = {{"SHOPID", "2"}, {"WRAPPER", "TRUE"}, {"COLOR", "blue"},
                                         {"ANON", "IUSR"}, {"COLOR2", "!ERROR!"}, {"LIST", "Shop"}};
    ExpectAllHeld(RunAndCheck(statements, expects), expects);

    ConfigState state = server.State();
    const auto shop = state.Site("Shop");
    ASSERT_TRUE(shop);
    EXPECT_FALSE(state.Site("Default Web Site"));
    EXPECT_EQ(shop->Get("id"), "2");
    // 4294967295 is 2^32 - 1, the value IIS uses for no connection limit.
    EXPECT_EQ(shop->Child("limits")->Get("maxConnections"), "4294967295");
    // The 60 seconds given to Create IIS Site are stored as a time span, 00:01:00.
    EXPECT_EQ(shop->Child("limits")->Get("connectionTimeout"), "00:01:00");
    ASSERT_TRUE(shop->Entry("path", "/app"));
    EXPECT_EQ(shop->Entry("path", "/app")->Get("applicationPool"), "ShopPool");
    // The folder path belongs to the root virtual directory "/" inside the application, not to the
    // application entry itself.
    EXPECT_EQ(shop->Entry("path", "/app")->Entry("path", "/")->Get("physicalPath"), "C:\\shop\\app");
    EXPECT_EQ(state.Section("MACHINE/WEBROOT/APPHOST/Shop/app", "system.webServer/handlers")->Get("accessPolicy"),
              "Read, Script");
    EXPECT_EQ(tool.Calls(), std::vector<std::string>{"stop site \"Shop\""});

    const std::vector<ProbeRun> runs = ReadProbeRuns(aspnet);
    // This has to stop the test on a mismatch, because runs[0] is read next.
    ASSERT_EQ(runs.size(), 1u);
    // The 2 in the path is Shop's site index, so this also shows that the virtual folder was
    // registered under the new site and not under site 1.
    EXPECT_NE(runs[0].commandLine.find("-s \"w3svc/2/Root/app\""), std::string::npos) << runs[0].commandLine;
    EXPECT_FALSE(WrapperLeftBehind());
    // The probe and its log lie in the prefix's Windows folder, outside the temporary folders, so
    // they are deleted by name.
    DeleteFileA(aspnet.c_str());
    DeleteFileA(probeLog.c_str());
}

// The major version alone decides here: 6.9 is handled like IIS 6, so the wrapper library is not
// written. The file check comes after an IIS statement, because before one its absence would prove
// nothing.
TEST_F(IisEngine, Iis69CountsAsIis6AndWritesNoLibrary) {
    IisVersionKey version(6, 9);
    // No metabase answers under Wine: the query reports its error and the run goes on.
    const std::vector<Stmt> statements = {
        {"Get IIS Site List", {"LIST"}},
        {"Does File/Folder Exist", {"WRAPPER", "$SUPPORTDIR$ahadmin_wrapper.dll", "TRUE"}},
    };
    const std::vector<Expect> expects = {{"LIST", "!ERROR!"}, {"WRAPPER", "FALSE"}};
    ExpectAllHeld(RunAndCheck(statements, expects), expects);
}

} // namespace
