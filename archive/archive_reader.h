// An opened 7z archive: its entries as the listing and the extraction see them, and its blocks.
#pragma once

#include "archive_file.h"
#include "folder_decoder.h"

#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kvt::archive {

struct ArchiveEntryInfo {
    std::wstring rawName;     // as stored
    std::wstring displayName; // backslashes
    std::string ansiName;     // what the listing hands out and what callers ask for
    bool isFolder = false;
    uint64_t size = 0;
    uint64_t packedSize = 0;
    FILETIME modificationTime{};
    bool hasModificationTime = false;
    uint32_t attributes = 0;
    bool hasAttributes = false;
    std::optional<uint32_t> crc;
    // Block holding the data, or none for folders and empty files.
    std::optional<uint32_t> folder;
};

// Windows attributes from a stored value: some writers keep Unix mode bits in the high word, marked by
// 0x8000, which must not reach SetFileAttributes.
uint32_t WindowsAttributes(uint32_t stored);

class SevenZipArchive {
public:
    // Throws ArchiveFailure: NOT_FOUND, READ_ERROR, CANNOT_OPEN (not 7z, damaged headers, or wrong or
    // missing password for encrypted headers).
    SevenZipArchive(const std::wstring& path, PasswordSource* passwords);
    ~SevenZipArchive();
    SevenZipArchive(const SevenZipArchive&) = delete;
    SevenZipArchive& operator=(const SevenZipArchive&) = delete;

    const std::vector<ArchiveEntryInfo>& entries() const { return entries_; }
    // The entries of a block in stream order.
    std::vector<uint32_t> FolderEntries(uint32_t folder) const;
    std::unique_ptr<ByteSource> OpenFolderStream(uint32_t folder);
    bool FolderNeedsPassword(uint32_t folder) const;

private:
    void ReadEntries();

    ArchiveFile file_;
    DecodeContext context_;
    CSzArEx db_;
    bool opened_ = false;
    std::vector<ArchiveEntryInfo> entries_;
};

} // namespace kvt::archive
