// Extracts every entry of a 7z archive with kvt.lib and prints the time, the throughput and the process's
// peak memory. Driven by run-bench.sh, which times "7z x -mmt=1" on the same archive for the ratio.
// Usage: kvt_archive_bench <archive> <destination>
#include "kvt_archive.h"

#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

void PrintMemory(const char* label) {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        std::printf("%s: peak private %.1f MiB, peak working set %.1f MiB\n", label,
                    counters.PeakPagefileUsage / 1048576.0, counters.PeakWorkingSetSize / 1048576.0);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kvt_archive_bench <archive> <destination>\n");
        return 2;
    }
    PrintMemory("before");
    KvtArchiveEntry* entries = nullptr;
    int32_t count = 0;
    void* listing = OpenListArchive(argv[1], 0, nullptr, 0, 0, 0, "", &entries, &count);
    if (!listing) {
        std::fprintf(stderr, "listing failed: %d\n", GetLastArchiveError());
        return 1;
    }
    std::vector<std::string> names;
    int64_t bytes = 0;
    for (int32_t i = 0; i < count; ++i) {
        names.emplace_back(entries[i].Name);
        bytes += entries[i].Size;
    }
    CloseListArchive(listing);
    std::vector<char*> pointers;
    for (std::string& name : names) pointers.push_back(name.data());
    TSZW_TARGETFILES targets{pointers.data(), static_cast<int32_t>(pointers.size())};

    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    int32_t ok = ExtractArchive(argv[1], 1, argv[2], &targets, 0, "", nullptr, nullptr, nullptr, nullptr);
    QueryPerformanceCounter(&end);
    if (!ok) {
        std::fprintf(stderr, "extraction failed: %d\n", GetLastArchiveError());
        return 1;
    }
    double seconds =
        static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
    std::printf("kvt.lib: %d entries, %.1f MiB in %.3f s = %.1f MiB/s\n", count, bytes / 1048576.0, seconds,
                bytes / 1048576.0 / seconds);
    std::printf("kvt_seconds=%.3f\n", seconds);
    PrintMemory("after");
    return 0;
}
