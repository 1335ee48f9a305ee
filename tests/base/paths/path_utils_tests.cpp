/*
 * Checks path helpers against real temporary folders, the registry, an ini file and a started
 * program, looking at what is left on disk as well as at what is returned. The pure text functions
 * share one table, while the folder walks first build a small tree and then list or empty it. The
 * path of a TempFolder ends with a backslash, so wide names are appended to it directly. The
 * reboot tests write state that outlives the process and remove it again, and one test starts
 * path_probe.exe and reads the report it writes.
 */
#include "base/os_identity.h"
#include "base/path_utils.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace kvt::test;

namespace {

// A plain function pointer is enough here because the functions in the table share one signature,
// text in and text out.
struct TextCase {
    std::string (*function)(const std::string&);
    std::string input;
    std::string expected;
};

// The identity is state of the whole process, so the destructor puts it back even when a failed
// ASSERT leaves the scope early; otherwise later tests would run as the overridden system.
class OsOverride {
public:
    explicit OsOverride(const OsIdentity& os) { OverrideOsIdentity(os); }
    ~OsOverride() { ResetOsIdentity(); }
};

OsIdentity Windows98() {
    OsIdentity os;
    os.isNT = false;
    os.major = 4;
    os.minor = 10;
    return os;
}

// Only text closed by a line feed counts as a line: "a\nb\n" gives a and b, while "a\nb" gives
// just a. That suits the probe, which ends each entry with one.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// A folder name no ANSI code page of Western Windows can write.
const std::wstring kForeignName = L"\u4E2D\u6587\u6D4B\u8BD5";

} // namespace

// RemoveBackslash takes off one backslash per call, so two at the end leave one. A dot counts as
// the start of an extension only after the last backslash or colon: "C:\a.b\noext" has none, and
// "C:setup.exe" gives setup.
TEST(PathTexts, Table) {
    const TextCase cases[] = {
        {AddBackslash, "C:\\Temp", "C:\\Temp\\"},
        {AddBackslash, "C:\\Temp\\", "C:\\Temp\\"},
        {AddBackslash, "", ""},
        {AppendPathDelimiter, "x", "x\\"},
        {RemoveBackslash, "C:\\Temp\\\\", "C:\\Temp\\"},
        {RemoveBackslash, "C:\\Temp", "C:\\Temp"},
        {RemoveBackslash, "", ""},
        {ExtractFileNameNoExt, "C:\\a\\setup.exe", "setup"},
        {ExtractFileNameNoExt, "C:\\a\\setup.beta.exe", "setup.beta"},
        {ExtractFileNameNoExt, "C:\\a.b\\noext", "noext"},
        {ExtractFileNameNoExt, "C:setup.exe", "setup"},
        {GetFileBaseName, "kvtstub.exe", "kvtstub"},
        {ExtractFileExtNoDot, "C:\\x\\translations.German", "German"},
        {ExtractFileExtNoDot, "C:\\a.b\\noext", ""},
        {ExtractFileExtNoDot, "file.", ""},
    };
    for (const TextCase& c : cases) EXPECT_EQ(c.expected, c.function(c.input)) << "input: " << c.input;
}

// In a"""b" the first quote opens a group, the second closes it, the third opens another and the
// last closes it after b, which leaves ab.
TEST(PathTexts, CommandLineSplitsLikeTheRuntime) {
    // Quotes only group: a doubled quote is an empty group, not a literal quote.
    EXPECT_EQ((std::vector<std::string>{"C:\\My Setup\\setup.exe", "/S", "targetdir=C:\\My Folder", "ab", "x"}),
              SplitCommandLine(std::string("\"C:\\My Setup\\setup.exe\"  /S \"targetdir=C:\\My Folder\" "
                                           "a\"\"\"b\" \tx")));
    // An empty pair of quotes standing alone still yields an argument, whereas blanks alone yield
    // none.
    EXPECT_EQ((std::vector<std::string>{"p", "", "after"}), SplitCommandLine(std::string("p \"\" after")));
    EXPECT_TRUE(SplitCommandLine(std::string("   ")).empty());
}

