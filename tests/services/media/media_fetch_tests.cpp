// The media fetch inside the test program with the real workers, the real archive library and real
// downloads from the tests' own HTTP server: a password-protected block archive downloaded, extracted and
// marked; the retry questions after failed downloads and extractions; the local copy beside the package;
// the offline folders; and the paths that must touch nothing.
#include "services/download_url.h"
#include "services/engine_cache.h"
#include "services/media_fetch.h"
#include "services/media_threads.h"
#include "services/ntfs_compression.h"
#include "script/compiled_script.h"
#include "script/script_globals.h"
#include "script/variables.h"
#include "base/engine_error.h"
#include "base/message_table.h"
#include "base/path_utils.h"
#include "base/startup_state.h"
#include "ui/application.h"

#include "archive_fixtures.h"
#include "loopback_http.h"
#include "test_support.h"
#include "media_test_data.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace kvt::test;

constexpr const char* kRevision = "{7A1B2C3D-0000-4000-8000-00000000AB01}";
constexpr const char* kPassword = "block-pw";

// Names outside the ANSI code page of the tests' prefix: "Ωμέγα" (omega) and "Δέλτα" (delta) in Greek.
const std::wstring kOmega = L"\u03A9\u03BC\u03AD\u03B3\u03B1";
const std::wstring kDelta = L"\u0394\u03AD\u03BB\u03C4\u03B1";

std::wstring Wide(const std::string& path) { return Utf8ToWide(path); }

void WriteWideFile(const std::wstring& path, const std::string& bytes) {
    const size_t folder = path.find_last_of(L'\\');
    WideForceDirs(path.substr(0, folder));
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

std::string ReadWideFile(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "<missing>";
    std::string bytes(GetFileSize(file, nullptr), '\0');
    DWORD read = 0;
    ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    CloseHandle(file);
    return bytes;
}

// Wine's file systems refuse NTFS compression: the requests are watched at the seam instead, for the
// length of one test.
class CompressionRequests {
public:
    CompressionRequests() {
        WatchNtfsCompression([this](const std::string& path, bool compress) { requests_.emplace_back(path, compress); });
    }
    ~CompressionRequests() { WatchNtfsCompression(nullptr); }
    CompressionRequests(const CompressionRequests&) = delete;
    CompressionRequests& operator=(const CompressionRequests&) = delete;
    bool Has(const std::string& path, bool compress) const {
        for (const auto& request : requests_)
            if (AnsiSameText(AddBackslash(request.first), AddBackslash(path)) && request.second == compress) return true;
        return false;
    }
    size_t Count(bool compress) const {
        size_t count = 0;
        for (const auto& request : requests_) count += request.second == compress;
        return count;
    }

private:
    std::vector<std::pair<std::string, bool>> requests_;
};

class MediaFetchTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::InitApplication();
        Downloads() = DownloadGlobals();
        MediaFetch() = MediaFetchGlobals();
        ScriptGlobals().RejectedMediaCopies.Clear();
        ScriptData() = ScriptSections();
        ScriptData().RevisionCode = kRevision;
        Startup().SilentMode = true;
        Startup().DataDir = root / "data\\";
        SetVariable("SFXPATH", root / "package\\", "test");
        SetVariable("REMOVE", "", "test");
        SetVariable("QORN_IsCancelled", "FALSE", "test");
        SetVariable("COPYWEBLOCK", "", "test");
        CreateDirectoryA((root / "package").c_str(), nullptr);
        ResetMediaRetryLinks();
        MediaRetryLinks().retryDownload = [this](bool& resume) {
            ++downloadQuestions;
            resume = true;
            return downloadAnswer;
        };
        MediaRetryLinks().retryExtract = [this](bool& download) {
            ++extractQuestions;
            download = extractChoosesDownload;
            return extractAnswer;
        };
    }
    void TearDown() override {
        ResetMediaRetryLinks();
        Startup().SilentMode = false;
    }

    // MEDIA1.7zip with the top folder MEDIA1 holding two files, encrypted with kPassword (headers too).
    std::string BlockArchive(const std::string& password = kPassword) {
        const std::string source = root / ("src" + std::to_string(++archives) + "\\");
        WriteFileBytes(source + "MEDIA1\\readme.txt", "block readme");
        WriteFileBytes(source + "MEDIA1\\bin\\tool.dat", NoiseBytes(40000));
        const std::string archive = root / ("MEDIA1-" + std::to_string(archives) + ".7zip");
        MakeArchive(source, archive, "-t7z -mhe=on -p" + password);
        return ReadFileBytes(archive);
    }

    bool Fetch(const std::vector<std::string>& urls, const std::string& password = kPassword) {
        std::string proxy, port, user, proxyPassword;
        bool resume = true;
        return FetchMediaBlock("MEDIA1\\", urls, Startup().DataDir + "MEDIA1.7zip", password, proxy, port, user,
                               proxyPassword, resume);
    }

    std::string Block(const std::string& relative) const { return Startup().DataDir + "MEDIA1\\" + relative; }

    void ExpectFailure(int message, const std::vector<std::string>& urls, const std::string& password = kPassword) {
        try {
            Fetch(urls, password);
            ADD_FAILURE() << "the fetch should have raised";
        } catch (const EngineError& error) {
            EXPECT_EQ(std::string(error.what()), SetupMessages[message]);
        }
    }

    TempFolder root{"kvtmedia"};
    LoopbackHttpServer server;
    int archives = 0;
    int downloadQuestions = 0, extractQuestions = 0;
    int downloadAnswer = 2, extractAnswer = 2;
    bool extractChoosesDownload = false;
};

