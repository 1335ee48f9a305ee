/*
 * Asks the shell for its small image list, for icon indexes into that list and for display names;
 * a failed lookup gives -1 or the path itself.
 */
#include "ui/controls/shell_icons.h"

#include <shellapi.h>

namespace ui {

// With SHGFI_SYSICONINDEX the return value is the image list handle. It is fetched once, through
// the Windows folder, and kept for later calls.
HIMAGELIST SystemSmallImageList() {
    static HIMAGELIST list = [] {
        SHFILEINFOA info{};
        char windows[MAX_PATH] = {0};
        GetWindowsDirectoryA(windows, MAX_PATH);
        return reinterpret_cast<HIMAGELIST>(
            SHGetFileInfoA(windows, 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
    }();
    return list;
}

int ShellIconIndex(const std::string& path, bool open) {
    SHFILEINFOA info{};
    UINT flags = SHGFI_SYSICONINDEX | SHGFI_SMALLICON | (open ? SHGFI_OPENICON : 0);
    if (!SHGetFileInfoA(path.c_str(), 0, &info, sizeof info, flags)) return -1;
    return info.iIcon;
}

std::string ShellDisplayName(const std::string& path) {
    SHFILEINFOA info{};
    if (SHGetFileInfoA(path.c_str(), 0, &info, sizeof info, SHGFI_DISPLAYNAME) && info.szDisplayName[0])
        return info.szDisplayName;
    return path;
}

} // namespace ui
