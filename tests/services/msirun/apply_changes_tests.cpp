// Apply Changes through the real engine: a built setup (engine, appended script, support archive, wixl
// package) installs its product silently under Wine, keeps its engine cache and registration, runs
// again as maintenance and removes the product again; what a run killed during the installer leaves is
// cleared by the next run; secrets of the command line stay out of the trace; planted libraries are not
// loaded and a prepared cache folder is not taken over. And the registration's own rules.
#include "access_list_view.h"
#include "msi_test_support.h"
#include "setup_fixture.h"

#include "services/msi_api.h"
#include "services/uninstall_registration.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace kvt::test;

const std::string kCode = "{5E6F7A8B-9C0D-4E1F-8A2B-3C4D5E6F7A8B}";
const std::string kRevision = "{1A2B3C4D-5E6F-4A7B-8C9D-0E1F2A3B4C5D}";
const std::string kTitle = "Kvt Apply Probe";
const std::string kUninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

const std::string kScript =
    "product\n"
    "  code " + kCode + "\n"
    "  title " + kTitle + "\n"
    "  publisher Drelmont\n"
    "  version 3.12.5\n"
    "  revision " + kRevision + "\n" +
    kInstallOrRemoveStatements;

DWORD ReadNumber(HKEY root, const std::string& key, const char* name) {
    DWORD value = 0xFFFFFFFF, size = sizeof value;
    RegGetValueA(root, key.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value, &size);
    return value;
}

std::string ShortPath(const std::string& path) {
    char shortPath[MAX_PATH] = {};
    GetShortPathNameA(path.c_str(), shortPath, sizeof shortPath);
    return shortPath;
}

// The file the built package installs.
std::string ProductFile() {
    char folder[MAX_PATH] = {};
    GetEnvironmentVariableA("ProgramFiles(x86)", folder, sizeof folder);
    return std::string(folder) + "\\KovaltaTest\\product.txt";
}

class ApplyChangesEngineTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (MsiCalls().QueryProductState(kCode.c_str()) == 5) RunProcess("msiexec /x " + kCode + " /qn");
        for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
            RegDeleteTreeA(root, (kUninstall + kTitle).c_str());
            RegDeleteTreeA(root, ("SOFTWARE\\Drelmont\\Kovalta\\Ident.Cache\\" + kCode).c_str());
        }
    }

    // Runs the setup built last, or another engine program, silently on the test's cache root.
    EngineRun Run(const std::string& arguments, const std::string& program = "") {
        return RunEngine(program.empty() ? exe : program,
                         "/S OVERRIDECACHE=" + QuoteArgument(cacheRoot.path().substr(0, cacheRoot.path().size() - 1)) +
                             " " + arguments,
                         temp.path(), temp / "trace.log");
    }

    TempFolder setup{"kvtapply"};
    TempFolder temp{"kvtapplytmp"};
    TempFolder cacheRoot{"kvtcache"};
    std::string exe;
};

