#include "services/support_archive.h"

#include "services/archive_files.h"
#include "base/path_utils.h"
#include "base/startup_state.h"
#include "base/system_probes.h"

#include <windows.h>

// No password and no entry list: every entry, keeping its folder path, over whatever is there. The error
// text is not shown: the start-up has its own message for a damaged archive.
bool ExtractSupportArchive(const std::string& archive, const std::string& folder) {
    std::string errorText;
    return ExtractArchiveFiles(archive, "", folder, true, true, errorText);
}

void DeleteSupportFolder() {
    const std::string& folder = Startup().SupportFolder;
    if (folder.empty() || !DirectoryExistsAnsi(folder)) return;
    for (int pass = 0; pass < 3; ++pass) EmptyFolderTree(folder, true);
    RemoveDirectoryA(RemoveBackslash(folder).c_str());
}
