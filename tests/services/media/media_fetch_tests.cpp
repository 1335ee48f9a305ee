// The media fetch inside the test program with the real workers, the real archive library and real
// downloads from the tests' own HTTP server: a password-protected block archive downloaded, extracted and
// marked; the retry questions after failed downloads and extractions; the local copy beside the package;
// the offline folders; and the paths that must touch nothing.
#include "services/download_url.h"
#include "services/engine_cache.h"
#include "services/media_fetch.h"
#include "services/media_threads.h"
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
#include <vector>

namespace {

using namespace kvt::test;

constexpr const char* kRevision = "{7A1B2C3D-0000-4000-8000-00000000AB01}";
constexpr const char* kPassword = "block-pw";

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

TEST_F(MediaFetchTest, ResultFlagsOfAnEarlierRunDoNotCountForTheNext) {
    MediaThreads().GrabMediaResult = true;
    HttpBehaviour notFound;
    notFound.status = 404;
    server.SetBehaviour(notFound);
    ExpectFailure(14, {server.Url("/MEDIA1.7zip")});
}

} // namespace
