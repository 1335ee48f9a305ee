/*
 * Switches NTFS compression of a file or folder on or off by sending a control code through an
 * open handle, after telling the watcher, if one is set.
 */
#include "services/ntfs_compression.h"

#include "base/win_handles.h"

#include <windows.h>

namespace {

constexpr DWORD kSetCompressionControl = 0x9C040;  // FSCTL_SET_COMPRESSION
constexpr uint16_t kCompressionNone = 0;
// LZNT1, the one format NTFS compresses with.
constexpr uint16_t kCompressionStandard = 2;

NtfsCompressionWatcher& Watcher() {
    static NtfsCompressionWatcher watcher;
    return watcher;
}

} // namespace

bool SetCompressionState(const std::string& path, uint16_t format) {
    // Backup semantics open folders too.
    script::UniqueHandle item(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    // An item that is already open for writing elsewhere fails here, because the open shares
    // reading only.
    if (!item) return false;
    DWORD returned = 0;
    return DeviceIoControl(item.get(), kSetCompressionControl, &format, sizeof format, nullptr, 0, &returned,
                           nullptr) != FALSE;
}

void WatchNtfsCompression(NtfsCompressionWatcher watcher) { Watcher() = std::move(watcher); }

void SetNtfsCompression(const std::string& path, bool compress) {
    // Calling an empty std::function throws, hence the test first.
    if (Watcher()) Watcher()(path, compress);
    SetCompressionState(path, compress ? kCompressionStandard : kCompressionNone);
}
