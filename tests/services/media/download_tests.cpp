// Real downloads over loopback through both roads (URL Moniker and WinInet) from the tests' own HTTP server:
// whole files, resumed files, servers that ignore ranges or answer the wrong one, error statuses, broken
// connections, credentials in the address, and the user's download time-out left as it was.
#include "services/download_url.h"
#include "base/message_table.h"

#include "loopback_http.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace kvt::test;

enum class Road { UrlMoniker, WinInet };

std::string RoadName(const ::testing::TestParamInfo<Road>& info) {
    return info.param == Road::UrlMoniker ? "UrlMoniker" : "WinInet";
}

class DownloadTest : public ::testing::TestWithParam<Road> {
protected:
    void SetUp() override {
        Downloads() = DownloadGlobals();
        Downloads().UrlMonAvailable = GetParam() == Road::UrlMoniker;
        target = folder / "media\\block.7zip";
    }

    bool Download(const std::string& url, bool resume = true) {
        reports.clear();
        return DownloadUrl(url, target, "", "", "", "", resume, [this](int32_t percent, const std::string& text) {
            reports.push_back({percent, text});
            return !cancelAfter || static_cast<int>(reports.size()) < cancelAfter;
        });
    }

    struct Reported {
        int32_t percent;
        std::string text;
    };

    LoopbackHttpServer server;
    TempFolder folder{"kvtdl"};
    std::string target;
    std::vector<Reported> reports;
    int cancelAfter = 0;
};

TEST_P(DownloadTest, FetchesAWholeFileAndReportsProgress) {
    const std::string bytes = LoopbackHttpServer::PatternBytes(0, 300000);
    server.Serve("/whole.7zip", bytes);
    ASSERT_TRUE(Download(server.Url("/whole.7zip"))) << Downloads().LastError;
    EXPECT_EQ(ReadFileBytes(target), bytes);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().percent, 100);
    bool sawByteCount = false;
    for (const Reported& report : reports)
        sawByteCount |= report.text.find(SetupMessages[22]) != std::string::npos;
    // URL Moniker may go from the start of the transfer to its end without a report in between.
    if (GetParam() == Road::WinInet) {
        EXPECT_TRUE(sawByteCount);
    }
}

TEST_P(DownloadTest, ErrorStatusesFailAndLeaveNoErrorPageBehind) {
    server.Serve("/f.7zip", "payload");
    for (int status : {404, 500}) {
        HttpBehaviour behaviour;
        behaviour.status = status;
        server.SetBehaviour(behaviour);
        DeleteFileA(target.c_str());
        EXPECT_FALSE(Download(server.Url("/f.7zip"))) << status;
        EXPECT_NE(Downloads().LastError.find(std::to_string(status)), std::string::npos) << Downloads().LastError;
        EXPECT_FALSE(PathExists(target) && ReadFileBytes(target).find("error") != std::string::npos)
            << "error page saved as the file";
    }
    // The same address once it works: no error page is taken from a cache.
    server.SetBehaviour({});
    ASSERT_TRUE(Download(server.Url("/f.7zip"))) << Downloads().LastError;
    EXPECT_EQ(ReadFileBytes(target), "payload");
}

TEST_P(DownloadTest, MissingFileFails) {
    EXPECT_FALSE(Download(server.Url("/nothing.7zip")));
}

TEST_P(DownloadTest, MalformedEscapeFailsWithAnError) {
    server.Serve("/a%zz.7zip", "x");
    EXPECT_FALSE(Download(server.Url("/a%zz.7zip")));
    EXPECT_NE(Downloads().LastError.find("Malformed"), std::string::npos) << Downloads().LastError;
    EXPECT_TRUE(server.Requests().empty());
}

