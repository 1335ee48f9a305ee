// The library's file calls, on the road the running system has. NT takes wide paths as they are; Windows
// 95, 98 and ME export the wide file calls only as stubs that fail, so there every path goes through the
// ANSI call in the ANSI code page (a name that page cannot show fails there as an invalid name).
#pragma once

#include <windows.h>

#include <string>

namespace kvt::archive {

// True on Windows 95, 98 and ME.
bool OnAnsiFileRoad();

HANDLE OpenPath(const std::wstring& path, DWORD access, DWORD share, DWORD disposition, DWORD flags);
DWORD PathAttributes(const std::wstring& path);
bool SetPathAttributes(const std::wstring& path, DWORD attributes);
bool CreateFolderAt(const std::wstring& path);
bool DeletePath(const std::wstring& path);
// Gives a file a new name; fails where the new name is taken.
bool MovePath(const std::wstring& from, const std::wstring& to);
// Moves a file over an existing one. Windows 95 has no replacing move: there the old file goes first,
// which leaves a short moment without either name but never a half-written file.
bool MovePathOver(const std::wstring& from, const std::wstring& to);
// The facts of what lies at path (attributes, times, size), as a search finds them.
bool FindPath(const std::wstring& path, WIN32_FIND_DATAW& found);
// The full form of path; empty when the system cannot resolve it.
std::wstring FullPathOf(const std::wstring& path);

} // namespace kvt::archive
