// Extracts every entry of a 7z archive the way the engine's start-up does (the engine's ExtractArchiveFiles
// with no list of names: a listing, then one extraction with the default callbacks) and prints the time and
// the process's peak memory. Driven by run-bench.sh, which times "7z x -mmt=1" and the floor program beside it.
// Usage: kvt_archive_bench <archive> <destination>
#include "services/archive_files.h"

#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <string>

namespace {

PROCESS_MEMORY_COUNTERS Memory() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kvt_archive_bench <archive> <destination>\n");
        return 2;
    }
    PROCESS_MEMORY_COUNTERS before = Memory();
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    std::string error;
    bool ok = ExtractArchiveFiles(argv[1], "", argv[2], true, true, error);
    QueryPerformanceCounter(&end);
    if (!ok) {
        std::fprintf(stderr, "extraction failed: %s\n", error.c_str());
        return 1;
    }
    double seconds =
        static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
    PROCESS_MEMORY_COUNTERS after = Memory();
    std::printf("kvt_seconds=%.3f\nkvt_peak_mib=%.1f\nkvt_base_mib=%.1f\n", seconds,
                after.PeakWorkingSetSize / 1048576.0, before.WorkingSetSize / 1048576.0);
    return 0;
}