TEST_F(MediaFetchTest, DownloadsExtractsAndMarksAPasswordProtectedBlock) {
    server.Serve("/MEDIA1.7zip", BlockArchive());
    ASSERT_TRUE(Fetch({server.Url("/missing.7zip"), server.Url("/MEDIA1.7zip")}));
    EXPECT_EQ(ReadFileBytes(Block("readme.txt")), "block readme");
    EXPECT_EQ(ReadFileBytes(Block("bin\\tool.dat")), NoiseBytes(40000));
    EXPECT_TRUE(PathExists(Block(kRevision)));
    // The downloaded archive goes once its files are in place.
    EXPECT_FALSE(PathExists(Startup().DataDir + "MEDIA1.7zip"));

    // Complete: nothing is fetched again, even with the server gone quiet.
    const size_t requests = server.Requests().size();
    HttpBehaviour broken;
    broken.status = 500;
    server.SetBehaviour(broken);
    EXPECT_TRUE(Fetch({server.Url("/MEDIA1.7zip")}));
    EXPECT_EQ(server.Requests().size(), requests);
}

TEST_F(MediaFetchTest, OfflineFileMapMovesNamedFilesAndCopiesRepeats) {
    server.Serve("/MEDIA1.7zip", BlockArchive());
    ScriptData().OfflineFileMap = StringList();
    for (const char* line : {"media1", "bin\\tool.dat", "MEDIA1\\tools\\", "MEDIA1", "bin\\tool.dat", "OTHER\\copy\\"})
        ScriptData().OfflineFileMap.Add(line);
    ASSERT_TRUE(Fetch({server.Url("/MEDIA1.7zip")}));
    const std::string tool = NoiseBytes(40000);
    EXPECT_EQ(ReadFileBytes(Startup().DataDir + "MEDIA1\\tools\\tool.dat"), tool);
    EXPECT_EQ(ReadFileBytes(Startup().DataDir + "OTHER\\copy\\tool.dat"), tool);
    EXPECT_FALSE(PathExists(Block("bin\\tool.dat")));
    EXPECT_EQ(ReadFileBytes(Block("readme.txt")), "block readme");
}

TEST_F(MediaFetchTest, FailedDownloadInSilentRunRaisesWithoutAsking) {
    HttpBehaviour notFound;
    notFound.status = 404;
    server.SetBehaviour(notFound);
    ExpectFailure(14, {server.Url("/MEDIA1.7zip")});
    EXPECT_EQ(downloadQuestions, 0);
    EXPECT_FALSE(PathExists(Block(kRevision)));
}

TEST_F(MediaFetchTest, FailedDownloadAsksUntilTheUserGivesUp) {
    Startup().SilentMode = false;
    const std::string archive = BlockArchive();
    HttpBehaviour broken;
    broken.status = 500;
    server.SetBehaviour(broken);
    server.Serve("/MEDIA1.7zip", archive);
    // First answer: try again (the server now works); the block then arrives.
    downloadAnswer = 1;
    MediaRetryLinks().retryDownload = [&](bool& resume) {
        ++downloadQuestions;
        resume = true;
        server.SetBehaviour({});
        return 1;
    };
    ASSERT_TRUE(Fetch({server.Url("/MEDIA1.7zip")}));
    EXPECT_EQ(downloadQuestions, 1);
    EXPECT_TRUE(PathExists(Block(kRevision)));
}

