// Extracts every entry of an archive from memory onto the stand-in disk, with or without a password:
// every block decoder (copy, LZMA, LZMA2, PPMd, BCJ, BCJ2, ARM, ARM64, ARMT, PPC, SPARC, IA64, Delta,
// AES), the checksums, the entry path rules and the overwrite of entries named twice.
#include "archive_input.h"
#include "memory_disk.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The progress a caller sees never runs backwards, past its total, or over a total of 0.
int64_t g_lastDone = 0;
int32_t __stdcall Progress(const char*, int64_t done, int64_t total) {
    if (total <= 0 || done < g_lastDone || done > total) __builtin_trap();
    g_lastDone = done;
    return 1;
}
int32_t __stdcall Event(int32_t, int32_t) { return 1; }
int32_t __stdcall Overwrite(const char*, uint32_t, uint32_t, uint32_t, uint32_t, const char*, uint32_t, uint32_t,
                            uint32_t, uint32_t) {
    return KVT_OVERWRITE_REPLACE;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kvt::fuzz;
    ArchiveInput input = PlaceArchiveInput(data, size);
    KvtArchiveEntry* entries = nullptr;
    int32_t count = 0;
    void* listing = OpenListArchive(kArchivePath, 0, PasswordCallback(input), 0, 0, 0, PasswordArgument(input),
                                    &entries, &count);
    if (!listing) return 0;
    std::vector<std::string> names;
    for (int32_t i = 0; i < count; ++i) names.emplace_back(entries[i].Name);
    CloseListArchive(listing);

    std::vector<char*> pointers;
    for (std::string& name : names) pointers.push_back(name.data());
    TSZW_TARGETFILES targets{pointers.data(), static_cast<int32_t>(pointers.size())};
    g_lastDone = 0;
    int32_t extracted = ExtractArchive(kArchivePath, 1, kDestination, &targets, input.dropFolderPaths ? 1 : 0, PasswordArgument(input),
                   PasswordCallback(input), Progress, Event, Overwrite);
    // Triage aid: KVT_FUZZ_VERBOSE=1 tells how each replayed input ended.
    if (std::getenv("KVT_FUZZ_VERBOSE"))
        std::fprintf(stderr, "%d entries, extracted %d, code %d\n", count, extracted, GetLastArchiveError());
    return 0;
}
