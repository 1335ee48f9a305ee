// Lists an archive from memory, with or without a password: the signature and start headers, the
// (possibly packed and encrypted) header database, names, sizes and times.
#include "archive_input.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kvt::fuzz;
    ArchiveInput input = PlaceArchiveInput(data, size);
    KvtArchiveEntry* entries = nullptr;
    int32_t count = 0;
    void* listing = OpenListArchive(kArchivePath, 0, PasswordCallback(input), 0, 0, 0, PasswordArgument(input),
                                    &entries, &count);
    if (!listing) return 0;
    // Every name the listing hands out is read to its end, as a caller would; sizes are never negative.
    volatile size_t sink = 0;
    for (int32_t i = 0; i < count; ++i) {
        sink = sink + std::strlen(entries[i].Name);
        if (entries[i].Size < 0 || entries[i].PackedSize < 0) __builtin_trap();
    }
    CloseListArchive(listing);
    return 0;
}