TEST_F(ApplyChangesEngineTest, InstallsKeepsItsCacheMaintainsAndRemovesTheProduct) {
    SetupSpec spec;
    spec.script = kScript;
    exe = BuildSetup(setup, spec);
    const std::string cache = cacheRoot.path() + kRevision + "\\";
    const std::string titleKey = kUninstall + kTitle;
    {
        SCOPED_TRACE("first installation");
        EngineRun run = Run("");
        ASSERT_EQ(run.process.exitCode, 0u);
        EXPECT_EQ(MsiCalls().QueryProductState(kCode.c_str()), 5);
        for (const char* file : {"setup.exe", "setup.msi", "setup.res", "kvt.lib", "setup.dat", "setup.par", "setup.lnk",
                                 "instance.dat"})
            EXPECT_TRUE(PathExists(cache + file)) << file;
        EXPECT_FALSE(PathExists(cache + "__ad"));
        EXPECT_EQ(ReadFileBytes(cache + "instance.dat"), kCode + "\r\n" + kRevision + "\r\n" + kTitle + "\r\n");
        // The instance data: the six component lists, the target values, the data folder line, the kept
        // variables (none here) and the two closing pairs.
        const std::string data = ReadFileBytes(cache + "setup.dat");
        EXPECT_EQ(data.substr(0, data.find("\r\nQORN64WOW\r\n")),
                  "QORN-PREDEF-COMPONENT\r\n$\r\nTRUE\r\n$\r\n$\r\n$\r\n$\r\nQORN-PREDEF-COMPONENT\r\n0\r\n$\r\n"
                  "C:\\Program Files\\" + kTitle + "\\\r\nTRUE\r\n" + kTitle + "\r\n" + ShortPath(setup / "data\\"));
        EXPECT_EQ(data.substr(data.find("\r\nQORN64WOW\r\n")),
                  "\r\nQORN64WOW\r\nWin32\r\nOVERRIDECACHE\r\n" + cacheRoot.path() + "\r\n");
        EXPECT_NE(ReadFileBytes(cache + "setup.par").find("MSINTEMP\r\n"), std::string::npos);
        EXPECT_TRUE(PathExists(ProductFile()));
        EXPECT_EQ(ReadRegistryText(HKEY_LOCAL_MACHINE, titleKey, "UninstallString"),
                  "\"" + cache + "setup.exe\" REMOVE=TRUE MODIFY=FALSE");
        EXPECT_EQ(ReadRegistryText(HKEY_LOCAL_MACHINE, kUninstall + kCode, "UninstallString"), "\"" + cache + "setup.exe\"");
        EXPECT_EQ(ReadRegistryText(HKEY_LOCAL_MACHINE, titleKey, "DisplayName"), kTitle);
        EXPECT_EQ(ReadRegistryText(HKEY_LOCAL_MACHINE, titleKey, "Publisher"), "Drelmont");
        EXPECT_EQ(ReadNumber(HKEY_LOCAL_MACHINE, titleKey, "VersionMajor"), 3u);
        EXPECT_EQ(ReadNumber(HKEY_LOCAL_MACHINE, titleKey, "VersionMinor"), 12u);
        EXPECT_EQ(ReadRegistryText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Drelmont\\Kovalta\\Ident.Cache\\" + kCode, nullptr), cache);
    }
    {
        SCOPED_TRACE("maintenance");
        // The setup's data folder, as the product's media carry it.
        WriteFileBytes(setup / ("data\\" + kCode), "");
        EngineRun run = Run("");
        EXPECT_EQ(run.process.exitCode, 0u);
        EXPECT_EQ(MsiCalls().QueryProductState(kCode.c_str()), 5);
        EXPECT_TRUE(PathExists(cache + "setup.exe"));
    }
    {
        SCOPED_TRACE("removal");
        EngineRun run = Run("REMOVE=TRUE");
        EXPECT_EQ(run.process.exitCode, 0u);
        EXPECT_NE(MsiCalls().QueryProductState(kCode.c_str()), 5);
        EXPECT_FALSE(PathExists(cache));
        EXPECT_FALSE(PathExists(ProductFile()));
        for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
            EXPECT_EQ(ReadRegistryText(root, titleKey, "UninstallString"), "<none>");
            EXPECT_EQ(ReadRegistryText(root, "SOFTWARE\\Drelmont\\Kovalta\\Ident.Cache\\" + kCode, nullptr), "<none>");
        }
    }
}

