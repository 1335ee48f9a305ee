/*
 * Checks where the engine keeps its cache, how the bootstrap tells maintenance, upgrade and first
 * installation apart, and what is written or cleaned when a run ends. The code under test reads
 * global run state, script variables, the registry and files, so the fixture resets the globals
 * and puts the exe, temp and cache folders into temporary ones. A test then sets product codes,
 * registry keys or cache files, calls the engine function and reads the results back from the same
 * places. BootstrapTest adds a product that is really installed, since the decision depends on
 * what Windows Installer knows.
 */
#include "services/engine_cache.h"

#include "msi_fixture.h"
#include "script/script_globals.h"
#include "script/run_state.h"
#include "base/script_errors.h"
#include "base/string_list.h"
#include "script/variables.h"
#include "script/compiled_script.h"
#include "script/components.h"
#include "script/instance_data.h"
#include "base/os_identity.h"
#include "base/startup_state.h"
#include "services/ntfs_compression.h"
#include "test_support.h"

#include "cache_test_support.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <memory>

using namespace kvt::test;

namespace {

const char* const kProduct = "{3E8F1A20-6B7C-4D5E-9F01-2A3B4C5D6E55}";
const char* const kRevision = "{8B9C0D1E-2F30-4142-A536-4758697A8B66}";
const char* const kOtherRevision = "{C1D2E3F4-0516-4728-B93A-4B5C6D7E8F77}";
const char* const kAbsentProduct = "{D4E5F607-1829-4A3B-8C4D-5E6F70819288}";
const char* const kTitle = "Kvt Probe";

std::string SpecialFolder(int csidl) {
    char path[MAX_PATH] = {};
    SHGetFolderPathA(nullptr, csidl, nullptr, 0, path);
    return std::string(path) + "\\";
}

std::string IdentKey(const std::string& productCode) { return std::string(kIdentCacheKey) + productCode; }

void WriteIdentCache(HKEY root, const std::string& productCode, const std::string& folder) {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(root, IdentKey(productCode).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                                             &key, nullptr));
    // The folder is the key's unnamed value, and the size includes the ending zero that REG_SZ
    // data needs.
    RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                   static_cast<DWORD>(folder.size() + 1));
    RegCloseKey(key);
}

// Clears both roots, as a key left under HKEY_LOCAL_MACHINE would decide before one under
// HKEY_CURRENT_USER. A key that does not exist just gives an error code, which does not matter
// here.
void DeleteIdentCache(const std::string& productCode) {
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, IdentKey(productCode).c_str());
    RegDeleteKeyA(HKEY_CURRENT_USER, IdentKey(productCode).c_str());
}

// The run state the cache code reads, reset around every test.
class EngineCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Goes first, as it clears the variables and would take OVERRIDECACHE, set below, with it.
        Reset();
        ScriptData().ProductCode = kProduct;
        ScriptData().RevisionCode = kRevision;
        ScriptData().ProductTitle = kTitle;
        Startup().ExeFolder = exeFolder_.path();
        Startup().EngineTempDir = temp_.path();
        Startup().DataDir = Startup().InitialDataDir = exeFolder_ / "data\\";
        // The cache root is a temporary folder, so tests do not depend on a cache of the user;
        // those that test the other sources set this to an empty text.
        SetVariable("OVERRIDECACHE", cacheRoot_.path(), "Test");
    }
    void TearDown() override {
        Reset();
        // Registry keys outlive the process, unlike the globals, so they are removed for the
        // products that the tests record there.
        DeleteIdentCache(kProduct);
        DeleteIdentCache(kAbsentProduct);
        ResetOsIdentity();
    }
    // Empties the shared lists, variables and engine state. Product codes and the Startup()
    // folders stay, so a test that calls this midway keeps them, but it must set OVERRIDECACHE
    // again.
    static void Reset() {
        ClearComponents();
        Components().ComponentSizes.Clear();
        Components().InstalledSize = 0;
        ClearVariables();
        ScriptGlobals().PersistedVariables.Clear();
        ScriptGlobals().InstalledPinRequests.Clear();
        InstanceGlobals().TargetPlatform = "Win32";
        ScriptData().MediaMode = 0;
        EngineCache() = EngineCacheGlobals();
        Executor().InstalledRevisionCode.clear();
    }

    // An instance data file with two components, of which Tools (1000 bytes) is selected.
    static std::string InstalledData(const std::string& targetDir) {
        // The "$" lines part the sections: names, states in the same order, three empty sections,
        // name and size pairs, then the target folder and settings. Name and value lines of
        // variables close the file. Docs with 500 bytes is unselected, so the installed size comes
        // to 0 + 1000.
        return JoinCrLf({kPredefinedComponent, "Tools", "Docs", "$", "TRUE", "TRUE", "FALSE", "$", "$", "$", "$",
                         kPredefinedComponent, "0", "Tools", "1000", "Docs", "500", "$", targetDir, "FALSE", "Menu",
                         "", "MYVAR", "kept", "QORN64WOW", "x64", "OVERRIDECACHE", ""});
    }

    std::string CacheFile(const std::string& revision, const std::string& extension) const {
        return cacheRoot_ / (revision + "\\probe" + extension);
    }

    void Bootstrap(bool loadOldData = false) {
        BootstrapContext context{package_, changeList_, loadOldData};
        BootstrapInstance(context);
    }

    TempFolder exeFolder_{"kvtexe"};
    TempFolder cacheRoot_{"kvtcache"};
    TempFolder temp_{"kvttmp"};
    // Built from exeFolder_, so it must stay declared after it: members are initialized in that
    // order.
    std::string package_ = exeFolder_ / "kvt1\\probe.msi";
    StringList changeList_;
};

