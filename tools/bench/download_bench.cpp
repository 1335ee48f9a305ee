// Download throughput over loopback: a 200 MB file from the tests' own HTTP server, fetched through each
// road of DownloadUrl (URL Moniker, WinInet) and by the host's curl, each timed; prints MB/s and the ratio
// of each road to curl. A benchmark, not a test: run it with tools/bench/download.sh.
#include "services/download_url.h"

#include "loopback_http.h"
#include "test_support.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

using namespace kvt::test;

double Seconds() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double Road(bool urlMoniker, const std::string& url, const std::string& target, int64_t size) {
    Downloads() = DownloadGlobals();
    Downloads().UrlMonAvailable = urlMoniker;
    DeleteFileA(target.c_str());
    const double start = Seconds();
    const bool ok = DownloadUrl(url, target, "", "", "", "", false, [](int32_t, const std::string&) { return true; });
    const double elapsed = Seconds() - start;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    GetFileAttributesExA(target.c_str(), GetFileExInfoStandard, &data);
    const int64_t got = static_cast<int64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
    if (!ok || got != size) {
        std::printf("  %s failed: %s\n", urlMoniker ? "URL Moniker" : "WinInet", Downloads().LastError.c_str());
        return 0;
    }
    return elapsed;
}

} // namespace

int main(int argc, char** argv) {
    const int64_t size = (argc > 1 ? std::atoll(argv[1]) : 200) << 20;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    LoopbackHttpServer server;
    server.ServePattern("/big.bin", size);
    TempFolder folder("kvtbench");
    const std::string target = folder / "big.bin";
    double best[3] = {1e9, 1e9, 1e9};
    for (int round = 0; round < rounds; ++round) {
        // Every road gets an address of its own, so URL Moniker cannot answer from its cache.
        const std::string url = server.Url("/big.bin?round=" + std::to_string(round));
        server.ServePattern("/big.bin?round=" + std::to_string(round), size);
        std::string output;
        RunHostCommand("curl -s -o /dev/null -w '%{time_total}' '" + url + "'", &output);
        const double curl = std::atof(output.c_str());
        const double moniker = Road(true, url, target, size);
        const double wininet = Road(false, url, target, size);
        if (curl > 0 && curl < best[0]) best[0] = curl;
        if (moniker > 0 && moniker < best[1]) best[1] = moniker;
        if (wininet > 0 && wininet < best[2]) best[2] = wininet;
        DeleteFileA(Downloads().CacheFileName.c_str());
    }
    const double mb = static_cast<double>(size) / (1 << 20);
    const char* names[3] = {"curl", "URL Moniker", "WinInet"};
    for (int i = 0; i < 3; ++i)
        std::printf("%-12s %8.1f MB/s  (best of %d: %.2f s)  ratio to curl %.2f\n", names[i], mb / best[i], rounds,
                    best[i], best[0] / best[i]);
    return 0;
}
