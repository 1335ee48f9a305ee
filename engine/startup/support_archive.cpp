#include "startup/support_archive.h"

#include "services/archive_files.h"

// No password and no entry list: every entry, keeping its folder path, over whatever is there. The error
// text is not shown: the start-up has its own message for a damaged archive.
bool ExtractSupportArchive(const std::string& archive, const std::string& folder) {
    std::string errorText;
    return ExtractArchiveFiles(archive, "", folder, true, true, errorText);
}