class BootstrapTest : public EngineCacheTest {
protected:
    static void SetUpTestSuite() { package = std::make_unique<InstalledPackage>(kProduct, kRevision); }
    static void TearDownTestSuite() { package.reset(); }
    void SetUp() override {
        ASSERT_TRUE(package->installed()) << package->error();
        EngineCacheTest::SetUp();
        // Old entries that a bootstrap has to clear; the first installation test expects an empty
        // list.
        Fill(changeList_, {"STALE", "1"});
    }
    static std::unique_ptr<InstalledPackage> package;
};
std::unique_ptr<InstalledPackage> BootstrapTest::package;

} // namespace

TEST_F(EngineCacheTest, CacheRootComesFromTheOverrideThenTheInstalledRevisionThenTheSpecialFolders) {
    const std::string lowerRevision = "{8b9c0d1e-2f30-4142-a536-4758697a8b66}";
    // The recorded folder helps when it ends with the current revision code in the same letter
    // case; the part before it is the root. The case "machine key found first" holds another
    // revision under HKLM: the fitting user key is then not tried and the special folder is used,
    // for all users or this user as asked.
    struct Case {
        const char* name;
        std::string override_;
        std::string machineValue;  // empty: no key under HKLM
        std::string userValue;     // empty: no key under HKCU
        bool allUsers;
        std::string expected;
    } cases[] = {
        {"override without backslash", "X:\\Cache", "C:\\Root\\" + std::string(kRevision) + "\\", "", false, "X:\\Cache\\"},
        {"override with backslash", "X:\\Cache\\", "", "", true, "X:\\Cache\\"},
        {"machine key", "", "C:\\Root\\" + std::string(kRevision) + "\\", "", false, "C:\\Root\\"},
        {"machine key without backslash", "", "C:\\Root\\" + std::string(kRevision), "", true, "C:\\Root\\"},
        {"revision differs in letter case", "", "C:\\Root\\" + lowerRevision + "\\", "", false,
         SpecialFolder(CSIDL_LOCAL_APPDATA)},
        {"user key", "", "", "D:\\User\\" + std::string(kRevision) + "\\", false, "D:\\User\\"},
        {"machine key found first", "", "C:\\Root\\" + std::string(kOtherRevision) + "\\",
         "D:\\User\\" + std::string(kRevision) + "\\", true, SpecialFolder(CSIDL_COMMON_APPDATA)},
        {"all users", "", "", "", true, SpecialFolder(CSIDL_COMMON_APPDATA)},
        {"this user", "", "", "", false, SpecialFolder(CSIDL_LOCAL_APPDATA)},
    };
    for (const auto& c : cases) {
        DeleteIdentCache(kProduct);
        SetVariable("OVERRIDECACHE", c.override_, "Test");
        if (!c.machineValue.empty()) WriteIdentCache(HKEY_LOCAL_MACHINE, kProduct, c.machineValue);
        if (!c.userValue.empty()) WriteIdentCache(HKEY_CURRENT_USER, kProduct, c.userValue);
        EXPECT_EQ(c.expected, GetEngineCacheRoot(c.allUsers)) << c.name;
    }
}

