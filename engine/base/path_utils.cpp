/*
 * Path, folder and command line helpers that give ANSI paths even for names the ANSI code page
 * cannot hold. The common pattern is to ask Windows for the wide path, convert it, and take the
 * 8.3 short form when the conversion left a question mark, a character no file name can contain.
 * Windows 9x lacks most wide functions, so several helpers branch on IsWindowsNT or on a failed
 * wide call. The Windows, system and temp folders are read once into a shared record that
 * RefreshPathGlobals renews.
 */
#include "base/path_utils.h"
#include "base/system_libraries.h"

#include "base/os_identity.h"

#include <shlobj.h>

#include <memory>

namespace {

// Wide work buffers hold this many characters; every call is told the capacity.
constexpr DWORD kWideBufferChars = 16704;

// Owns one loaded library and frees it on every way out. Copying is deleted because two owners
// would free it twice. Function pointers taken from the library must not be used after this object
// is gone.
struct LibraryHandle {
    HMODULE handle;
    explicit LibraryHandle(const char* name) : handle(LoadSystemLibrary(name)) {}
    ~LibraryHandle() {
        if (handle) FreeLibrary(handle);
    }
    LibraryHandle(const LibraryHandle&) = delete;
    LibraryHandle& operator=(const LibraryHandle&) = delete;
};

// Owns a file search. A failed search is INVALID_HANDLE_VALUE and not null, so both the destructor
// and valid() compare with that value.
struct FindHandle {
    HANDLE handle;
    explicit FindHandle(HANDLE h) : handle(h) {}
    ~FindHandle() {
        if (handle != INVALID_HANDLE_VALUE) FindClose(handle);
    }
    bool valid() const { return handle != INVALID_HANDLE_VALUE; }
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;
};

template <typename Fn> Fn LookUp(HMODULE module, const char* name) {
    // Passing a missing library on as a missing function leaves callers one pointer to test.
    if (!module) return nullptr;
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Matches exactly "." and "..", not names such as ".config". Walks must skip both, or they would
// enter the same folder or its parent again without end.
bool IsDotEntry(const char* name) { return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)); }
bool IsDotEntry(const wchar_t* name) {
    return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
}

std::string WideToAnsi(const std::wstring& text) {
    if (text.empty()) return {};
    // The first call measures and the second fills. The length is passed explicitly, so no
    // terminator is counted into the result.
    int size = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), result.data(), size, nullptr, nullptr);
    return result;
}

bool HasSubstitution(const std::string& text) { return text.find('?') != std::string::npos; }

// The buffer starts zeroed, so a query that writes nothing gives an empty text, which AddBackslash
// leaves empty.
template <typename Query> std::string FolderWithBackslash(Query query) {
    char buffer[MAX_PATH + 1] = {};
    query(buffer, MAX_PATH);
    return AddBackslash(buffer);
}

PathUnitGlobals ReadPathGlobals() {
    PathUnitGlobals globals;
    globals.WindowsDir = FolderWithBackslash(GetWindowsDirectoryA);
    globals.SystemDir = FolderWithBackslash(GetSystemDirectoryA);
    globals.TempDir = SafeTempPath();
    // A flag for registry calls: on 64-bit Windows it selects the 32-bit view, elsewhere it adds
    // nothing.
    globals.UtilRegistryView = IsRunningOnWow64() ? KEY_WOW64_32KEY : 0;
    return globals;
}

// Filled at first use. A refresh assigns into this same object, so references handed out by
// PathGlobals stay valid and show the new values.
PathUnitGlobals& MutableGlobals() {
    static PathUnitGlobals globals = ReadPathGlobals();
    return globals;
}

// Splits "C:\dir\*.txt" into "C:\dir\" and "*.txt".
void SplitMask(const std::string& mask, std::string& folder, std::string& pattern) {
    folder = ExtractFilePath(mask);
    pattern = ExtractFileName(mask);
}

