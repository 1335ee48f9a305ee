// The system-information statements: the questions as a table against what the prefix reports (Windows 7
// SP1, elevated administrator, the Xvfb screen), the branches the prefix cannot show through the identity
// seam and the pure rules, file versions of a program with a version resource, and the folder table.
#include "executor_fixture.h"

#include "services/folder_locations.h"
#include "services/system_settings.h"
#include "script/wow64_redirection.h"
#include "script/system_queries.h"
#include "base/os_identity.h"
#include "base/path_utils.h"
#include "base/script_errors.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <string>
#include <vector>

namespace {

using namespace kvt::test;

std::string Fixture(const char* name) { return BinaryDir() + "tests\\" + name; }

// Starts from the machine's real identity, so the fields not named here keep their real values.
// The pack text is rebuilt from the number so that the two agree: pack 1 gives "Service Pack 1"
// and pack 0 gives an empty text.
OsIdentity Os(bool isNT, uint32_t major, uint32_t minor, uint16_t pack, uint16_t productType = VER_NT_WORKSTATION) {
    OsIdentity os = ReadRealOsIdentity();
    os.isNT = isNT;
    os.major = major;
    os.minor = minor;
    os.servicePackMajor = pack;
    os.csdVersion = pack ? "Service Pack " + std::to_string(pack) : "";
    os.productType = productType;
    return os;
}

std::string Bool(bool flag) { return flag ? "TRUE" : "FALSE"; }

// Tests that run statements through the executor. Some of them replace the system identity or a
// settings link, and both replacements outlive the test object, so the fixture has to undo them.
class SystemInfoStatements : public ExecutorFixture {
protected:
    void TearDown() override {
        // This also runs after a failed ASSERT has left the test body early, so a replaced
        // identity cannot leak into the next test.
        ResetOsIdentity();
        sysinfo::ResetSettingsLinks();
        ExecutorFixture::TearDown();
    }