TEST_F(EngineCacheTest, OnWindows9xTheCacheLiesUnderTheCommonFilesFolder) {
    // Without this the override would win and the system would not matter.
    SetVariable("OVERRIDECACHE", "", "Test");
    OsIdentity windows98;
    windows98.isNT = false;
    windows98.major = 4;
    windows98.minor = 10;
    OverrideOsIdentity(windows98);
    std::string expected = SpecialFolder(CSIDL_PROGRAM_FILES_COMMON);
    // Both calls give one folder, as this system makes no difference between all users and one
    // user.
    EXPECT_EQ(expected, GetEngineCacheRoot(false));
    EXPECT_EQ(expected, GetEngineCacheRoot(true));
    EXPECT_FALSE(IsAdminOnNT());
    EXPECT_EQ(SpecialFolder(CSIDL_PROGRAM_FILES), GetDefaultTargetBase());
}

TEST_F(EngineCacheTest, TheCommonCacheIsUsedUnlessThePerUserCacheHoldsTheDataFile) {
    EXPECT_TRUE(UseCommonEngineCache(package_));
    // An empty file is enough: its presence decides, not its content.
    WriteFileBytes(CacheFile(kRevision, ".dat"), "");
    EXPECT_FALSE(UseCommonEngineCache(package_));
    EXPECT_EQ(cacheRoot_ / (std::string(kRevision) + "\\"), GetEngineCacheFolder(package_));
    // In media mode 3 the setup works on the installed revision, whose folder is asked for.
    ScriptData().MediaMode = 3;
    Executor().InstalledRevisionCode = kOtherRevision;
    // The data file of kRevision still exists, but the folder asked for is now that of
    // kOtherRevision, which has none.
    EXPECT_TRUE(UseCommonEngineCache(package_));
    EXPECT_EQ(cacheRoot_ / (std::string(kOtherRevision) + "\\"), GetEngineCacheFolder(package_));
}

TEST_F(BootstrapTest, DecidesBetweenMaintenanceUpgradeAndFirstInstallation) {
    struct Case {
        const char* name;
        const char* productCode;
        const char* revisionCode;
        const char* maintenance;
        const char* needsUpgrade;
        const char* newInstance;
    } cases[] = {
        {"same package code", kProduct, kRevision, "TRUE", "FALSE", "TRUE"},
        {"other revision", kProduct, kOtherRevision, "FALSE", "TRUE", "TRUE"},
        {"not installed", kAbsentProduct, kRevision, "FALSE", "FALSE", "FALSE"},
    };
    for (const auto& c : cases) {
        // Each case starts from fresh state, otherwise variables of the case before could pass for
        // results. The reset also drops OVERRIDECACHE, which is set again.
        Reset();
        SetVariable("OVERRIDECACHE", cacheRoot_.path(), "Test");
        ScriptData().ProductCode = c.productCode;
        ScriptData().RevisionCode = c.revisionCode;
        Bootstrap();
        EXPECT_EQ(c.maintenance, GetVariable("MAINTENANCE")) << c.name;
        EXPECT_EQ(c.needsUpgrade, GetVariable("NEEDSUPGRADE")) << c.name;
        // TRUE where the installer knows the product and the engine does not run from its cache;
        // the test with instance.dat beside the exe gets FALSE.
        EXPECT_EQ(c.newInstance, GetVariable("NEWINSTANCE")) << c.name;
        EXPECT_EQ(c.productCode, GetVariable("PRODUCTCODE")) << c.name;
        EXPECT_EQ(c.revisionCode, GetVariable("REVISIONCODE")) << c.name;
        const std::string cacheFolder = cacheRoot_ / (std::string(c.revisionCode) + "\\");
        EXPECT_EQ(cacheFolder, GetVariable("ENGINECACHE")) << c.name;
        EXPECT_EQ(cacheFolder + "enginecache_tests.exe", GetVariable("UNINSTALLLINK")) << c.name;
        EXPECT_EQ(Startup().DataDir, GetVariable("DATADIR")) << c.name;
    }
}

