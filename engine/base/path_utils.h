// Path texts, folders and file lists shared by the whole engine.
// Paths are ANSI texts. Where the ANSI form of a path the system hands back holds "?", the path could not
// be represented in the ANSI code page: the helpers then ask the wide API and hand back the 8.3 short form.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

using PathList = std::vector<std::string>;

// Folders read once when the path unit starts (each with a trailing backslash).
struct PathUnitGlobals {
    std::string WindowsDir;
    std::string SystemDir;
    std::string TempDir;
    // Registry view bits for the engine's own raw reads: KEY_WOW64_32KEY under WOW64, else 0.
    REGSAM UtilRegistryView = 0;
};
const PathUnitGlobals& PathGlobals();
// Re-reads the globals (after a test changed the OS identity).
void RefreshPathGlobals();

// Pure path texts.
std::string AddBackslash(const std::string& text);
inline std::string AppendBackslash(const std::string& text) { return AddBackslash(text); }
inline std::string AppendPathDelimiter(const std::string& text) { return AddBackslash(text); }
std::string RemoveBackslash(const std::string& text);
std::string ExtractFileNameNoExt(const std::string& path);
inline std::string GetFileBaseName(const std::string& path) { return ExtractFileNameNoExt(path); }
std::string ExtractFileExtNoDot(const std::string& path);
// Folder part of a path up to and including its last "\" or ":" (empty when there is none).
std::string ExtractFilePath(const std::string& path);
// Name part of a path after its last "\" or ":".
std::string ExtractFileName(const std::string& path);

// Files and folders.
bool AnsiDirExists(const std::string& path);
void AnsiForceDirs(const std::string& path);
void EmptyFolderTree(const std::string& folder, bool recurse);
bool DeleteFileOnReboot(const std::string& path);
int64_t DiskFreeBytes(const std::string& path);
// Free bytes for the caller and total bytes of the drive that root names. The extended query is looked up
// at run time (Windows 95 before OSR2 lacks it); without it the cluster counts give the figures.
bool QueryDiskSpace(const std::string& root, uint64_t& available, uint64_t& total);
PathList ListFilesRecursive(const std::string& mask, bool recurse);
PathList ListSubFolders(const std::string& folder, bool recurse);
PathList FindFilesByMask(const std::string& mask, bool recurse);

// A directory entry the recursive walks may descend into: a real folder, never a junction, symbolic link
// or other reparse point (those may lead outside the tree being walked or emptied).
bool IsWalkableFolder(DWORD attributes);

// Command-line arguments as the runtime splits them: blanks and control characters separate, double
// quotes group and are removed. Element 0 is the program as written on the command line.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);
std::vector<std::wstring> SplitCommandLine(const std::wstring& commandLine);

// Unicode fall-backs.
std::string SafeParamStr(int index);
std::string ShortParamStr(int index);
// Number of arguments after the program, up to the first empty one.
int SafeParamCount();
// Copies the executable's path into buffer (size characters with terminator); returns its length, or
// ERROR_INSUFFICIENT_BUFFER (122) when it had to be cut.
DWORD SafeGetModuleFileName(char* buffer, DWORD size);
std::string SafeModuleFileName();
// The running program's full path as the system holds it, in wide characters; empty on failure.
std::wstring WideModuleFileName();
// A file beside the running program named after the program's long name with `extension` (".res") in
// place of its own: the short form of that file when the long one cannot be written in the ANSI code page.
// The program's own 8.3 name is no base for it: "SETUP~1.res" is not the short name of "Setup.res".
std::string SafeSiblingPath(const std::string& extension);
// The user's temporary folder with one trailing backslash, in its 8.3 form when the long form cannot be
// written in the ANSI code page or does not fit MAX_PATH; empty when the system gives neither.
std::string SafeTempPath();
bool GetSpecialFolderPath(int csidl, std::string& path);
bool SafePathFromIDList(const void* idList, std::string& dest);
bool WideFileExists(const std::wstring& path);
// Creates the folder and every missing parent, for names the ANSI code page cannot hold.
void WideForceDirs(const std::wstring& path);
std::wstring AnsiToWideCP(const std::string& text, UINT codePage);
std::wstring WideLongPathName(const std::string& path, bool nameOnly);
PathList FindFilesShortNames(const std::string& mask, bool recurse);
bool BrowseForFolderDlg(const std::string& title, const std::wstring& rootFolder, std::string& folder, HWND owner);
// The 8.3 form of a wide path as ANSI text; empty when the system has none.
std::string WideToShortAnsiPath(const std::wstring& path);

// Other helpers.
int GetScreenDPI();
bool IsRunningOnWow64();
