#include "base/file_bytes.h"

#include "base/win_handles.h"

#include <windows.h>

FileRead ReadFileBytes(const std::string& path, std::string& bytes) {
    script::UniqueHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return FileRead::CannotOpen;
    LARGE_INTEGER size{};
    DWORD high = 0;
    size.LowPart = GetFileSize(file.get(), &high);
    size.HighPart = static_cast<LONG>(high);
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
