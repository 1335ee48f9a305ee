// Extracts every entry of an archive from memory onto the stand-in disk, with or without a password:
// every block decoder (copy, LZMA, LZMA2, PPMd, BCJ, BCJ2, ARM, ARM64, ARMT, PPC, SPARC, IA64, Delta,
// AES), the checksums, the entry path rules and the overwrite of entries named twice. Then every block is
// read once through a copy and once where its decoder keeps the bytes (the ring that large blocks are
// written from), with slots small enough to wrap: both must give the same bytes and end the same way.
// The fuzz build's read-ahead takes blocks from a kibibyte on (archive/read_ahead.h), so the extraction
// also decodes on its thread, through its ring and with either thread summing the entries.
#include "archive_error.h"
#include "archive_input.h"
#include "archive_reader.h"
#include "memory_disk.h"

#include <algorithm>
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

class FixedPassword : public kvt::archive::PasswordSource {
public:
    explicit FixedPassword(const std::string& password) : password_(password.begin(), password.end()) {}
    const std::u16string& Password() override { return password_; }

private:
    std::u16string password_;
};

struct BlockOutput {
    std::string bytes;
    int32_t failure = 0;
};

// Enough for every block the fuzzer makes; a block claiming more is compared up to here.
constexpr size_t kCompareLimit = size_t{8} << 20;

template <typename ReadPiece>
BlockOutput ReadBlock(ReadPiece readPiece) {
    BlockOutput output;
    try {
        while (output.bytes.size() < kCompareLimit) {
            const size_t read = readPiece(output.bytes);
            if (read == 0) break;
        }
    } catch (const kvt::archive::ArchiveFailure& failure) {
        output.failure = failure.code();
    }
    return output;
}

void CompareRingWithCopy(const kvt::fuzz::ArchiveInput& input) {
    using namespace kvt::archive;
    FixedPassword password(input.password);
    std::unique_ptr<SevenZipArchive> archive;
    try {
        archive = std::make_unique<SevenZipArchive>(L"C:\\fuzz\\input.7z", &password);
    } catch (const ArchiveFailure&) {
        return;
    }
    uint32_t blocks = 0;
    for (const ArchiveEntryInfo& entry : archive->entries())
        if (entry.folder) blocks = std::max(blocks, *entry.folder + 1);
    for (uint32_t block = 0; block < blocks; ++block) {
        std::unique_ptr<ByteSource> copied, inRing;
        try {
            copied = archive->OpenFolderStream(block);
            inRing = archive->OpenFolderStream(block);
        } catch (const ArchiveFailure&) {
            continue;
        }
        constexpr size_t kSlot = 512;
        if (!inRing->UseRing(kSlot, 2).data) continue;
        BlockOutput viaCopy = ReadBlock([&](std::string& out) {
            char piece[kSlot];
            const size_t read = copied->Read(reinterpret_cast<uint8_t*>(piece), sizeof piece);
            out.append(piece, read);
            return read;
        });
        BlockOutput viaRing = ReadBlock([&](std::string& out) {
            const uint8_t* data = nullptr;
            const size_t read = inRing->ReadInRing(data, kSlot - out.size() % kSlot);
            out.append(reinterpret_cast<const char*>(data), read);
            return read;
        });
        if (viaCopy.bytes != viaRing.bytes || viaCopy.failure != viaRing.failure) __builtin_trap();
    }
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
    CompareRingWithCopy(input);
    return 0;
}