TEST(FolderWalks, SubFoldersComeBeforeTheirParentAndDotsNever) {
    TempFolder root;
    for (const char* file : {"A/B/deep.txt", "A/mid.txt", "C/c.txt", "top.txt", "top.log"})
        WriteFileBytes(root / file, "x");

    // Three folders are expected: A, A\B and C. A name that is not found gets position 3, the size
    // of the list, so the comparison with 3 below is a test of presence.
    PathList folders = ListSubFolders(root.path(), true);
    ASSERT_EQ(3u, folders.size());
    auto position = [&](const std::string& name) {
        return std::find(folders.begin(), folders.end(), root / name) - folders.begin();
    };
    EXPECT_LT(position("A\\B"), position("A"));
    EXPECT_LT(position("C"), 3);
    // The flat list is sorted before comparing because the order of sibling folders is not part of
    // what is tested.
    EXPECT_EQ((PathList{root / "A", root / "C"}), [&] {
        PathList flat = ListSubFolders(root.path(), false);
        std::sort(flat.begin(), flat.end());
        return flat;
    }());

    // The mask holds at every depth: four of the five files match and top.log drops out.
    PathList files = ListFilesRecursive(root / "*.txt", true);
    ASSERT_EQ(4u, files.size());
    EXPECT_EQ(root / "top.txt", files.back()) << "the folder's own files come after its sub-folders' files";
    // A missing deep.txt would give the end iterator, which is not less than any position, so the
    // check fails then too.
    EXPECT_LT(std::find(files.begin(), files.end(), root / "A\\B\\deep.txt"),
              std::find(files.begin(), files.end(), root / "A\\mid.txt"));
    EXPECT_EQ((PathList{root / "top.txt"}), FindFilesByMask(root / "*.txt", false));
}