    // The answer of each setting number through the statement, in one run.
    std::vector<std::string> Settings(const std::vector<int>& numbers) {
        // Result variables are named by position and not by setting number, so the answers come
        // back in the order of the question list. Settings({60, 62, 34}) stores the answer to 34
        // in S2 and returns it at index 2, and a number such as -1 never becomes part of a
        // variable name.
        std::vector<Stmt> statements;
        for (size_t i = 0; i < numbers.size(); ++i)
            statements.push_back({"Get System Settings", {"S" + std::to_string(i), std::to_string(numbers[i])}});
        Run(statements);
        std::vector<std::string> answers;
        for (size_t i = 0; i < numbers.size(); ++i) answers.push_back(GetVariable("S" + std::to_string(i)));
        return answers;
    }
};

TEST_F(SystemInfoStatements, SettingsAnswerWhatThePrefixReports) {
    // The expected answers come from direct Windows calls made here, so the table follows the
    // screen, memory and account of the machine that runs it.
    int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    ASSERT_GT(width, 0) << "no display";
    // A null window gives the device context of the whole screen. It is a shared resource and has
    // to be released after the two queries.
    HDC screen = GetDC(nullptr);
    const int bits = GetDeviceCaps(screen, BITSPIXEL);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    MEMORYSTATUSEX memory{};
    // GlobalMemoryStatusEx fails unless the structure's size is filled in first.
    memory.dwLength = sizeof memory;
    GlobalMemoryStatusEx(&memory);
    // The division drops any part of a megabyte, so the thresholds below compare whole megabytes.
    const uint64_t megabytes = memory.ullTotalPhys / 1048576;
    char computer[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = sizeof computer;
    GetComputerNameA(computer, &size);
    char user[257] = {};
    // The size is both input and output. GetComputerNameA has just overwritten it with the length
    // of the computer name, so it must be set to the new buffer's size again.
    size = sizeof user;
    GetUserNameA(user, &size);

    // One row for each setting number and its exact answer text. Memory rows allow two megabytes
    // less than the round size (30 for 32, 2046 for 2048), and screen rows accept either
    // orientation, so 768 by 1024 satisfies the row for 1024 by 768. Rows 81 and -1 expect an
    // empty answer.
    struct Case {
        int number;
        std::string answer;
    } cases[] = {
        {0, "TRUE"},
        {1, Bool(megabytes >= 30)},
        {7, Bool(megabytes >= 2046)},
        {8, Bool((width >= 800 && height >= 600) || (height >= 800 && width >= 600))},
        {9, Bool((width >= 1024 && height >= 768) || (height >= 1024 && width >= 768))},
        {12, Bool((width >= 1920 && height >= 1440) || (height >= 1920 && width >= 1440))},
        {13, Bool(bits >= 8)},
        {16, Bool(bits >= 32)},
        {17, "FALSE"},
        {18, "TRUE"},
        {19, "TRUE"}, {20, "TRUE"}, {21, "TRUE"}, {22, "TRUE"}, {23, "TRUE"}, {24, "TRUE"}, {25, "TRUE"}, {26, "TRUE"},
        {27, "TRUE"},
        {28, "FALSE"},
        {32, "FALSE"},
        {33, "1033"},
        {37, "TRUE"},  // the prefix's shell library is 6.0.2900
        {52, "TRUE"},
        {61, computer},
        {63, "ADMIN"},
        {64, std::to_string(dpi)},
        {65, "FALSE"},
        {68, "FALSE"},
        {69, "TRUE"},
        {70, "FALSE"},
        {71, "FALSE"},
        {72, "TRUE"},  // the prefix's browser is 9.11
        {74, "TRUE"},
        {75, "AMD64"},
        {76, "FALSE"},
        {77, "TRUE"},
        {78, "TRUE"},
        {79, "TRUE"},
        {81, ""},
        {-1, ""},
    };
    // The numbers are taken in table order, which is what lets index i join an answer to its row
    // in the loop below.
    std::vector<int> numbers;
    for (const Case& c : cases) numbers.push_back(c.number);
    const std::vector<std::string> answers = Settings(numbers);
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(answers[i], cases[i].answer) << "setting " << cases[i].number;

    // These three answers cannot be matched to a fixed text: the user name is compared without
    // regard to case, the domain only has to be present, and the language only has to mention
    // English.
    const std::vector<std::string> names = Settings({60, 62, 34});
    EXPECT_EQ(_stricmp(names[0].c_str(), user), 0) << names[0];
    EXPECT_FALSE(names[1].empty()) << "the account's domain";
    EXPECT_NE(names[2].find("English"), std::string::npos) << names[2];
    // Numbers without an answer, such as -1 above, must give an empty text quietly and not raise a
    // message.
    EXPECT_TRUE(boxes.empty());
}

TEST_F(SystemInfoStatements, SettingNumberThatIsNoIntegerIsARunTimeError) {
    Run({{"Get System Settings", {"ANSWER", "eighteen"}}});
    // An ASSERT and not an EXPECT, because the next line reads the first box and must not run when
    // there is none.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("eighteen"), std::string::npos) << boxes[0].text;
}

// Walks through three states of one key: absent, version 5.1 and version 7.5. Settings 54 and 58
// are already TRUE at 5.1, while 53, 73 and 80 turn TRUE only at 7.5. The key lies under the local
// machine root, so the test needs the right to write there.
TEST_F(SystemInfoStatements, WebServerQuestionsReadItsSetupKey) {
    const char* const key = "SOFTWARE\\Microsoft\\INetStp";
    // The second call opens the key the first one made and overwrites both values, so 7.5 replaces
    // 5.1. The lambda must return nothing, because a failing ASSERT leaves it with a plain return.
    auto setVersion = [&](DWORD major, DWORD minor) {
        HKEY handle = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                                 &handle, nullptr));
        RegSetValueExA(handle, "MajorVersion", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&major), sizeof major);
        RegSetValueExA(handle, "MinorVersion", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&minor), sizeof minor);
        RegCloseKey(handle);
    };
    HKEY existing = nullptr;
    // The open has to fail before anything is written. The test overwrites the version values and
    // deletes the key at the end, which would damage the setup of a real web server.
    ASSERT_NE(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &existing))
        << "the prefix must have no web server of its own";
    const std::vector<int> numbers = {53, 54, 58, 73, 80};
    EXPECT_EQ(Settings(numbers), (std::vector<std::string>{"FALSE", "FALSE", "FALSE", "FALSE", "FALSE"}));
    setVersion(5, 1);
    EXPECT_EQ(Settings(numbers), (std::vector<std::string>{"FALSE", "TRUE", "TRUE", "FALSE", "FALSE"}));
    setVersion(7, 5);
    EXPECT_EQ(Settings(numbers), (std::vector<std::string>{"TRUE", "TRUE", "TRUE", "TRUE", "TRUE"}));
    // Removes the key so that the check at the top of this test holds on the next run.
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, key);
}

