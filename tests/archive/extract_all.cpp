// A program that lists an archive with kvt.lib and extracts every entry, as the engine does at start-up:
// the system it runs on (as Wine reports it to this program) decides which file calls the library takes.
// Usage: kvt_extract_all <archive> <destination>; the exit code is 0 or the library's error code.
#include "kvt_archive.h"

#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    KvtArchiveEntry* entries = nullptr;
    int32_t count = 0;
    void* listing = OpenListArchive(argv[1], 0, nullptr, 0, 0, 0, "", &entries, &count);
    if (!listing) return GetLastArchiveError();
    std::vector<char*> names;
    for (int32_t i = 0; i < count; ++i) names.push_back(const_cast<char*>(entries[i].Name));
    TSZW_TARGETFILES targets{names.data(), count};
    const int32_t extracted =
        ExtractArchive(argv[1], 1, argv[2], &targets, 0, "", nullptr, nullptr, nullptr, nullptr);
    const int32_t error = extracted ? 0 : GetLastArchiveError();
    CloseListArchive(listing);
    return error;
}
