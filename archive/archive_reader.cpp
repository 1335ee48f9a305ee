#include "archive_reader.h"

#include "archive_error.h"
#include "entry_path.h"
#include "kvt_archive.h"

#include <algorithm>
#include <cstdlib>

extern "C" {
#include "7zCrc.h"
}

namespace kvt::archive {

namespace {

constexpr uint32_t kUnixExtensionFlag = 0x8000;

void* SdkAlloc(ISzAllocPtr, size_t size) { return size == 0 ? nullptr : std::malloc(size); }
void SdkFree(ISzAllocPtr, void* address) { std::free(address); }
const ISzAlloc kSdkAlloc = {SdkAlloc, SdkFree};

// The header reader sizes its tables from counts stored in the header (files, times, attributes) before
// it has seen the data they describe; a crafted count must not make a tiny archive allocate gigabytes.
// What a true header needs grows with the archive, far below this budget.
constexpr uint64_t kHeaderMemoryFloor = uint64_t{16} << 20;
constexpr uint64_t kHeaderMemoryPerArchiveByte = 32;

struct HeaderAllocator {
    ISzAlloc vt; // first member: the SDK hands back a pointer to it
    uint64_t left;

    explicit HeaderAllocator(uint64_t archiveSize)
        : vt{Alloc, SdkFree}, left(kHeaderMemoryFloor + std::min<uint64_t>(archiveSize, uint64_t{1} << 40) *
                                                            kHeaderMemoryPerArchiveByte) {}

    static void* Alloc(ISzAllocPtr allocator, size_t size) {
        auto* self = reinterpret_cast<HeaderAllocator*>(const_cast<ISzAlloc*>(allocator));
        if (size > self->left) return nullptr;
        self->left -= size;
        return SdkAlloc(allocator, size);
    }
};

// The header reader's work buffers hold the (decoded) header. Its declared size comes from the archive: a
// few hundred bytes can claim gigabytes of zeros. Real headers describe files with a few dozen bytes each
// and compress a few times over, so one larger than the archive many times over (or than a floor that
// small archives of many empty files stay under) is damage and is refused before anything is allocated.
constexpr uint64_t kHeaderFloor = 16u << 20;
constexpr uint64_t kHeaderPerArchiveByte = 64;

struct BoundedHeaderAlloc {
    ISzAlloc vt; // first member: the SDK hands back a pointer to it
    uint64_t limit;

    explicit BoundedHeaderAlloc(uint64_t archiveSize)
        : vt{Allocate, SdkFree},
          limit(std::max(kHeaderFloor, std::min(archiveSize, uint64_t{1} << 40) * kHeaderPerArchiveByte)) {}

    static void* Allocate(ISzAllocPtr self, size_t size) {
        if (size > reinterpret_cast<const BoundedHeaderAlloc*>(self)->limit) return nullptr;
        return SdkAlloc(self, size);
    }
};

// The SDK's look-ahead reader: a buffer in front of the seekable adapter.
struct LookStream {
    CLookToRead2 look{};
    std::vector<Byte> buffer = std::vector<Byte>(1 << 16);