// The trace of a silent run keeps what the installer answered: its code, the RESULT and LASTERROR the
// script sees, and the installer's last error message.
TEST_F(ApplyChangesEngineTest, InstallerRunsLeaveTheirOutcomeInTheTrace) {
    SetupSpec spec;
    spec.script = kScript;
    exe = BuildSetup(setup, spec);
    const std::string package = ReadFileBytes(setup / "setup.msi");
    struct Case {
        const char* name;
        std::string package;
        uint32_t exitCode;
        std::string outcome;
    } cases[] = {
        // Wine's installer answers a damaged package with 1627 and shows no message of its own.
        {"damaged package", "not a package", 7,
         "      Installer: code 1627, RESULT ERROR, LASTERROR \"Function failed\", last message \"\""},
        {"installation", package, 0, "      Installer: code 0, RESULT COMPLETE, LASTERROR \"\", last message \"\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(setup / "setup.msi", c.package);
        const EngineRun run = Run("");
        EXPECT_EQ(run.process.exitCode, c.exitCode);
        std::string outcome;
        for (const std::string& line : run.trace)
            if (line.rfind("      Installer: ", 0) == 0) outcome += line;
        EXPECT_EQ(outcome, c.outcome);
    }
}

// One revision of a product whose runs keep what they saw: the first installation keeps a text and
// starts a count of runs, which maintenance and upgrades, reading both back, carry on. The older
// installation's data is taken over on an upgrade.
std::string RevisionScript(const std::string& version, const std::string& revision) {
    return "product\n"
           "  code " + kCode + "\n"
           "  title " + kTitle + "\n"
           "  version " + version + "\n"
           "  revision " + revision + "\n"
           "constant LOADOLDDATA TRUE\n"
           "statement If\n  field MAINTENANCE\n  field 4\n  field TRUE\n  field FALSE\n"
           "statement Set Variable\n  field RUNS$QORN$QORN$TRUE\n  field $RUNS$+\n"
           "statement Else If\n  field NEEDSUPGRADE\n  field 4\n  field TRUE\n  field FALSE\n"
           "statement Set Variable\n  field RUNS$QORN$QORN$TRUE\n  field $RUNS$+\n"
           "statement Else\n"
           "statement Set Variable\n  field KEPT$QORN$QORN$TRUE\n  field chosen first\n"
           "statement Set Variable\n  field RUNS$QORN$QORN$TRUE\n  field 1\n"
           "statement End\n"
           "statement Set Variable\n  field SEEN$QORN$QORN$TRUE\n  field $MAINTENANCE$ $NEEDSUPGRADE$ $KEPT$ $RUNS$\n" +
           kInstallOrRemoveStatements;
}

// The value kept for a persisted variable in an instance data file: the line after its name.
std::string PersistedValue(const std::string& dataFile, const std::string& name) {
    const std::string text = ReadFileBytes(dataFile);
    const size_t at = text.find("\r\n" + name + "\r\n");
    if (at == std::string::npos) return "<none>";
    const size_t begin = at + name.size() + 4;
    return text.substr(begin, text.find("\r\n", begin) - begin);
}

std::string InstalledVersion() {
    char version[64] = {};
    DWORD size = sizeof version;
    if (MsiCalls().GetProductInfo(kCode.c_str(), "VersionString", version, &size) != ERROR_SUCCESS) return "<none>";
    return version;
}

TEST_F(ApplyChangesEngineTest, ASecondRevisionUpgradesAndTheSameRevisionIsMaintained) {
    const std::string revision1 = "{2B3C4D5E-6F70-4A81-9B2C-3D4E5F607182}";
    const std::string revision2 = "{3C4D5E6F-7081-4B92-8C3D-4E5F60718293}";
    TempFolder setup2{"kvtapply2"};
    SetupSpec spec;
    spec.script = RevisionScript("1.0.0", revision1);
    exe = BuildSetup(setup, spec);
    spec.script = RevisionScript("1.0.1", revision2);
    const std::string exe2 = BuildSetup(setup2, spec);
    const std::string cache1 = cacheRoot.path() + revision1 + "\\", cache2 = cacheRoot.path() + revision2 + "\\";
    const std::string identKey = "SOFTWARE\\Drelmont\\Kovalta\\Ident.Cache\\" + kCode;
    const std::string titleKey = kUninstall + kTitle;
    {
        SCOPED_TRACE("first installation of 1.0.0");
        ASSERT_EQ(Run("").process.exitCode, 0u);
        EXPECT_EQ(InstalledVersion(), "1.0.0");
        EXPECT_EQ(PersistedValue(cache1 + "setup.dat", "SEEN"), "FALSE FALSE chosen first 1");
    }
    {
        SCOPED_TRACE("the same revision again: maintenance");
        WriteFileBytes(setup / ("data\\" + kCode), "");
        ASSERT_EQ(Run("").process.exitCode, 0u);
        EXPECT_EQ(PersistedValue(cache1 + "setup.dat", "SEEN"), "TRUE FALSE chosen first 1+");
        EXPECT_EQ(PersistedValue(cache1 + "setup.dat", "RUNS"), "1+");
        EXPECT_EQ(InstalledVersion(), "1.0.0");
    }
    {
        SCOPED_TRACE("revision 1.0.1: upgrade");
        WriteFileBytes(setup2 / ("data\\" + kCode), "");
        ASSERT_EQ(Run("", exe2).process.exitCode, 0u);
        EXPECT_EQ(InstalledVersion(), "1.0.1");
        EXPECT_EQ(PersistedValue(cache2 + "setup.dat", "SEEN"), "FALSE TRUE chosen first 1++");
        EXPECT_EQ(PersistedValue(cache2 + "setup.dat", "KEPT"), "chosen first");
        EXPECT_EQ(ReadFileBytes(cache2 + "instance.dat"), kCode + "\r\n" + revision2 + "\r\n" + kTitle + "\r\n");
        EXPECT_EQ(ReadRegistryText(HKEY_LOCAL_MACHINE, identKey, nullptr), cache2);
        EXPECT_EQ(ReadRegistryText(HKEY_LOCAL_MACHINE, titleKey, "DisplayVersion"), "1.0.1");
        EXPECT_EQ(ReadRegistryText(HKEY_LOCAL_MACHINE, titleKey, "UninstallString"),
                  "\"" + cache2 + "setup.exe\" REMOVE=TRUE MODIFY=FALSE");
    }
    {
        SCOPED_TRACE("removal through the cached engine, keeping its data");
        EXPECT_EQ(Run("REMOVE=TRUE SAVEDATA=TRUE", cache2 + "setup.exe").process.exitCode, 0u);
        EXPECT_NE(MsiCalls().QueryProductState(kCode.c_str()), 5);
        EXPECT_TRUE(PathExists(cache2 + "setup.dat"));
        for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
            EXPECT_EQ(ReadRegistryText(root, titleKey, "UninstallString"), "<none>");
            EXPECT_EQ(ReadRegistryText(root, identKey, nullptr), "<none>");
        }
    }
}

