// System queries: the version and administrator rules as tables over the OS identity seam, and the
// real facts of the Wine prefix (Windows 7 SP1, elevated, member of Administrators, its folders).
#include "script/system_queries.h"
#include "base/os_identity.h"
#include "base/path_utils.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <cstring>

using namespace script;
using namespace kvt::test;

namespace {

// Builds a made-up identity for the rule tables, so a Windows version can be tested on a machine
// that runs another one. Fields not set here keep the defaults of OsIdentity.
OsIdentity Os(bool isNT, uint32_t major, uint32_t minor, uint32_t buildField, const char* csd) {
    OsIdentity os;
    os.isNT = isNT;
    os.major = major;
    os.minor = minor;
    os.buildNumberField = buildField;
    // On Windows 9x the high word of the field repeats the version, so only the low word is the
    // build: 0x040A08AE gives 0x08AE, which is 2222. On NT the field is taken whole.
    os.build = isNT ? buildField : (buildField & 0xFFFF);
    os.csdVersion = csd;
    // Only the text names the pack, as on NT 4 before SP 6 and on Windows 9x.
    os.extendedRecord = false;
    return os;
}

// Paths and user names may differ in case between two Windows calls and still mean the same thing,
// so letter case is ignored.
bool SameText(const std::string& left, const std::string& right) { return _stricmp(left.c_str(), right.c_str()) == 0; }

class RealIdentity : public ::testing::Test {
protected:
    // Runs even when an ASSERT ended the test early, so a faked identity or a changed registry
    // view, both global, cannot reach the next test.
    void TearDown() override {
        ResetOsIdentity();
        SysInfo().SysInfoRegistryView = 0;
    }
};

} // namespace

