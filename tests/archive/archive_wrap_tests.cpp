// The engine's archive wrapper (ExtractArchiveFiles, ListArchiveFiles and the SevenZipWrap defaults) over the
// real kvt.lib, on archives made by 7z during the run.
#include "archive_fixtures.h"
#include "services/archive_files.h"
#include "base/engine_error.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <oleauto.h>

using namespace kvt::test;

namespace {

// Runs extraction and listing over archives built from a sample file tree, then checks the return
// value, the error text and the files or lists produced. Most tests build an archive with chosen
// 7z switches, extract it into a fresh temporary folder and compare the result with the source
// tree. Passwords reach the calls in three ways: as an argument, through a held value that is
// given out once, or through a caller's callback. The held value lives outside the fixture, so it
// is cleared before each fixture test. The date test needs no archive and checks the time
// conversion alone.
class ArchiveWrap : public SampleTreeSuite {
protected:
    void SetUp() override { SetArchivePassword(""); }
};

TEST_F(ArchiveWrap, WithoutAListEveryEntryIsExtractedWithItsPath) {
    std::string archive = Archive("-mf=BCJ2");
    TempFolder destination("dest");
    // Starting from a non-empty text shows that a successful call clears the error rather than
    // leaving it alone.
    std::string error = "stale";
    ASSERT_TRUE(ExtractArchiveFiles(archive, "", destination.path(), true, true, error)) << error;
    EXPECT_EQ("", error);
    EXPECT_EQ(std::vector<std::string>{}, CompareFolderTrees(source(), destination.path()));
}

TEST_F(ArchiveWrap, AGivenListIsExtractedAloneAndFlatWhenPathsAreDropped) {
    std::string archive = Archive("-m0=PPMd");
    TempFolder destination("dest");
    // The two entries come from different folders and have different leaf names, so neither
    // overwrites the other once the paths are dropped.
    std::vector<std::string> files = {"docs\\deep\\deeper\\notes.txt", "data\\large.txt"};
    std::string error;
    ASSERT_TRUE(ExtractArchiveFiles(archive, "", destination.path(), false, true, error, &files)) << error;
    EXPECT_EQ("short note\r\n", ReadFileBytes(destination / "notes.txt"));
    EXPECT_EQ(ReadFileBytes(source() + "data\\large.txt"), ReadFileBytes(destination / "large.txt"));
    EXPECT_FALSE(PathExists(destination / "docs"));
    EXPECT_FALSE(PathExists(destination / "bin"));
}

TEST_F(ArchiveWrap, ListingFillsEachGivenListInArchiveOrder) {
    std::string archive = Archive("-m0=lzma2");
    std::vector<std::string> names, attributes, sizes, packed, dates;
    std::string error = "stale";
    ASSERT_TRUE(ListArchiveFiles(archive, "", error, &names, &attributes, &sizes, &packed, &dates)) << error;
    EXPECT_EQ("", error);
    // The loop below reads all five lists with one index, so differing lengths must stop the test
    // here. The count includes folder entries such as emptydir.
    ASSERT_EQ(14u, names.size());
    ASSERT_EQ(names.size(), attributes.size());
    ASSERT_EQ(names.size(), sizes.size());
    ASSERT_EQ(names.size(), packed.size());
    ASSERT_EQ(names.size(), dates.size());
    // Each entry is expected to carry the same sample time, so one text serves for all rows. It is
    // made in local time, as the listing's dates are.
    std::string expectedDate = FormatDefaultDateTime(FileTimeToLocalDateTime(SampleFileTime()));
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == "data\\large.txt") {
            EXPECT_EQ("1500000", sizes[i]);
        }
        if (names[i] == "emptydir") {
            // The mask keeps the directory bit (0x10) and the upper 16 bits, so the upper half
            // must be zero while other low attributes are ignored. For example, 0x30 gives 0x10
            // and passes, but 0x41ED0010 stays as it is and fails.
            EXPECT_EQ(FILE_ATTRIBUTE_DIRECTORY, std::stoul(attributes[i]) & 0xFFFF0010u);
        }
        if (names[i] == "readonly.txt") {
            EXPECT_TRUE(std::stoul(attributes[i]) & FILE_ATTRIBUTE_READONLY);
        }
        EXPECT_EQ(expectedDate, dates[i]) << names[i];
    }
    // The expected date comes from helpers too, so a blank text on both sides would pass the loop.
    // The year rules that out.
    EXPECT_NE(std::string::npos, expectedDate.find("2021"));

    // Lists not asked for stay untouched; given ones are emptied first.
    std::vector<std::string> onlyNames = {"old line"};
    ASSERT_TRUE(ListArchiveFiles(archive, "", error, &onlyNames));
    EXPECT_EQ(names, onlyNames);
}