// A password preset on the command line is masked in its variable; the trace shows the command line in
// CMDLINE, and there it must be masked as well, in the engine's lines and in the installer's own.
TEST_F(ApplyChangesEngineTest, APasswordOnTheCommandLineNeverReachesTheTrace) {
    SetupSpec spec;
    spec.script = kScript;
    exe = BuildSetup(setup, spec);
    const std::string secret = "hunter2-on-the-line";
    EngineRun run = Run("MYPASSWORD=" + secret + " \"DB_PWD=two " + secret + "\"");
    ASSERT_EQ(run.process.exitCode, 0u);
    const std::string bytes = ReadFileBytes(temp / "trace.log");
    std::string wideSecret;
    for (char c : secret) wideSecret += {c, '\0'};
    EXPECT_EQ(bytes.find(secret), std::string::npos);
    EXPECT_EQ(bytes.find(wideSecret), std::string::npos);
    bool sawMaskedLine = false;
    for (const std::string& line : run.trace)
        sawMaskedLine |= line.find("MYPASSWORD=******** \"\"DB_PWD=********\"\"") != std::string::npos;
    EXPECT_TRUE(sawMaskedLine) << "the traced command line should keep its masked presets";
}

std::string HostShellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Waits until `condition` holds or the process ends; false when the process ended (or the hang ceiling
// passed) first.
bool WaitWhileRunning(HANDLE process, const std::function<bool()>& condition) {
    return WaitUntil([&] { return condition() || WaitForSingleObject(process, 0) != WAIT_TIMEOUT; },
                     "the condition held or the process ended") &&
           condition();
}

// The property file holds the script's passwords in clear, and the support folder the setup's package and
// files. An engine killed while the installer runs cannot delete them; the next run of any product removes
// them, but never those of a run still under way. The package is made to wait inside the installer run
// (an action that waits for a file the test writes).
TEST_F(ApplyChangesEngineTest, WhatAKilledRunLeftIsRemovedByTheNextRunOfAnyProduct) {
    SetupSpec spec;
    spec.script = kScript;
    exe = BuildSetup(setup, spec);
    const std::string reached = temp / "hold-reached", release = temp / "hold-release";
    WriteFileBytes(temp / "hold.bat", "@echo off\r\necho reached> \"" + reached + "\"\r\n:wait\r\nif not exist \"" +
                                          release + "\" goto wait\r\n");
    const std::string command = "cmd.exe /c \"" + (temp / "hold.bat") + "\"";
    std::string msibuild = "msibuild " + HostShellQuoted(ToHostPath(setup / "setup.msi"));
    for (const std::string& query :
         {"INSERT INTO `CustomAction` (`Action`, `Type`, `Source`, `Target`) VALUES ('KvtHold', 34, 'TARGETDIR', '" +
              command + "')",
          std::string("INSERT INTO `InstallExecuteSequence` (`Action`, `Condition`, `Sequence`) VALUES "
                      "('KvtHold', 'NOT REMOVE', 1450)")})
        msibuild += " -q " + HostShellQuoted(query);
    std::string output;
    ASSERT_EQ(RunHostCommand(msibuild, &output), 0) << output;
    SetupSpec otherSpec;
    otherSpec.script = "product\n  code {6F7A8B9C-0D1E-4F2A-9B3C-4D5E6F7A8B9C}\n  title Kvt Other Probe\n"
                       "  revision {7A8B9C0D-1E2F-4A3B-8C4D-5E6F7A8B9C0D}\n";
    otherSpec.package = "none";
    TempFolder otherSetup{"kvtapplyother"};
    const std::string other = BuildSetup(otherSetup, otherSpec);
    const std::string propertyFile = temp.path() + kCode;

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    std::string commandLine = QuoteArgument(exe) + " /S OVERRIDECACHE=" +
                              QuoteArgument(cacheRoot.path().substr(0, cacheRoot.path().size() - 1)) + " DBPASSWORD=s3cret";
    std::wstring environment = EnvironmentBlock(TempDirEnvironment(temp.path()));
    const bool started = CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE,
                                        CREATE_UNICODE_ENVIRONMENT, environment.data(), nullptr, &startup, &info) != 0;
    ASSERT_TRUE(started);
    struct Ender {
        PROCESS_INFORMATION& info;
        std::string release;
        ~Ender() {
            TerminateProcess(info.hProcess, 999);
            WaitForSingleObject(info.hProcess, kHangCeilingMs);
            CloseHandle(info.hThread);
            CloseHandle(info.hProcess);
            WriteFileBytes(release, "");
        }
    } ender{info, release};
    ASSERT_TRUE(WaitWhileRunning(info.hProcess, [&] { return PathExists(reached); })) << "the installer never got to the action";
    ASSERT_TRUE(PathExists(propertyFile));
    EXPECT_NE(ReadFileBytes(propertyFile).find("DBPASSWORD\r\ns3cret\r\n"), std::string::npos)
        << "the package's own actions read the file while the run holds it";
    const std::string supportFolder = temp / "kvt1\\";
    ASSERT_TRUE(PathExists(supportFolder + "setup.msi"));
    {
        SCOPED_TRACE("another product's run while the installation is under way");
        Run("", other);
        EXPECT_TRUE(PathExists(propertyFile)) << "the file of a run under way was removed";
        EXPECT_TRUE(PathExists(supportFolder + "setup.msi")) << "the support folder of a run under way was removed";
    }
    TerminateProcess(info.hProcess, 999);
    ASSERT_EQ(WaitForSingleObject(info.hProcess, kHangCeilingMs), static_cast<DWORD>(WAIT_OBJECT_0));
    WriteFileBytes(release, "");
    EXPECT_TRUE(PathExists(propertyFile)) << "the killed run could not remove its file";
    EXPECT_TRUE(PathExists(supportFolder + "setup.msi"));
    {
        SCOPED_TRACE("another product's run after the kill");
        Run("", other);
        EXPECT_FALSE(PathExists(propertyFile));
        EXPECT_FALSE(PathExists(supportFolder + "setup.msi"));
    }
}