TEST_F(MediaFetchTest, WinInetRoadAsksForProxySettingsAndKeepsThem) {
    Startup().SilentMode = false;
    Downloads().UrlMonAvailable = false;
    HttpBehaviour broken;
    broken.status = 500;
    server.SetBehaviour(broken);
    int asked = 0;
    MediaRetryLinks().retryProxy = [&](std::string& proxy, std::string& port, std::string&, std::string&) {
        ++asked;
        EXPECT_EQ(proxy, asked == 1 ? "" : "proxy.invalid");
        proxy = "proxy.invalid";
        port = "3128";
        return 7;
    };
    std::string proxy, port, user, password;
    bool resume = true;
    EXPECT_THROW(FetchMediaBlock("MEDIA1\\", {server.Url("/MEDIA1.7zip")}, Startup().DataDir + "MEDIA1.7zip", kPassword,
                                 proxy, port, user, password, resume),
                 EngineError);
    EXPECT_EQ(asked, 1);
    // "No" gives up; what the user typed stays with the caller only when the download is tried again.
    EXPECT_EQ(proxy, "");
}

// The user confirms a cancel while a slow download runs (the wizard's Cancel sets the flag and its click
// wakes the waiting main thread): the fetch ends as cancelled, without asking to retry and without the
// failed download's text. Both roads: URL Moniker, and WinInet where the retry question is the proxy form.
TEST_F(MediaFetchTest, CancelDuringASlowDownloadEndsTheFetchWithoutTheRetryQuestion) {
    Startup().SilentMode = false;
    server.ServePattern("/MEDIA1.7zip", 64 << 20);
    HttpBehaviour slow;
    slow.bytesPerSecond = 20000;
    server.SetBehaviour(slow);
    int proxyQuestions = 0;
    MediaRetryLinks().retryProxy = [&](std::string&, std::string&, std::string&, std::string&) {
        ++proxyQuestions;
        return 7;
    };
    for (const bool urlMoniker : {true, false}) {
        SCOPED_TRACE(urlMoniker ? "URL Moniker" : "WinInet");
        Downloads().UrlMonAvailable = urlMoniker;
        SetVariable("QORN_IsCancelled", "FALSE", "test");
        DeleteFileA((Startup().DataDir + "MEDIA1.7zip").c_str());
        const int64_t sentBefore = server.BodyBytesSent();
        const DWORD mainThread = GetCurrentThreadId();
        std::thread user([&] {
            EXPECT_TRUE(kvt::test::WaitUntil([&] { return server.BodyBytesSent() != sentBefore; },
                                             "the download began"));
            AssignVariable("QORN_IsCancelled", "TRUE", "ShowDesign");
            PostThreadMessageA(mainThread, WM_NULL, 0, 0);
        });
        struct Joined {
            std::thread& thread;
            ~Joined() { thread.join(); }
        } joined{user};
        try {
            Fetch({server.Url("/MEDIA1.7zip")});
            ADD_FAILURE() << "a cancelled fetch must raise";
        } catch (const EngineError& error) {
            EXPECT_EQ(std::string(error.what()), kSetupCancelledText);
        }
        EXPECT_GT(server.BodyBytesSent(), sentBefore) << "the cancel came during the download";
    }
    EXPECT_EQ(downloadQuestions, 0);
    EXPECT_EQ(proxyQuestions, 0);
    EXPECT_FALSE(PathExists(Block(kRevision)));
}