TEST_F(BootstrapTest, AFirstInstallationStartsFromTheDefaults) {
    ScriptData().ProductCode = kAbsentProduct;
    Bootstrap();
    const std::string target = "C:\\Program Files\\" + std::string(kTitle) + "\\";
    EXPECT_EQ(target, EngineCache().DefaultTargetDir);
    EXPECT_EQ(target, GetVariable("TARGETDIR"));
    EXPECT_EQ("TRUE", GetVariable("ALLUSERS"));
    EXPECT_EQ(kTitle, GetVariable("STARTMENU"));
    EXPECT_EQ((Lines{kPredefinedComponent}), Components().ComponentNames.Lines());
    EXPECT_EQ((Lines{"TRUE"}), Components().ComponentStates.Lines());
    EXPECT_TRUE(changeList_.Empty());
    EXPECT_EQ(0, Components().InstalledSize);
}

TEST_F(BootstrapTest, AFirstInstallationTakesOverDataOfThisRevisionLeftInTheCacheOnce) {
    ScriptData().ProductCode = kAbsentProduct;
    // The installer does not know this product, yet the data file lies in the folder of this
    // revision, so its components, folder and variables replace the defaults. The predefined
    // component appears once, although both the defaults and the file have it, and MAINTENANCE
    // stays FALSE.
    WriteFileBytes(CacheFile(kRevision, ".dat"), InstalledData("D:\\Left\\"));
    Bootstrap();
    EXPECT_EQ((Lines{kPredefinedComponent, "Tools", "Docs"}), Components().ComponentNames.Lines());
    EXPECT_EQ((Lines{"TRUE", "TRUE", "FALSE"}), Components().ComponentStates.Lines());
    EXPECT_EQ("D:\\Left\\", GetVariable("TARGETDIR"));
    EXPECT_EQ("kept", GetVariable("MYVAR"));
    EXPECT_EQ("FALSE", GetVariable("MAINTENANCE"));
}

TEST_F(BootstrapTest, MaintenanceLoadsTheCachedDataPinsAndInstallerProperties) {
    WriteFileBytes(CacheFile(kRevision, ".dat"), InstalledData("D:\\Installed\\"));
    WriteFileBytes(CacheFile(kRevision, ".lnk"), "C:\\App\\app.exe|1|\r\n");
    // Property names and values alternate by line. "$NEWLINE$" reaches the change list as it
    // stands, not turned into a line break.
    WriteFileBytes(CacheFile(kRevision, ".par"), "INSTALLDIR\r\nD:\\Installed\\\r\nNOTE\r\na$NEWLINE$b\r\n");
    Bootstrap();
    EXPECT_EQ("TRUE", GetVariable("MAINTENANCE"));
    EXPECT_EQ("D:\\Installed\\", GetVariable("TARGETDIR"));
    EXPECT_EQ("kept", GetVariable("MYVAR"));
    // The file's last pairs are treated apart: QORN64WOW goes to TargetPlatform, and OVERRIDECACHE
    // does not become a persisted variable.
    EXPECT_EQ((Lines{"MYVAR"}), ScriptGlobals().PersistedVariables.Lines());
    EXPECT_EQ("x64", InstanceGlobals().TargetPlatform);
    EXPECT_EQ(1000, Components().InstalledSize);
    EXPECT_EQ((Lines{"C:\\App\\app.exe|1|"}), ScriptGlobals().InstalledPinRequests.Lines());
    EXPECT_EQ((Lines{"INSTALLDIR", "D:\\Installed\\", "NOTE", "a$NEWLINE$b"}), changeList_.Lines());
}

TEST_F(BootstrapTest, AnEngineRunningFromItsCacheTakesTheProductFromInstanceDat) {
    // These codes would lead to a first installation; they show that the ones read from
    // instance.dat replace them before the decision.
    ScriptData().ProductCode = kAbsentProduct;
    ScriptData().RevisionCode = kOtherRevision;
    WriteFileBytes(exeFolder_ / "instance.dat", JoinCrLf({kProduct, kRevision, "Cached Title"}));
    Bootstrap();
    EXPECT_EQ(kProduct, ScriptData().ProductCode);
    EXPECT_EQ(kRevision, ScriptData().RevisionCode);
    EXPECT_EQ("Cached Title", ScriptData().ProductTitle);
    EXPECT_EQ("TRUE", GetVariable("MAINTENANCE"));
    EXPECT_EQ("FALSE", GetVariable("NEWINSTANCE"));
}

