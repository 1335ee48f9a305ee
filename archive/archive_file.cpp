/*
 * Turns an archive path into a read-only handle with a fixed size, and offers positional reads on
 * it, both directly and through the SDK's C stream callbacks. The constructor sorts an open
 * failure into "not found" or "cannot be read" and takes the size once; later reads are clamped to
 * that size. The stream adapter keeps its own position and passes it to ReadAt, so header reading
 * and block decoding can share one file without disturbing each other's place.
 */
#include "archive_file.h"

#include "archive_error.h"
#include "file_calls.h"
#include "kvt_archive.h"

#include <algorithm>
#include <vector>

namespace kvt::archive {

// The length is passed explicitly, so no terminator is counted or written. Empty text returns
// early because the conversion call rejects a zero length.
std::wstring AnsiToWide(const std::string& text) {
    if (text.empty()) return {};
    int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

std::string WideToAnsi(const std::wstring& text) {
    if (text.empty()) return {};
    int length = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                     nullptr, nullptr);
    std::string ansi(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), ansi.data(), length, nullptr,
                        nullptr);
    return ansi;
}

ArchiveFile::ArchiveFile(const std::wstring& path) {
    handle_ = OpenPath(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN);
    if (handle_ == INVALID_HANDLE_VALUE) {
        // Saved before PathAttributes, whose own system calls may replace the last error.
        DWORD error = GetLastError();
        DWORD attributes = PathAttributes(path);
        bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                       error == ERROR_INVALID_NAME || error == ERROR_BAD_NETPATH;
        // A folder of that name is no archive file either: the same answer for listing and extraction.
        bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
        // A sharing violation or denied access on something that is not a folder falls through to
        // READ_ERROR, even when its attributes cannot be read.
        if (missing || folder ||
            (attributes == INVALID_FILE_ATTRIBUTES && error != ERROR_SHARING_VIOLATION &&
             error != ERROR_ACCESS_DENIED))
            throw ArchiveFailure(KVT_ARCHIVE_NOT_FOUND, "archive not found");
        throw ArchiveFailure(KVT_ARCHIVE_READ_ERROR, "archive cannot be read");
    }
    // GetFileSize, not its Ex form: that one is missing before Windows 2000.
    DWORD high = 0;
    // 0xFFFFFFFF is also a valid low half, as for a file of 4 GiB minus one byte; only the last
    // error, cleared beforehand, tells that from failure.
    SetLastError(NO_ERROR);
    DWORD low = GetFileSize(handle_, &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) {
        // The destructor does not run when a constructor throws, so the handle is closed here.
        CloseHandle(handle_);
        throw ArchiveFailure(KVT_ARCHIVE_READ_ERROR, "archive size unknown");
    }
    size_ = (static_cast<uint64_t>(high) << 32) | low;
}

ArchiveFile::~ArchiveFile() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
}

// With a size of 100, a request for 20 bytes at 90 is cut to 10. The first check also keeps the
// subtraction from wrapping.
size_t ArchiveFile::ReadAt(uint64_t offset, void* buffer, size_t size) const {
    if (offset >= size_) return 0;
    size = static_cast<size_t>(std::min<uint64_t>(size, size_ - offset));
    size_t done = 0;
    while (done < size) {
        // One ReadFile moves at most a few megabytes; large requests go in slices.
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(size - done, 1u << 24));
        // The offset travels with each read, so the result does not depend on the handle's file
        // pointer.
        OVERLAPPED at{};
        uint64_t position = offset + done;
        at.Offset = static_cast<DWORD>(position);
        at.OffsetHigh = static_cast<DWORD>(position >> 32);
        DWORD read = 0;
        if (!ReadFile(handle_, static_cast<char*>(buffer) + done, chunk, &read, &at)) {
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            throw ArchiveFailure(KVT_ARCHIVE_READ_ERROR, "archive read failed");
        }
        if (read == 0) break;
        done += read;
    }
    return done;
}

namespace {

SRes AdapterRead(ISeekInStreamPtr stream, void* buffer, size_t* size) {
    auto* self = reinterpret_cast<SeekInStreamAdapter*>(const_cast<ISeekInStream*>(stream));
    try {
        size_t read = self->file->ReadAt(self->position, buffer, *size);
        self->position += read;
        *size = read;
        return SZ_OK;
    } catch (...) {
        // SevenZipArchive's constructor rethrows this after SzArEx_Open fails, which keeps
        // READ_ERROR from becoming CANNOT_OPEN.
        self->failure = std::current_exception();
        *size = 0;
        return SZ_ERROR_READ;
    }
}

// The position argument is an offset on entry and the absolute position on return: -32 from the
// end of 100 bytes gives 68. A target past the end is accepted, and the next read then yields 0
// bytes.
SRes AdapterSeek(ISeekInStreamPtr stream, Int64* position, ESzSeek origin) {
    auto* self = reinterpret_cast<SeekInStreamAdapter*>(const_cast<ISeekInStream*>(stream));
    int64_t base = 0;
    switch (origin) {
    case SZ_SEEK_SET: base = 0; break;
    case SZ_SEEK_CUR: base = static_cast<int64_t>(self->position); break;
    case SZ_SEEK_END: base = static_cast<int64_t>(self->file->size()); break;
    default: return SZ_ERROR_PARAM;
    }
    int64_t target = base + *position;
    if (target < 0) return SZ_ERROR_PARAM;
    self->position = static_cast<uint64_t>(target);
    *position = target;
    return SZ_OK;
}

} // namespace

SeekInStreamAdapter::SeekInStreamAdapter(const ArchiveFile& archiveFile) : file(&archiveFile) {
    vt.Read = AdapterRead;
    vt.Seek = AdapterSeek;
}

} // namespace kvt::archive