TEST_P(DownloadTest, CredentialsInTheAddressReachTheServerAndNoText) {
    server.Serve("/secret.7zip", "guarded");
    HttpBehaviour behaviour;
    behaviour.basicAuth = "anna:s3cr3t";
    server.SetBehaviour(behaviour);
    const std::string url = "http://anna:s3cr3t@127.0.0.1:" + std::to_string(server.Port()) + "/secret.7zip";
    ASSERT_TRUE(Download(url)) << Downloads().LastError;
    EXPECT_EQ(ReadFileBytes(target), "guarded");

    for (const HttpRequestSeen& request : server.Requests()) EXPECT_EQ(request.path.find("anna"), std::string::npos);
    // Wrong credentials: refused, and the password shows in no text.
    DeleteFileA(target.c_str());
    // (A file never asked for before: URL Moniker may answer a known address from its cache, and ports
    // come round again between runs.)
    const std::string fresh = "/secret-" + std::to_string(GetTickCount()) + ".7zip";
    server.Serve(fresh, "guarded");
    const std::string wrong = "http://anna:wrongpw@127.0.0.1:" + std::to_string(server.Port()) + fresh;
    // (URL Moniker's HTTP layer keeps the credentials that worked for the server and may send those again.)
    const bool fetched = Download(wrong);
    if (GetParam() == Road::WinInet) {
        EXPECT_FALSE(fetched);
    }
    EXPECT_EQ(Downloads().LastError.find("wrongpw"), std::string::npos);
    for (const Reported& report : reports) EXPECT_EQ(report.text.find("wrongpw"), std::string::npos);
}

TEST_P(DownloadTest, CancelFromTheCallbackFails) {
    server.ServePattern("/big.7zip", 8 << 20);
    cancelAfter = 2;
    EXPECT_FALSE(Download(server.Url("/big.7zip")));
}

TEST_P(DownloadTest, ReceiveTimeoutIsPutBack) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kInternetSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const DWORD before = 123456;
    RegSetValueExA(key, kReceiveTimeoutValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&before), sizeof before);
    server.Serve("/t.7zip", "t");
    EXPECT_TRUE(Download(server.Url("/t.7zip")));
    DWORD after = 0, size = sizeof after;
    RegQueryValueExA(key, kReceiveTimeoutValue, nullptr, nullptr, reinterpret_cast<BYTE*>(&after), &size);
    EXPECT_EQ(after, before);
    RegDeleteValueA(key, kReceiveTimeoutValue);
    RegCloseKey(key);
}

// A server that announces 2 GB or more and sends a short body: the short file is never taken for the whole
// one, and a length beyond any 64-bit count fails the download.
TEST_P(DownloadTest, AHugeAnnouncedLengthWithAShortBodyFails) {
    const std::string bytes = LoopbackHttpServer::PatternBytes(0, 5000);
    for (const char* announced : {"2147483648", "4294967296", "4294972296", "9223372036854775807",
                                  "99999999999999999999999"}) {
        const std::string path = "/huge-" + std::string(announced) + ".7zip";
        server.Serve(path, bytes);
        HttpBehaviour behaviour;
        behaviour.announcedLength = announced;
        server.SetBehaviour(behaviour);
        DeleteFileA(target.c_str());
        EXPECT_FALSE(Download(server.Url(path), false)) << announced;
        EXPECT_FALSE(Downloads().LastError.empty()) << announced;
    }
}

// A server that trickles one byte now and then never lets a receive time-out strike: the transfer rate
// must. (The window is shortened here; the whole trickle would take a minute.)
TEST_P(DownloadTest, ATricklingServerFailsTheDownload) {
    server.Serve("/trickle.7zip", LoopbackHttpServer::PatternBytes(0, 600));
    HttpBehaviour trickle;
    trickle.bytesPerSecond = 10;  // a byte every 50 ms
    server.SetBehaviour(trickle);
    Downloads().StallWindowMs = 1000;
    Downloads().StallMinimumBytes = 1024;
    EXPECT_FALSE(Download(server.Url("/trickle.7zip"), false));
    EXPECT_NE(Downloads().LastError.find("stalled"), std::string::npos) << Downloads().LastError;
}

INSTANTIATE_TEST_SUITE_P(Roads, DownloadTest, ::testing::Values(Road::UrlMoniker, Road::WinInet), RoadName);

// Both roads ask for the rest of a partial file and check what the server answered.
class ResumeTest : public DownloadTest {};