// Adds the matching files of the subfolders first, then those of the folder itself. The folder
// must be empty or end with a backslash, because the pattern and the names are appended to it
// directly.
void CollectFiles(const std::string& folder, const std::string& pattern, bool recurse, PathList& out) {
    if (recurse) {
        // Subfolders need a listing of their own, since a pattern such as *.txt would not match
        // their names.
        for (const std::string& sub : ListSubFolders(folder, false))
            CollectFiles(AddBackslash(sub), pattern, true, out);
    }
    WIN32_FIND_DATAA data;
    FindHandle find(FindFirstFileA((folder + pattern).c_str(), &data));
    if (!find.valid()) return;
    do {
        if (IsDotEntry(data.cFileName) || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        out.push_back(folder + data.cFileName);
    } while (FindNextFileA(find.handle, &data));
}

// The wide counterpart of CollectFiles. The folder travels down as ANSI text and is widened again
// at each level, so every part of it must survive that round trip; the short names chosen below
// see to that.
void CollectShortNames(const std::string& folder, const std::string& pattern, bool recurse, PathList& out) {
    std::wstring wideFolder = AnsiToWideCP(folder, CP_ACP);
    if (recurse) {
        WIN32_FIND_DATAW data;
        FindHandle find(FindFirstFileW((wideFolder + L"*").c_str(), &data));
        if (find.valid()) {
            do {
                if (IsDotEntry(data.cFileName) || !IsWalkableFolder(data.dwFileAttributes)) continue;
                std::string name = WideToAnsi(data.cFileName);
                // A name with characters outside the code page is replaced by its 8.3 name.
                // Volumes may have none, and then the converted name stays.
                if (HasSubstitution(name) && data.cAlternateFileName[0]) name = WideToAnsi(data.cAlternateFileName);
                CollectShortNames(folder + name + "\\", pattern, true, out);
            } while (FindNextFileW(find.handle, &data));
        }
    }
    WIN32_FIND_DATAW data;
    FindHandle find(FindFirstFileW((wideFolder + AnsiToWideCP(pattern, CP_ACP)).c_str(), &data));
    if (!find.valid()) return;
    do {
        if (IsDotEntry(data.cFileName) || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        // Every file is reported by its short path where there is one, not only those whose names
        // lose characters.
        std::string shortName = WideToShortAnsiPath(wideFolder + data.cFileName);
        out.push_back(shortName.empty() ? folder + WideToAnsi(data.cFileName) : shortName);
    } while (FindNextFileW(find.handle, &data));
}

} // namespace

const PathUnitGlobals& PathGlobals() { return MutableGlobals(); }
void RefreshPathGlobals() { MutableGlobals() = ReadPathGlobals(); }

// An empty text stays empty: turning it into "\" would change "no folder" into the root of the
// current drive.
std::string AddBackslash(const std::string& text) {
    if (text.empty() || text.back() == '\\') return text;
    return text + '\\';
}

std::string RemoveBackslash(const std::string& text) {
    if (!text.empty() && text.back() == '\\') return text.substr(0, text.size() - 1);
    return text;
}

std::string ExtractFilePath(const std::string& path) {
    // The colon counts as a separator too, and the separator stays with the folder: "C:a.txt"
    // splits into "C:" and "a.txt". A forward slash does not separate.
    size_t pos = path.find_last_of("\\:");
    return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
}

std::string ExtractFileName(const std::string& path) {
    size_t pos = path.find_last_of("\\:");
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

std::string ExtractFileNameNoExt(const std::string& path) {
    std::string name = ExtractFileName(path);
    // Only the last dot counts, and only within the name: "C:\v1.2\data.tar.gz" gives "data.tar".
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string ExtractFileExtNoDot(const std::string& path) {
    std::string name = ExtractFileName(path);
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

bool AnsiDirExists(const std::string& path) {
    // Sets the whole process to read narrow file names in the ANSI code page and not the OEM one,
    // which is how the texts here are encoded.
    SetFileApisToANSI();
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Creates missing parents first. For "C:\a\b" it steps up to "C:\a", stops there because the next
// parent is the bare drive "C:", then creates "C:\a" and "C:\a\b". Failures are not reported;
// AnsiDirExists tells whether the folder is there afterwards.
void AnsiForceDirs(const std::string& path) {
    SetFileApisToANSI();
    std::string folder = RemoveBackslash(path);
    if (folder.empty() || AnsiDirExists(folder)) return;
    std::string parent = RemoveBackslash(ExtractFilePath(folder));
    if (!parent.empty() && parent != folder && parent.back() != ':') AnsiForceDirs(parent);
    CreateDirectoryA(folder.c_str(), nullptr);
}

// Leaves out junctions and other reparse points, which could lead a walk out of its tree or round
// in a circle.
bool IsWalkableFolder(DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Deletes the content but keeps the folder itself. Without recurse, subfolders stay untouched.
// Files that cannot be deleted are passed over, and the folders that hold them then remain as
// well.
void EmptyFolderTree(const std::string& folder, bool recurse) {
    std::string base = AddBackslash(folder);
    // An empty name would make the search pattern "*" and so empty the current directory.
    if (base.empty()) return;
    WIN32_FIND_DATAA data;
    FindHandle find(FindFirstFileA((base + "*").c_str(), &data));
    if (!find.valid()) return;
    do {
        if (IsDotEntry(data.cFileName)) continue;
        std::string full = base + data.cFileName;
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            // DeleteFile refuses read-only files, so the attributes are cleared first.
            SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileA(full.c_str());
        } else if (recurse) {
            // A link to a folder is removed as a link; what it points to is not ours to empty.
            if (IsWalkableFolder(data.dwFileAttributes)) EmptyFolderTree(full, true);
            SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
            RemoveDirectoryA(full.c_str());
        }
    } while (FindNextFileA(find.handle, &data));
}

bool DeleteFileOnReboot(const std::string& path) {
    // With no target name, the delayed move is a deletion at the next start of Windows.
    if (IsWindowsNT()) return MoveFileExA(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != 0;
    // Windows 9x handles wininit.ini before long file names are available, so the entry needs the
    // short path. The long path is used only when no short one can be had.
    char shortPath[1024] = {};
    if (!GetShortPathNameA(path.c_str(), shortPath, sizeof shortPath)) lstrcpynA(shortPath, path.c_str(), sizeof shortPath);
    std::string ini = PathGlobals().WindowsDir + "wininit.ini";
    return WritePrivateProfileStringA("Rename", "NUL", shortPath, ini.c_str()) != 0;
}

int64_t DiskFreeBytes(const std::string& path) {
    // The root of the drive or UNC share the path lies on.
    std::string root;
    if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
        size_t server = path.find('\\', 2);
        size_t share = server == std::string::npos ? std::string::npos : path.find('\\', server + 1);
        // "\\server\share\dir" is cut to "\\server\share\". A path that ends at the share gets the
        // closing backslash that the query expects.
        root = share == std::string::npos ? AddBackslash(path) : path.substr(0, share + 1);
    } else if (path.size() >= 2 && path[1] == ':') {
        root = path.substr(0, 2) + "\\";
    } else {
        root = path;
    }
    uint64_t available = 0, total = 0;
    // A failed query counts as no free space.
    if (!QueryDiskSpace(root, available, total)) return 0;
    return static_cast<int64_t>(available);
}

bool QueryDiskSpace(const std::string& root, uint64_t& available, uint64_t& total) {
    using FreeSpaceExFn = BOOL(WINAPI*)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);
    // Looked up once, because the first Windows 95 lacks this function; the older call below takes
    // its place there.
    static const auto freeSpaceEx = reinterpret_cast<FreeSpaceExFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetDiskFreeSpaceExA")));
    if (freeSpaceEx) {
        ULARGE_INTEGER free{}, size{};
        // The first value is the space open to the calling user, which quotas can make smaller
        // than the free space of the disk.
        if (!freeSpaceEx(root.c_str(), &free, &size, nullptr)) return false;
        available = free.QuadPart;
        total = size.QuadPart;
        return true;
    }
    DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
    if (!GetDiskFreeSpaceA(root.c_str(), &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters))
        return false;
    // Widened to 64 bits before multiplying: 2,000,000 free clusters of 8 sectors with 512 bytes
    // make 8,192,000,000 bytes, more than 32 bits hold.
    const uint64_t clusterBytes = static_cast<uint64_t>(sectorsPerCluster) * bytesPerSector;
    available = clusterBytes * freeClusters;
    total = clusterBytes * clusters;
    return true;
}

PathList ListFilesRecursive(const std::string& mask, bool recurse) {
    std::string folder, pattern;
    SplitMask(mask, folder, pattern);
    PathList result;
    CollectFiles(folder, pattern, recurse, result);
    return result;
}

PathList FindFilesByMask(const std::string& mask, bool recurse) { return ListFilesRecursive(mask, recurse); }

// Lists folders by full path without a closing backslash. With recurse, the folders inside one
// come before it, so the list can be worked through in order when deleting.
PathList ListSubFolders(const std::string& folder, bool recurse) {
    std::string base = AddBackslash(folder);
    PathList result;
    WIN32_FIND_DATAA data;
    FindHandle find(FindFirstFileA((base + "*").c_str(), &data));
    if (!find.valid()) return result;
    do {
        if (IsDotEntry(data.cFileName) || !IsWalkableFolder(data.dwFileAttributes)) continue;
        std::string sub = base + data.cFileName;
        if (recurse) {
            PathList inner = ListSubFolders(sub, true);
            result.insert(result.end(), inner.begin(), inner.end());
        }
        result.push_back(sub);
    } while (FindNextFileA(find.handle, &data));
    return result;
}

// Splits at blanks and control characters outside quotes. Quotes are dropped wherever they stand,
// so a"b c"d is one argument, ab cd, and "" is an empty one. A backslash has no special meaning.
template <typename Char> std::vector<std::basic_string<Char>> SplitArgs(const std::basic_string<Char>& line) {
    std::vector<std::basic_string<Char>> args;
    size_t pos = 0;
    while (true) {
        while (pos < line.size() && line[pos] > 0 && line[pos] <= ' ') ++pos;
        if (pos >= line.size()) break;
        std::basic_string<Char> arg;
        bool quoted = false;
        // The test for > 0 matters for narrow text: where char is signed, bytes from 0x80 up are
        // negative and would otherwise count as blanks, splitting arguments at accented letters.
        while (pos < line.size() && (quoted || !(line[pos] > 0 && line[pos] <= ' '))) {
            if (line[pos] == '"') quoted = !quoted;
            else arg += line[pos];
            ++pos;
        }
        args.push_back(arg);
    }
    return args;
}

std::vector<std::string> SplitCommandLine(const std::string& commandLine) { return SplitArgs(commandLine); }
std::vector<std::wstring> SplitCommandLine(const std::wstring& commandLine) { return SplitArgs(commandLine); }

// Index 0 is the program's own path, taken from the system and not from the command line, where it
// may lack a folder or extension.
std::string ShortParamStr(int index) {
    if (index == 0) return SafeModuleFileName();
    std::vector<std::wstring> args = SplitCommandLine(std::wstring(GetCommandLineW()));
    if (index < 0 || static_cast<size_t>(index) >= args.size()) return {};
    std::string arg = WideToAnsi(args[index]);
    // When the argument names no existing file, there is no short form and the converted text is
    // returned, question marks included.
    if (HasSubstitution(arg)) {
        std::string shortForm = WideToShortAnsiPath(args[index]);
        if (!shortForm.empty()) return shortForm;
    }
    return arg;
}

std::string SafeParamStr(int index) {
    if (IsWindowsNT()) return ShortParamStr(index);
    if (index == 0) return SafeModuleFileName();
    std::vector<std::string> args = SplitCommandLine(std::string(GetCommandLineA()));
    if (index < 0 || static_cast<size_t>(index) >= args.size()) return {};
    return args[index];
}

// Stops at the first empty text, which is what SafeParamStr gives past the last argument. Argument
// 0 is not counted.
int SafeParamCount() {
    int count = 0;
    while (!SafeParamStr(count + 1).empty()) ++count;
    return count;
}

// Empty when the path does not exist or has no usable short form, so callers need a fallback.
std::string WideToShortAnsiPath(const std::wstring& path) {
    std::unique_ptr<wchar_t[]> buffer(new wchar_t[kWideBufferChars]);
    DWORD length = GetShortPathNameW(path.c_str(), buffer.get(), kWideBufferChars);
    // When the buffer is too small, the call returns the size it needs, so a length at or above
    // the capacity means nothing usable was written.
    if (length == 0 || length >= kWideBufferChars) return {};
    return WideToAnsi(std::wstring(buffer.get(), length));
}

std::wstring WideModuleFileName() {
    std::unique_ptr<wchar_t[]> wide(new wchar_t[kWideBufferChars]);
    const DWORD length = GetModuleFileNameW(nullptr, wide.get(), kWideBufferChars);
    if (length == 0 || length >= kWideBufferChars) return {};
    return std::wstring(wide.get(), length);
}

// Gives the path of a file beside the program with the same base name: for C:\App\Setup.exe and
// ".ini" it is C:\App\Setup.ini. The extension is passed with its dot.
std::string SafeSiblingPath(const std::string& extension) {
    std::wstring path = WideModuleFileName();
    if (path.empty()) {
        // Windows 9x has no wide module name, and no path there leaves the ANSI code page.
        const std::string ansi = SafeModuleFileName();
        return ExtractFilePath(ansi) + ExtractFileNameNoExt(ansi) + extension;
    }
    const size_t name = path.find_last_of(L"\\:");
    const size_t dot = path.rfind(L'.');
    // A dot counts only behind the last separator; in "C:\app.v2\setup" it belongs to the folder,
    // and cutting there would lose the file name.
    if (dot != std::wstring::npos && (name == std::wstring::npos || dot > name)) path.resize(dot);
    path += AnsiToWideCP(extension, CP_ACP);
    const std::string ansi = WideToAnsi(path);
    if (!HasSubstitution(ansi)) return ansi;
    // Only an existing file has a short form; a missing one keeps a name that is found nowhere.
    const std::string shortForm = WideToShortAnsiPath(path);
    return shortForm.empty() ? ansi : shortForm;
}

std::string SafeTempPath() {
    std::unique_ptr<wchar_t[]> wide(new wchar_t[kWideBufferChars]);
    const DWORD length = GetTempPathW(kWideBufferChars, wide.get());
    // This error marks Windows 9x, where the wide function is only a stub. Other failures give an
    // empty result.
    if (length == 0 && GetLastError() == ERROR_CALL_NOT_IMPLEMENTED) {
        char ansi[MAX_PATH + 1] = {};
        const DWORD ansiLength = GetTempPathA(MAX_PATH, ansi);
        return ansiLength == 0 || ansiLength >= MAX_PATH ? std::string() : AddBackslash(ansi);
    }
    if (length == 0 || length >= kWideBufferChars) return {};
    const std::wstring path(wide.get(), length);
    std::string ansi = WideToAnsi(path);
    // The short form also helps when the path is too long, as callers work with buffers of
    // MAX_PATH. If even that does not fit or still holds a question mark, the result is empty.
    if (HasSubstitution(ansi) || ansi.size() >= MAX_PATH) ansi = WideToShortAnsiPath(path);
    if (HasSubstitution(ansi) || ansi.size() >= MAX_PATH) return {};
    return AddBackslash(ansi);
}

std::string SafeModuleFileName() {
    char buffer[MAX_PATH * 4];
    SafeGetModuleFileName(buffer, sizeof buffer);
    return buffer;
}

// Fills the buffer with the program's path and ends it with a zero in both outcomes. A path that
// is too long is cut to size - 1 characters.
DWORD SafeGetModuleFileName(char* buffer, DWORD size) {
    if (size == 0) return ERROR_INSUFFICIENT_BUFFER;
    std::string path(MAX_PATH * 4, '\0');
    DWORD length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(length);
    // The short path replaces the converted one only if it was found, so a failure here keeps the
    // first result.
    if (IsWindowsNT() && HasSubstitution(path)) {
        std::unique_ptr<wchar_t[]> wide(new wchar_t[kWideBufferChars]);
        DWORD wideLength = GetModuleFileNameW(nullptr, wide.get(), kWideBufferChars);
        std::string shortForm = WideToShortAnsiPath(std::wstring(wide.get(), wideLength));
        if (!shortForm.empty()) path = shortForm;
    }
    if (path.size() + 1 > size) {
        memcpy(buffer, path.data(), size - 1);
        buffer[size - 1] = 0;
        return ERROR_INSUFFICIENT_BUFFER;
    }
    memcpy(buffer, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
}

// Asks the narrow function first and repeats the question with the wide one on NT when the answer
// lost characters or names no existing folder. The library stays loaded until the function
// returns, as both pointers lead into it.
bool GetSpecialFolderPath(int csidl, std::string& path) {
    using GetFolderPathA = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPSTR);
    using GetFolderPathW = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPWSTR);
    LibraryHandle shfolder("shfolder.dll");
    auto getA = LookUp<GetFolderPathA>(shfolder.handle, "SHGetFolderPathA");
    if (!getA) return false;
    char buffer[MAX_PATH + 1] = {};
    HRESULT result = getA(nullptr, csidl, nullptr, 0, buffer);
    // Other failures pass this test but leave the zeroed buffer empty, and the final check on the
    // path turns them into false.
    bool found = result != S_FALSE && result != E_INVALIDARG;
    path = found ? buffer : "";
    if (IsWindowsNT() && (HasSubstitution(path) || !AnsiDirExists(path))) {
        auto getW = LookUp<GetFolderPathW>(shfolder.handle, "SHGetFolderPathW");
        if (getW) {
            wchar_t wide[MAX_PATH + 1] = {};
            HRESULT wideResult = getW(nullptr, csidl, nullptr, 0, wide);
            if (wideResult != E_FAIL && wideResult != E_INVALIDARG) {
                std::string shortForm = WideToShortAnsiPath(wide);
                path = shortForm.empty() ? WideToAnsi(wide) : shortForm;
                found = true;
            }
        }
    }
    return found && !path.empty();
}

bool SafePathFromIDList(const void* idList, std::string& dest) {
    auto list = static_cast<LPCITEMIDLIST>(idList);
    char buffer[MAX_PATH + 1] = {};
    SHGetPathFromIDListA(list, buffer);
    dest = buffer;
    // The narrow answer is final on Windows 9x, or when it kept all its characters and the folder
    // exists.
    if (!IsWindowsNT() || (!HasSubstitution(dest) && AnsiDirExists(dest))) return !dest.empty();
    using PathFromIdListW = BOOL(WINAPI*)(LPCITEMIDLIST, LPWSTR);
    // shell32.dll is already loaded, since SHGetPathFromIDListA above comes from it, so there is
    // nothing to load or free.
    auto getW = LookUp<PathFromIdListW>(GetModuleHandleA("shell32.dll"), "SHGetPathFromIDListW");
    if (!getW) {
        dest.clear();
        return false;
    }
    wchar_t wide[MAX_PATH + 1] = {};
    getW(list, wide);
    std::string shortForm = WideToShortAnsiPath(wide);
    dest = shortForm.empty() ? WideToAnsi(wide) : shortForm;
    return !dest.empty();
}

bool WideFileExists(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Measures, then converts. An unknown code page gives a size of 0 and so an empty text.
std::wstring AnsiToWideCP(const std::string& text, UINT codePage) {
    if (text.empty()) return {};
    int size = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), result.data(), size);
    return result;
}

// Turns a short path back into its long form, or with nameOnly into just the last name as stored
// on disk. The path must exist. The result is empty on any failure, including systems without
// GetLongPathNameW.
std::wstring WideLongPathName(const std::string& path, bool nameOnly) {
    using LongPathNameW = DWORD(WINAPI*)(LPCWSTR, LPWSTR, DWORD);
    auto getLong = LookUp<LongPathNameW>(GetModuleHandleA("kernel32.dll"), "GetLongPathNameW");
    if (!getLong) return {};
    std::unique_ptr<wchar_t[]> buffer(new wchar_t[kWideBufferChars]);
    DWORD length = getLong(AnsiToWideCP(path, CP_ACP).c_str(), buffer.get(), kWideBufferChars);
    if (length == 0 || length >= kWideBufferChars) return {};
    std::wstring result(buffer.get(), length);
    if (!nameOnly) return result;
    WIN32_FIND_DATAW data;
    FindHandle find(FindFirstFileW(result.c_str(), &data));
    return find.valid() ? std::wstring(data.cFileName) : std::wstring();
}

PathList FindFilesShortNames(const std::string& mask, bool recurse) {
    if (!IsWindowsNT()) return ListFilesRecursive(mask, recurse);
    std::string folder, pattern;
    SplitMask(mask, folder, pattern);
    PathList result;
    CollectShortNames(folder, pattern, recurse, result);
    return result;
}

bool BrowseForFolderDlg(const std::string& title, const std::wstring& rootFolder, std::string& folder, HWND owner) {
    // The new dialog style needs OLE on the calling thread.
    OleInitialize(nullptr);
    BROWSEINFOA info{};
    info.hwndOwner = owner;
    info.lpszTitle = title.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    LPITEMIDLIST root = nullptr;
    if (!rootFolder.empty()) {
        IShellFolder* desktop = nullptr;
        if (SUCCEEDED(SHGetDesktopFolder(&desktop))) {
            // ParseDisplayName takes a writable buffer, so it gets a copy. If it fails, root stays
            // null and the dialog starts from the desktop.
            std::wstring name = rootFolder;
            desktop->ParseDisplayName(owner, nullptr, name.data(), nullptr, &root, nullptr);
            desktop->Release();
        }
        info.pidlRoot = root;
    }
    LPITEMIDLIST chosen = SHBrowseForFolderA(&info);
    folder.clear();
    if (chosen) {
        SafePathFromIDList(chosen, folder);
        // The shell allocates id lists with the COM task allocator, and the caller has to free
        // both the chosen one and the root.
        CoTaskMemFree(chosen);
    }
    if (root) CoTaskMemFree(root);
    // True means the user picked an item; folder is still empty when that item has no file system
    // path.
    return chosen != nullptr;
}

int GetScreenDPI() {
    HDC screen = GetDC(nullptr);
    if (!screen) return -1;
    int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi;
}

// Goes through CurrentOs, so an overridden identity applies here too.
bool IsRunningOnWow64() { return CurrentOs().wow64; }
