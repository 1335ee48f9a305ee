#include "services/support_archive.h"

#include "services/archive_files.h"
#include "base/path_utils.h"
#include "base/startup_state.h"
#include "base/system_probes.h"
#include "base/win_handles.h"

#include <windows.h>

// No password and no entry list: every entry, keeping its folder path, over whatever is there. The error
// text is not shown: the start-up has its own message for a damaged archive.
bool ExtractSupportArchive(const std::string& archive, const std::string& folder) {
    std::string errorText;
    return ExtractArchiveFiles(archive, "", folder, true, true, errorText);
}

namespace {

constexpr const char* kRunMark = "kvt.run";

// The run's hold on its support folder: an open handle of the folder itself.
script::UniqueHandle& SupportFolderHold() {
    static script::UniqueHandle hold;
    return hold;
}

// A folder handle that shares with nobody opens only when no run holds the folder (nor anyone else).
bool NobodyHolds(const std::string& folder) {
    script::UniqueHandle alone(CreateFileA(RemoveBackslash(folder).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                           FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return static_cast<bool>(alone);
}

void RemoveFolderTree(const std::string& folder) {
    for (int pass = 0; pass < 3; ++pass) EmptyFolderTree(folder, true);
    RemoveDirectoryA(RemoveBackslash(folder).c_str());
}

bool IsSupportFolderName(const std::string& name) {
    if (name.size() < 4 || name.compare(0, 3, "kvt") != 0) return false;
    return name.find_first_not_of("0123456789", 3) == std::string::npos;
}

} // namespace

void DeleteSupportFolder() {
    SupportFolderHold().reset();
    const std::string& folder = Startup().SupportFolder;
    if (folder.empty() || !DirectoryExistsAnsi(folder)) return;
    RemoveFolderTree(folder);
}

void HoldSupportFolder() {
    const std::string& folder = Startup().SupportFolder;
    // Held before it is marked, so that a marked folder always has had its holder.
    SupportFolderHold() = script::UniqueHandle(CreateFileA(RemoveBackslash(folder).c_str(), GENERIC_READ,
                                                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                                           FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!SupportFolderHold()) return;
    script::UniqueHandle mark(CreateFileA((folder + kRunMark).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
}

void RemoveStaleSupportFolders(const std::string& tempFolder) {
    if (tempFolder.empty()) return;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((tempFolder + "kvt*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::string name = found.cFileName;
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !IsSupportFolderName(name)) continue;
        const std::string folder = tempFolder + name + "\\";
        if (FileExistsAnsi(folder + kRunMark) && NobodyHolds(folder)) RemoveFolderTree(folder);
    } while (FindNextFileA(search, &found));
    FindClose(search);
}