// DeleteFileA refuses a read-only file, so these files go only if the attribute is lifted first.
// The call without recursion has to come first, since the recursive one leaves no sub-folder to
// look at. The second call also passes the folder without its trailing backslash, so both
// spellings must work.
TEST(FolderWalks, EmptyFolderTreeDeletesReadOnlyFilesAndKeepsTheFolder) {
    TempFolder root;
    WriteFileBytes(root / "sub/inner/locked.txt", "x");
    WriteFileBytes(root / "locked.txt", "x");
    SetFileAttributesA((root / "sub/inner/locked.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    SetFileAttributesA((root / "locked.txt").c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);

    EmptyFolderTree(root.path(), false);
    EXPECT_FALSE(PathExists(root / "locked.txt"));
    EXPECT_TRUE(PathExists(root / "sub/inner/locked.txt")) << "without Recurse sub-folders stay";

    EmptyFolderTree(RemoveBackslash(root.path()), true);
    EXPECT_FALSE(PathExists(root / "sub"));
    EXPECT_TRUE(AnsiDirExists(root.path()));
}

TEST(FolderWalks, LinksToOtherFoldersAreNeverEnteredNorEmptied) {
    TempFolder root, outside;
    WriteFileBytes(outside / "precious.txt", "keep me");
    WriteFileBytes(root / "own.txt", "x");
    // A real symbolic link made by the host; Wine shows it as a folder marked as a reparse point.
    ASSERT_EQ(0, RunHostCommand("ln -s '" + ToHostPath(RemoveBackslash(outside.path())) + "' '" +
                                ToHostPath(root / "link") + "'"));
    // Without the reparse mark the link would look like an ordinary folder and the checks below
    // would prove nothing about links.
    DWORD attributes = GetFileAttributesA((root / "link").c_str());
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, attributes);
    ASSERT_TRUE(attributes & FILE_ATTRIBUTE_REPARSE_POINT);

    EXPECT_TRUE(ListSubFolders(root.path(), true).empty());
    EXPECT_EQ((PathList{root / "own.txt"}), ListFilesRecursive(root / "*", true));

    EmptyFolderTree(root.path(), true);
    EXPECT_FALSE(PathExists(root / "own.txt"));
    EXPECT_EQ("keep me", ReadFileBytes(outside / "precious.txt"));
    // Without a recursive option rm removes the link itself and leaves the folder it points to
    // alone.
    RunHostCommand("rm -f '" + ToHostPath(root / "link") + "'");
}

// Two bits decide: the directory bit must be set and the reparse bit clear. Read-only and hidden
// change nothing.
TEST(FolderWalks, OnlyRealFoldersAreWalkable) {
    struct {
        DWORD attributes;
        bool walkable;
    } cases[] = {
        {FILE_ATTRIBUTE_DIRECTORY, true},
        {FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN, true},
        {FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, false},
        {FILE_ATTRIBUTE_NORMAL, false},
        {FILE_ATTRIBUTE_REPARSE_POINT, false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.walkable, IsWalkableFolder(c.attributes)) << c.attributes;
}

// The folder and file are made with wide calls because the ANSI ones cannot spell the name. A "?"
// marks a character lost in conversion, and no real file name can contain one, so a path holding
// it could not be opened.
TEST(UnicodeFallBacks, ForeignFolderGivesAnExistingShortPathWithoutQuestionMarks) {
    TempFolder root;
    std::wstring folder = Utf8ToWide(root.path()) + kForeignName;
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    std::wstring file = folder + L"\\data.txt";
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, handle);
    CloseHandle(handle);

    PathList found = FindFilesShortNames(root / "*.txt", true);
    ASSERT_EQ(1u, found.size());
    EXPECT_EQ(std::string::npos, found[0].find('?')) << found[0];
    EXPECT_TRUE(PathExists(found[0])) << found[0];

    std::string shortFolder = WideToShortAnsiPath(folder);
    EXPECT_EQ(std::string::npos, shortFolder.find('?'));
    EXPECT_TRUE(AnsiDirExists(shortFolder));
    // The way back: from the short folder path the wide long name of the file is found again.
    EXPECT_EQ(L"data.txt", WideLongPathName(shortFolder + "\\data.txt", true));
    EXPECT_TRUE(WideFileExists(file));
    EXPECT_FALSE(WideFileExists(folder));
}

TEST(UnicodeFallBacks, ProgramInForeignFolderSeesItsOwnPathInShortForm) {
    TempFolder root;
    std::wstring folder = Utf8ToWide(root.path()) + kForeignName;
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    std::wstring program = folder + L"\\path_probe.exe";
    ASSERT_TRUE(CopyFileW(Utf8ToWide(BinaryDir() + "tests\\path_probe.exe").c_str(), program.c_str(), FALSE));
    std::string report = root / "report.txt";
    std::string shortProgram = WideToShortAnsiPath(program);
    ASSERT_FALSE(shortProgram.empty());

    // Started by its long wide name, so the ANSI form of its own path really holds "?".
    std::wstring commandLine = L"\"" + program + L"\" \"" + Utf8ToWide(report) + L"\" \"a b\" c";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, hence the modifiable buffer from data()
    // instead of a constant string.
    ASSERT_TRUE(CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &startup, &process));
    // EXPECT rather than ASSERT, so that the handles are still closed after a timeout. A process
    // still running then reports STILL_ACTIVE, not 0, and the exit code check stops the test.
    EXPECT_EQ(WaitForSingleObject(process.hProcess, kHangCeilingMs), WAIT_OBJECT_0);
    DWORD exitCode = 1;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    ASSERT_EQ(0u, exitCode);
    std::vector<std::string> lines = Lines(ReadFileBytes(report));
    // One line for the program's own path and one for each of the three arguments.
    ASSERT_EQ(4u, lines.size());
    EXPECT_EQ(std::string::npos, lines[0].find('?')) << lines[0];
    EXPECT_TRUE(PathExists(lines[0])) << lines[0];
    EXPECT_EQ(0, lstrcmpiA(shortProgram.c_str(), lines[0].c_str())) << lines[0];
    std::string name = ExtractFileName(lines[0]);
    // A short name has at most 8 + 1 + 3 = 12 characters; path_probe.exe has 14, so the long name
    // would fail here.
    EXPECT_LE(name.size(), 12u) << name;
    EXPECT_EQ(".EXE", name.substr(name.size() - 4));
    EXPECT_EQ((std::vector<std::string>{report, "a b", "c"}), std::vector<std::string>(lines.begin() + 1, lines.end()));
}

