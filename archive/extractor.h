// Extraction of named entries of a 7z archive below a destination folder.
#pragma once

#include "folder_decoder.h"
#include "kvt_archive.h"

#include <string>
#include <vector>

namespace kvt::archive {

struct ExtractRequest {
    std::wstring archivePath;
    std::wstring destination;
    std::vector<std::string> targets; // entry names as the listing gives them
    bool keepFolderPaths = true;
    PasswordSource* passwords = nullptr;
    KvtProgressCallback progress = nullptr;
    KvtEventCallback event = nullptr;
    KvtOverwriteCallback overwrite = nullptr;
};

// Throws ArchiveFailure with the code of the first failure. Every entry path is checked before anything is
// written, so an archive holding an entry that would leave the destination writes nothing at all.
void ExtractEntries(const ExtractRequest& request);

} // namespace kvt::archive