    explicit LookStream(SeekInStreamAdapter& adapter) {
        LookToRead2_CreateVTable(&look, False);
        look.buf = buffer.data();
        look.bufSize = buffer.size();
        look.realStream = &adapter.vt;
        LookToRead2_INIT(&look)
    }
};

} // namespace

uint32_t WindowsAttributes(uint32_t stored) {
    if (stored & kUnixExtensionFlag) return stored & 0x7FFF;
    return stored;
}

SevenZipArchive::SevenZipArchive(const std::wstring& path, PasswordSource* passwords)
    : file_(path), context_(file_, passwords) {
    PrepareSdkTables();
    SzArEx_Init(&db_);
    SeekInStreamAdapter adapter(file_);
    LookStream look(adapter);
    HeaderAllocator headerAlloc(file_.size());
    SRes result;
    {
        HeaderDecodeScope scope(context_);
        BoundedHeaderAlloc workAlloc(file_.size());
        result = SzArEx_Open(&db_, &look.look.vt, &headerAlloc.vt, &workAlloc.vt);
        if (result != SZ_OK) {
            SzArEx_Free(&db_, &kSdkAlloc);
            if (adapter.failure) std::rethrow_exception(adapter.failure);
            try {
                HeaderDecodeScope::RethrowHeaderFailure();
            } catch (const ArchiveFailure& failure) {
                // A callback's own exception passes on; every other header trouble means "cannot open".
                throw ArchiveFailure(KVT_ARCHIVE_CANNOT_OPEN, failure.what());
            }
            throw ArchiveFailure(KVT_ARCHIVE_CANNOT_OPEN, "not a 7z archive or damaged headers");
        }
    }
    opened_ = true;
    try {
        ReadEntries();
    } catch (...) {
        SzArEx_Free(&db_, &kSdkAlloc);
        throw;
    }
}

SevenZipArchive::~SevenZipArchive() {
    if (opened_) SzArEx_Free(&db_, &kSdkAlloc);
}

// Sizes travel as signed 64-bit numbers (the listing, the progress total): a declared size that does not
// fit there, alone or with the others, is damage, however the header's checksum came out.
namespace {
constexpr uint64_t kSizeLimit = uint64_t{1} << 63;

[[noreturn]] void SizeOutOfRange() { throw ArchiveFailure(KVT_ARCHIVE_CANNOT_OPEN, "declared size out of range"); }
} // namespace

void SevenZipArchive::ReadEntries() {
    const uint32_t coderSizes = db_.db.NumFolders ? db_.db.FoToCoderUnpackSizes[db_.db.NumFolders] : 0;
    for (uint32_t i = 0; i < coderSizes; ++i)
        if (db_.db.CoderUnpackSizes[i] >= kSizeLimit) SizeOutOfRange();
    uint64_t total = 0;
    entries_.resize(db_.NumFiles);
    std::vector<UInt16> name;
    for (uint32_t i = 0; i < db_.NumFiles; ++i) {
        ArchiveEntryInfo& entry = entries_[i];
        size_t length = SzArEx_GetFileNameUtf16(&db_, i, nullptr);
        name.assign(length, 0);
        SzArEx_GetFileNameUtf16(&db_, i, name.data());
        entry.rawName.assign(name.begin(), name.end() - (length ? 1 : 0));
        entry.displayName = DisplayEntryName(entry.rawName);
        entry.ansiName = WideToAnsi(entry.displayName);
        entry.isFolder = SzArEx_IsDir(&db_, i);
        entry.size = SzArEx_GetFileSize(&db_, i);
        if (entry.size >= kSizeLimit - total) SizeOutOfRange();
        total += entry.size;
        if (SzBitWithVals_Check(&db_.MTime, i)) {
            entry.modificationTime.dwLowDateTime = db_.MTime.Vals[i].Low;
            entry.modificationTime.dwHighDateTime = db_.MTime.Vals[i].High;
            entry.hasModificationTime = true;
        }
        if (SzBitWithVals_Check(&db_.Attribs, i)) {
            entry.attributes = WindowsAttributes(db_.Attribs.Vals[i]);
            entry.hasAttributes = true;
        }
        if (entry.isFolder)
            entry.attributes |= FILE_ATTRIBUTE_DIRECTORY;
        else if (!entry.hasAttributes)
            entry.attributes = FILE_ATTRIBUTE_ARCHIVE;
        if (SzBitWithVals_Check(&db_.CRCs, i)) entry.crc = db_.CRCs.Vals[i];
        uint32_t folder = db_.FileToFolder[i];
        if (folder != static_cast<uint32_t>(-1)) {
            entry.folder = folder;
            if (db_.FolderToFile[folder] == i) {
                UInt64 packed = 0;
                uint32_t first = db_.db.FoStartPackStreamIndex[folder];
                uint32_t end = db_.db.FoStartPackStreamIndex[folder + 1];
                packed = db_.db.PackPositions[end] - db_.db.PackPositions[first];
                entry.packedSize = packed;
            }
        }
    }
}

std::vector<uint32_t> SevenZipArchive::FolderEntries(uint32_t folder) const {
    std::vector<uint32_t> result;
    for (uint32_t i = db_.FolderToFile[folder]; i < db_.FolderToFile[folder + 1]; ++i)
        if (entries_[i].folder == folder) result.push_back(i);
    return result;
}

std::unique_ptr<ByteSource> SevenZipArchive::OpenFolderStream(uint32_t folder) {
    return OpenFolder(context_, db_.db, folder, db_.dataPos);
}

bool SevenZipArchive::FolderNeedsPassword(uint32_t folder) const {
    return kvt::archive::FolderNeedsPassword(db_.db, folder);
}

} // namespace kvt::archive
