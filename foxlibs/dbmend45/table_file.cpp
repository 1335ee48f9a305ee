/*
 * Wraps one Windows file handle for the header check. Open comes first, then LockProbeByte if
 * wanted; reads and writes name their own offset, so they share no file position and may come in
 * any order. The destructor releases what was taken.
 */
#include "table_file.h"

namespace dbmend {
namespace {

constexpr DWORD kProbeOffset = 0x7FFFFFFE;
constexpr int kLockAttemptsAtOnce = 2;
constexpr int kLockAttemptsAfterPause = 4;
constexpr DWORD kLockPauseMs = 2;

// Splits a 64-bit offset into the two halves Windows wants.
OVERLAPPED At(uint64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
}

} // namespace

TableFile::~TableFile() {
    if (handle_ == INVALID_HANDLE_VALUE) return;
    if (locked_) UnlockFile(handle_, kProbeOffset, 0, 1, 0);
    CloseHandle(handle_);
}

bool TableFile::Open(const std::string& path) {
    handle_ = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_RANDOM_ACCESS, nullptr);
    return handle_ != INVALID_HANDLE_VALUE;
}

bool TableFile::LockProbeByte() {
    // The first two attempts follow at once; up to four more each wait 2 ms first, so a briefly
    // held lock is outlasted.
    for (int attempt = 0; attempt < kLockAttemptsAtOnce + kLockAttemptsAfterPause; ++attempt) {
        if (attempt >= kLockAttemptsAtOnce) Sleep(kLockPauseMs);
        if (LockFile(handle_, kProbeOffset, 0, 1, 0)) {
            locked_ = true;
            return true;
        }
    }
    return false;
}

size_t TableFile::ReadAt(uint64_t offset, void* buffer, size_t size) {
    OVERLAPPED at = At(offset);
    DWORD read = 0;
    // A failed read and one at the end of the file both answer 0.
    if (!ReadFile(handle_, buffer, static_cast<DWORD>(size), &read, &at)) return 0;
    return read;
}

bool TableFile::WriteAt(uint64_t offset, const void* buffer, size_t size) {
    OVERLAPPED at = At(offset);
    DWORD written = 0;
    // A short write counts as a failure.
    return WriteFile(handle_, buffer, static_cast<DWORD>(size), &written, &at) && written == size;
}

uint64_t TableFile::Length() {
    LARGE_INTEGER size{};
    return GetFileSizeEx(handle_, &size) ? static_cast<uint64_t>(size.QuadPart) : 0;
}

// Searches the directory without opening the file, so a memo held exclusively elsewhere still
// counts as present.
bool FileExists(const std::string& path) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return true;
}

} // namespace dbmend