// Wine's loader setting for one program: the named library is taken from beside the program before the
// system's own (a setting in the environment reaches only the processes that Wine starts from the host,
// not those a Windows program starts). Removed again when the test ends.
class NativeFirstLibrary {
public:
    NativeFirstLibrary(const std::string& program, const std::string& library)
        : key_("Software\\Wine\\AppDefaults\\" + program) {
        const std::string overrides = key_ + "\\DllOverrides";
        RegSetKeyValueA(HKEY_CURRENT_USER, overrides.c_str(), library.c_str(), REG_SZ, "native,builtin",
                        sizeof "native,builtin");
    }
    ~NativeFirstLibrary() { RegDeleteTreeA(HKEY_CURRENT_USER, key_.c_str()); }
    NativeFirstLibrary(const NativeFirstLibrary&) = delete;
    NativeFirstLibrary& operator=(const NativeFirstLibrary&) = delete;

private:
    std::string key_;
};

std::string RemoveBackslashText(std::string path) {
    if (!path.empty() && path.back() == '\\') path.pop_back();
    return path;
}

std::string PlantedLibrary() { return ReadFileBytes(BinaryDir() + "tests\\planted\\version.dll"); }

std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = found.cFileName;
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

// A setup run from a downloads folder, and the engine that a removal later starts from its cache folder,
// take system libraries from the system folder only: a "version.dll" planted beside the setup or in a cache
// folder prepared before the installation is never loaded (Wine prefers a library beside the program when
// told so for that library, as Windows does for one that is not a known one; the planted library leaves a
// marker when loaded). And the cache folder of a new installation is made fresh: a folder that someone
// else prepared under its name is moved aside, nothing in it deleted.
TEST_F(ApplyChangesEngineTest, APlantedSystemLibraryIsNeverLoadedAndAPreparedCacheFolderIsMovedAside) {
    SetupSpec spec;
    spec.name = "kvtplanted";
    spec.script = kScript;
    exe = BuildSetup(setup, spec);
    const std::string planted = PlantedLibrary();
    ASSERT_FALSE(planted.empty());
    WriteFileBytes(setup / "version.dll", planted);
    const std::string cache = cacheRoot.path() + kRevision + "\\";
    WriteFileBytes(cache + "version.dll", planted);
    WriteFileBytes(cache + "notes.txt", "someone else's");
    NativeFirstLibrary nativeFirst(spec.name + ".exe", "version");

    {
        SCOPED_TRACE("installation from the setup's folder");
        const EngineRun run = Run("");
        ASSERT_FALSE(run.process.timedOut);
        EXPECT_EQ(run.process.exitCode, 0u);
        EXPECT_FALSE(PathExists(setup / "version.dll.loaded")) << "the library beside the setup was loaded";
        EXPECT_EQ(MsiCalls().QueryProductState(kCode.c_str()), 5);
        EXPECT_TRUE(PathExists(cache + spec.name + ".exe"));
        EXPECT_FALSE(PathExists(cache + "version.dll")) << "the prepared folder was used as it stood";
        EXPECT_FALSE(PathExists(cache + "notes.txt"));
        // The prepared folder is kept whole under another name.
        std::vector<std::string> aside;
        for (const std::string& name : FolderNames(cacheRoot.path()))
            if (name != kRevision && PathExists(cacheRoot.path() + name + "\\notes.txt")) aside.push_back(name);
        ASSERT_EQ(aside.size(), 1u);
        const std::string moved = cacheRoot.path() + aside[0] + "\\";
        EXPECT_EQ(ReadFileBytes(moved + "notes.txt"), "someone else's");
        EXPECT_EQ(ReadFileBytes(moved + "version.dll"), planted);
        EXPECT_FALSE(PathExists(moved + "version.dll.loaded"));
        // The fresh folder's own access list: administrators, the system and the installing account may
        // change it, users only read and run; nothing comes from the parent.
        const AccessListView list = ReadAccessListView(RemoveBackslashText(cache), SE_FILE_OBJECT);
        // (Wine keeps what a file system's permission bits can say: the group entries do not show, but
        // the entry for everyone that a folder made plainly gets is gone.)
        ASSERT_TRUE(list.read && list.present);
        EXPECT_TRUE(list.Has("0 3 001F01FF S-1-5-18"));
        EXPECT_TRUE(list.Has("0 3 001F01FF " + CurrentUserSidText()));
        for (const std::string& entry : list.entries) EXPECT_EQ(entry.find("S-1-1-0"), std::string::npos) << entry;
    }
    {
        SCOPED_TRACE("removal through the cached engine, with a library planted beside it");
        WriteFileBytes(cache + "version.dll", planted);
        const EngineRun run = Run("REMOVE=TRUE SAVEDATA=TRUE", cache + spec.name + ".exe");
        ASSERT_FALSE(run.process.timedOut);
        EXPECT_EQ(run.process.exitCode, 0u);
        EXPECT_FALSE(PathExists(cache + "version.dll.loaded")) << "the library beside the cached engine was loaded";
        EXPECT_NE(MsiCalls().QueryProductState(kCode.c_str()), 5);
    }
}


