// Read access to the archive file: positional reads for the block decoders and the seekable stream the
// SDK's header reader wants.
#pragma once

#include <windows.h>

#include <cstdint>
#include <exception>
#include <string>

extern "C" {
#include "7zTypes.h"
}

namespace kvt::archive {

std::wstring AnsiToWide(const std::string& text);
std::string WideToAnsi(const std::wstring& text);

class ArchiveFile {
public:
    // Throws ArchiveFailure(KVT_ARCHIVE_NOT_FOUND) when there is no such file, READ_ERROR when it
    // cannot be opened.
    explicit ArchiveFile(const std::wstring& path);
    ~ArchiveFile();
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;

    uint64_t size() const { return size_; }
    // Reads up to size bytes at offset; fewer only at the end of the file. Throws READ_ERROR.
    size_t ReadAt(uint64_t offset, void* buffer, size_t size) const;

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    uint64_t size_ = 0;
};

// ISeekInStream over an ArchiveFile for SzArEx_Open. The SDK is C: an exception must not cross it, so
// a failed read is reported as SZ_ERROR_READ and the exception kept for the caller.
struct SeekInStreamAdapter {
    ISeekInStream vt; // first member: the SDK hands back a pointer to it
    const ArchiveFile* file;
    uint64_t position = 0;
    std::exception_ptr failure;

    explicit SeekInStreamAdapter(const ArchiveFile& archiveFile);
};

} // namespace kvt::archive
