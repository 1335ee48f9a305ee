// The bootstrap inside the real engine: a built setup runs silently under Wine beside a product that
// msiexec installed, and its exit code tells what the run start decided.
#include "msi_fixture.h"
#include "setup_fixture.h"

#include <gtest/gtest.h>

using namespace kvt::test;

namespace {

const char* const kProduct = "{A7B8C9D0-E1F2-4034-9516-2738495A6BAA}";
const char* const kRevision = "{B1C2D3E4-F506-4718-A92B-3C4D5E6F7ABB}";
const char* const kOtherRevision = "{C5D6E7F8-0919-4A2B-BC3D-4E5F60718ACC}";
const char* const kAbsentProduct = "{D9E0F1A2-B3C4-4D5E-8F60-718293A4BCDD}";

// 21: maintenance, 22: upgrade, 23: first installation for all users under Program Files; 24: maintenance
// with the cached target folder; 25: not for all users; 30: none of these.
std::string DecisionScript(const std::string& productCode, const std::string& revisionCode) {
    // Each check becomes an If block that ends the run with its own code, so the first condition
    // that holds decides the exit code.
    auto exitIf = [](const std::string& variable, const std::string& value, const std::string& code) {
        return "statement If\n  field " + variable + "\n  field 0\n  field " + value +
               "\n  field FALSE\nstatement Terminate with Exit Code\n  field " + code + "\nstatement End\n";
    };
    // The order is part of the result. The cached target folder goes first, because such a run has
    // MAINTENANCE at TRUE as well and would otherwise end with 21. ALLUSERS stands before the
    // Program Files check, so 23 means that both the folder and the installation for all users are
    // as expected.
    return "product\n  code " + productCode + "\n  title Kvt Engine Probe\n  revision " + revisionCode + "\n" +
           exitIf("TARGETDIR", "D:\\Installed\\", "24") + exitIf("MAINTENANCE", "TRUE", "21") +
           exitIf("NEEDSUPGRADE", "TRUE", "22") + exitIf("ALLUSERS", "FALSE", "25") + exitIf("TARGETDIR", "C:\\Program Files\\Kvt Engine Probe\\", "23") +
           "statement Terminate with Exit Code\n  field 30\n";
}

class BootstrapEngineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { package = std::make_unique<InstalledPackage>(kProduct, kRevision); }
    static void TearDownTestSuite() { package.reset(); }
    // Without the installed product the maintenance and upgrade cases could not come up, so the
    // test stops here with the installer's error instead of a puzzling exit code.
    void SetUp() override { ASSERT_TRUE(package->installed()) << package->error(); }

    uint32_t RunSetup(const std::string& productCode, const std::string& revisionCode) {
        TempFolder setup("kvtsetup");
        SetupSpec spec;
        spec.script = DecisionScript(productCode, revisionCode);
        std::string exe = BuildSetup(setup, spec);
        // OVERRIDECACHE leads the engine to the fixture's cache folder, so a run finds the data a
        // test wrote there.
        return RunEngine(exe, "/S " + QuoteArgument("OVERRIDECACHE=" + cache.path()), temp.path()).process.exitCode;
    }

    static std::unique_ptr<InstalledPackage> package;
    TempFolder temp{"kvttemp"};
    TempFolder cache{"kvtcache"};
};
std::unique_ptr<InstalledPackage> BootstrapEngineTest::package;

} // namespace

TEST_F(BootstrapEngineTest, TheRunStartTellsMaintenanceUpgradeAndFirstInstallationApart) {
    struct Case {
        const char* name;
        const char* productCode;
        const char* revisionCode;
        uint32_t exitCode;
    } cases[] = {
        {"same package code", kProduct, kRevision, 21},
        {"other revision", kProduct, kOtherRevision, 22},
        {"not installed", kAbsentProduct, kRevision, 23},
    };
    // The package was installed with kProduct and kRevision: another revision alone turns 21 into
    // 22, and an unknown product code gives 23.
    for (const auto& c : cases) EXPECT_EQ(c.exitCode, RunSetup(c.productCode, c.revisionCode)) << c.name;
}

TEST_F(BootstrapEngineTest, MaintenanceResumesFromTheCachedInstanceData) {
    // The "$" lines part the sections: one component, its state TRUE, empty sections, then the
    // target folder. That folder replaces the default, so the script ends at its first check with
    // 24, not 21.
    WriteFileBytes(cache / (std::string(kRevision) + "\\setup.dat"),
                   "QORN-PREDEF-COMPONENT\r\n$\r\nTRUE\r\n$\r\n$\r\n$\r\n$\r\n$\r\nD:\\Installed\\\r\nTRUE\r\nMenu\r\n\r\n"
                   "QORN64WOW\r\nWin32\r\nOVERRIDECACHE\r\n\r\n");
    EXPECT_EQ(24u, RunSetup(kProduct, kRevision));
}