TEST_F(SystemInfoStatements, AnonymousWebUserComesFromTheWebServerAdministration) {
    EXPECT_EQ(Settings({59}), std::vector<std::string>{""}) << "no web server administration: no user";
    // The link is a replaceable function, so the account name can be supplied without a web
    // server. TearDown puts the default back.
    sysinfo::SettingsLinks().iisAnonymousUser = [] { return std::string("IUSR_KOVALTA"); };
    EXPECT_EQ(Settings({59}), std::vector<std::string>{"IUSR_KOVALTA"});
}

TEST_F(SystemInfoStatements, OsLevelAndServicePackOfThePrefixAndOfOtherSystems) {
    // The flag picks the answer: TRUE asks for the system level and FALSE for the service pack
    // number.
    Run({{"Get OS or SP Level", {"LEVEL", "TRUE"}}, {"Get OS or SP Level", {"PACK", "FALSE"}}});
    EXPECT_EQ(GetVariable("LEVEL"), "SEVEN");
    EXPECT_EQ(GetVariable("PACK"), "1");

    // The level depends on more than the version number. Version 6.0 answers "2008" for a server
    // with pack 1, but "VISTA" for a workstation or a server without a pack. Setting 76 needs both
    // a server product type and a pack: 6.1 as a domain controller with pack 1 is TRUE, the same
    // version without a pack is FALSE. Version 6.2 is past the known levels and answers "UNKNOWN".
    struct Case {
        const char* name;
        OsIdentity os;
        const char* level;
        const char* pack;
        const char* server2008;  // setting 76
    } cases[] = {
        {"2008 server SP1", Os(true, 6, 0, 1, VER_NT_SERVER), "2008", "1", "TRUE"},
        {"Vista SP1 workstation", Os(true, 6, 0, 1), "VISTA", "1", "FALSE"},
        {"2008 server no pack", Os(true, 6, 0, 0, VER_NT_SERVER), "VISTA", "0", "FALSE"},
        {"2008 R2 no pack", Os(true, 6, 1, 0, VER_NT_SERVER), "SEVEN", "0", "FALSE"},
        {"2008 R2 SP1", Os(true, 6, 1, 1, VER_NT_DOMAIN_CONTROLLER), "SEVEN", "1", "TRUE"},
        {"8", Os(true, 6, 2, 0), "UNKNOWN", "0", "FALSE"},
        {"XP SP3", Os(true, 5, 1, 3), "XP", "3", "FALSE"},
        {"NT 4 SP6", Os(true, 4, 0, 6), "NT4", "6", "FALSE"},
        {"ME", Os(false, 4, 90, 0), "ME", "0", "FALSE"},
    };
    for (const Case& c : cases) {
        // Adds the row's name to each failure below, since the checks themselves are the same for
        // every row.
        SCOPED_TRACE(c.name);
        // Each override replaces the one before it, so no reset is needed between rows. It must
        // come before the run, which reads the identity.
        OverrideOsIdentity(c.os);
        Run({{"Get OS or SP Level", {"LEVEL", "TRUE"}},
             {"Get OS or SP Level", {"PACK", "FALSE"}},
             {"Get System Settings", {"SERVER2008", "76"}}});
        EXPECT_EQ(GetVariable("LEVEL"), c.level);
        EXPECT_EQ(GetVariable("PACK"), c.pack);
        EXPECT_EQ(GetVariable("SERVER2008"), c.server2008);
    }
    ResetOsIdentity();
}

TEST_F(SystemInfoStatements, Windows9xAnswersWithoutTokens) {
    // Os() leaves the pack text empty for pack 0, so the second edition marker is put in
    // afterwards.
    OsIdentity os = Os(false, 4, 10, 0);
    os.buildNumberField = 0x040A08AE;
    os.csdVersion = " A ";
    OverrideOsIdentity(os);
    // Settings 17 and 18 swap their answers compared with the NT table above. Setting 63 still
    // answers "ADMIN", although this family has no account tokens to ask.
    EXPECT_EQ(Settings({0, 17, 18, 20, 21, 22, 25, 63}),
              (std::vector<std::string>{"TRUE", "TRUE", "FALSE", "TRUE", "TRUE", "FALSE", "FALSE", "ADMIN"}));
    Run({{"Get OS or SP Level", {"LEVEL", "TRUE"}}});
    EXPECT_EQ(GetVariable("LEVEL"), "98SE");
}