TEST_F(BootstrapTest, AnUpgradeMayLoadTheOlderInstallationsDataWithoutItsSizes) {
    ScriptData().RevisionCode = kOtherRevision;
    // Sizes of the new script. They have to survive the loading: the old file says 1000 for Tools
    // and 500 for Docs, but the results are 3000 and, for the unlisted Docs, 0.
    Fill(Components().ComponentSizes, {"Tools", "3000"});
    TempFolder old("kvtold");
    WriteFileBytes(old / "probe.dat", InstalledData("D:\\Old\\"));
    // This file ends in .dat too, but must not be taken for the instance data.
    WriteFileBytes(old / "instance.dat", JoinCrLf({kProduct, kRevision, kTitle}));
    WriteIdentCache(HKEY_LOCAL_MACHINE, kProduct, old.path());

    Bootstrap(true);

    EXPECT_EQ("TRUE", GetVariable("NEEDSUPGRADE"));
    EXPECT_EQ((Lines{kPredefinedComponent, "Tools", "Docs"}), Components().ComponentNames.Lines());
    EXPECT_EQ("D:\\Old\\", GetVariable("TARGETDIR"));
    EXPECT_EQ(3000, GetComponentSize("Tools"));
    EXPECT_EQ(0, GetComponentSize("Docs"));
    // A single data file comes without the pin list of the old installation.
    EXPECT_TRUE(ScriptGlobals().InstalledPinRequests.Empty());
}

TEST_F(BootstrapTest, WithSeveralDataFilesTheOneBesideACompleteCachedSetupIsTheOldData) {
    ScriptData().RevisionCode = kOtherRevision;
    TempFolder old("kvtold");
    // Beside this file lies an .exe alone, while setup.dat has .exe, .res, .msi and .par. Empty
    // files will do, since their presence is what counts. setup.lnk shares the name of the chosen
    // data file and brings the pins.
    WriteFileBytes(old / "another.dat", InstalledData("D:\\Wrong\\"));
    WriteFileBytes(old / "another.exe", "");
    WriteFileBytes(old / "setup.dat", InstalledData("D:\\Right\\"));
    for (const char* extension : {".exe", ".res", ".msi", ".par"}) WriteFileBytes(old / ("setup" + std::string(extension)), "");
    WriteFileBytes(old / "setup.lnk", "C:\\Old\\old.exe|2|\r\n");
    WriteIdentCache(HKEY_LOCAL_MACHINE, kProduct, old.path());

    Bootstrap(true);
    EXPECT_EQ("D:\\Right\\", GetVariable("TARGETDIR"));
    EXPECT_EQ((Lines{"C:\\Old\\old.exe|2|"}), ScriptGlobals().InstalledPinRequests.Lines());

    // Without "#LOADOLDDATA#" only the pins of the old installation are taken.
    Reset();
    // Reset does not touch the registry or the revision code, so the second run is again an
    // upgrade from the same old folder.
    SetVariable("OVERRIDECACHE", cacheRoot_.path(), "Test");
    Bootstrap(false);
    EXPECT_EQ("C:\\Program Files\\" + std::string(kTitle) + "\\", GetVariable("TARGETDIR"));
    EXPECT_EQ((Lines{"C:\\Old\\old.exe|2|"}), ScriptGlobals().InstalledPinRequests.Lines());
}

TEST_F(BootstrapTest, WebMediaModeMovesTheDataFolderIntoTheCache) {
    ScriptData().ProductCode = kAbsentProduct;
    ScriptData().MediaMode = 2;
    // Kept because Bootstrap overwrites DataDir in this media mode; the old value must turn up in
    // PackageDataDir.
    const std::string initial = Startup().InitialDataDir;
    Bootstrap();
    const std::string cacheFolder = cacheRoot_ / (std::string(kRevision) + "\\");
    EXPECT_EQ(cacheFolder, Startup().DataDir);
    EXPECT_EQ(cacheFolder, EngineCache().MediaFolder);
    EXPECT_EQ(initial, EngineCache().PackageDataDir);
    EXPECT_EQ(cacheFolder, GetVariable("DATADIR"));
    Startup().DataDir = initial;
}