TEST(UninstallRegistrationTest, VersionNumbersAreReadLeniently) {
    const std::pair<const char*, std::pair<uint32_t, uint32_t>> cases[] = {
        {"3.12.5", {3, 12}}, {"4.x", {4, 0}}, {"4", {4, 0}}, {"2.7b.1", {2, 7}}, {"", {0, 0}},
        {"v1.2", {0, 2}},    {"99999999999.1", {UINT32_MAX, 1}},
    };
    for (const auto& [version, numbers] : cases) {
        const ProductVersionNumbers read = ReadProductVersion(version);
        EXPECT_EQ(read.major, numbers.first) << version;
        EXPECT_EQ(read.minor, numbers.second) << version;
    }
}

TEST(UninstallRegistrationTest, ATitleWithABackslashMakesNoSubKey) {
    EXPECT_EQ(UninstallKeyName("Tools\\Pro"), "Tools_Pro");
    UninstallEntry entry;
    entry.title = "Kvt Slash\\Probe";
    entry.cacheFolder = "C:\\Cache\\{R}\\";
    entry.engineFile = "setup.exe";
    WriteUninstallEntry(HKEY_CURRENT_USER, entry, false);
    EXPECT_EQ(ReadUninstallString(HKEY_CURRENT_USER, entry.title), "\"C:\\Cache\\{R}\\setup.exe\" REMOVE=TRUE MODIFY=FALSE");
    HKEY key = nullptr;
    EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, (kUninstall + "Kvt Slash").c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    RegDeleteTreeA(HKEY_CURRENT_USER, (kUninstall + "Kvt Slash_Probe").c_str());
}

TEST(UninstallRegistrationTest, RemovalLeavesAnotherInstallationsEntryOfTheSameTitle) {
    UninstallEntry ours, theirs;
    ours.title = theirs.title = "Kvt Shared Title";
    ours.cacheFolder = "C:\\Cache\\{OURS}\\";
    theirs.cacheFolder = "D:\\Elsewhere\\{THEIRS}\\";
    ours.engineFile = theirs.engineFile = "setup.exe";
    WriteUninstallEntry(HKEY_LOCAL_MACHINE, ours, false);
    WriteUninstallEntry(HKEY_CURRENT_USER, theirs, false);
    DeleteOwnUninstallEntries(ours.title, "c:\\cache\\{ours}\\", "C:\\Other\\{OURS}\\");
    EXPECT_EQ(ReadUninstallString(HKEY_LOCAL_MACHINE, ours.title), "");
    EXPECT_EQ(ReadUninstallString(HKEY_CURRENT_USER, theirs.title), "\"D:\\Elsewhere\\{THEIRS}\\setup.exe\" REMOVE=TRUE MODIFY=FALSE");
    RegDeleteTreeA(HKEY_CURRENT_USER, (kUninstall + theirs.title).c_str());
}

} // namespace
