// Apply Changes and Apply Patch inside the test program, with the installer call replaced: the result
// texts of every outcome, and a patch run (wixl builds no patches).
#include "executor_fixture.h"

#include "base/os_identity.h"
#include "script/run_state.h"
#include "script/script_globals.h"
#include "services/msi_api.h"
#include "services/msi_package_edits.h"
#include "services/msi_run.h"
#include "ui/application.h"

#include <algorithm>
#include <set>

namespace {

using namespace kvt::test;

// What FakeInstall returns as the installer's exit code. The tests use the public Windows
// Installer codes: 0 for success, 3010 for success with a restart due, 1602 for a cancel by the
// user and 1603 for a fatal error.
UINT installAnswer = 0;
std::string patchPath, patchCommandLine;

// For 1602 the cancel variable is set from inside the call, so the statement finds both signs of a
// cancel when the installer returns.
UINT WINAPI FakeInstall(LPCSTR, LPCSTR) {
    if (installAnswer == 1602) GlobalVariables().SetValue("QORN_thCancelled", "TRUE");
    return installAnswer;
}

// -1 is INSTALLSTATE_UNKNOWN, the installer's answer for a product that is neither advertised nor
// installed.
int WINAPI NotInstalled(LPCSTR) { return -1; }

// Keeps copies of the two texts, because the test looks at them after the statement has ended.
UINT WINAPI FakePatch(LPCSTR patch, LPCSTR, int, LPCSTR commandLine) {
    patchPath = patch;
    patchCommandLine = commandLine;
    return 0;
}

// The Windows 9x removal: an opened package whose INSTALL action runs with the properties set on it.
std::vector<std::string> packageCalls;
// The handle only has to differ from 0, which stands for no handle; the other replacements ignore
// it.
UINT WINAPI FakeOpenPackage(LPCSTR package, MsiHandleValue* handle) {
    packageCalls.push_back(std::string("open ") + package);
    *handle = 7;
    return 0;
}
// Writes to the same list as the open and the action calls, so a test can check the order among
// the three.
UINT WINAPI FakeSetProperty(MsiHandleValue, LPCSTR name, LPCSTR value) {
    packageCalls.push_back(std::string(name) + "=" + value);
    return 0;
}
UINT WINAPI FakeDoAction(MsiHandleValue, LPCSTR action) {
    packageCalls.push_back(std::string("do ") + action);
    return 0;
}
// Answers FALSE to whichever mode is asked about, so the removal hears of no restart.
BOOL WINAPI NoRestart(MsiHandleValue, int) { return FALSE; }
UINT WINAPI FakeCloseHandle(MsiHandleValue) { return 0; }

// Exchanges the installer's entry points in MsiCalls() so that no product is really installed,
// while the statements still write their cache files and registry keys. The cache is led into the
// test's folder by Presets, and TearDown removes the keys from both hives, since the hive used
// depends on the run.
class ApplyStatementsTest : public ExecutorFixture {
protected:
    void SetUp() override {
        ExecutorFixture::SetUp();
        ui::InitApplication();
        // Starts from the default calls, so replacements left by another test are gone before the
        // three below are set.
        ResetMsiCalls();
        MsiCalls().InstallProduct = FakeInstall;
        MsiCalls().ApplyPatch = FakePatch;
        MsiCalls().QueryProductState = NotInstalled;
    }
    void TearDown() override {
        ResetMsiCalls();
        for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
            RegDeleteTreeA(root, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Flow Test");
            // The product code is read as the run left it, so after a transform this removes the
            // keys of the new instance.
            RegDeleteTreeA(root, ("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + ScriptData().ProductCode).c_str());
            RegDeleteTreeA(root, ("SOFTWARE\\Drelmont\\Kovalta\\Ident.Cache\\" + ScriptData().ProductCode).c_str());
        }
        ExecutorFixture::TearDown();
    }
    // OVERRIDECACHE moves the cache below the test's folder, where PathExists can look for it; it
    // is handed over without a closing backslash.
    std::map<std::string, std::string> Presets() {
        return {{"SILENT", "TRUE"}, {"OVERRIDECACHE", RemoveTrailing(folder / "cache")}};
    }
    static std::string RemoveTrailing(std::string path) {
        while (!path.empty() && path.back() == '\\') path.pop_back();
        return path;
    }
};

// One installer answer with the result text and reboot flag it must lead to, and whether the cache
// must hold the instance file afterwards.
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
    // The instance file is there only after an installation that went through, which 3010 counts
    // as; an error or a cancel must leave none.
    EXPECT_EQ(PathExists(folder / ("cache\\" + ScriptData().RevisionCode + "\\instance.dat")), GetParam().cached);
    // An error must also leave a text in LASTERROR; the other outcomes make no demand on it.
    if (std::string(GetParam().result) == "ERROR") {
        EXPECT_FALSE(GetVariable("LASTERROR").empty());
    }
}

// 3010 differs from 0 in the result text and the reboot flag but not in the cache. 1602 and 1603
// differ from each other only in the result text.
INSTANTIATE_TEST_SUITE_P(Answers, ApplyOutcomeTest,
    ::testing::Values(OutcomeCase{0, "COMPLETE", "FALSE", true}, OutcomeCase{3010, "REBOOT", "TRUE", true},
                      OutcomeCase{1603, "ERROR", "FALSE", false}, OutcomeCase{1602, "CANCEL", "FALSE", false}));

TEST_F(ApplyStatementsTest, ApplyPatchRunsThePatchBesideThePackageAndKeepsNothing) {
    WriteFileBytes(Startup().SupportFolder + "setup.msp", "patch");
    // A patch needs the setup's sources: the data folder carries the product code's marker.
    Startup().DataDir = folder / "data\\";
    // The marker is the file's name, the product code; its content is empty.
    WriteFileBytes(Startup().DataDir + ScriptData().ProductCode, "");
    // A global that an earlier run may have filled, so it is cleared to show that this run made
    // the call.
    patchPath.clear();
    Run({{"Apply Patch", {"RESULT"}}}, Presets());
    EXPECT_EQ(GetVariable("RESULT"), "COMPLETE");
    EXPECT_EQ(patchPath, Startup().SupportFolder + "setup.msp");
    // Searching backwards from position 0 can match only there, so this tests how the command line
    // begins.
    EXPECT_EQ(patchCommandLine.rfind("ADDLOCAL=ALL ALLUSERS=", 0), 0u) << patchCommandLine;
    EXPECT_NE(patchCommandLine.find(" SRCDIREX="), std::string::npos);
    EXPECT_FALSE(PathExists(folder / ("cache\\" + ScriptData().RevisionCode)));
}

TEST_F(ApplyStatementsTest, ANewInstanceCachesUnderItsOwnCodesAndKeepsTheScriptsSources) {
    installAnswer = 0;
    PackageEdits() = PackageEditGlobals{};
    const std::string scriptCode = ScriptData().ProductCode;
    const std::string scriptRevision = ScriptData().RevisionCode;
    // Media of a product worked on in place: the data folder carries the script's own code.
    ScriptData().MediaMode = 3;
    Startup().DataDir = folder / "data\\";
    WriteFileBytes(Startup().DataDir + scriptCode, "");
    // The first pair of codes is copied to FIRSTCODE and FIRSTREVISION before the second transform
    // replaces it. Only then is the product installed, under the second pair.
    Run({{"Set Variable", {"NEWINSTANCE", "TRUE"}},
         {"Transform Instance", {}},
         {"Set Variable", {"FIRSTCODE", "$PRODUCTCODE$"}},
         {"Set Variable", {"FIRSTREVISION", "$REVISIONCODE$"}},
         {"Set Variable", {"NEWINSTANCE", "TRUE"}},
         {"Transform Instance", {}},
         {"Apply Changes", {"Progress", "RESULT", "TRUE", "FALSE"}}},
        Presets(), {"FIRSTCODE", "FIRSTREVISION"});
    PackageEdits() = PackageEditGlobals{};
    const std::string code = ScriptData().ProductCode, revision = ScriptData().RevisionCode;
    // A set drops duplicates, so six entries mean that the script's pair, the first pair and the
    // second pair share no code.
    const std::set<std::string> codes = {scriptCode, scriptRevision, GetVariable("FIRSTCODE"),
                                         GetVariable("FIRSTREVISION"), code, revision};
    EXPECT_EQ(codes.size(), 6u) << "every transform gives a pair of new, distinct codes";
    EXPECT_EQ(GetVariable("RESULT"), "COMPLETE");
    // The marker in the data folder still carries the script's own code. The folder must be taken
    // as the source all the same, though the product code has changed twice by now.
    EXPECT_EQ(MsiRun().SetupSourcesDir, Startup().DataDir);
    const std::string cache = folder / ("cache\\" + revision + "\\");
    // The instance file holds the product code, the revision and the title, each on a line of its
    // own. The first two must be those of the last transform.
    EXPECT_EQ(ReadFileBytes(cache + "instance.dat"), code + "\r\n" + revision + "\r\nFlow Test\r\n");
    EXPECT_FALSE(PathExists(folder / ("cache\\" + scriptRevision)));
    EXPECT_FALSE(PathExists(folder / ("cache\\" + GetVariable("FIRSTREVISION"))));
    const std::string identCache = "SOFTWARE\\Drelmont\\Kovalta\\Ident.Cache\\";
    HKEY key = nullptr;
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER})
        EXPECT_NE(RegOpenKeyExA(root, (identCache + scriptCode).c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    // ALLUSERS tells which hive the run wrote to: the machine's when true, otherwise the current
    // user's.
    const HKEY root = IsTrueText(GetVariable("ALLUSERS")) ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    // An ASSERT, so that RegCloseKey below is reached only with a key that was opened.
    ASSERT_EQ(RegOpenKeyExA(root, (identCache + code).c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST_F(ApplyStatementsTest, OnlySaveDataExactlyTrueKeepsTheCacheOfARemovedProduct) {
    installAnswer = 0;
    const std::string cache = folder / ("cache\\" + ScriptData().RevisionCode + "\\");
    const std::string identKey = "SOFTWARE\\Drelmont\\Kovalta\\Ident.Cache\\" + ScriptData().ProductCode;
    // Each pass installs first and then removes, so there is a cache to lose each time. The
    // lower-case "true" and the empty text must both count as no.
    for (const auto& [saveData, kept] : {std::pair{"TRUE", true}, {"true", false}, {"", false}}) {
        Run({{"Apply Changes", {"Progress", "RESULT", "TRUE", "FALSE"}}}, Presets());
        ASSERT_TRUE(PathExists(cache + "instance.dat")) << saveData;
        std::map<std::string, std::string> presets = Presets();
        presets["SAVEDATA"] = saveData;
        // The last two fields are swapped against the installation above, which turns the
        // statement into a removal.
        Run({{"Apply Changes", {"Progress", "RESULT", "FALSE", "TRUE"}}}, presets);
        EXPECT_EQ(GetVariable("RESULT"), "COMPLETE") << saveData;
        EXPECT_EQ(PathExists(cache + "instance.dat"), kept) << saveData;
        HKEY key = nullptr;
        // The identity key goes in all three cases, even where SAVEDATA keeps the files.
        for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER})
            EXPECT_NE(RegOpenKeyExA(root, identKey.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS) << saveData;
    }
}

// The running program stands for the engine: it is what the cache keeps and the entry names.
std::string EngineFileName() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, sizeof path);
    const std::string full = path;
    // If the path held no backslash, npos + 1 would be 0 and the whole text would be returned.
    return full.substr(full.find_last_of('\\') + 1);
}


TEST_F(ApplyStatementsTest, OnWindows9xTheProductIsKeptForTheMachineAndTheRemovalClearsBothHives) {
    installAnswer = 0;
    packageCalls.clear();
    // On this system the removal goes through an opened package instead of the install call, so
    // these calls are replaced too.
    MsiCalls().OpenPackage = FakeOpenPackage;
    MsiCalls().SetProperty = FakeSetProperty;
    MsiCalls().DoAction = FakeDoAction;
    MsiCalls().GetMode = NoRestart;
    MsiCalls().CloseHandle = FakeCloseHandle;
    OsIdentity windows98;
    windows98.isNT = false;
    windows98.major = 4;
    windows98.minor = 10;
    // Stays in force for the installation and the removal, until ResetOsIdentity below.
    OverrideOsIdentity(windows98);
    const std::string code = ScriptData().ProductCode;
    const std::string uninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
    const std::string identKey = "SOFTWARE\\Drelmont\\Kovalta\\Ident.Cache\\" + code;
    const std::string cache = folder / ("cache\\" + ScriptData().RevisionCode + "\\");

    Run({{"Apply Changes", {"Progress", "RESULT", "TRUE", "FALSE"}}}, Presets());
    EXPECT_EQ(GetVariable("RESULT"), "COMPLETE");
    // ALLUSERS is FALSE, yet the entry and the identity key are expected under the machine's hive:
    // here the hive does not follow that variable.
    EXPECT_EQ(GetVariable("ALLUSERS"), "FALSE");
    EXPECT_EQ(ReadRegistryText(HKEY_LOCAL_MACHINE, uninstall + "Flow Test", "UninstallString"),
              "\"" + cache + EngineFileName() + "\" REMOVE=TRUE MODIFY=FALSE");
    EXPECT_EQ(ReadRegistryText(HKEY_CURRENT_USER, uninstall + "Flow Test", "UninstallString"), "<none>");
    EXPECT_EQ(ReadRegistryText(HKEY_LOCAL_MACHINE, uninstall + code, "UninstallString"), "<none>")
        << "Windows 9x keeps no entry under the product code";
    EXPECT_EQ(ReadRegistryText(HKEY_LOCAL_MACHINE, identKey, nullptr), cache);
    EXPECT_TRUE(PathExists(cache + "instance.dat"));

    // A per-user key left by an earlier installation goes as well.
    HKEY stale = nullptr;
    RegCreateKeyExA(HKEY_CURRENT_USER, identKey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &stale, nullptr);
    RegCloseKey(stale);
    Run({{"Apply Changes", {"Progress", "RESULT", "FALSE", "TRUE"}}}, Presets());
    // Comes before the checks, because a failing ASSERT leaves the test at once and would pass the
    // replaced identity on to the next one.
    ResetOsIdentity();
    EXPECT_EQ(GetVariable("RESULT"), "COMPLETE");
    ASSERT_FALSE(packageCalls.empty());
    // The package must be opened first and INSTALL run last, with REMOVE=ALL set somewhere
    // between, since the action works with the properties set before it.
    EXPECT_EQ(packageCalls.front(), "open " + package);
    EXPECT_NE(std::find(packageCalls.begin(), packageCalls.end(), "REMOVE=ALL"), packageCalls.end());
    EXPECT_EQ(packageCalls.back(), "do INSTALL");
    EXPECT_FALSE(PathExists(cache));
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        HKEY key = nullptr;
        EXPECT_NE(RegOpenKeyExA(root, identKey.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
        EXPECT_NE(RegOpenKeyExA(root, (uninstall + "Flow Test").c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    }
}

} // namespace