TEST(ArchiveDates, FileTimesBecomeLocalDosTimes) {
    SYSTEMTIME utc{};
    utc.wYear = 2019;
    utc.wMonth = 7;
    utc.wDay = 15;
    utc.wHour = 13;
    utc.wMinute = 45;
    utc.wSecond = 59; // a DOS time holds even seconds only
    FILETIME time{};
    SystemTimeToFileTime(&utc, &time);
    FILETIME local{};
    // This call applies the current daylight-saving offset, not the one in force on the given
    // date. A conversion that used the date's own offset could differ from this expectation by an
    // hour.
    FileTimeToLocalFileTime(&time, &local);
    SYSTEMTIME expected{};
    FileTimeToSystemTime(&local, &expected);

    SYSTEMTIME got{};
    ASSERT_TRUE(VariantTimeToSystemTime(FileTimeToLocalDateTime(time), &got));
    EXPECT_EQ(expected.wYear, got.wYear);
    EXPECT_EQ(expected.wDay, got.wDay);
    EXPECT_EQ(expected.wHour, got.wHour);
    EXPECT_EQ(expected.wMinute, got.wMinute);
    // Seconds are stored in steps of two: 59 / 2 gives 29, and 29 * 2 gives 58.
    EXPECT_EQ(58, got.wSecond);

    EXPECT_EQ(0.0, FileTimeToLocalDateTime(FILETIME{})) << "a time before 1980 has no DOS form";
    // The whole part counts days and the fraction is the time of day. With a zero fraction only
    // the date is printed, while .5 is noon and brings in a time with a colon.
    std::string midnight = FormatDefaultDateTime(43466.0); // 2019-01-01 00:00:00
    EXPECT_EQ(std::string::npos, midnight.find(':')) << midnight;
    EXPECT_NE(std::string::npos, FormatDefaultDateTime(43466.5).find(':'));
}

TEST_F(ArchiveWrap, FailuresGiveTheirTexts) {
    // With -mhe=on the entry names are encrypted as well, so even listing needs the password.
    // Without it, as in the next archive, listing works with any password and only extraction
    // fails.
    std::string headersEncrypted = Archive("-m0=lzma2 -psecret -mhe=on", "headers.7z");
    std::string contentsEncrypted = Archive("-m0=lzma2 -psecret", "contents.7z");
    WriteFileBytes(work_ / "plain.7z", "no archive");
    struct Case {
        std::string archive;
        std::string password;
        std::string listText; // "" when the listing succeeds
        std::string extractText;
    };
    const std::string cannotOpen = "The archive cannot be opened: unsupported archive or incorrect password";
    for (const Case& c :
         {Case{work_ / "missing.7z", "", "The archive file was not found", "The archive file was not found"},
          Case{work_ / "plain.7z", "", cannotOpen, cannotOpen},
          Case{headersEncrypted, "wrong", cannotOpen, cannotOpen}, Case{headersEncrypted, "secret", "", ""},
          Case{contentsEncrypted, "wrong", "", "#1006"}, Case{contentsEncrypted, "", "", "#1011"},
          Case{contentsEncrypted, "secret", "", ""}}) {
        std::vector<std::string> names;
        std::string error;
        // An empty expected text also stands for an expected return of true, so result and message
        // are checked as a pair.
        EXPECT_EQ(c.listText.empty(), ListArchiveFiles(c.archive, c.password, error, &names)) << c.archive;
        EXPECT_EQ(c.listText, error) << c.archive << " / " << c.password;
        TempFolder destination("dest");
        EXPECT_EQ(c.extractText.empty(),
                  ExtractArchiveFiles(c.archive, c.password, destination.path(), true, true, error));
        EXPECT_EQ(c.extractText, error) << c.archive << " / " << c.password;
    }
}

TEST_F(ArchiveWrap, TheHeldPasswordIsHandedOutOnce) {
    SetArchivePassword("pw");
    char buffer[KVT_ARCHIVE_PASSWORD_BUFFER_SIZE] = {};
    EXPECT_EQ(1, SupplyArchivePassword(buffer));
    EXPECT_STREQ("pw", buffer);
    EXPECT_EQ(0, SupplyArchivePassword(buffer));

    // A password longer than the library's buffer is cut, not written past it.
    SetArchivePassword(std::string(KVT_ARCHIVE_PASSWORD_BUFFER_SIZE + 50, 'x'));
    // The string is 64 characters longer than the buffer size and filled with '#', so a write past
    // the limit would show up inside memory the test owns.
    std::string guarded(KVT_ARCHIVE_PASSWORD_BUFFER_SIZE + 64, '#');
    EXPECT_EQ(1, SupplyArchivePassword(guarded.data()));
    // The cut password and its terminator fill the buffer exactly, so the '#' at the index just
    // after it must survive.
    EXPECT_EQ(KVT_ARCHIVE_PASSWORD_BUFFER_SIZE - 1, std::string(guarded.c_str()).size());
    EXPECT_EQ('#', guarded[KVT_ARCHIVE_PASSWORD_BUFFER_SIZE]);
}

