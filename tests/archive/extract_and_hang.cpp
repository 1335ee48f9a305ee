// A program that extracts one entry with kvt.lib and, once part of it is written, tells its starter through a
// named event and waits to be killed: the state a killed setup leaves on disk is what the test then sees.
// Usage: kvt_extract_and_hang <archive> <destination> <entry> <event name> <bytes before the signal>
#include "kvt_archive.h"

#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

HANDLE g_written = nullptr;
int64_t g_signalAfter = 0;

int32_t __stdcall SignalAndHang(const char*, int64_t done, int64_t) {
    if (done < g_signalAfter) return 1;
    SetEvent(g_written);
    // Only the starter's TerminateProcess ends this wait.
    HANDLE never = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    WaitForSingleObject(never, INFINITE);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 6) return 2;
    g_written = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[4]);
    if (!g_written) return 3;
    g_signalAfter = std::atoll(argv[5]);
    char* names[] = {argv[3]};
    TSZW_TARGETFILES targets{names, 1};
    ExtractArchive(argv[1], 1, argv[2], &targets, 0, "", nullptr, SignalAndHang, nullptr, nullptr);
    return 4; // the extraction ended before it wrote that much
}