TEST_P(ResumeTest, InterruptedDownloadResumesToAnIdenticalFile) {
    constexpr int64_t kSize = 1 << 20;
    server.ServePattern("/r.7zip", kSize);
    HttpBehaviour cut;
    cut.cutAfter = 600000;
    server.SetBehaviour(cut);
    EXPECT_FALSE(Download(server.Url("/r.7zip")));
    const int64_t partial = static_cast<int64_t>(ReadFileBytes(target).size());
    ASSERT_GT(partial, 2048);
    const int64_t sentBefore = server.BodyBytesSent();
    ASSERT_TRUE(Download(server.Url("/r.7zip"))) << Downloads().LastError;
    EXPECT_EQ(ReadFileBytes(target), LoopbackHttpServer::PatternBytes(0, kSize));
    // Only the 2048 bytes before the cut are fetched again.
    EXPECT_LE(server.BodyBytesSent() - sentBefore - (kSize - partial), 2048);
    EXPECT_EQ(server.Requests().back().range, "bytes=" + std::to_string(partial - 2048) + "-");
    // The bar goes on from the part that was there (from the first report that knows the size).
    const auto firstData = std::find_if(reports.begin(), reports.end(), [](const Reported& report) {
        return report.percent > 1;
    });
    ASSERT_NE(firstData, reports.end());
    EXPECT_GE(firstData->percent, static_cast<int32_t>(partial * 100 / kSize));
}

TEST_P(ResumeTest, ServerIgnoringTheRangeGivesTheWholeFileOnce) {
    const std::string bytes = LoopbackHttpServer::PatternBytes(0, 100000);
    server.Serve("/i.7zip", bytes);
    WriteFileBytes(target, bytes.substr(0, 50000));
    HttpBehaviour ignore;
    ignore.ignoreRange = true;
    server.SetBehaviour(ignore);
    ASSERT_TRUE(Download(server.Url("/i.7zip"))) << Downloads().LastError;
    EXPECT_EQ(ReadFileBytes(target), bytes);
}

TEST_P(ResumeTest, WrongRangeAnswerStartsAgainFromZero) {
    const std::string bytes = LoopbackHttpServer::PatternBytes(0, 100000);
    server.Serve("/w.7zip", bytes);
    WriteFileBytes(target, bytes.substr(0, 50000));
    HttpBehaviour wrong;
    wrong.wrongRangeStart = true;
    server.SetBehaviour(wrong);
    ASSERT_TRUE(Download(server.Url("/w.7zip"))) << Downloads().LastError;
    EXPECT_EQ(ReadFileBytes(target), bytes);
    EXPECT_TRUE(server.Requests().back().range.empty());
}

TEST_P(ResumeTest, ShortPartialFileOrNoResumeFetchesFromZero) {
    const std::string bytes = LoopbackHttpServer::PatternBytes(0, 10000);
    server.Serve("/s.7zip", bytes);
    WriteFileBytes(target, std::string(2048, 'x'));
    ASSERT_TRUE(Download(server.Url("/s.7zip")));
    EXPECT_EQ(ReadFileBytes(target), bytes);
    EXPECT_TRUE(server.Requests().back().range.empty());

    WriteFileBytes(target, std::string(5000, 'x'));
    ASSERT_TRUE(Download(server.Url("/s.7zip"), false));
    EXPECT_EQ(ReadFileBytes(target), bytes);
    EXPECT_TRUE(server.Requests().back().range.empty());
}

TEST_P(ResumeTest, ConnectionCutWithoutResumeFails) {
    server.ServePattern("/c.7zip", 500000);
    HttpBehaviour cut;
    cut.cutAfter = 1000;
    server.SetBehaviour(cut);
    EXPECT_FALSE(Download(server.Url("/c.7zip")));
    EXPECT_NE(Downloads().LastError.find("broke"), std::string::npos) << Downloads().LastError;
}

INSTANTIATE_TEST_SUITE_P(Roads, ResumeTest, ::testing::Values(Road::UrlMoniker, Road::WinInet), RoadName);

} // namespace