TEST_F(ArchiveWrap, ACallersPasswordCallbackIsAskedOncePerExtraction) {
    // Every file its own encrypted block: the password is still asked for only once.
    std::string archive = Archive("-m0=lzma2 -ms=off -psecret");
    int calls = 0;
    // The callback writes the password into the buffer it is given and returns 1 to say that one
    // was supplied.
    ArchivePasswordCallback ask = [&](char* buffer) {
        ++calls;
        lstrcpyA(buffer, "secret");
        return 1;
    };
    TempFolder destination("dest");
    std::string error;
    ASSERT_TRUE(ExtractArchiveFiles(archive, "", destination.path(), true, true, error, nullptr, nullptr,
                                    nullptr, nullptr, ask))
        << error;
    EXPECT_EQ(1, calls);
    EXPECT_EQ("", SevenZipWrapGlobals().HeldPassword) << "with the caller's callback no password is held";
    EXPECT_EQ(std::vector<std::string>{}, CompareFolderTrees(source(), destination.path()));
}

TEST_F(ArchiveWrap, ExistingFilesFollowTheOverwriteAllSwitch) {
    std::string archive = Archive("-m0=lzma2");
    std::vector<std::string> files = {"docs\\readme.txt"};
    // With the switch off, the existing file keeps its "old" content and the call still reports
    // success: a skipped file is not an error.
    for (bool overwriteAll : {false, true}) {
        TempFolder destination("dest");
        WriteFileBytes(destination / "docs\\readme.txt", "old");
        std::string error;
        ASSERT_TRUE(ExtractArchiveFiles(archive, "", destination.path(), true, overwriteAll, error, &files))
            << error;
        EXPECT_EQ(overwriteAll ? ReadFileBytes(source() + "docs\\readme.txt") : "old",
                  ReadFileBytes(destination / "docs\\readme.txt"));
    }
}

TEST_F(ArchiveWrap, AnEmptyArchiveExtractsNothingAndSucceeds) {
    std::string archive = work_ / "empty.7z";
    WriteFileBytes(work_ / "one\\f.txt", "x");
    MakeArchive(work_ / "one", archive, "");
    // Deleting the only entry leaves a valid archive with no entries.
    ASSERT_EQ(0, RunHostCommand("7z d -bd '" + ToHostPath(archive) + "' f.txt"));
    TempFolder destination("dest");
    std::string error;
    EXPECT_TRUE(ExtractArchiveFiles(archive, "", destination.path(), true, true, error)) << error;
}

TEST_F(ArchiveWrap, AnExceptionFromACallbackEndsTheCallWithItsMessage) {
    std::string archive = Archive("-m0=lzma2");
    TempFolder destination("dest");
    std::string error;
    ArchiveProgressCallback failing = [](const char*, int64_t done, int64_t) -> int32_t {
        // The sample tree holds a file of 1500000 bytes, so the count passes this limit while
        // extraction is still under way.
        if (done > 100000) throw EngineError("disk quota reached");
        return 1;
    };
    EXPECT_FALSE(ExtractArchiveFiles(archive, "", destination.path(), true, true, error, nullptr, failing));
    EXPECT_EQ("disk quota reached", error);

    // The headers must be encrypted here, or the listing would succeed without ever calling the
    // password callback.
    std::string headersEncrypted = Archive("-m0=lzma2 -psecret -mhe=on", "headers.7z");
    ArchivePasswordCallback refusing = [](char*) -> int32_t { throw EngineError("user cancelled"); };
    std::vector<std::string> names;
    EXPECT_FALSE(
        ListArchiveFiles(headersEncrypted, "", error, &names, nullptr, nullptr, nullptr, nullptr, refusing));
    EXPECT_EQ("user cancelled", error);

    // Only the std::exception family becomes a text; anything else goes on to the caller.
    ArchiveProgressCallback odd = [](const char*, int64_t, int64_t) -> int32_t { throw 42; };
    TempFolder other("dest");
    // A catch-all handler in the wrapper would swallow the int and break this check.
    EXPECT_THROW(ExtractArchiveFiles(archive, "", other.path(), true, true, error, nullptr, odd), int);
}

} // namespace