TEST_F(MediaFetchTest, WrongPasswordIsTriedTenTimesThenTheUserIsAsked) {
    Startup().SilentMode = false;
    server.Serve("/MEDIA1.7zip", BlockArchive());
    ExpectFailure(16, {server.Url("/MEDIA1.7zip")}, "not-the-password");
    EXPECT_EQ(extractQuestions, 1);
    EXPECT_TRUE(IsTrueText(GetVariable("QORN_IsCancelled")));
    // Cancel keeps the downloaded archive for a later run, and the block folder is gone.
    EXPECT_TRUE(PathExists(Startup().DataDir + "MEDIA1.7zip"));
    EXPECT_FALSE(PathExists(Block("")));
    // Ten extraction attempts, one download.
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(MediaFetchTest, DamagedArchiveAsksAtOnceAndDownloadChoiceFetchesAgain) {
    Startup().SilentMode = false;
    std::string archive = BlockArchive();
    server.Serve("/MEDIA1.7zip", archive.substr(0, archive.size() / 2));
    int asked = 0;
    MediaRetryLinks().retryExtract = [&](bool& download) {
        ++asked;
        download = true;
        server.Serve("/MEDIA1.7zip", archive);
        return 1;
    };
    ASSERT_TRUE(Fetch({server.Url("/MEDIA1.7zip")}));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(ReadFileBytes(Block("readme.txt")), "block readme");
    // The fresh copy was not resumed onto the damaged one.
    for (const HttpRequestSeen& request : server.Requests()) EXPECT_TRUE(request.range.empty());
}

TEST_F(MediaFetchTest, LocalCopyBesideThePackageIsUsedAndKept) {
    const std::string local = root / "package\\MEDIA1.7zip";
    WriteFileBytes(local, BlockArchive());
    ASSERT_TRUE(Fetch({server.Url("/MEDIA1.7zip")}));
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_TRUE(PathExists(local));
    EXPECT_EQ(ReadFileBytes(Block("readme.txt")), "block readme");
}

TEST_F(MediaFetchTest, RejectedLocalCopyIsNotUsedAgain) {
    Startup().SilentMode = false;
    const std::string local = root / "package\\MEDIA1.7zip";
    WriteFileBytes(local, "not an archive");
    server.Serve("/MEDIA1.7zip", BlockArchive());
    extractChoosesDownload = true;
    extractAnswer = 1;
    ASSERT_TRUE(Fetch({server.Url("/MEDIA1.7zip")}));
    EXPECT_EQ(extractQuestions, 1);
    EXPECT_TRUE(PathExists(local));
    EXPECT_EQ(server.Requests().size(), 1u);
    char upper[MAX_PATH];
    lstrcpyA(upper, local.c_str());
    CharUpperA(upper);
    EXPECT_TRUE(ScriptGlobals().RejectedMediaCopies.Contains(upper));
}

TEST_F(MediaFetchTest, RemoveRunFetchesNothing) {
    SetVariable("REMOVE", "TRUE", "test");
    EXPECT_TRUE(Fetch({server.Url("/MEDIA1.7zip")}));
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_FALSE(PathExists(Block("")));
}

TEST_F(MediaFetchTest, IncompleteBlockIsEmptiedButThePartialArchiveResumes) {
    const std::string archive = BlockArchive();
    server.Serve("/MEDIA1.7zip", archive);
    WriteFileBytes(Block("stale.txt"), "left from a broken run");
    ASSERT_GT(archive.size(), 30000u);
    WriteFileBytes(Startup().DataDir + "MEDIA1.7zip", archive.substr(0, archive.size() - 10000));
    Downloads().UrlMonAvailable = false;
    ASSERT_TRUE(Fetch({server.Url("/MEDIA1.7zip")}));
    EXPECT_FALSE(PathExists(Block("stale.txt")));
    EXPECT_EQ(ReadFileBytes(Block("readme.txt")), "block readme");
    EXPECT_FALSE(server.Requests().back().range.empty());
}

TEST_F(MediaFetchTest, OfflineBlockCopiesTheFoldersBesideThePackage) {
    const std::string packageData = root / "package\\data\\";
    EngineCache().PackageDataDir = packageData;
    WriteFileBytes(root / "package\\data\\offline\\a\\one.cab", "one");
    WriteFileBytes(root / "package\\data\\mergemod\\m\\two.msm", "two");
    std::string proxy, port, user, password;
    bool resume = true;
    ASSERT_TRUE(FetchMediaBlock("OFFLINE\\", {}, "", "", proxy, port, user, password, resume));
    EXPECT_EQ(ReadFileBytes(Startup().DataDir + "offline\\a\\one.cab"), "one");
    EXPECT_EQ(ReadFileBytes(Startup().DataDir + "m\\two.msm"), "two");
    EXPECT_TRUE(PathExists(Startup().DataDir + "OFFLINE\\" + kRevision));
}

TEST_F(MediaFetchTest, OfflineNamesOutsideTheAnsiCodePageAreCopiedUnderTheirOwnNames) {
    const std::string packageData = root / "package\\data\\";
    EngineCache().PackageDataDir = packageData;
    WriteFileBytes(packageData + "offline\\plain.cab", "plain");
    WriteWideFile(Wide(packageData + "offline\\") + kDelta + L"\\" + kOmega + L".cab", "omega");
    WriteWideFile(Wide(packageData + "mergemod\\m\\") + kDelta + L".msm", "delta");
    std::string proxy, port, user, password;
    bool resume = true;
    ASSERT_TRUE(FetchMediaBlock("OFFLINE\\", {}, "", "", proxy, port, user, password, resume));
    const std::wstring data = Wide(Startup().DataDir);
    EXPECT_EQ(ReadFileBytes(Startup().DataDir + "offline\\plain.cab"), "plain");
    EXPECT_EQ(ReadWideFile(data + L"offline\\" + kDelta + L"\\" + kOmega + L".cab"), "omega");
    EXPECT_EQ(ReadWideFile(data + L"m\\" + kDelta + L".msm"), "delta");
    EXPECT_TRUE(PathExists(Startup().DataDir + "OFFLINE\\" + kRevision));
}

TEST_F(MediaFetchTest, MappedNamesOutsideTheAnsiCodePageMoveAndRepeatThroughTheirWideNames) {
    // The map holds the name in the script's code page (Greek, 1253); the prefix's ANSI code page differs.
    const std::string source = root / "wsrc\\";
    WriteFileBytes(source + "MEDIA1\\readme.txt", "block readme");
    WriteWideFile(Wide(source + "MEDIA1\\bin\\") + kOmega + L".dat", "omega data");
    MakeArchive(source, root / "MEDIA1.7zip", "-t7z -mhe=on -p" + std::string(kPassword));
    server.Serve("/MEDIA1.7zip", ReadFileBytes(root / "MEDIA1.7zip"));
    ScriptData().ScriptCodePage = 1253;
    const std::string greekName = "\xD9\xEC\xDD\xE3\xE1.dat";  // kOmega + ".dat" in code page 1253
    ScriptData().OfflineFileMap = StringList();
    for (const std::string& line : {std::string("MEDIA1"), "bin\\" + greekName, std::string("MEDIA1\\tools\\"),
                                    std::string("MEDIA1"), "bin\\" + greekName, std::string("OTHER\\copy\\")})
        ScriptData().OfflineFileMap.Add(line);
    ASSERT_TRUE(Fetch({server.Url("/MEDIA1.7zip")}));
    const std::wstring data = Wide(Startup().DataDir);
    EXPECT_EQ(ReadWideFile(data + L"MEDIA1\\tools\\" + kOmega + L".dat"), "omega data");
    EXPECT_EQ(ReadWideFile(data + L"OTHER\\copy\\" + kOmega + L".dat"), "omega data");
    EXPECT_EQ(ReadWideFile(data + L"MEDIA1\\bin\\" + kOmega + L".dat"), "<missing>");
    EXPECT_EQ(ReadFileBytes(Block("readme.txt")), "block readme");
}

TEST_F(MediaFetchTest, TheCacheFoldersAndCopiedFilesFollowTheCompressionSwitch) {
    const std::string packageData = root / "package\\data\\";
    EngineCache().PackageDataDir = packageData;
    WriteFileBytes(packageData + "offline\\a\\one.cab", "one");
    WriteFileBytes(root / "package\\setup.exe", "the package");
    SetVariable("SFXFILE", "setup.exe", "test");
    server.Serve("/MEDIA1.7zip", BlockArchive());
    for (const bool compress : {true, false}) {
        SCOPED_TRACE(compress ? "compressed cache" : "plain cache");
        RemoveTree(Startup().DataDir);
        const std::string copies = root / (compress ? "copies1\\" : "copies2\\");
        SetVariable("COPYWEBLOCK", copies, "test");
        SetVariable("QORN_COMPRESS_INSTALLER_CACHE", compress ? "TRUE" : "FALSE", "test");
        WriteFileBytes(packageData + "offline\\a\\one.cab", "one");
        CompressionRequests requests;
        std::string proxy, port, user, password;
        bool resume = true;
        ASSERT_TRUE(FetchMediaBlock("OFFLINE\\", {}, "", "", proxy, port, user, password, resume));
        ASSERT_TRUE(Fetch({server.Url("/MEDIA1.7zip")}));
        EXPECT_TRUE(requests.Has(Startup().DataDir + "OFFLINE\\", compress));
        EXPECT_TRUE(requests.Has(Startup().DataDir + "MEDIA1\\", compress));
        EXPECT_TRUE(requests.Has(MediaExtractionFolder(), compress));
        EXPECT_TRUE(requests.Has(copies, compress));  // the folder of the package's and the archive's copies
        // Copied files are compressed one by one only in a compressed cache.
        EXPECT_EQ(requests.Has(Startup().DataDir + "offline\\a\\one.cab", true), compress);
        EXPECT_EQ(requests.Count(!compress), 0u);
        EXPECT_EQ(ReadFileBytes(copies + "setup.exe"), "the package");
        EXPECT_EQ(ReadFileBytes(copies + "MEDIA1.7zip"), ReadFileBytes(root / "MEDIA1-1.7zip"));
    }
}

TEST_F(MediaFetchTest, ResultFlagsOfAnEarlierRunDoNotCountForTheNext) {
    MediaThreads().GrabMediaResult = true;
    HttpBehaviour notFound;
    notFound.status = 404;
    server.SetBehaviour(notFound);
    ExpectFailure(14, {server.Url("/MEDIA1.7zip")});
}

} // namespace
