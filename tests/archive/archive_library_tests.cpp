// The archive library "kvt.lib" through its four exports, on archives made by 7z during the run.
#include "archive_fixtures.h"
#include "kvt_archive.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <psapi.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

using namespace kvt::test;

namespace {

// A copy of one library entry, with the name in a string of its own, so that it can be used after
// the listing handle is closed.
struct Listed {
    std::string name;
    int64_t size = 0;
    int64_t packedSize = 0;
    FILETIME time{};
    uint32_t attributes = 0;
};

// The error is read from the library only when opening failed; after a successful listing it stays
// 0, so tests can compare it without looking at ok first.
struct ListResult {
    bool ok = false;
    int32_t error = 0;
    std::vector<Listed> entries;
};

// Opens, copies and closes in one call. The entries are copied before CloseListArchive, because
// the array came from the library together with the handle.
ListResult List(const std::string& archive, const char* password = "",
                KvtPasswordCallback callback = nullptr) {
    ListResult result;
    KvtArchiveEntry* entries = nullptr;
    // Starts at -1 so that a count the library left untouched makes the loop below run zero times.
    int32_t count = -1;
    void* handle = OpenListArchive(archive.c_str(), 0, callback, 0, 0, 0, password, &entries, &count);
    if (!handle) {
        result.error = GetLastArchiveError();
        return result;
    }
    result.ok = true;
    for (int32_t i = 0; i < count; ++i)
        result.entries.push_back({entries[i].Name, entries[i].Size, entries[i].PackedSize,
                                  entries[i].ModificationTime, entries[i].Attributes});
    EXPECT_EQ(1, CloseListArchive(handle));
    return result;
}

// Tests fill this by position, for example Callbacks{nullptr, RecordProgress} for progress alone,
// so the order of the fields must not change. A null field means that no callback is passed.
struct Callbacks {
    KvtPasswordCallback password = nullptr;
    KvtProgressCallback progress = nullptr;
    KvtEventCallback event = nullptr;
    KvtOverwriteCallback overwrite = nullptr;
};

// Extracts the named entries; returns the library's error code (0 on success).
int32_t Extract(const std::string& archive, const std::string& destination, std::vector<std::string> names,
                int32_t paths = 0, const char* password = "", const Callbacks& callbacks = {}) {
    // The names are taken by value because the target list wants writable char pointers. These
    // point into the strings, so the vector of names must not change until the call has returned.
    std::vector<char*> pointers;
    for (std::string& name : names) pointers.push_back(name.data());
    TSZW_TARGETFILES targets{pointers.data(), static_cast<int32_t>(pointers.size())};
    int32_t ok = ExtractArchive(archive.c_str(), 1, destination.c_str(), &targets, paths, password,
                                callbacks.password, callbacks.progress, callbacks.event, callbacks.overwrite);
    int32_t error = GetLastArchiveError();
    // Checked on every extraction that goes through this helper: a non-zero result must come with
    // code 0, and a zero result with some other code.
    EXPECT_EQ(ok != 0, error == 0) << "result and error code disagree";
    return ok ? 0 : error;
}

std::vector<std::string> NamesOf(const ListResult& listing) {
    std::vector<std::string> names;
    for (const Listed& entry : listing.entries) names.push_back(entry.name);
    return names;
}

// Asks for exactly the names that the listing returned, so it also checks that listed names are
// accepted as requests. The password is needed for both steps when the headers are encrypted.
int32_t ExtractAll(const std::string& archive, const std::string& destination, const char* password = "") {
    ListResult listing = List(archive, password);
    EXPECT_TRUE(listing.ok) << listing.error;
    return Extract(archive, destination, NamesOf(listing), 0, password);
}

// Joins the halves into one count of 100-nanosecond units. The high half is widened first, because
// a 32-bit value cannot be shifted by 32.
uint64_t Ticks(const FILETIME& time) { return (uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime; }

// A path that cannot be read fails the test but still returns a zeroed record, so the caller goes
// on and sees no attributes and time 0.
WIN32_FILE_ATTRIBUTE_DATA Stat(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    EXPECT_TRUE(GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) << path;
    return data;
}

// A folder that is missing gives the same empty list as one without entries; callers that expect
// nothing to be written accept both. The names are sorted because the search returns them in the
// file system's order.
std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found{};
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    // FindFirstFileA has already delivered the first entry, so it is handled before the next one
    // is fetched.
    do {
        std::string name = found.cFileName;
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

using SampleArchives = SampleTreeSuite;

// The label becomes part of the test's name, so it must be unique and consist of letters and
// digits; the switches go to 7z as written.
struct MethodCase {
    const char* label;
    const char* switches;
};

// Counts as a suite of its own beside SampleArchives, so it writes and removes its own sample
// tree, which its parameters then share.
class Methods : public SampleArchives, public ::testing::WithParamInterface<MethodCase> {};

// Packs the same tree with each set of switches and checks two things apart: what the listing says
// about the entries, and what extracting all listed names puts on disk.
TEST_P(Methods, ListingAndExtractionReproduceTheTree) {
    std::string archive = Archive(GetParam().switches);
    ListResult listing = List(archive);
    ASSERT_TRUE(listing.ok) << listing.error;

    std::map<std::string, Listed> byName;
    for (const Listed& entry : listing.entries) byName[entry.name] = entry;
    std::set<std::string> expected = {"bin",
                                      "bin\\tool.exe", "bin\\calls.dll",
                                      "data",
                                      "data\\large.txt",
                                      "data\\noise.bin",
                                      "docs",
                                      "docs\\deep",
                                      "docs\\deep\\deeper",
                                      "docs\\deep\\deeper\\notes.txt",
                                      "docs\\readme.txt",
                                      "empty.txt",
                                      "emptydir",
                                      "readonly.txt"};
    // Collected before the lookups below, because operator[] adds an empty record for a name that
    // is missing. Folders count as entries of their own, including emptydir and the inner folders.
    std::set<std::string> listed;
    for (const auto& [name, entry] : byName) listed.insert(name);
    EXPECT_EQ(expected, listed);
    EXPECT_EQ(1500000, byName["data\\large.txt"].size);
    EXPECT_EQ(0, byName["empty.txt"].size);
    EXPECT_TRUE(byName["emptydir"].attributes & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_FALSE(byName["docs\\readme.txt"].attributes & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_TRUE(byName["readonly.txt"].attributes & FILE_ATTRIBUTE_READONLY);
    // Only the sum has to be positive, since the empty file and the folders have no packed data
    // and may well report 0.
    int64_t packed = 0;
    for (const Listed& entry : listing.entries) {
        // On Unix, 7z stores the file mode in the upper 16 bits of the attributes. The limit
        // 0x10000 is the first value with one of those bits set.
        EXPECT_LT(entry.attributes, 0x10000u) << entry.name << ": Unix mode bits must not leak";
        EXPECT_EQ(Ticks(SampleFileTime()), Ticks(entry.time)) << entry.name;
        packed += entry.packedSize;
    }
    EXPECT_GT(packed, 0);

    TempFolder destination("dest");
    ASSERT_EQ(0, Extract(archive, destination.path(), NamesOf(listing)));
    EXPECT_EQ(std::vector<std::string>{}, CompareFolderTrees(source(), destination.path()));
    // The folders are the harder part: writing a file into docs\deep or creating something below
    // it changes the folder's time, so the stored time must still be there after all entries are
    // out.
    for (const char* name : {"data\\large.txt", "empty.txt", "docs\\deep", "emptydir"})
        EXPECT_EQ(Ticks(SampleFileTime()), Ticks(Stat(destination / name).ftLastWriteTime)) << name;
    EXPECT_TRUE(Stat(destination / "readonly.txt").dwFileAttributes & FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(Stat(destination / "docs\\readme.txt").dwFileAttributes & FILE_ATTRIBUTE_READONLY);
}

// The two BCJ2 cases differ in who wires the coders: with -mf 7z does it, with -mb the switches
// bind each output of coder 0 to an LZMA coder. The last case limits solid blocks to 100 KB, so
// the tree is spread over several blocks.
INSTANTIATE_TEST_SUITE_P(
    SevenZip, Methods,
    ::testing::Values(MethodCase{"Lzma2Solid", "-m0=lzma2"}, MethodCase{"LzmaNotSolid", "-m0=lzma -ms=off"},
                      MethodCase{"Bcj2", "-mf=BCJ2"},
                      MethodCase{"Bcj2ExplicitBonds",
                                 "-m0=BCJ2 -m1=LZMA -m2=LZMA -m3=LZMA -mb0s0:1 -mb0s1:2 -mb0s2:3"},
                      MethodCase{"Ppmd", "-m0=PPMd"}, MethodCase{"X86Branch", "-mf=BCJ"},
                      MethodCase{"ArmBranch", "-mf=ARM"}, MethodCase{"ArmThumbBranch", "-mf=ARMT"},
                      MethodCase{"PowerPcBranch", "-mf=PPC"}, MethodCase{"SparcBranch", "-mf=SPARC"},
                      MethodCase{"Ia64Branch", "-mf=IA64"}, MethodCase{"Arm64Branch", "-mf=ARM64"},
                      MethodCase{"Delta", "-mf=Delta:4"}, MethodCase{"Copy", "-m0=Copy"},
                      MethodCase{"SmallSolidBlocks", "-m0=lzma2 -ms=100k -md=64k"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(SampleArchives, NoArchiveFileIsReportedAs1001ByListingAndExtraction) {
    // A folder that bears the archive's name exists on disk, yet it must be reported like a
    // missing file.
    CreateDirectoryA((work_ / "folder.7z").c_str(), nullptr);
    for (const char* name : {"none.7z", "folder.7z"}) {
        EXPECT_EQ(KVT_ARCHIVE_NOT_FOUND, List(work_ / name).error) << name;
        TempFolder destination("dest");
        EXPECT_EQ(KVT_ARCHIVE_NOT_FOUND, Extract(work_ / name, destination.path(), {"a.txt"})) << name;
    }
}

// A setup's workers call the library at the same time: each thread reads the code of its own last call,
// whatever the others did since.
TEST_F(SampleArchives, EachThreadReadsTheCodeOfItsOwnLastCall) {
    const std::string archive = work_ / "plain.7z";
    WriteFileBytes(archive, "this is no archive at all");
    // Both events are manual-reset and start unset, so a signal that comes before the wait is not
    // lost. The code stays -1 if the thread never gets to read one.
    struct Shared {
        std::string archive;
        HANDLE failed = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        HANDLE succeeded = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        int32_t codeAfterOthersSuccess = -1;
    } shared{archive};
    // The lambda captures nothing, since only then does it convert to a plain thread function; the
    // shared state comes in through the parameter. The thread fails, signals, waits for the other
    // thread's success and only then reads its code.
    HANDLE failing = CreateThread(nullptr, 0, [](void* parameter) -> DWORD {
        auto& s = *static_cast<Shared*>(parameter);
        List(s.archive);
        SetEvent(s.failed);
        WaitForSingleObject(s.succeeded, kHangCeilingMs);
        s.codeAfterOthersSuccess = GetLastArchiveError();
        return 0;
    }, &shared, 0, nullptr);
    ASSERT_NE(failing, nullptr);
    ASSERT_EQ(WaitForSingleObject(shared.failed, kHangCeilingMs), WAIT_OBJECT_0);
    TempFolder destination("dest");
    // Runs between the two signals, so this success falls between the failing call and the reading
    // of its code. An empty list of names is a valid request that extracts nothing.
    EXPECT_EQ(0, Extract(Archive("-m0=lzma2"), destination.path(), {})) << "the other thread's call must succeed";
    SetEvent(shared.succeeded);
    // The thread works on a variable of this stack frame and on its two events, so it has to end
    // before the handles are closed and the result is read.
    WaitForSingleObject(failing, kHangCeilingMs);
    CloseHandle(failing);
    CloseHandle(shared.failed);
    CloseHandle(shared.succeeded);
    EXPECT_EQ(KVT_ARCHIVE_CANNOT_OPEN, shared.codeAfterOthersSuccess);
    // The other direction: the failure on the worker thread must not show up as this thread's last
    // code.
    EXPECT_EQ(KVT_ARCHIVE_OK, GetLastArchiveError());
}

// Both a file with foreign contents and one of zero bytes exist and can be read, so the answer is
// that they cannot be opened as archives, not that nothing was found.
TEST_F(SampleArchives, OtherFilesAreNotArchives) {
    WriteFileBytes(work_ / "plain.7z", "this is no archive at all");
    EXPECT_EQ(KVT_ARCHIVE_CANNOT_OPEN, List(work_ / "plain.7z").error);
    WriteFileBytes(work_ / "zero.7z", "");
    EXPECT_EQ(KVT_ARCHIVE_CANNOT_OPEN, List(work_ / "zero.7z").error);
}

TEST_F(SampleArchives, EmptyArchiveListsNothingAndExtractsNothing) {
    std::string archive = work_ / "empty.7z";
    WriteFileBytes(work_ / "one\\f.txt", "x");
    MakeArchive(work_ / "one", archive, "");
    // Deleting the only entry leaves a valid archive with no entries, which is a different case
    // from the zero-byte file that is refused.
    ASSERT_EQ(0, RunHostCommand("7z d -bd '" + ToHostPath(archive) + "' f.txt"));
    ListResult listing = List(archive);
    ASSERT_TRUE(listing.ok) << listing.error;
    EXPECT_TRUE(listing.entries.empty());
    TempFolder destination("dest");
    EXPECT_EQ(0, Extract(archive, destination.path(), {}));
}

// The request mixes backslashes, forward slashes and a folder entry. With folders dropped, both
// files land directly in the destination, and the folder entry succeeds without creating anything.
TEST_F(SampleArchives, PathsSwitchOneDropsFolders) {
    std::string archive = Archive("-m0=lzma2");
    TempFolder destination("dest");
    ASSERT_EQ(0, Extract(archive, destination.path(),
                         {"docs\\deep\\deeper\\notes.txt", "docs/readme.txt", "emptydir"}, 1));
    EXPECT_EQ("short note\r\n", ReadFileBytes(destination / "notes.txt"));
    EXPECT_TRUE(PathExists(destination / "readme.txt"));
    EXPECT_FALSE(PathExists(destination / "docs"));
    EXPECT_FALSE(PathExists(destination / "emptydir"));
}

TEST_F(SampleArchives, OnlyTheNamedEntriesAreWritten) {
    std::string archive = Archive("-m0=lzma2");
    TempFolder destination("dest");
    // data\large.txt sits behind other entries of the same solid block: they are decoded, not written.
    ASSERT_EQ(0, Extract(archive, destination.path(), {"DATA\\LARGE.TXT", "bin\\tool.exe"}));
    EXPECT_EQ(ReadFileBytes(source() + "data\\large.txt"), ReadFileBytes(destination / "data\\large.txt"));
    EXPECT_EQ(ReadFileBytes(source() + "bin\\tool.exe"), ReadFileBytes(destination / "bin\\tool.exe"));
    // Entries that were not requested leave no trace: the folder data exists for large.txt, but
    // noise.bin is not in it, and the folder docs is not made at all.
    EXPECT_FALSE(PathExists(destination / "data\\noise.bin"));
    EXPECT_FALSE(PathExists(destination / "docs"));
}

TEST_F(SampleArchives, RequestedNamesAreChecked) {
    std::string archive = Archive("-m0=lzma2");
    // Names with wildcards get a code of their own. Names with ".." or a drive letter are merely
    // looked up, and fail because no entry is called that.
    struct Case {
        std::string name;
        int32_t error;
    };
    for (const Case& c :
         {Case{"docs\\*.txt", KVT_ARCHIVE_ILLEGAL_PATH}, Case{"..\\x.txt", KVT_ARCHIVE_ENTRY_NOT_FOUND},
          Case{"C:\\x.txt", KVT_ARCHIVE_ENTRY_NOT_FOUND}, Case{"docs\\?", KVT_ARCHIVE_ILLEGAL_PATH},
          Case{"docs\\missing.txt", KVT_ARCHIVE_ENTRY_NOT_FOUND}}) {
        TempFolder destination("dest");
        // The valid name stands before the bad one, so finding empty.txt afterwards would show
        // that writing had begun before all names were checked.
        EXPECT_EQ(c.error, Extract(archive, destination.path(), {"empty.txt", c.name})) << c.name;
        EXPECT_FALSE(PathExists(destination / "empty.txt")) << c.name;
    }
}

TEST_F(SampleArchives, NamesOutsideTheAnsiCodePageAreExtractedUnderTheirOwnNames) {
    TempFolder tree("uni");
    const std::wstring folder = Utf8ToWide(tree.path()) + L"\u043f\u0430\u043f";
    // The wide calls are needed to create these names, since an ANSI path could not carry the
    // letters on every code page.
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    HANDLE file = CreateFileW((folder + L"\\\u0444\u0430\u0439\u043b.txt").c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_NEW, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    CloseHandle(file);
    WriteFileBytes(tree / "b.txt", "two");
    std::string archive = work_ / "unicode.7z";
    MakeArchive(tree.path(), archive, "");
    ListResult listing = List(archive);
    ASSERT_TRUE(listing.ok);
    // Three entries: the folder, the file inside it and b.txt.
    ASSERT_EQ(3u, listing.entries.size());
    TempFolder destination("dest");
    // The listing's ANSI names hold "?" for the Cyrillic letters; asking for them by those names still works.
    ASSERT_EQ(0, Extract(archive, destination.path(), NamesOf(listing)));
    // Checked by the wide name, because an ANSI lookup could not tell the real name from one with
    // substituted characters.
    std::wstring extracted =
        Utf8ToWide(destination.path()) + L"\u043f\u0430\u043f\\\u0444\u0430\u0439\u043b.txt";
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(extracted.c_str()));
    EXPECT_EQ("two", ReadFileBytes(destination / "b.txt"));
}

// Sets what Wine tells one program about the system's version, while it lives.
class WineVersionFor {
public:
    // The setting goes by the program's file name and has to be in place before that program
    // starts. The length counts the terminating zero, as REG_SZ data requires.
    WineVersionFor(const std::string& program, const std::string& version)
        : key_("Software\\Wine\\AppDefaults\\" + program) {
        RegSetKeyValueA(HKEY_CURRENT_USER, key_.c_str(), "Version", REG_SZ, version.c_str(),
                        static_cast<DWORD>(version.size() + 1));
    }
    // Removes the program's whole key with everything in it, so the class should only be given a
    // program name that belongs to the tests.
    ~WineVersionFor() { RegDeleteTreeA(HKEY_CURRENT_USER, key_.c_str()); }
    // A copy would delete the key when it goes, while the first object still relies on it.
    WineVersionFor(const WineVersionFor&) = delete;
    WineVersionFor& operator=(const WineVersionFor&) = delete;

private:
    std::string key_;
};

// Windows 95, 98 and ME export the wide file calls only as stubs that fail: there the library takes the ANSI
// calls. A program that Wine tells it runs on Windows 98 lists and extracts the sample tree whole; a name the
// ANSI code page cannot show, which the same program extracts on NT, fails there as a write error.
TEST_F(SampleArchives, OnWindows9xTheFilesGoThroughTheAnsiCalls) {
    TempFolder programs("progs");
    const std::string helper = BinaryDir() + "\\tests\\kvt_extract_all.exe";
    // Wine tells programs apart by file name, so one helper is copied under two names: the copy
    // ending in _98 is told it runs on Windows 98, the other is left as it was.
    ASSERT_TRUE(CopyFileA(helper.c_str(), (programs / "kvt_extract_all.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(helper.c_str(), (programs / "kvt_extract_all_98.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileA((BinaryDir() + "\\tests\\kvt.lib").c_str(), (programs / "kvt.lib").c_str(), FALSE));
    WineVersionFor windows98("kvt_extract_all_98.exe", "win98");
    // The helper's exit code stands for the library's error code, which lets the checks below
    // compare it with the KVT_ARCHIVE constants.
    auto extractAll = [&](const char* program, const std::string& archive, const std::string& destination) {
        ProcessResult run = RunProcess(QuoteArgument(programs / program) + " " + QuoteArgument(archive) + " " +
                                       QuoteArgument(destination), 600000);
        EXPECT_TRUE(run.started && !run.timedOut) << program;
        return run.exitCode;
    };

    std::string archive = Archive("-m0=lzma2");
    TempFolder destination("dest");
    ASSERT_EQ(0u, extractAll("kvt_extract_all_98.exe", archive, destination.path()));
    EXPECT_EQ(std::vector<std::string>{}, CompareFolderTrees(source(), destination.path()));
    EXPECT_TRUE(Stat(destination / "readonly.txt").dwFileAttributes & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(Ticks(SampleFileTime()), Ticks(Stat(destination / "data\\large.txt").ftLastWriteTime));

    const std::wstring cyrillic = L"\u0444\u0430\u0439\u043b.txt";
    // Converting without an output buffer only measures the text, but still reports whether a
    // character had to be replaced. If none was, the name would be no obstacle for the ANSI calls
    // and the second half has nothing to test.
    BOOL lost = FALSE;
    WideCharToMultiByte(CP_ACP, 0, cyrillic.c_str(), -1, nullptr, 0, nullptr, &lost);
    if (!lost) GTEST_SKIP() << "the ANSI code page shows Cyrillic names";
    TempFolder tree("uni");
    HANDLE file = CreateFileW((Utf8ToWide(tree.path()) + cyrillic).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    CloseHandle(file);
    std::string unicode = work_ / "unicode.7z";
    MakeArchive(tree.path(), unicode, "");
    TempFolder onNt("dest");
    // The control run: the same program, library and archive succeed without the Windows 98
    // setting, so the failure below comes from the ANSI route and not from the archive.
    EXPECT_EQ(0u, extractAll("kvt_extract_all.exe", unicode, onNt.path()));
    TempFolder on98("dest");
    EXPECT_EQ(static_cast<uint32_t>(KVT_ARCHIVE_WRITE_ERROR),
              extractAll("kvt_extract_all_98.exe", unicode, on98.path()));
    EXPECT_TRUE(FolderNames(on98.path()).empty()) << "the failed entry left a file behind";
}

// Names are matched without regard to letter case, also beyond ASCII (accented letters of the ANSI code page).
TEST_F(SampleArchives, RequestedNamesMatchInAnyLetterCase) {
    // The bytes E9 and C9 are the small and capital form of one accented letter in code page 1252;
    // elsewhere they may be unrelated characters.
    if (GetACP() != 1252) GTEST_SKIP() << "needs the Western European ANSI code page";
    TempFolder tree("cased");
    WriteFileBytes(tree / "\xE9t\xE9.txt", "summer");
    WriteFileBytes(tree / "plain.txt", "plain");
    std::string archive = work_ / "cased.7z";
    MakeArchive(tree.path(), archive, "");
    // Upper, lower and mixed case must all find the entry. The second name in each request is
    // plain ASCII, so both kinds of matching are used in one call.
    for (const char* name : {"\xC9T\xC9.TXT", "\xE9t\xE9.txt", "\xC9t\xE9.Txt"}) {
        TempFolder destination("dest");
        ASSERT_EQ(0, Extract(archive, destination.path(), {name, "PLAIN.txt"})) << name;
        EXPECT_EQ("summer", ReadFileBytes(destination / "\xE9t\xE9.txt")) << name;
        EXPECT_EQ("plain", ReadFileBytes(destination / "plain.txt")) << name;
    }
    TempFolder destination("dest");
    // Only letter case is ignored, not accents: a plain E does not match the accented letter.
    EXPECT_EQ(KVT_ARCHIVE_ENTRY_NOT_FOUND, Extract(archive, destination.path(), {"ETE.TXT"}));
}

// Passwords ----------------------------------------------------------------------------------------------

int g_passwordCalls = 0;
// The callbacks receive no context pointer, so password and call count are globals. A test sets
// both before the call it wants to observe.
const char* g_callbackPassword = "";

// lstrcpynA writes at most the given size including the terminating zero, so a longer password
// would be cut rather than overrun the buffer. Returning 1 says that a password was supplied.
int32_t __stdcall GivePassword(char* buffer) {
    ++g_passwordCalls;
    lstrcpynA(buffer, g_callbackPassword, static_cast<int>(KVT_ARCHIVE_PASSWORD_BUFFER_SIZE));
    return 1;
}

// Returning 0 declines and leaves the buffer untouched; the call is still counted, so tests can
// see how often the library asked.
int32_t __stdcall GiveNoPassword(char*) {
    ++g_passwordCalls;
    return 0;
}

TEST_F(SampleArchives, EncryptedHeadersNeedTheRightPassword) {
    std::string archive = Archive("-m0=lzma2 -psecret -mhe=on");
    // With encrypted headers even the names are unreadable, and a wrong password looks the same as
    // an archive that cannot be opened. Listing and extraction therefore give the same code.
    EXPECT_EQ(KVT_ARCHIVE_CANNOT_OPEN, List(archive, "wrong").error);
    EXPECT_EQ(KVT_ARCHIVE_CANNOT_OPEN, List(archive, "").error);
    TempFolder refused("dest");
    EXPECT_EQ(KVT_ARCHIVE_CANNOT_OPEN, Extract(archive, refused.path(), {"empty.txt"}, 0, "wrong"));

    TempFolder destination("dest");
    ASSERT_EQ(0, ExtractAll(archive, destination.path(), "secret"));
    EXPECT_EQ(std::vector<std::string>{}, CompareFolderTrees(source(), destination.path()));

    g_passwordCalls = 0;
    g_callbackPassword = "secret";
    ListResult listing = List(archive, "", GivePassword);
    EXPECT_TRUE(listing.ok) << listing.error;
    EXPECT_EQ(1, g_passwordCalls);
}

TEST_F(SampleArchives, EncryptedContentsNeedTheRightPassword) {
    // Not solid: every file is its own encrypted block, yet the password is asked for only once.
    std::string archive = Archive("-m0=lzma2 -ms=off -psecret");
    ListResult listing = List(archive);
    ASSERT_TRUE(listing.ok) << "contents-only encryption lists without a password";

    TempFolder wrong("dest");
    // Here the headers can be read, so a wrong password shows only when the decoded contents fail
    // their check, and the code is a data error instead of a failure to open.
    EXPECT_EQ(KVT_ARCHIVE_DATA_ERROR, Extract(archive, wrong.path(), NamesOf(listing), 0, "wrong"));
    EXPECT_FALSE(PathExists(wrong / "data\\large.txt")) << "a file that failed its check stays behind";

    TempFolder none("dest");
    g_passwordCalls = 0;
    EXPECT_EQ(KVT_ARCHIVE_PASSWORD_NEEDED,
              Extract(archive, none.path(), NamesOf(listing), 0, "", Callbacks{GiveNoPassword}));
    // A refusal is final for the whole call: the library must not ask again for each of the
    // remaining blocks.
    EXPECT_EQ(1, g_passwordCalls);

    TempFolder destination("dest");
    g_passwordCalls = 0;
    g_callbackPassword = "secret";
    ASSERT_EQ(0, Extract(archive, destination.path(), NamesOf(listing), 0, "", Callbacks{GivePassword}));
    EXPECT_EQ(1, g_passwordCalls);
    EXPECT_EQ(std::vector<std::string>{}, CompareFolderTrees(source(), destination.path()));

    TempFolder argumentWins("dest");
    g_passwordCalls = 0;
    // A password passed as an argument is used without asking; the callback would refuse, so a
    // single call to it would be noticed by the count.
    ASSERT_EQ(0, Extract(archive, argumentWins.path(), {"docs\\readme.txt"}, 0, "secret",
                         Callbacks{GiveNoPassword}));
    EXPECT_EQ(0, g_passwordCalls);
}

// Damage -------------------------------------------------------------------------------------------------

TEST_F(SampleArchives, DamagedArchivesFailCleanly) {
    std::string good = Archive("-m0=lzma2 -ms=off");
    std::string bytes = ReadFileBytes(good);
    ListResult listing = List(good);
    ASSERT_TRUE(listing.ok);
    std::vector<std::string> names = NamesOf(listing);
    std::vector<std::string> damaged;
    // The cuts leave nothing at all, part of the 32-byte signature header, that header short of
    // one byte, and then ever larger parts, up to a file that lacks only its last byte.
    for (size_t cut : {size_t{0}, size_t{12}, size_t{31}, bytes.size() / 3, bytes.size() / 2,
                       bytes.size() - 40, bytes.size() - 1})
        damaged.push_back(bytes.substr(0, cut));
    for (int i = 1; i < 40; ++i) {
        std::string flipped = bytes;
        // Spreads 39 flips evenly over the file: with 4000 bytes they hit offsets 100, 200 and so
        // on up to 3900. Offset 0 is left out because i starts at 1.
        flipped[bytes.size() * static_cast<size_t>(i) / 40] ^= 0x10;
        damaged.push_back(flipped);
    }
    // The header lies at the end of the file, so this flip hits the part that describes the
    // entries, whatever share of the file the contents take up.
    std::string flippedHeader = bytes;
    flippedHeader[bytes.size() - 20] ^= 0x01;
    damaged.push_back(flippedHeader);
    for (size_t i = 0; i < damaged.size(); ++i) {
        std::string archive = work_ / ("damaged" + std::to_string(i) + ".7z");
        WriteFileBytes(archive, damaged[i]);
        TempFolder destination("dest");
        int32_t error = Extract(archive, destination.path(), names);
        EXPECT_NE(0, error) << "damaged copy " << i << " extracted as if whole";
        // Any non-zero code is not enough: a damaged archive must be reported as one that cannot
        // be opened or as bad data, so that a caller can tell it from a full disk or a missing
        // file.
        EXPECT_TRUE(error == KVT_ARCHIVE_CANNOT_OPEN || error == KVT_ARCHIVE_DATA_ERROR)
            << i << ": " << error;
        List(archive); // must not crash either
    }
}

// Data packed by the x86 filter alone (which leaves text as it is, in one solid block) is guarded by nothing
// but the entries' checksums. Large blocks are decoded ahead on a second thread: with many small entries
// that thread sums them, with one or a few large ones the writer does; a flipped byte must fail either way
// and leave nothing behind.
TEST(DamagedStoredBlocks, AFlippedByteFailsTheChecksumWhoeverSumsTheBlock) {
    // The shapes matter by their number of entries and the size of each: 3 MiB in one file, two
    // files of 3 MiB, and 300 files of 8 KiB, about 2.3 MiB together.
    struct Case {
        const char* what;
        size_t files;
        size_t fileSize;
    };
    for (const Case& c : {Case{"one entry", 1, 3 << 20}, Case{"few large entries", 2, 3 << 20},
                          Case{"many small entries", 300, 8 << 10}}) {
        TempFolder source("src");
        std::vector<std::string> names;
        std::string all;
        for (size_t i = 0; i < c.files; ++i) {
            // Counting from 1000 keeps all names at four digits, so sorting by name gives the same
            // order as the index and the concatenated text matches the solid block.
            names.push_back(std::to_string(1000 + i));
            names.back() += ".txt";
            std::string data = TextData(c.fileSize);
            // TextData returns the same text every time, so the index at the end is what makes the
            // files differ, in contents and checksum.
            data += std::to_string(i);
            WriteFileBytes(source / names.back(), data);
            all += data;
        }
        TempFolder work("work");
        std::string good = work / "good.7z";
        MakeArchive(source.path(), good, "-m0=BCJ -ms=on");
        std::string bytes = ReadFileBytes(good);
        // The stored data starts behind the 32-byte signature header, in the order 7z wrote the files.
        ASSERT_EQ(all.substr(0, 4096), bytes.substr(32, 4096)) << c.what;
        {
            TempFolder destination("dest");
            ASSERT_EQ(0, Extract(good, destination.path(), names)) << c.what;
            EXPECT_EQ(std::vector<std::string>{}, CompareFolderTrees(source.path(), destination.path())) << c.what;
        }
        // Damages the sixth byte, the middle and the third byte from the end of the data, so the
        // first, a middle and the last file are hit wherever there are that many.
        for (size_t at : {size_t{32 + 5}, 32 + all.size() / 2, 32 + all.size() - 3}) {
            std::string damaged = bytes;
            damaged[at] = static_cast<char>(damaged[at] ^ 0x04);
            std::string copy = work / "damaged.7z";
            WriteFileBytes(copy, damaged);
            TempFolder destination("dest");
            EXPECT_EQ(KVT_ARCHIVE_DATA_ERROR, Extract(copy, destination.path(), names))
                << c.what << ", byte " << at << " flipped";
            // Finds the damaged file by dividing by the average size. Two files of 3145729 bytes
            // with the flip at 3145729 give index 1. For the 300 small files the average rounds
            // down to 8194, and the last flip, at 2458387, gives 300, which the limit below brings
            // back to 299.
            size_t damagedFile = (at - 32) / (all.size() / c.files);
            EXPECT_FALSE(PathExists(destination / names[std::min(damagedFile, c.files - 1)]))
                << c.what << ": the file that failed its checksum stays behind";
        }
    }
}

// A large block is decoded ahead of the writer into the slots of the decoder's own dictionary, which wraps
// around: a slot must not be decoded over while the writer still holds it, nor while the decoder still reads
// back into it, and the writer, which writes into the ring's pages ahead of the decoder while it waits for
// it, must never write into a slot the decoder has filled. The writer stalls at its first file, so the
// decoder runs as far ahead as it may, and a small dictionary makes the ring as small as it gets. Where the decoder's thread sums the entries, a slot decoded
// over too early would still pass the checksums, so every file is compared byte for byte.
uint64_t ProcessorTimeOfThisProcess() {
    // GetProcessTimes fills all four values, but only kernel and user time add up to processor
    // use. Both cover every thread of the process, including a decoder thread inside the library.
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    return Ticks(kernel) + Ticks(user);
}

// Counts the calls of the event callback below and must be reset before each extraction, or the
// stall would happen only in the first one.
LONG g_filesDone = 0;

// Holds the writer at its first file until the process has used no processor time for a while: the decoder's
// thread is then waiting for the writer to give back a slot.
int32_t __stdcall StallAtTheFirstFile(int32_t, int32_t) {
    // The increment returns the new value, so exactly one call sees 1 and stalls; the others let
    // the extraction go on at once.
    if (InterlockedIncrement(&g_filesDone) != 1) return 1;
    uint64_t last = ProcessorTimeOfThisProcess();
    // Gives up after 200 rounds of 50 ms, about ten seconds. Two equal readings in a row mean that
    // no thread did measurable work during the pause, this one being asleep.
    for (int i = 0; i < 200; ++i) {
        Sleep(50);
        const uint64_t now = ProcessorTimeOfThisProcess();
        if (now == last) break;
        last = now;
    }
    return 1;
}

TEST(DecodedAheadBlocks, EveryFileComesOutWholeWhenTheRingWrapsAround) {
    struct Case {
        const char* what;
        const char* switches;
        size_t files;
        size_t fileSize;
    };
    // Each case unpacks about 40 MiB against a dictionary of 64 KB, far more than such a ring is
    // likely to hold at once. The two small-file cases differ in the coder, the last one in having
    // only three long entries.
    for (const Case& c : {Case{"LZMA2, small files", "-m0=lzma2 -md=64k -mx=1 -ms=on", 400, 100 << 10},
                          Case{"LZMA, small files", "-m0=lzma -md=64k -mx=1 -ms=on", 400, 100 << 10},
                          Case{"LZMA2, large files", "-m0=lzma2 -md=64k -mx=1 -ms=on", 3, 14 << 20}}) {
        TempFolder source("src");
        std::vector<std::string> names;
        for (size_t i = 0; i < c.files; ++i) {
            names.push_back(std::to_string(10000 + i) + ".txt");
            // Every line names its file, so bytes of one file never pass for another's.
            const uint32_t seed = static_cast<uint32_t>(i) * 2654435761u + 1u;
            // Seed and label both depend on the file, so a piece taken from the wrong place shows
            // up in the comparison even when its length is right.
            WriteFileBytes(source / names.back(), TextData(c.fileSize, seed, names.back() + " "));
        }
        TempFolder work("work");
        std::string archive = work / "ring.7z";
        MakeArchive(source.path(), archive, c.switches);
        TempFolder destination("dest");
        Callbacks callbacks;
        callbacks.event = StallAtTheFirstFile;
        // Reset for each case, so that each extraction stalls once at its own first file.
        g_filesDone = 0;
        ASSERT_EQ(0, Extract(archive, destination.path(), names, 0, "", callbacks)) << c.what;
        EXPECT_EQ(std::vector<std::string>{}, CompareFolderTrees(source.path(), destination.path())) << c.what;
    }
}

// With encrypted but uncompressed headers, nothing but the header block's stored checksum notices damage to
// the names, sizes and file checksums: every flipped bit there must fail the listing and the extraction.
TEST_F(SampleArchives, FlippedHeaderBitsFailWhereOnlyTheBlockChecksumGuards) {
    std::string good = Archive("-m0=lzma2 -psecret -mhe=on -mhc=off");
    std::string bytes = ReadFileBytes(good);
    uint64_t headerOffset = 0;
    // Reads the header's offset from byte 12 of the signature header; it counts from byte 32,
    // hence the addition below.
    std::memcpy(&headerOffset, bytes.data() + 12, 8);
    // The packed header block lies right before the small record that points to it.
    size_t blockEnd = static_cast<size_t>(32 + headerOffset);
    // The loop goes back 192 bytes from the end of the block, so this makes sure that it stays
    // behind the signature header.
    ASSERT_GT(blockEnd, 32u + 200u);
    std::vector<std::string> names = NamesOf(List(good, "secret"));
    ASSERT_FALSE(names.empty());
    int accepted = 0;
    // Steps of three over 192 bytes give 64 damaged copies. As 3 and 8 have no common factor, the
    // bit chosen by at % 8 runs through all eight positions.
    for (size_t at = blockEnd - 192; at < blockEnd; at += 3) {
        std::string damaged = bytes;
        damaged[at] = static_cast<char>(damaged[at] ^ (1 << (at % 8)));
        std::string archive = work_ / "flipped.7z";
        WriteFileBytes(archive, damaged);
        ListResult listing = List(archive, "secret");
        EXPECT_EQ(KVT_ARCHIVE_CANNOT_OPEN, listing.error) << "byte " << at << " flipped";
        TempFolder destination("dest");
        EXPECT_EQ(KVT_ARCHIVE_CANNOT_OPEN, Extract(archive, destination.path(), names, 0, "secret"))
            << "byte " << at << " flipped";
        // Counts listings that succeeded despite the damage, which gives one total at the end
        // beside the separate failures.
        accepted += listing.ok ? 1 : 0;
    }
    EXPECT_EQ(0, accepted);
}

// The peak covers the whole life of the process and never falls, so only its growth across a call
// says something about that call.
size_t PeakWorkingSet() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters.PeakWorkingSetSize;
}

// A 230 KB file whose header block claims 1.5 GB of zeros: refused as damaged before it is decoded.
TEST_F(SampleArchives, HeaderBombIsRefusedWithoutTheMemoryItClaims) {
    std::string archive = work_ / "bomb.7z";
    WriteHeaderBomb(archive, uint64_t{1536} << 20);
    ASSERT_LT(ReadFileBytes(archive).size(), 300000u);
    // Taken after the archive has been read into memory once for the size check, so that this
    // reading does not count as the library's use.
    size_t before = PeakWorkingSet();
    EXPECT_EQ(KVT_ARCHIVE_CANNOT_OPEN, List(archive).error);
    TempFolder destination("dest");
    EXPECT_EQ(KVT_ARCHIVE_CANNOT_OPEN, Extract(archive, destination.path(), {"a.txt"}));
    // Allows 64 MiB of growth for both calls together, far below the 1536 MiB that the header
    // claims.
    EXPECT_LT(PeakWorkingSet(), before + (64u << 20)) << "peak working set grew by "
                                                       << (PeakWorkingSet() - before) / 1048576 << " MiB";
}

// Every coder meets bad input: a flipped byte either fails the extraction with a code, or (where it hit bytes
// nothing reads, such as padding) yields exactly the original files; never wrong data, a crash or a hang.
TEST(DamagedMethods, FlippedBytesNeverYieldWrongFiles) {
    TempFolder source("src");
    std::string text;
    // Multiplying by 7919 and keeping three digits gives a sequence that looks irregular but is
    // the same each time: rows 0, 1 and 2 read 0, 919 and 838.
    for (int i = 0; i < 400; ++i) text += "row " + std::to_string(i * 7919 % 1000) + " of a small table\r\n";
    WriteFileBytes(source / "docs\\table.txt", text);
    std::string code;
    // Each round adds eight bytes, 32000 in all. The operand simply counts up, so every call has a
    // different target for the branch filters to convert.
    for (uint32_t i = 0; i < 4000; ++i) {
        code += '\xE8';
        code.append(reinterpret_cast<const char*>(&i), 4);
        code += "\x55\x8B\xEC";
    }
    WriteFileBytes(source / "bin\\code.dll", code);
    WriteFileBytes(source / "empty.txt", "");
    TempFolder work("work");
    for (const char* switches :
         {"-m0=lzma2", "-m0=lzma -ms=off", "-mf=BCJ2", "-m0=PPMd", "-mf=Delta:2", "-mf=ARM64", "-m0=Copy",
          "-m0=lzma2 -psecret", "-m0=PPMd -psecret -mhe=on"}) {
        std::string archive = work / "good.7z";
        // 7z would otherwise update the archive of the previous round and keep entries packed by
        // the earlier method.
        DeleteFileA(archive.c_str());
        MakeArchive(source.path(), archive, switches);
        std::string bytes = ReadFileBytes(archive);
        const std::vector<std::string> names = {"docs\\table.txt", "bin\\code.dll", "empty.txt"};
        for (int i = 0; i < 30; ++i) {
            std::string damaged = bytes;
            // Starts behind the six signature bytes and spreads 30 flips evenly: a file of 606
            // bytes is hit at 6, 26, 46 and so on up to 586. The flipped bit changes with i as
            // well.
            size_t at = 6 + (bytes.size() - 6) * static_cast<size_t>(i) / 30;
            damaged[at] = static_cast<char>(damaged[at] ^ (1 << (i % 8)));
            std::string copy = work / "damaged.7z";
            WriteFileBytes(copy, damaged);
            TempFolder destination("dest");
            // The password is passed for every archive, including those without encryption, where
            // it must make no difference.
            int32_t error = Extract(copy, destination.path(), names, 0, "secret");
            if (error == 0) {
                EXPECT_EQ(std::vector<std::string>{}, CompareFolderTrees(source.path(), destination.path()))
                    << switches << ", byte " << at << " flipped, reported success";
            } else {
                // The list is wider than for plain damage, because a flip in the header can also
                // change a coder's identifier, a name or a declared size.
                EXPECT_TRUE(error == KVT_ARCHIVE_CANNOT_OPEN || error == KVT_ARCHIVE_DATA_ERROR ||
                            error == KVT_ARCHIVE_UNSUPPORTED_METHOD || error == KVT_ARCHIVE_ENTRY_NOT_FOUND ||
                            error == KVT_ARCHIVE_OUT_OF_MEMORY)
                    << switches << ", byte " << at << ": " << error;
            }
        }
    }
}

// Entries that would leave the destination ------------------------------------------------------------------

TEST_F(SampleArchives, EntriesOutsideTheDestinationWriteNothing) {
    // Both names must have the same length, here eleven characters, because the crafted one is
    // written over the stored one in place.
    struct Case {
        const char* stored;
        const char* crafted;
    };
    TempFolder tree("evil");
    WriteFileBytes(tree / "good.txt", "good");
    WriteFileBytes(tree / "Q1Qevil.txt", "evil");
    for (const Case& c : {Case{"Q1Qevil.txt", "../evil.txt"}, Case{"Q1Qevil.txt", "..\\evil.txt"},
                          Case{"Q1Qevil.txt", "C:\\evil.txt"}, Case{"Q1Qevil.txt", "C:evil..txt"},
                          Case{"Q1Qevil.txt", "/aaevil.txt"}, Case{"Q1Qevil.txt", "\\\\aevil.txt"},
                          Case{"Q1Qevil.txt", "x/../../evi"}, Case{"Q1Qevil.txt", "x\\. .\\evil1"}}) {
        std::string archive = work_ / "evil.7z";
        DeleteFileA(archive.c_str());
        // Uncompressed headers are required, since RenameStoredEntry searches for the name in its
        // plain stored form.
        MakeArchive(tree.path(), archive, "-mhc=off");
        RenameStoredEntry(archive, c.stored, c.crafted);
        ListResult listing = List(archive);
        ASSERT_TRUE(listing.ok) << c.crafted;
        TempFolder outer("outer");
        // The destination and its parent do not exist yet, so anything the extraction creates,
        // even an empty folder, can be noticed.
        std::string destination = outer / "inner\\dest";
        // Dropping the folders would turn most of these names into harmless ones, yet the entry is
        // refused in both modes.
        for (int32_t paths : {0, 1}) {
            EXPECT_EQ(KVT_ARCHIVE_UNSAFE_ENTRY, Extract(archive, destination, NamesOf(listing), paths))
                << c.crafted;
            // One bad entry stops the whole request: the harmless good.txt must not be written
            // either.
            EXPECT_FALSE(PathExists(destination + "\\good.txt")) << c.crafted;
            EXPECT_FALSE(PathExists(outer / "inner")) << "paths are checked before anything is created";
            EXPECT_FALSE(PathExists(outer / "evil.txt")) << c.crafted;
            EXPECT_FALSE(PathExists(outer / "inner\\evil.txt")) << c.crafted;
            EXPECT_FALSE(PathExists("C:\\evil.txt")) << c.crafted;
            EXPECT_FALSE(PathExists("C:\\aaevil.txt")) << c.crafted;
        }
    }
}

// Callbacks --------------------------------------------------------------------------------------------

int32_t g_overwriteAnswer = 0;
// Counts the questions, which shows for which passes the library found files already there. Tests
// reset it before each pass.
int g_overwriteCalls = 0;
std::map<std::string, std::pair<std::string, uint32_t>>
    g_overwriteAsked; // entry -> existing path, entry size
// Holds event and index of each call in order; a test that counts events has to clear it first.
std::vector<std::pair<int32_t, int32_t>> g_events;

// Gives the answer the test has prepared and notes which existing file was meant for which entry.
// A later question about the same entry replaces the earlier note.
int32_t __stdcall AnswerOverwrite(const char* existing, uint32_t, uint32_t, uint32_t, uint32_t,
                                  const char* entry, uint32_t entrySizeLow, uint32_t, uint32_t, uint32_t) {
    ++g_overwriteCalls;
    g_overwriteAsked[entry] = {existing, entrySizeLow};
    return g_overwriteAnswer;
}

int32_t __stdcall RecordEvent(int32_t event, int32_t index) {
    g_events.emplace_back(event, index);
    return 1;
}

TEST_F(SampleArchives, ExistingFilesFollowTheOverwriteAnswer) {
    std::string archive = Archive("-m0=lzma2");
    TempFolder destination("dest");
    WriteFileBytes(destination / "docs\\readme.txt", "old");
    WriteFileBytes(destination / "readonly.txt", "old read-only");
    SetFileAttributesA((destination / "readonly.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    // The first two exist in the destination and the third does not, so the first pass must ask
    // exactly twice.
    std::vector<std::string> names = {"docs\\readme.txt", "readonly.txt", "docs\\deep\\deeper\\notes.txt"};

    g_overwriteAnswer = KVT_OVERWRITE_SKIP;
    g_overwriteCalls = 0;
    g_events.clear();
    ASSERT_EQ(0, Extract(archive, destination.path(), names, 0, "",
                         Callbacks{nullptr, nullptr, RecordEvent, AnswerOverwrite}));
    EXPECT_EQ(2, g_overwriteCalls);
    EXPECT_EQ("old", ReadFileBytes(destination / "docs\\readme.txt"));
    EXPECT_EQ("short note\r\n", ReadFileBytes(destination / "docs\\deep\\deeper\\notes.txt"));
    int skipped = 0, extracted = 0;
    // The conditional picks the counter to increment; any event other than a skip counts as an
    // extraction.
    for (const auto& [event, index] : g_events) (event == KVT_EVENT_SKIPPED ? skipped : extracted)++;
    EXPECT_EQ(2, skipped);
    EXPECT_EQ(1, extracted);

    g_overwriteAnswer = KVT_OVERWRITE_REPLACE;
    g_overwriteCalls = 0;
    ASSERT_EQ(0, Extract(archive, destination.path(), names, 0, "",
                         Callbacks{nullptr, nullptr, nullptr, AnswerOverwrite}));
    // Now three questions, because the first pass has written notes.txt and it exists as well.
    EXPECT_EQ(3, g_overwriteCalls);
    EXPECT_EQ(ReadFileBytes(source() + "docs\\readme.txt"), ReadFileBytes(destination / "docs\\readme.txt"));
    EXPECT_EQ("keep me\r\n", ReadFileBytes(destination / "readonly.txt"));
    auto notes = g_overwriteAsked["docs\\deep\\deeper\\notes.txt"];
    // The text "short note" has 10 characters, and the line end adds 2.
    EXPECT_EQ(12u, notes.second);
    EXPECT_EQ(destination / "docs\\deep\\deeper\\notes.txt", notes.first + "") << "existing file's full path";

    // An answer of 0 is neither skip nor replace: it ends the whole extraction at the first file
    // asked about.
    g_overwriteAnswer = 0;
    EXPECT_EQ(KVT_ARCHIVE_CANCELLED, Extract(archive, destination.path(), names, 0, "",
                                             Callbacks{nullptr, nullptr, nullptr, AnswerOverwrite}));
}

struct ProgressCall {
    std::string name;
    int64_t done;
    int64_t total;
};
std::vector<ProgressCall> g_progress;
// A negative limit means that the callback never stops the extraction. The value outlives the
// test, so whoever sets a limit has to put -1 back.
int64_t g_stopAfterBytes = -1;

// Returning 0 asks the library to stop. This happens on the first call past the limit, so more
// bytes than the limit may already have been done.
int32_t __stdcall RecordProgress(const char* name, int64_t done, int64_t total) {
    g_progress.push_back({name, done, total});
    return g_stopAfterBytes >= 0 && done > g_stopAfterBytes ? 0 : 1;
}

TEST_F(SampleArchives, ProgressCountsUpToANonZeroTotalAndCanStop) {
    std::string archive = Archive("-m0=lzma2");
    TempFolder destination("dest");
    g_progress.clear();
    g_stopAfterBytes = -1;
    ASSERT_EQ(0, Extract(archive, destination.path(), {"data\\large.txt", "docs\\readme.txt"}, 0, "",
                         Callbacks{nullptr, RecordProgress}));
    ASSERT_FALSE(g_progress.empty());
    int64_t previous = 0;
    for (const ProgressCall& call : g_progress) {
        // The total counts only the requested entries, 1500000 + 5000 bytes, although other
        // entries may have to be decoded on the way to them.
        EXPECT_EQ(1505000, call.total);
        EXPECT_GE(call.done, previous);
        previous = call.done;
    }
    EXPECT_EQ(1505000, g_progress.back().done);

    TempFolder emptyOnly("dest");
    g_progress.clear();
    ASSERT_EQ(0, Extract(archive, emptyOnly.path(), {"empty.txt", "emptydir"}, 0, "",
                         Callbacks{nullptr, RecordProgress}));
    ASSERT_FALSE(g_progress.empty());
    // Nothing here has contents, but the total must still be above zero, so that a caller can
    // divide by it to show a percentage.
    for (const ProgressCall& call : g_progress) EXPECT_GT(call.total, 0);

    TempFolder stopped("dest");
    g_progress.clear();
    g_stopAfterBytes = 300000;
    EXPECT_EQ(KVT_ARCHIVE_CANCELLED, Extract(archive, stopped.path(), {"data\\large.txt"}, 0, "",
                                             Callbacks{nullptr, RecordProgress}));
    // Restored before the check, so that later tests with the same callback are not stopped.
    g_stopAfterBytes = -1;
    EXPECT_FALSE(PathExists(stopped / "data\\large.txt")) << "a stopped file stays half-written";
}

// Replacing installed files --------------------------------------------------------------------------------


// An entry that fails its checksum or is stopped half-way leaves the file it was to replace exactly as it
// was (contents, read-only attribute), and nothing else behind in its folder.
TEST_F(SampleArchives, FailedOrStoppedReplacementKeepsTheOldFile) {
    struct Case {
        const char* label;
        const char* entry;
        bool damage;          // the entry's stored data is damaged: its checksum fails
        int64_t stopAfter;    // the progress callback stops once this many bytes are done (-1: never)
        int32_t expected;
    };
    // Copy keeps the entries' bytes as they are, so damage reaches exactly one entry's data.
    std::string good = Archive("-m0=Copy");
    std::string bytes = ReadFileBytes(good);
    std::string damaged = bytes;
    // The text can be found in the archive as it is because nothing was compressed.
    size_t at = damaged.find("short note");
    ASSERT_NE(std::string::npos, at);
    // Turns the "r" of "short" into "R", which changes the contents but not their length, so only
    // the checksum can notice.
    damaged[at + 3] ^= 0x20;
    WriteFileBytes(work_ / "damaged.7z", damaged);
    for (const Case& c : {Case{"checksum", "docs\\deep\\deeper\\notes.txt", true, -1, KVT_ARCHIVE_DATA_ERROR},
                          Case{"stopped", "data\\large.txt", false, 300000, KVT_ARCHIVE_CANCELLED}}) {
        for (bool readOnly : {false, true}) {
            TempFolder destination("dest");
            std::string target = destination / c.entry;
            std::string old = std::string("the installed version of ") + c.entry + "\r\n";
            WriteFileBytes(target, old);
            if (readOnly) SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_READONLY);
            std::string folder = target.substr(0, target.rfind('\\'));
            // Taken just before the extraction; comparing with it later finds a forgotten
            // temporary file whatever its name is.
            std::vector<std::string> before = FolderNames(folder);
            g_stopAfterBytes = c.stopAfter;
            int32_t error = Extract(c.damage ? work_ / "damaged.7z" : good, destination.path(), {c.entry}, 0, "",
                                    Callbacks{nullptr, RecordProgress});
            g_stopAfterBytes = -1;
            EXPECT_EQ(c.expected, error) << c.label;
            EXPECT_EQ(old, ReadFileBytes(target)) << c.label << (readOnly ? ", read-only" : "");
            // The attribute must be the same as before in both directions: still set on a
            // read-only file, and not set on one that was writable.
            EXPECT_EQ(readOnly, (Stat(target).dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) << c.label;
            EXPECT_EQ(before, FolderNames(folder)) << c.label << ": something was left beside the old file";
            // Windows does not delete a read-only file, so the attribute is cleared before the
            // temporary folder goes out of scope.
            SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
        }
    }
    // The same replacement succeeds once nothing goes wrong, also over a read-only file.
    TempFolder destination("dest");
    WriteFileBytes(destination / "docs\\deep\\deeper\\notes.txt", "old");
    SetFileAttributesA((destination / "docs\\deep\\deeper\\notes.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    ASSERT_EQ(0, Extract(good, destination.path(), {"docs\\deep\\deeper\\notes.txt"}));
    EXPECT_EQ("short note\r\n", ReadFileBytes(destination / "docs\\deep\\deeper\\notes.txt"));
    // After a success, too, the folder holds only the entry itself, so nothing used during the
    // replacement stays behind.
    EXPECT_EQ(std::vector<std::string>{"notes.txt"}, FolderNames(destination / "docs\\deep\\deeper"));
    EXPECT_EQ(Ticks(SampleFileTime()), Ticks(Stat(destination / "docs\\deep\\deeper\\notes.txt").ftLastWriteTime));
}

// Closes a handle of the system when it goes.
struct OwnedHandle {
    // Null means that nothing is owned. It suits calls that return null on failure, such as
    // CreateEventA, but not those that return INVALID_HANDLE_VALUE.
    HANDLE handle = nullptr;
    ~OwnedHandle() {
        if (handle) CloseHandle(handle);
    }
};

// A setup killed half-way through an entry leaves no half-written file under the entry's name: a new file is
// not there, a replaced one is as it was; beside it at most the temporary file that was being written.
TEST_F(SampleArchives, KilledExtractionLeavesNoHalfWrittenFileUnderTheEntrysName) {
    std::string archive = Archive("-m0=lzma2");
    const std::string entry = "data\\large.txt";
    const std::string old = "the installed version\r\n";
    for (bool existed : {false, true}) {
        TempFolder destination("dest");
        std::string target = destination / entry;
        if (existed) WriteFileBytes(target, old);
        // The event is found by name from the other process; the process id in it keeps test
        // programs that run at the same time from signalling each other.
        const std::string eventName = "kvt-archive-tests-written-" + std::to_string(GetCurrentProcessId());
        OwnedHandle written{CreateEventA(nullptr, TRUE, FALSE, eventName.c_str())};
        ASSERT_NE(nullptr, written.handle);
        // The last two arguments are the event to signal and the number of bytes after which to do
        // so.
        std::string command = QuoteArgument(BinaryDir() + "\\tests\\kvt_extract_and_hang.exe") + " " +
                              QuoteArgument(archive) + " " + QuoteArgument(destination.path()) + " " +
                              QuoteArgument(entry) + " " + eventName + " 300000";
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started{};
        ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                   &started))
            << command;
        // CreateProcessA returns two handles, for the process and for its first thread, and both
        // have to be closed. Ending the process does not do that.
        OwnedHandle process{started.hProcess};
        OwnedHandle thread{started.hThread};
        // A generous ceiling: the program signals after a third of a megabyte, or ends when it cannot.
        HANDLE waits[] = {written.handle, process.handle};
        // The event stands first in the array, so WAIT_OBJECT_0 means that it was signalled; an
        // early end of the process gives the next value. If both are set, the lower index wins.
        const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, 300000);
        TerminateProcess(process.handle, 99);
        // Termination is only requested by the call above. The files can be judged once the
        // process has really ended and its handles are closed.
        WaitForSingleObject(process.handle, INFINITE);
        DWORD exitCode = 0;
        GetExitCodeProcess(process.handle, &exitCode);
        ASSERT_EQ(WAIT_OBJECT_0, woke) << "the extraction ended before it was killed, exit code " << exitCode;
        if (existed)
            EXPECT_EQ(old, ReadFileBytes(target));
        else
            EXPECT_FALSE(PathExists(target)) << "a killed extraction left a half-written file";
        // The folder may not exist if the kill came early enough; the list is then empty and there
        // is nothing to check.
        for (const std::string& name : FolderNames(destination / "data")) {
            // Searching backwards from position 0 can match only at the start, so this tests the
            // prefix. The length is checked before 4 is subtracted, which would wrap around for
            // shorter names.
            const bool temporary = name.rfind("~kvt", 0) == 0 && name.size() > 4 &&
                                   name.compare(name.size() - 4, 4, ".tmp") == 0;
            EXPECT_TRUE(temporary || (existed && name == "large.txt")) << name;
        }
    }
}

// Crafted archives ----------------------------------------------------------------------------------------

// Block shapes no 7z writer makes and sizes that do not fit a signed 64-bit number: each is refused with its
// code before anything is decoded or written, and the listing never hands out a negative size.
TEST(CraftedArchives, ShapesNoWriterMakesAndOversizedDeclarationsAreRefused) {
    // The two codes are kept apart because an archive may list without trouble and still hold a
    // block that cannot be extracted.
    struct Case {
        const char* crafted;
        int32_t listing;     // the listing's code (0: it lists)
        int32_t extraction;  // the extraction's code
    };
    // The first four archives have readable headers and fail only when a block is to be decoded.
    // The last two already fail while the header is read, so both calls give the same code.
    for (const Case& c : {Case{"lzma-chain-of-eight", 0, KVT_ARCHIVE_UNSUPPORTED_METHOD},
                          Case{"lzma-feeding-lzma", 0, KVT_ARCHIVE_UNSUPPORTED_METHOD},
                          Case{"five-filters", 0, KVT_ARCHIVE_UNSUPPORTED_METHOD},
                          Case{"bcj2-over-budget", 0, KVT_ARCHIVE_OUT_OF_MEMORY},
                          Case{"size-of-2-63", KVT_ARCHIVE_CANNOT_OPEN, KVT_ARCHIVE_CANNOT_OPEN},
                          Case{"sizes-summing-past-2-63", KVT_ARCHIVE_CANNOT_OPEN, KVT_ARCHIVE_CANNOT_OPEN}}) {
        TempFolder work("crafted");
        std::string archive = work / (std::string(c.crafted) + ".7z");
        WriteCraftedArchive(archive, c.crafted);
        ListResult listing = List(archive);
        EXPECT_EQ(c.listing, listing.error) << c.crafted;
        for (const Listed& entry : listing.entries) EXPECT_GE(entry.size, 0) << c.crafted << ": " << entry.name;
        // Without a listing there are no names to ask for, so a made-up one is used. The expected
        // code then also shows that the archive is judged before the name is looked up.
        std::vector<std::string> names = listing.ok ? NamesOf(listing) : std::vector<std::string>{"a.bin"};
        TempFolder destination("dest");
        EXPECT_EQ(c.extraction, Extract(archive, destination.path(), names)) << c.crafted;
        EXPECT_EQ(std::vector<std::string>{}, FolderNames(destination.path())) << c.crafted;
    }
}

// 7z writers put a decrypting coder on each packed stream: a BCJ2 block, encrypted, has eight coders.
TEST_F(SampleArchives, EncryptedBcj2BlocksOfEightCodersExtract) {
    std::string archive = Archive("-mf=BCJ2 -psecret");
    TempFolder destination("dest");
    ASSERT_EQ(0, ExtractAll(archive, destination.path(), "secret"));
    EXPECT_EQ(std::vector<std::string>{}, CompareFolderTrees(source(), destination.path()));
}

// Passwords ------------------------------------------------------------------------------------------------

// Both forms live in the image's read-only data, which the search below skips. The archive is made from the
// encoded form, so that the test itself never puts the password into its heap.
constexpr char kLongSecret[] = "Mq8#only-this-test-knows-4711";
// 7z derives its key from the password in UTF-16, so a wide copy may arise beside the narrow one
// and has to be searched for as well. All three constants must stand for the same password.
constexpr wchar_t kLongSecretWide[] = L"Mq8#only-this-test-knows-4711";
constexpr char kLongSecretBase64[] = "TXB3D56etTvfoIerbq76IYL9URmdh1tdRJG5LCA=";

// True when the process's writable private memory (heaps and stacks) holds the bytes.
bool WritableMemoryHolds(const void* needle, size_t size) {
    MEMORY_BASIC_INFORMATION region{};
    const char* address = nullptr;
    const char* bytes = static_cast<const char*>(needle);
    // Walks the address space region by region, starting at zero. Above the last user address
    // VirtualQuery returns 0, which ends the loop.
    while (VirtualQuery(address, &region, sizeof region) == sizeof region) {
        const char* base = static_cast<const char*>(region.BaseAddress);
        bool writable = region.Protect & (PAGE_READWRITE | PAGE_EXECUTE_READWRITE);
        // Uncommitted pages cannot be read, and touching a guard page raises an exception, so both
        // are ruled out before the search. Limiting it to private memory leaves out the program's
        // image and mapped files.
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE && writable && !(region.Protect & PAGE_GUARD) &&
            std::search(base, base + region.RegionSize, bytes, bytes + size) != base + region.RegionSize)
            return true;
        address = base + region.RegionSize;
        // Stops if adding the size wrapped past the end of the address space; the walk would
        // otherwise start again from the bottom.
        if (address < base) break;
    }
    return false;
}

int32_t __stdcall GiveLongSecret(char* buffer) {
    lstrcpynA(buffer, kLongSecret, static_cast<int>(KVT_ARCHIVE_PASSWORD_BUFFER_SIZE));
    return 1;
}

// Once a call has ended, no copy of the password it was given or asked for remains in memory.
TEST(ArchivePasswords, NoCopyOutlivesTheCall) {
    // The starting point must be free of copies, or the searches after the calls would find one
    // that the library did not leave. The sizes leave out the terminating zero, which takes two
    // bytes in the wide form.
    ASSERT_FALSE(WritableMemoryHolds(kLongSecret, sizeof kLongSecret - 1));
    ASSERT_FALSE(WritableMemoryHolds(kLongSecretWide, sizeof kLongSecretWide - 2));
    {
        // The search sees a copy on the heap (and the copy is wiped again).
        std::vector<char> copy(kLongSecret, kLongSecret + sizeof kLongSecret);
        EXPECT_TRUE(WritableMemoryHolds(kLongSecret, sizeof kLongSecret - 1));
        // Overwritten before it is freed, because freed heap memory keeps its bytes and the later
        // searches would find them.
        std::fill(copy.begin(), copy.end(), '\0');
    }
    TempFolder source("src");
    WriteFileBytes(source / "a.txt", "secret contents\r\n");
    TempFolder work("work");
    std::string archive = work / "locked.7z";
    // The host's shell decodes the password while it builds the command line, so only the encoded
    // form passes through this process's strings.
    MakeArchive(source.path(), archive, std::string("-mhe=on -p\"$(echo ") + kLongSecretBase64 + " | base64 -d)\"");
    struct Case {
        const char* label;
        const char* argument;
        KvtPasswordCallback callback;
    };
    // The two cases cover both ways in: the password as an argument, and as an answer written into
    // a buffer that the library provides.
    for (const Case& c : {Case{"argument", kLongSecret, nullptr}, Case{"callback", "", GiveLongSecret}}) {
        KvtArchiveEntry* entries = nullptr;
        int32_t count = 0;
        void* handle = OpenListArchive(archive.c_str(), 0, c.callback, 0, 0, 0, c.argument, &entries, &count);
        ASSERT_NE(nullptr, handle) << c.label << ": " << GetLastArchiveError();
        ASSERT_EQ(1, CloseListArchive(handle));
        TempFolder destination("dest");
        // The target list takes writable char pointers, so the name is an array on the stack and
        // not a literal.
        char name[] = "a.txt";
        char* names[] = {name};
        TSZW_TARGETFILES targets{names, 1};
        ASSERT_NE(0, ExtractArchive(archive.c_str(), 1, destination.path().c_str(), &targets, 0, c.argument,
                                    c.callback, nullptr, nullptr, nullptr))
            << c.label << ": " << GetLastArchiveError();
        // Searched after both the listing and the extraction have ended, so a copy left by either
        // of them is found.
        EXPECT_FALSE(WritableMemoryHolds(kLongSecret, sizeof kLongSecret - 1)) << c.label;
        EXPECT_FALSE(WritableMemoryHolds(kLongSecretWide, sizeof kLongSecretWide - 2)) << c.label;
    }
}

// The library file -----------------------------------------------------------------------------------------

std::string LibraryPath(const std::string& arch) {
    return FromHostPath(ToHostPath(SourceDir()) + "/out/" + arch + "/kvt.lib");
}

TEST(ArchiveLibraryFile, ExportsExactlyTheFourNamesOnBothArchitectures) {
    for (const std::string arch : {"x86_64", "i686"}) {
        std::string library = LibraryPath(arch);
        if (arch == "i686" && !PathExists(library)) continue; // built only by the two-architecture build
        // Each architecture has its own objdump from the MinGW tools, and the tool is chosen to
        // match the file it reads.
        std::string tool = arch == "i686" ? "i686-w64-mingw32-objdump" : "x86_64-w64-mingw32-objdump";
        std::string output;
        // sed cuts out the export name table up to the next blank line; awk drops its heading and
        // keeps the last column. The linker sorts that table by name, which is why the expected
        // names are in alphabetical order.
        ASSERT_EQ(0, RunHostCommand(
                         tool + " -p '" + ToHostPath(library) +
                             "' | sed -n '/Ordinal\\/Name Pointer/,/^$/p' | awk 'NR>1 && NF {print $NF}'",
                         &output));
        EXPECT_EQ("CloseListArchive\nExtractArchive\nGetLastArchiveError\nOpenListArchive\n", output) << arch;
    }
}

// Image end as the engine computes it: the last section's raw data end.
uint64_t ImageEnd(const std::string& bytes) {
    // Offset 0x3C of a Windows executable holds the position of the PE signature. The file header
    // follows its four bytes, with the number of sections at 2 and the size of the optional header
    // at 16.
    uint32_t peOffset = *reinterpret_cast<const uint32_t*>(bytes.data() + 0x3C);
    const char* fileHeader = bytes.data() + peOffset + 4;
    uint16_t sections = *reinterpret_cast<const uint16_t*>(fileHeader + 2);
    uint16_t optionalSize = *reinterpret_cast<const uint16_t*>(fileHeader + 16);
    // The section table follows the 20-byte file header and the optional header. Each record takes
    // 40 bytes, with the size of the raw data at 16 and its file position at 20.
    const char* table = fileHeader + 20 + optionalSize;
    uint64_t end = 0;
    for (uint16_t i = 0; i < sections; ++i) {
        uint32_t rawSize = *reinterpret_cast<const uint32_t*>(table + 40 * i + 16);
        uint32_t rawPointer = *reinterpret_cast<const uint32_t*>(table + 40 * i + 20);
        // Takes the maximum, so the order of the sections does not matter: data at 0x400 with
        // 0x200 bytes ends at 0x600. Widening before the addition keeps large values from
        // wrapping.
        end = std::max<uint64_t>(end, uint64_t{rawPointer} + rawSize);
    }
    return end;
}

TEST(ArchiveLibraryFile, CarriesNoLanguageFileBehindItsImage) {
    for (const std::string arch : {"x86_64", "i686"}) {
        std::string library = LibraryPath(arch);
        if (arch == "i686" && !PathExists(library)) continue;
        std::string bytes = ReadFileBytes(library);
        // Guards the header reads in ImageEnd, which take their offsets from the file without
        // checking them against its length.
        ASSERT_GT(bytes.size(), 1024u);
        // If the file ends exactly where its last section ends, nothing has been appended behind
        // the image.
        EXPECT_EQ(bytes.size(), ImageEnd(bytes)) << arch;
    }
}

} // namespace
