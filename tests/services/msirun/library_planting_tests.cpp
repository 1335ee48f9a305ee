// A setup run from a downloads folder, and the engine that a removal later starts from its cache folder,
// must take system libraries from the system folder only: a "version.dll" planted beside the setup or in a
// cache folder prepared before the installation is never loaded. Wine prefers a DLL found beside the
// program when told so for that DLL (as Windows does for a DLL that is not a known one), and the planted
// library leaves a marker when loaded. And the cache folder of a new installation is made fresh: a folder
// that someone else prepared under its name is moved aside, nothing in it deleted.
#include "access_list_view.h"
#include "msi_test_support.h"
#include "setup_fixture.h"

#include "services/msi_api.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

using namespace kvt::test;

const std::string kCode = "{8B9C0D1E-2F3A-4B4C-9D5E-6F7A8B9C0D1E}";
const std::string kRevision = "{9C0D1E2F-3A4B-4C5D-8E6F-7A8B9C0D1E2F}";
const std::string kTitle = "Kvt Planting Probe";
const std::string kUninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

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

class LibraryPlantingTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (MsiCalls().QueryProductState(kCode.c_str()) == 5) RunProcess("msiexec /x " + kCode + " /qn");
        for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
            RegDeleteTreeA(root, (kUninstall + kTitle).c_str());
            RegDeleteTreeA(root, ("SOFTWARE\\Drelmont\\Kovalta\\Ident.Cache\\" + kCode).c_str());
        }
    }

    EngineRun Run(const std::string& program, const std::string& arguments) {
        return RunEngine(program,
                         "/S OVERRIDECACHE=" + QuoteArgument(cacheRoot.path().substr(0, cacheRoot.path().size() - 1)) +
                             " " + arguments,
                         temp.path(), temp / "trace.log");
    }

    TempFolder setup{"kvtplant"};
    TempFolder temp{"kvtplanttmp"};
    TempFolder cacheRoot{"kvtplantcache"};
};

TEST_F(LibraryPlantingTest, APlantedSystemLibraryIsNeverLoadedAndAPreparedCacheFolderIsMovedAside) {
    SetupSpec spec;
    spec.name = "kvtplanted";
    spec.script = "product\n  code " + kCode + "\n  title " + kTitle + "\n  publisher Drelmont\n  version 1.0.0\n"
                  "  revision " + kRevision + "\n" + kInstallOrRemoveStatements;
    const std::string exe = BuildSetup(setup, spec);
    const std::string planted = PlantedLibrary();
    ASSERT_FALSE(planted.empty());
    WriteFileBytes(setup / "version.dll", planted);
    const std::string cache = cacheRoot.path() + kRevision + "\\";
    WriteFileBytes(cache + "version.dll", planted);
    WriteFileBytes(cache + "notes.txt", "someone else's");
    NativeFirstLibrary nativeFirst(spec.name + ".exe", "version");

    {
        SCOPED_TRACE("installation from the setup's folder");
        const EngineRun run = Run(exe, "");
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
        const EngineRun run = Run(cache + spec.name + ".exe", "REMOVE=TRUE SAVEDATA=TRUE");
        ASSERT_FALSE(run.process.timedOut);
        EXPECT_EQ(run.process.exitCode, 0u);
        EXPECT_FALSE(PathExists(cache + "version.dll.loaded")) << "the library beside the cached engine was loaded";
        EXPECT_NE(MsiCalls().QueryProductState(kCode.c_str()), 5);
    }
}

} // namespace
