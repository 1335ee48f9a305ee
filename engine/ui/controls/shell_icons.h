// The shell's small icons for files, folders and drives: indexes into the system image list, which the
// shell owns and shares with every program (never destroyed here).
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <string>

namespace ui {

HIMAGELIST SystemSmallImageList();
// The icon of an existing path; open asks for the opened-folder picture. -1 when the shell has none.
int ShellIconIndex(const std::string& path, bool open = false);
// The name the shell shows for a path (a drive's label with its letter, a folder's name).
std::string ShellDisplayName(const std::string& path);

} // namespace ui
