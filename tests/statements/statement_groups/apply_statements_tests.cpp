// Apply Changes and Apply Patch inside the test program, with the installer call replaced: the result
// texts of every outcome, and a patch run (wixl builds no patches).
#include "executor_fixture.h"

#include "script/run_state.h"
#include "script/script_globals.h"
#include "services/msi_api.h"
#include "services/msi_run.h"
#include "ui/application.h"

namespace {

using namespace kvt::test;

UINT installAnswer = 0;
std::string patchPath, patchCommandLine;

UINT WINAPI FakeInstall(LPCSTR, LPCSTR) {
    if (installAnswer == 1602) GlobalVariables().SetValue("QORN_thCancelled", "TRUE");
    return installAnswer;
}

int WINAPI NotInstalled(LPCSTR) { return -1; }

UINT WINAPI FakePatch(LPCSTR patch, LPCSTR, int, LPCSTR commandLine) {
    patchPath = patch;
    patchCommandLine = commandLine;
    return 0;
}

class ApplyStatementsTest : public ExecutorFixture {
protected:
    void SetUp() override {
        ExecutorFixture::SetUp();
        ui::InitApplication();
        ResetMsiCalls();
        MsiCalls().InstallProduct = FakeInstall;
        MsiCalls().ApplyPatch = FakePatch;
        MsiCalls().QueryProductState = NotInstalled;
    }
    void TearDown() override {
        ResetMsiCalls();
        for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
            RegDeleteTreeA(root, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Flow Test");
            RegDeleteTreeA(root, ("SOFTWARE\\Drelmont\\Kovalta\\Ident.Cache\\" + ScriptData().ProductCode).c_str());
        }
        ExecutorFixture::TearDown();
    }
    std::map<std::string, std::string> Presets() {
        return {{"SILENT", "TRUE"}, {"OVERRIDECACHE", RemoveTrailing(folder / "cache")}};
    }
    static std::string RemoveTrailing(std::string path) {
        while (!path.empty() && path.back() == '\\') path.pop_back();
        return path;
    }
};

struct OutcomeCase {
    UINT answer;
    const char* result;
    const char* reboot;
    bool cached;
};

class ApplyOutcomeTest : public ApplyStatementsTest, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(ApplyOutcomeTest, TheResultVariableTellsHowTheRunEnded) {
    installAnswer = GetParam().answer;
    Run({{"Apply Changes", {"Progress", "RESULT", "TRUE", "FALSE"}}}, Presets());
    EXPECT_EQ(GetVariable("RESULT"), GetParam().result);
    EXPECT_EQ(GetVariable("REBOOTCOMPUTER"), GetParam().reboot);
    EXPECT_EQ(PathExists(folder / ("cache\\" + ScriptData().RevisionCode + "\\instance.dat")), GetParam().cached);
    if (std::string(GetParam().result) == "ERROR") {
        EXPECT_FALSE(GetVariable("LASTERROR").empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, ApplyOutcomeTest,
    ::testing::Values(OutcomeCase{0, "COMPLETE", "FALSE", true}, OutcomeCase{3010, "REBOOT", "TRUE", true},
                      OutcomeCase{1603, "ERROR", "FALSE", false}, OutcomeCase{1602, "CANCEL", "FALSE", false}));

TEST_F(ApplyStatementsTest, ApplyPatchRunsThePatchBesideThePackageAndKeepsNothing) {
    WriteFileBytes(Startup().SupportFolder + "setup.msp", "patch");
    // A patch needs the setup's sources: the data folder carries the product code's marker.
    Startup().DataDir = folder / "data\\";
    WriteFileBytes(Startup().DataDir + ScriptData().ProductCode, "");
    patchPath.clear();
    Run({{"Apply Patch", {"RESULT"}}}, Presets());
    EXPECT_EQ(GetVariable("RESULT"), "COMPLETE");
    EXPECT_EQ(patchPath, Startup().SupportFolder + "setup.msp");
    EXPECT_EQ(patchCommandLine.rfind("ADDLOCAL=ALL ALLUSERS=", 0), 0u) << patchCommandLine;
    EXPECT_NE(patchCommandLine.find(" SRCDIREX="), std::string::npos);
    EXPECT_FALSE(PathExists(folder / ("cache\\" + ScriptData().RevisionCode)));
}

} // namespace