TEST(SystemSettingRules, MemoryScreenGroupsAndVersions) {
    // The rule forgives two megabytes: for a demand of 32, exactly 30 megabytes pass and one byte
    // less fails.
    EXPECT_TRUE(sysinfo::MemoryAtLeast(31ull * 1048576, 32));
    EXPECT_TRUE(sysinfo::MemoryAtLeast(30ull * 1048576, 32));
    EXPECT_FALSE(sysinfo::MemoryAtLeast(30ull * 1048576 - 1, 32));
    EXPECT_TRUE(sysinfo::MemoryAtLeast(2046ull * 1048576, 2048));
    EXPECT_TRUE(sysinfo::ScreenAtLeast(768, 1024, 1024, 768)) << "portrait";
    // 700 is below 768, so neither this screen nor its turned form below can hold 1024 by 768.
    EXPECT_FALSE(sysinfo::ScreenAtLeast(1024, 700, 1024, 768));
    EXPECT_FALSE(sysinfo::ScreenAtLeast(700, 1024, 1024, 768));
    // The flags are ranked from left to right and the first one set decides. Here the second and
    // third are both set and the second wins with "POWER"; with none set the answer is "ERROR".
    EXPECT_EQ(sysinfo::GroupLevelText(false, true, true, false), "POWER");
    EXPECT_EQ(sysinfo::GroupLevelText(false, false, true, true), "USER");
    EXPECT_EQ(sysinfo::GroupLevelText(false, false, false, true), "GUEST");
    EXPECT_EQ(sysinfo::GroupLevelText(false, false, false, false), "ERROR");
    EXPECT_TRUE(sysinfo::VersionAtLeast({7, 0, 5730, 11}, {7, 0, 5730, 11}));
    EXPECT_TRUE(sysinfo::VersionAtLeast({8, 0, 0, 0}, {7, 0, 5730, 11}));
    EXPECT_FALSE(sysinfo::VersionAtLeast({7, 0, 5730, 10}, {7, 0, 5730, 11}));
    // Missing parts count as zero, so "1.2" becomes 1.2.0.0. A last part that is no number also
    // counts as zero, and parts after the fourth are dropped.
    EXPECT_EQ(sysinfo::VersionFromText("1.2"), (sysinfo::FourPartVersion{1, 2, 0, 0}));
    EXPECT_EQ(sysinfo::VersionFromText("1.2.x"), (sysinfo::FourPartVersion{1, 2, 0, 0}));
    EXPECT_EQ(sysinfo::VersionFromText("8.0.7601.17514.9"), (sysinfo::FourPartVersion{8, 0, 7601, 17514}));
    // Unlike a bad last part, a bad part that is followed by a dot is an error.
    EXPECT_THROW(sysinfo::VersionFromText("1.x.3"), EngineError);
}

TEST(WindowsVersionRules, ServicePackComesFromTheVersionRecord) {
    // With an extended record the pack number alone decides and the text is ignored, so "Update 5"
    // with number 0 gives 0. Without one the text is used, but only where it names a service pack:
    // "Service Pack 5" gives 5 and "Build 4" gives 0.
    struct Case {
        const char* name;
        bool extendedRecord;
        uint16_t packMajor;
        const char* text;
        int servicePack;
    } cases[] = {
        {"record", true, 2, "Service Pack 2", 2},
        {"record over other digits", true, 1, "Service Pack 1, v.721", 1},
        {"record without text", true, 3, "", 3},
        {"text names no pack", true, 0, "Update 5", 0},
        {"NT 4 before SP 6: the text", false, 0, "Service Pack 5", 5},
        {"NT 4: a build number is no pack", false, 0, "Build 4", 0},
        {"9x second edition marker", false, 0, " A ", 0},
    };
    for (const Case& c : cases) {
        // Built from an empty identity and not from the real one, so nothing of the host can
        // influence the result. Platform and major version stay the same for all rows, which
        // leaves the record flag, the number and the text to decide.
        OsIdentity os;
        os.isNT = true;
        os.major = 5;
        os.extendedRecord = c.extendedRecord;
        os.servicePackMajor = c.packMajor;
        os.csdVersion = c.text;
        EXPECT_EQ(script::WindowsVersionOf(os).servicePack, c.servicePack) << c.name;
    }
}

