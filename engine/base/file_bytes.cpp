/*
 * Moves whole files between disk and memory through Win32 handles. Each function reports the step
 * that failed and leaves its reason in GetLastError, so a caller must fetch that before its next
 * system call.
 */
#include "base/file_bytes.h"

#include "base/win_handles.h"

#include <windows.h>

#include <algorithm>

FileRead ReadFileBytes(const std::string& path, std::string& bytes) {
    script::UniqueHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return FileRead::CannotOpen;
    LARGE_INTEGER size{};
    DWORD high = 0;
    size.LowPart = GetFileSize(file.get(), &high);
    size.HighPart = static_cast<LONG>(high);
    // The size only decides how much to reserve. Reading goes on until ReadFile gives zero bytes,
    // so a failed size query costs no more than some reallocations.
    if (size.LowPart != INVALID_FILE_SIZE && size.QuadPart > 0)
        bytes.reserve(bytes.size() + static_cast<size_t>(size.QuadPart));
    char buffer[65536];
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr)) return FileRead::CannotRead;
        if (read == 0) return FileRead::Done;
        bytes.append(buffer, read);
    }
}

FileWrite WriteFileBytes(const std::string& path, std::string_view bytes) {
    script::UniqueHandle file(
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return FileWrite::CannotCreate;
    // In pieces: one WriteFile call takes at most a DWORD's count, and the system may write less than asked.
    constexpr size_t kPiece = 1u << 20;
    for (size_t done = 0; done < bytes.size();) {
        const DWORD piece = static_cast<DWORD>(std::min(bytes.size() - done, kPiece));
        DWORD written = 0;
        if (!WriteFile(file.get(), bytes.data() + done, piece, &written, nullptr)) return FileWrite::CannotWrite;
        if (written == 0) {
            // A write that succeeds with zero bytes leaves no error code and would keep this loop
            // running forever, so it becomes a failure with a code of its own.
            SetLastError(ERROR_WRITE_FAULT);
            return FileWrite::CannotWrite;
        }
        done += written;
    }
    return FileWrite::Done;
}