TEST(RebootDeletion, Windows9xWritesTheShortPathUnderRename) {
    TempFolder root;
    WriteFileBytes(root / "later.tmp", "x");
    std::string ini = PathGlobals().WindowsDir + "wininit.ini";
    // An entry left by an earlier run could otherwise satisfy the check.
    DeleteFileA(ini.c_str());
    {
        // The override covers just this call; the reading below runs under the real identity.
        OsOverride nineX(Windows98());
        EXPECT_TRUE(DeleteFileOnReboot(root / "later.tmp"));
    }
    char value[1024] = {};
    GetPrivateProfileStringA("Rename", "NUL", "", value, sizeof value, ini.c_str());
    char shortPath[1024] = {};
    GetShortPathNameA((root / "later.tmp").c_str(), shortPath, sizeof shortPath);
    EXPECT_STREQ(shortPath, value);
    DeleteFileA(ini.c_str());
}

TEST(RebootDeletion, WindowsNTQueuesThePendingRename) {
    TempFolder root;
    WriteFileBytes(root / "later.tmp", "x");
    ASSERT_TRUE(DeleteFileOnReboot(root / "later.tmp"));
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Session Manager",
                                           0, KEY_READ | KEY_WRITE, &key));
    // The value is a list of strings separated by zeros, so it is read into a sized wstring, whose
    // find goes on past the zeros. A value above 65536 bytes would make the query fail.
    std::wstring pending(32768, L'\0');
    DWORD size = static_cast<DWORD>(pending.size() * sizeof(wchar_t));
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, nullptr,
                                              reinterpret_cast<BYTE*>(pending.data()), &size));
    EXPECT_NE(std::wstring::npos, pending.find(Utf8ToWide(ExtractFileName(root / "later.tmp"))));
    RegDeleteValueA(key, "PendingFileRenameOperations");
    RegCloseKey(key);
}

TEST(Folders, SystemFoldersAndSpaceAreKnown) {
    const PathUnitGlobals& globals = PathGlobals();
    for (const std::string* folder : {&globals.WindowsDir, &globals.SystemDir, &globals.TempDir}) {
        ASSERT_FALSE(folder->empty());
        // Together with the next check this demands exactly one trailing backslash, which lets
        // callers append a file name directly.
        EXPECT_EQ('\\', folder->back());
        EXPECT_NE('\\', (*folder)[folder->size() - 2]);
        EXPECT_TRUE(AnsiDirExists(*folder)) << *folder;
    }
    EXPECT_EQ(0u, globals.UtilRegistryView) << "a 64-bit process never runs under WOW64";
    EXPECT_FALSE(IsRunningOnWow64());
    // The path need not exist, only its drive; a drive that is absent gives 0.
    EXPECT_GT(DiskFreeBytes(globals.TempDir + "any\\file.txt"), 0);
    EXPECT_EQ(0, DiskFreeBytes("Q:\\nowhere"));

    std::string appData;
    EXPECT_TRUE(GetSpecialFolderPath(0x001a /* CSIDL_APPDATA */, appData));
    EXPECT_TRUE(AnsiDirExists(appData)) << appData;

    TempFolder root;
    AnsiForceDirs(root / "x\\y\\z\\");
    EXPECT_TRUE(AnsiDirExists(root / "x\\y\\z"));
}

// On success the result is the length without the closing zero; when the buffer is too small it is
// the error code instead. Six bytes hold five characters and the zero, so the path must be longer
// than five for the cut to happen.
TEST(ModuleFileName, CutToTheBufferWithTheInsufficientBufferCode) {
    char full[MAX_PATH];
    DWORD length = SafeGetModuleFileName(full, sizeof full);
    ASSERT_GT(length, 5u);
    EXPECT_EQ(strlen(full), length);
    char small[6];
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), SafeGetModuleFileName(small, sizeof small));
    EXPECT_EQ(std::string(full, 5), std::string(small));
}