TEST_F(SystemInfoStatements, FileVersionsOfAProgramWithAVersionResource) {
    const std::string program = Fixture("kvt_test_close_target.exe");
    const std::string missing = folder / "missing.exe";
    Run({{"Set Variable", {"PROGRAM", program}},
         {"Get File Version", {"$PROGRAM$", "$VERSION$"}},
         {"Get File Version", {missing, "NOVERSION"}},
         {"Check File Version", {"SELF", "$PROGRAM$", "TRUE", "$PROGRAM$", ""}},
         {"Check File Version", {"OLDERFILE", "$PROGRAM$", "TRUE", missing, ""}},
         {"Check File Version", {"MISSINGFILE", missing, "TRUE", "$PROGRAM$", ""}},
         {"Check File Version", {"BUILD", "$PROGRAM$", "FALSE", "", "3.14.159.2652"}},
         {"Check File Version", {"SAME", "$PROGRAM$", "FALSE", "", "3.14.159.2653"}},
         {"Check File Version", {"SHORT", "$PROGRAM$", "FALSE", "", "3.14"}},
         {"Check File Version", {"LASTPART", "$PROGRAM$", "FALSE", "", "3.15.x"}},
         {"Check File Version", {"NEWER", "$PROGRAM$", "FALSE", "", "4"}}});
    // The statement named its result "$VERSION$", and the answer still lands in the plain variable
    // VERSION.
    EXPECT_EQ(GetVariable("VERSION"), "3.14.159.2653");
    EXPECT_EQ(GetVariable("NOVERSION"), "0.0.0.0");
    EXPECT_EQ(GetVariable("SELF"), "FALSE");
    EXPECT_EQ(GetVariable("OLDERFILE"), "TRUE");
    EXPECT_EQ(GetVariable("MISSINGFILE"), "FALSE");
    EXPECT_EQ(GetVariable("BUILD"), "TRUE");
    EXPECT_EQ(GetVariable("SAME"), "FALSE");
    EXPECT_EQ(GetVariable("SHORT"), "TRUE");
    EXPECT_EQ(GetVariable("LASTPART"), "FALSE");
    EXPECT_EQ(GetVariable("NEWER"), "FALSE");
    EXPECT_TRUE(boxes.empty());

    // A run of its own, because this text raises a message and the check above needs the list of
    // boxes to be empty.
    Run({{"Check File Version", {"BAD", program, "FALSE", "", "3.x.1"}}});
    EXPECT_EQ(boxes.size(), 1u) << "a part before a dot that is no number";
}

// Asks the shell without creating the folder. A failure gives an empty text and not a lone
// backslash; a found folder gets the closing backslash that the statement's answers carry.
std::string ShellFolder(int csidl) {
    char buffer[MAX_PATH] = {};
    if (!SHGetSpecialFolderPathA(nullptr, buffer, csidl, FALSE)) return {};
    return AddBackslash(buffer);
}