// The same raw 4.10 gives two answers: build 2222 with the text " A " is reported as 4.11, build
// 2221 with that text stays 4.10. An NT identity with the same field also stays 4.10, so the
// correction belongs to 9x alone. The pack number is read from the text as a whole number, with a
// trailing letter ignored: "6a" gives 6 and "10" gives 10, not 1.
TEST(WindowsVersionRules, VersionAndServicePackFromTheIdentity) {
    struct Case {
        const char* name;
        OsIdentity os;
        bool isNT;
        int major, minor, servicePack;
    } cases[] = {
        {"95", Os(false, 4, 0, 0x04000395, ""), false, 4, 0, 0},
        {"98", Os(false, 4, 10, 0x040A07CE, " "), false, 4, 10, 0},
        {"98 SE", Os(false, 4, 10, 0x040A08AE, " A "), false, 4, 11, 0},
        {"98 SE threshold", Os(false, 4, 10, 0x040A08AD, " A "), false, 4, 10, 0},
        {"ME", Os(false, 4, 90, 0x045A0BB8, " "), false, 4, 90, 0},
        {"NT 4.10 is no 98", Os(true, 4, 10, 0x040A08AE, ""), true, 4, 10, 0},
        {"NT 4 SP6a", Os(true, 4, 0, 1381, "Service Pack 6a"), true, 4, 0, 6},
        {"XP SP3", Os(true, 5, 1, 2600, "Service Pack 3"), true, 5, 1, 3},
        {"Vista SP2", Os(true, 6, 0, 6002, "Service Pack 2"), true, 6, 0, 2},
        {"7 SP1", Os(true, 6, 1, 7601, "Service Pack 1"), true, 6, 1, 1},
        {"SP 10 is not SP 1", Os(true, 5, 2, 3790, "Service Pack 10"), true, 5, 2, 10},
        {"no pack", Os(true, 6, 1, 7600, ""), true, 6, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OverrideOsIdentity(c.os);
        // Each output starts at a value the case does not expect, so one that the call leaves
        // unwritten fails the comparison.
        bool isNT = !c.isNT;
        int major = -1, minor = -1, servicePack = -1;
        GetWindowsVersion(isNT, major, minor, servicePack);
        EXPECT_EQ(c.isNT, isNT);
        EXPECT_EQ(c.major, major);
        EXPECT_EQ(c.minor, minor);
        EXPECT_EQ(c.servicePack, servicePack);
    }
    // There is no fixture here to undo the override. The loop uses only EXPECT checks, so a
    // failing case still gets to this line.
    ResetOsIdentity();
}

// The rule takes its facts as arguments and needs no override. 9x answers yes even for a
// non-member, XP looks at membership alone, and from 6.0 on both membership and elevation are
// needed: a filtered administrator fails for lack of elevation, an elevated non-member for lack of
// membership.
TEST(UserAdminRules, ElevationCountsFromVistaOn) {
    struct Case {
        const char* name;
        OsIdentity os;
        bool member, elevated, admin;
    } cases[] = {
        {"9x", Os(false, 4, 10, 0, ""), false, false, true},
        {"XP member", Os(true, 5, 1, 2600, ""), true, false, true},
        {"XP non-member", Os(true, 5, 1, 2600, ""), false, false, false},
        {"Vista filtered admin", Os(true, 6, 0, 6002, ""), true, false, false},
        {"Vista elevated admin", Os(true, 6, 0, 6002, ""), true, true, true},
        {"7 elevated non-member", Os(true, 6, 1, 7601, ""), false, true, false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.admin, UserAdminFromFacts(c.os, c.member, c.elevated)) << c.name;
}

// Under a 9x identity the administrator questions are answered yes and the other groups no,
// whatever the real account belongs to.
TEST_F(RealIdentity, Windows9xAnswersGroupQuestionsWithoutAToken) {
    OverrideOsIdentity(Os(false, 4, 10, 0x040A08AE, " A "));
    EXPECT_TRUE(IsUserAdmin());
    EXPECT_TRUE(IsAdministratorsMember());
    EXPECT_FALSE(IsUsersMember());
    EXPECT_FALSE(IsPowerUsersMember());
    EXPECT_FALSE(IsGuestsMember());
    // The false form finds no name under this identity, while the true form still gives one.
    EXPECT_EQ("", GetLogonUserName(false));
    EXPECT_FALSE(GetLogonUserName(true).empty());
}

// Overrides nothing, so the answers come from the prefix itself. It depends on earlier tests
// having reset their identity.
TEST_F(RealIdentity, WinePrefixIsAnElevatedWindows7Administrator) {
    bool isNT = false;
    int major = 0, minor = 0, servicePack = 0;
    GetWindowsVersion(isNT, major, minor, servicePack);
    EXPECT_TRUE(isNT);
    EXPECT_EQ(6, major);
    EXPECT_EQ(1, minor);
    EXPECT_EQ(1, servicePack);
    EXPECT_FALSE(IsServerEdition());
    EXPECT_TRUE(IsProcessElevated());
    EXPECT_TRUE(IsAdministratorsMember());
    EXPECT_TRUE(IsUserAdmin());
    EXPECT_FALSE(IsGuestsMember());
    EXPECT_EQ("AMD64", GetProcessorArchitecture());
    // WindowsDir already ends in a backslash, as the joining shows, while the expected WOW64
    // folder has none at its end, unlike the results of GetCsidlFolder.
    EXPECT_TRUE(SameText(PathGlobals().WindowsDir + "syswow64", GetSystemWow64Folder())) << GetSystemWow64Folder();
}

TEST_F(RealIdentity, UserAndMachineNames) {
    char computer[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = sizeof computer;
    ASSERT_TRUE(GetComputerNameA(computer, &size));
    EXPECT_EQ(computer, GetComputerNameText());
    char user[257] = {};
    // GetComputerNameA replaced the size with the length of the name, so it must be set to the new
    // buffer's size before the next call.
    size = sizeof user;
    ASSERT_TRUE(GetUserNameA(user, &size));
    EXPECT_TRUE(SameText(user, GetLogonUserName(true))) << GetLogonUserName(true);
    EXPECT_FALSE(GetLogonUserName(false).empty());
}

TEST_F(RealIdentity, ShellFoldersEndInOneBackslash) {
    EXPECT_TRUE(SameText(PathGlobals().WindowsDir, GetCsidlFolder(CSIDL_WINDOWS))) << GetCsidlFolder(CSIDL_WINDOWS);
    EXPECT_TRUE(SameText(PathGlobals().SystemDir, GetCsidlFolder(CSIDL_SYSTEM))) << GetCsidlFolder(CSIDL_SYSTEM);
    for (int csidl : {CSIDL_APPDATA, CSIDL_COMMON_APPDATA, CSIDL_PROGRAMS, CSIDL_DESKTOPDIRECTORY}) {
        std::string folder = GetCsidlFolder(csidl);
        // Must be an ASSERT: the next lines index from the end of the text, which a shorter or
        // empty folder would not allow.
        ASSERT_GE(folder.size(), 4u) << csidl;
        EXPECT_EQ('\\', folder.back()) << folder;
        // Together with the line above this means exactly one backslash at the end, so callers can
        // append a file name directly.
        EXPECT_NE('\\', folder[folder.size() - 2]) << folder;
        EXPECT_TRUE(AnsiDirExists(folder)) << folder;
    }
    EXPECT_EQ("", GetCsidlFolder(0x7F)) << "an unknown folder number gives nothing";
}

TEST(FileNames, LongAndShortFormsOfRealFolders) {
    TempFolder temp("kvtnames");
    std::string longFolder = temp / "Long Folder Name\\Another Long Name";
    // The folders must really exist, because short and long names are looked up on the disk.
    AnsiForceDirs(longFolder);
    std::string shortFolder = GetShortFileName(longFolder);
    ASSERT_FALSE(shortFolder.empty());
    // Both long components contain spaces and 8.3 names have none, so a result without a space
    // shows that each was shortened.
    EXPECT_EQ(std::string::npos, shortFolder.find(' ')) << shortFolder;
    // The input is wrapped in quotes and ends in a backslash, so this also checks that both are
    // trimmed before the lookup.
    EXPECT_TRUE(SameText(longFolder, GetLongFileName("\"" + shortFolder + "\\\""))) << GetLongFileName(shortFolder);
    // A last component that does not exist leaves the whole input as trimmed, short parents included.
    EXPECT_EQ(shortFolder + "\\Missing", GetLongFileName(shortFolder + "\\Missing\\"));
    // Trimming applies to a drive root too: it loses its backslash and comes back as the bare
    // drive.
    EXPECT_EQ("C:", GetLongFileName("C:\\"));
    EXPECT_EQ("", GetShortFileName(temp / "missing"));
}

TEST(FileFacts, VersionAndSizeOfRealFiles) {
    int major = -1, minor = -1, release = -1, build = -1;
    uint32_t ms = 1, ls = 1;
    ASSERT_TRUE(GetFileVersionParts(PathGlobals().SystemDir + "kernel32.dll", major, minor, release, build, ms, ls));
    EXPECT_GE(major, 5);
    // The high word holds the major number and the low word the minor one, so 6.1 is 0x00060001.
    // The second value packs release and build in the same way.
    EXPECT_EQ(ms, static_cast<uint32_t>(major) << 16 | static_cast<uint32_t>(minor));
    EXPECT_EQ(ls, static_cast<uint32_t>(release) << 16 | static_cast<uint32_t>(build));

    TempFolder temp("kvtfacts");
    WriteFileBytes(temp / "plain.bin", "12345");
    // The variables still hold the numbers of kernel32.dll here, so the zeros checked next prove
    // that a failed call clears its outputs.
    EXPECT_FALSE(GetFileVersionParts(temp / "plain.bin", major, minor, release, build, ms, ls));
    EXPECT_EQ(0, major + minor + release + build);
    EXPECT_EQ(0u, ms | ls);
    EXPECT_EQ(5, GetFileSizeByName(temp / "plain.bin"));
    // A pattern is accepted as well as a plain name; the folder holds a single .bin file, so the
    // match is certain.
    EXPECT_EQ(5, GetFileSizeByName(temp / "*.bin"));
    EXPECT_EQ(0, GetFileSizeByName(temp / "missing.bin"));
}

TEST(EnvironmentText, JoinsEveryEntryInBlockOrder) {
    // The value itself contains an equals sign, to show that an entry is copied whole and not cut
    // at its second one.
    ScopedEnvironment probe(EnvironmentChanges{{L"KVT_ENV_PROBE", L"a=b"}});
    std::string expected;
    char* block = GetEnvironmentStringsA();
    // The block is a row of zero-terminated strings closed by an empty one, so each step skips the
    // text and its terminator.
    for (const char* entry = block; *entry; entry += strlen(entry) + 1)
        expected += (expected.empty() ? "" : "$NEWLINE$") + std::string(entry);
    FreeEnvironmentStringsA(block);
    std::string text = GetEnvironmentText();
    EXPECT_EQ(expected, text);
    EXPECT_NE(std::string::npos, text.find("KVT_ENV_PROBE=a=b"));
    // The separator is 9 characters long. It stands between entries only, so the text must not end
    // with it; the probe entry guarantees that the text is long enough for the cut.
    EXPECT_NE("$NEWLINE$", text.substr(text.size() - 9));
}

TEST(MachineFacts, MemoryScreenAndDrives) {
    uint64_t totalPhysical = 0, totalPage = 0, totalVirtual = 0, freePhysical = 0, freePage = 0, freeVirtual = 0;
    // The flag selects totals when true and free amounts when false, in the same order of outputs.
    GetMemoryStatusValues(true, totalPhysical, totalPage, totalVirtual);
    GetMemoryStatusValues(false, freePhysical, freePage, freeVirtual);
    EXPECT_GT(totalPhysical, 0u);
    EXPECT_LE(freePhysical, totalPhysical);
    EXPECT_LE(freeVirtual, totalVirtual);
    // A total cut down to 32 bits could be 0xFFFFFFFF at most and would fail here.
    EXPECT_GT(totalVirtual, 0xFFFFFFFFull) << "a 64-bit address space is larger than 4 GB";

    int width = 0, height = 0;
    GetScreenSize(width, height);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), width);
    EXPECT_GT(width, 0);
    EXPECT_GT(height, 0);
    EXPECT_GE(GetDisplayBitsPerPixel(), 16);

    std::string cdrom = GetFirstCdRomDrive();
    // A machine without such a drive gives an empty text, and then there is nothing more to check.
    if (!cdrom.empty()) {
        // Three characters are a root such as D:\, the form GetDriveTypeA expects.
        EXPECT_EQ(3u, cdrom.size());
        EXPECT_EQ(static_cast<UINT>(DRIVE_CDROM), GetDriveTypeA(cdrom.c_str()));
    }
}

TEST(MachineFacts, RegistryAndResourceFactsOfThePrefix) {
    EXPECT_EQ("C:\\", GetBootDir());
    EXPECT_EQ("9.11.9600.18376", GetInternetExplorerVersion());
    std::string name;
    uint16_t langId = 1;
    GetSystemLanguage(name, langId);
    EXPECT_EQ(0x0409, langId);
    // Only the first seven letters are compared, so the region that may follow the language name
    // does not matter.
    EXPECT_EQ("English", name.substr(0, 7));
    // The prefix records no owner: both texts are empty, not left as they were.
    std::string owner = "x", organization = "x";
    GetRegisteredOwner(owner, organization);
    EXPECT_EQ("", owner);
    EXPECT_EQ("", organization);
}
