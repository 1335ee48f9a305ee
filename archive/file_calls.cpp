/*
 * Turns the library's wide paths into Win32 file calls, choosing the A or the W form on each call
 * by asking OnAnsiFileRoad. Results come back almost raw, and the reason for a failure stays in
 * GetLastError. The extractor reads that code right after a failed call to tell a taken name from
 * a missing parent, so no other system call may slip in between.
 */
#include "file_calls.h"

#include "archive_file.h"

namespace kvt::archive {

bool OnAnsiFileRoad() {
    // The high bit of the version is set on the Windows 9x family only.
    static const bool ansi = (GetVersion() & 0x80000000u) != 0;
    return ansi;
}

// The caller owns the handle. Failure is INVALID_HANDLE_VALUE, not null.
HANDLE OpenPath(const std::wstring& path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
    // Windows 9x knows no sharing for deletion and refuses the whole call when it is asked for.
    if (OnAnsiFileRoad())
        return CreateFileA(WideToAnsi(path).c_str(), access, share & ~FILE_SHARE_DELETE, nullptr, disposition,
                           flags, nullptr);
    return CreateFileW(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
}

// On failure this is INVALID_FILE_ATTRIBUTES, which has every bit set, the directory bit too:
// compare with it before testing a flag.
DWORD PathAttributes(const std::wstring& path) {
    if (OnAnsiFileRoad()) return GetFileAttributesA(WideToAnsi(path).c_str());
    return GetFileAttributesW(path.c_str());
}

bool SetPathAttributes(const std::wstring& path, DWORD attributes) {
    if (OnAnsiFileRoad()) return SetFileAttributesA(WideToAnsi(path).c_str(), attributes) != FALSE;
    return SetFileAttributesW(path.c_str(), attributes) != FALSE;
}

// Makes one level only; EnsureFolder relies on ERROR_PATH_NOT_FOUND to learn that the parent is
// missing.
bool CreateFolderAt(const std::wstring& path) {
    if (OnAnsiFileRoad()) return CreateDirectoryA(WideToAnsi(path).c_str(), nullptr) != FALSE;
    return CreateDirectoryW(path.c_str(), nullptr) != FALSE;
}

bool DeletePath(const std::wstring& path) {
    if (OnAnsiFileRoad()) return DeleteFileA(WideToAnsi(path).c_str()) != FALSE;
    return DeleteFileW(path.c_str()) != FALSE;
}

bool MovePath(const std::wstring& from, const std::wstring& to) {
    if (OnAnsiFileRoad()) return MoveFileA(WideToAnsi(from).c_str(), WideToAnsi(to).c_str()) != FALSE;
    return MoveFileW(from.c_str(), to.c_str()) != FALSE;
}

bool MovePathOver(const std::wstring& from, const std::wstring& to) {
    using MoveExFn = BOOL(WINAPI*)(LPCWSTR, LPCWSTR, DWORD);
    // Looked up at run time, so a kernel32 without the export leaves a null pointer here instead
    // of stopping the library from loading.
    static const auto moveEx = reinterpret_cast<MoveExFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "MoveFileExW")));
    if (!OnAnsiFileRoad() && moveEx && moveEx(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    // The result can be ignored: if the old file is still there, MovePath fails on the taken name
    // and reports it.
    DeletePath(to);
    return MovePath(from, to);
}

bool FindPath(const std::wstring& path, WIN32_FIND_DATAW& found) {
    if (!OnAnsiFileRoad()) {
        HANDLE search = FindFirstFileW(path.c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) return false;
        FindClose(search);
        return true;
    }
    WIN32_FIND_DATAA ansi{};
    HANDLE search = FindFirstFileA(WideToAnsi(path).c_str(), &ansi);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    // The two structures differ in the character type of their names, so fields are copied singly;
    // cFileName stays empty on this road.
    found = WIN32_FIND_DATAW{};
    found.dwFileAttributes = ansi.dwFileAttributes;
    found.ftCreationTime = ansi.ftCreationTime;
    found.ftLastAccessTime = ansi.ftLastAccessTime;
    found.ftLastWriteTime = ansi.ftLastWriteTime;
    found.nFileSizeHigh = ansi.nFileSizeHigh;
    found.nFileSizeLow = ansi.nFileSizeLow;
    return true;
}

std::wstring FullPathOf(const std::wstring& path) {
    if (OnAnsiFileRoad()) {
        const std::string ansi = WideToAnsi(path);
        DWORD length = GetFullPathNameA(ansi.c_str(), 0, nullptr, nullptr);
        if (length == 0) return {};
        std::string full(length, '\0');
        length = GetFullPathNameA(ansi.c_str(), length, full.data(), nullptr);
        full.resize(length);
        return AnsiToWide(full);
    }
    DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (length == 0) return {};
    std::wstring full(length, L'\0');
    // The first call counts the terminating null, this one does not: "C:\a" gives 5, then 4. A
    // failure here gives 0 and so the empty string.
    length = GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
    full.resize(length);
    return full;
}

} // namespace kvt::archive