std::string RegistryText(HKEY root, const char* key, const char* value) {
    char buffer[MAX_PATH] = {};
    DWORD size = sizeof buffer;
    // The type filter makes the call fail for anything but a plain string value, and a text too
    // long for the buffer fails as well. Both give an empty result.
    if (RegGetValueA(root, key, value, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS) return {};
    return buffer;
}

TEST_F(SystemInfoStatements, FolderLocationsOfTheUserAndOfAllUsers) {
    char windows[MAX_PATH] = {}, system[MAX_PATH] = {};
    GetWindowsDirectoryA(windows, MAX_PATH);
    GetSystemDirectoryA(system, MAX_PATH);
    const std::string appData = RegistryText(
        HKEY_CURRENT_USER, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "AppData");
    // Row 26 is built on this path, and with an empty one it would expect a folder that means
    // nothing.
    ASSERT_FALSE(appData.empty());
    // For most numbers the flag chooses between the user's folder and the shared one. For number
    // 20 it chooses between the program folder and the common files folder. Numbers 27, 28 and -1
    // expect an empty answer.
    struct Case {
        int number;
        bool allUsers;
        std::string folder;
    } cases[] = {
        {2, false, ShellFolder(CSIDL_PERSONAL)},
        {2, true, ShellFolder(CSIDL_COMMON_DOCUMENTS)},
        {14, false, ShellFolder(CSIDL_PROGRAMS)},
        {14, true, ShellFolder(CSIDL_COMMON_PROGRAMS)},
        {17, true, ShellFolder(CSIDL_COMMON_DESKTOPDIRECTORY)},
        {20, false, AddBackslash(RegistryText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                                              "ProgramFilesDir"))},
        {20, true, AddBackslash(RegistryText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                                             "CommonFilesDir"))},
        {23, false, AddBackslash(system)},
        {25, true, AddBackslash(windows)},
        {26, false, AddBackslash(appData) + "Microsoft\\Internet Explorer\\Quick Launch\\"},
        {27, false, ""},
        {28, false, ""},
        {-1, true, ""},
    };
    std::vector<Stmt> statements;
    // Variables are named by row, because numbers 2, 14 and 20 occur twice and the second answer
    // would overwrite the first.
    for (size_t i = 0; i < std::size(cases); ++i)
        statements.push_back({"Get Folder Location",
                              {"F" + std::to_string(i), std::to_string(cases[i].number),
                               cases[i].allUsers ? "TRUE" : "FALSE"}});
    Run(statements);
    // Compared without regard to case, as the shell, the registry and the system calls may spell
    // the same Windows path differently.
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(_stricmp(GetVariable("F" + std::to_string(i)).c_str(), cases[i].folder.c_str()), 0)
            << cases[i].number << (cases[i].allUsers ? " all users: " : ": ") << GetVariable("F" + std::to_string(i))
            << " expected " << cases[i].folder;
}

TEST_F(SystemInfoStatements, A32BitProductGetsThe32BitSystemFolderAndViewOn64BitWindows) {
    OsIdentity os = ReadRealOsIdentity();
    // Makes the product believe it is a 32-bit process on 64-bit Windows, whatever the test host
    // is.
    os.wow64 = true;
    OverrideOsIdentity(os);
    char windows[MAX_PATH] = {};
    GetWindowsDirectoryA(windows, MAX_PATH);
    Run({{"Set 64 Bit Mode", {"TRUE", "FALSE", "FALSE"}},
         {"Get Folder Location", {"SYSTEM32", "23", "FALSE"}}, {"Get Folder Location", {"COMMON", "20", "TRUE"}}});
    EXPECT_EQ(_stricmp(GetVariable("SYSTEM32").c_str(), (AddBackslash(windows) + "syswow64\\").c_str()), 0)
        << GetVariable("SYSTEM32");
    HKEY key = nullptr;
    char common[MAX_PATH] = {};
    DWORD size = sizeof common;
    // The flag asks for the 32-bit view of the registry whichever kind of process the test is, so
    // the expected folder comes from the view the statement has to use.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", 0,
                                           KEY_READ | KEY_WOW64_32KEY, &key));
    RegQueryValueExA(key, "CommonFilesDir", nullptr, nullptr, reinterpret_cast<BYTE*>(common), &size);
    RegCloseKey(key);
    EXPECT_EQ(_stricmp(GetVariable("COMMON").c_str(), AddBackslash(common).c_str()), 0) << GetVariable("COMMON");
}

TEST(FolderLocationTable, ShellFolderNumbersAndVirtualRoots) {
    // The table gives the shell's folder number. Zero is a real folder number, as number 17 shows,
    // so a missing entry is marked with -1 and callers must not test for zero.
    EXPECT_EQ(sysinfo::FolderLocationCsidl(0, false), 0x20);
    EXPECT_EQ(sysinfo::FolderLocationCsidl(19, true), 0x3E);
    EXPECT_EQ(sysinfo::FolderLocationCsidl(17, false), 0x00);
    EXPECT_EQ(sysinfo::FolderLocationCsidl(9, false), -1);
    EXPECT_EQ(sysinfo::FolderLocationCsidl(28, false), -1);
    // Only the text before the first comma is the folder; the fields after it are dropped. A text
    // without a comma is returned whole.
    EXPECT_EQ(sysinfo::VirtualRootFolder("c:\\inetpub\\wwwroot,,201"), "c:\\inetpub\\wwwroot");
    EXPECT_EQ(sysinfo::VirtualRootFolder("c:\\web"), "c:\\web");
}

} // namespace