TEST_F(EngineCacheTest, AfterTheRunTheInstanceDataIsWrittenInFullOnlyAfterAnInstallation) {
    const std::string folder = cacheRoot_ / (std::string(kRevision) + "\\");
    const std::string dataFile = CacheFile(kRevision, ".dat");
    SetVariable("MYVAR", "value", "Test");

    // Nothing to persist: the folder is only hidden.
    CreateDirectoryA(folder.c_str(), nullptr);
    SaveInstanceDataAfterRun(package_, false, false);
    EXPECT_TRUE(GetFileAttributesA(folder.c_str()) & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_FALSE(PathExists(dataFile));

    // A variable to persist is not enough: without an installation and without an earlier data
    // file, nothing is written.
    Fill(ScriptGlobals().PersistedVariables, {"MYVAR"});
    SaveInstanceDataAfterRun(package_, false, false);
    EXPECT_FALSE(PathExists(dataFile));

    SaveInstanceDataAfterRun(package_, true, false);
    ASSERT_TRUE(PathExists(dataFile));
    EXPECT_NE(std::string::npos, ReadFileBytes(dataFile).find("MYVAR\r\nvalue\r\n"));

    // The last argument tells that the product was removed; the file then keeps the old value, and
    // the next call, without it, updates the existing file.
    SetVariable("MYVAR", "changed", "Test");
    SaveInstanceDataAfterRun(package_, false, true);
    EXPECT_NE(std::string::npos, ReadFileBytes(dataFile).find("MYVAR\r\nvalue\r\n"));
    SaveInstanceDataAfterRun(package_, false, false);
    EXPECT_NE(std::string::npos, ReadFileBytes(dataFile).find("MYVAR\r\nchanged\r\n"));
}

// Wine's file systems do not compress: the requests are watched instead.
TEST_F(EngineCacheTest, AfterTheRunTheCacheFolderTakesTheCompressionSetting) {
    const std::string folder = cacheRoot_ / (std::string(kRevision) + "\\");
    CreateDirectoryA(folder.c_str(), nullptr);
    std::vector<std::pair<std::string, bool>> requests;
    // The callback holds a reference to requests, so it must be taken out before the vector ends,
    // as the last statement does.
    WatchNtfsCompression([&](const std::string& path, bool compress) { requests.emplace_back(path, compress); });
    // One request comes for the folder itself and a second when a variable is persisted and the
    // data file is written. Turning compression off is requested too, also for an empty setting,
    // and "-1" means on. After a removal there is no request.
    const struct {
        const char* setting;
        bool persisted;
        bool removed;
        std::vector<std::pair<std::string, bool>> expected;
    } cases[] = {
        {"TRUE", false, false, {{folder, true}}},
        {"true", true, false, {{folder, true}, {folder, true}}},
        {"-1", false, false, {{folder, true}}},
        {"FALSE", true, false, {{folder, false}, {folder, false}}},
        {"", false, false, {{folder, false}}},
        {"TRUE", true, true, {}},
    };
    for (const auto& c : cases) {
        requests.clear();
        SetVariable("QORN_COMPRESS_INSTALLER_CACHE", c.setting, "Test");
        ScriptGlobals().PersistedVariables.Clear();
        if (c.persisted) Fill(ScriptGlobals().PersistedVariables, {"MYVAR"});
        SaveInstanceDataAfterRun(package_, true, c.removed);
        EXPECT_EQ(requests, c.expected) << c.setting << " " << c.persisted << " " << c.removed;
    }
    WatchNtfsCompression(nullptr);
}

TEST(NtfsCompressionTest, AMissingPathIsLeftAloneWithoutAnError) {
    TempFolder folder("kvtcompress");
    EXPECT_FALSE(SetCompressionState(folder / "missing\\file.txt", 2));
    SetNtfsCompression(folder / "missing", true);
    EXPECT_FALSE(PathExists(folder / "missing"));
}

TEST_F(EngineCacheTest, WebMediaLeaveTheCacheWhenSourcesAreNotKept) {
    const std::string folder = cacheRoot_ / (std::string(kRevision) + "\\");
    // Cleaning needs both media mode 2 and the constant FALSE, in either letter case; an empty
    // constant keeps the files. OFFLINE stays even when the other folders go.
    struct Case {
        const char* constant;
        int mediaMode;
        bool cleaned;
    } cases[] = {{"false", 2, true}, {"FALSE", 2, true}, {"TRUE", 2, false}, {"", 2, false}, {"FALSE", 0, false}};
    for (const auto& c : cases) {
        for (const char* block : {"OFFLINE\\a.txt", "Support\\b.txt", "Data\\Sub\\c.txt"})
            WriteFileBytes(folder + block, "x");
        ScriptData().MediaMode = c.mediaMode;
        CleanWebMediaCache(package_, c.constant);
        EXPECT_TRUE(PathExists(folder + "OFFLINE\\a.txt")) << c.constant;
        EXPECT_EQ(!c.cleaned, PathExists(folder + "Support")) << c.constant << c.mediaMode;
        EXPECT_EQ(!c.cleaned, PathExists(folder + "Data")) << c.constant << c.mediaMode;
    }
}

TEST_F(EngineCacheTest, TheEndOfARunRemovesTheSingleInstanceMarker) {
    const std::string marker = temp_ / (std::string(kRevision) + ".kvt");
    EXPECT_EQ(marker, SingleInstanceMarkerPath());
    WriteFileBytes(marker, "");
    FinishScriptRun(false);
    EXPECT_TRUE(PathExists(marker));
    FinishScriptRun(true);
    EXPECT_FALSE(PathExists(marker));
}

TEST_F(EngineCacheTest, TheEndOfARunForgetsTheOpenTextFileAndEmptiesTheWorkingLists) {
    Executor().OpenTextFileName = "C:\\notes.txt";
    Fill(Executor().ChangeList, {"INSTALLDIR", "C:\\App\\"});
    Fill(ScriptGlobals().LabelList, {"START", "0"});
    // The argument that spares the marker file makes no difference here: the lists are emptied
    // with false too.
    FinishScriptRun(false);
    EXPECT_EQ("", Executor().OpenTextFileName);
    EXPECT_TRUE(Executor().ChangeList.Empty());
    EXPECT_TRUE(ScriptGlobals().LabelList.Empty());
}

TEST_F(EngineCacheTest, TheInstalledRevisionIsRecordedForTheMachineOrTheUser) {
    auto keyExists = [](HKEY root) {
        HKEY key = nullptr;
        bool found = RegOpenKeyExA(root, IdentKey(kProduct).c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS;
        if (key) RegCloseKey(key);
        return found;
    };
    // Windows 9x records for the machine even when one user is asked for.
    struct Case {
        const char* name;
        bool allUsers;
        bool nt;
        bool machine;
    } cases[] = {{"all users", true, true, true}, {"this user", false, true, false}, {"Windows 9x", false, false, true}};
    for (const auto& c : cases) {
        OsIdentity os = ReadRealOsIdentity();
        os.isNT = c.nt;
        OverrideOsIdentity(os);
        const std::string folder = "C:\\Cache\\" + std::string(kRevision) + "\\";
        WriteIdentCacheFolder(kProduct, folder, c.allUsers);
        // Put back before the checks, so that the recorded folder is read under the real system.
        ResetOsIdentity();
        EXPECT_EQ(c.machine, keyExists(HKEY_LOCAL_MACHINE)) << c.name;
        EXPECT_EQ(!c.machine, keyExists(HKEY_CURRENT_USER)) << c.name;
        EXPECT_EQ(folder, ReadIdentCacheFolder(kProduct)) << c.name;
        // The override from SetUp would hide the recorded folder. With it empty, the root is that
        // folder without the revision part.
        SetVariable("OVERRIDECACHE", "", "Test");
        EXPECT_EQ("C:\\Cache\\", GetEngineCacheRoot(false)) << c.name;
        // Also prepares the next case: a machine key left over would be found before a user key.
        DeleteIdentCacheKey(kProduct);
        EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE) || keyExists(HKEY_CURRENT_USER)) << c.name;
        EXPECT_EQ("", ReadIdentCacheFolder(kProduct)) << c.name;
    }
}

TEST_F(EngineCacheTest, InstanceDatNamesTheProductOnThreeLines) {
    // The title is taken from this variable, not from ProductTitle. Its line break has to become
    // "$NEWLINE$", or the title would take up two lines and the file four.
    SetVariable("TITLE", "Probe\r\nEdition", "Test");
    WriteInstanceFile(exeFolder_.path());
    EXPECT_EQ(JoinCrLf({kProduct, kRevision, "Probe$NEWLINE$Edition"}), ReadFileBytes(exeFolder_ / "instance.dat"));
    // The folder is not created on demand; a failed write ends in an EngineError.
    EXPECT_THROW(WriteInstanceFile(exeFolder_ / "missing\\folder"), EngineError);
}
