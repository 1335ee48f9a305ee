// The floor of an extraction under this system: writes the files of a tree from memory with only the calls a
// minimal extractor cannot do without (each folder made once; per file one create with the attributes, the
// writes, the time set on the open handle, the close; at the end each folder's stored time, set through a
// handle of its own, since the files written into a folder change it), and prints the time it took, and the
// time up to the folder times. run-bench.sh hands it a manifest of the tree that kvt.lib extracts, so both
// write the same files and restore the same times.
// Usage: kvt_archive_floor <manifest> <destination>
// Manifest lines (UTF-8): relative path with backslashes, size, modification time as FILETIME ticks,
// attributes, separated by tabs; folders end with a backslash and have no size (a time of 0: none stored).
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct ManifestEntry {
    std::wstring path;
    bool folder = false;
    uint64_t size = 0;
    FILETIME time{};
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;
};

std::wstring FromUtf8(const std::string& text) {
    int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

std::vector<ManifestEntry> ReadManifest(const char* path, const std::wstring& destination) {
    std::vector<ManifestEntry> entries;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        size_t a = line.find('\t'), b = line.find('\t', a + 1), c = line.find('\t', b + 1);
        if (c == std::string::npos) continue;
        ManifestEntry entry;
        entry.path = destination + L"\\" + FromUtf8(line.substr(0, a));
        entry.folder = entry.path.back() == L'\\';
        if (entry.folder) entry.path.pop_back();
        entry.size = std::strtoull(line.c_str() + a + 1, nullptr, 10);
        uint64_t ticks = std::strtoull(line.c_str() + b + 1, nullptr, 10);
        entry.time.dwLowDateTime = static_cast<DWORD>(ticks);
        entry.time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
        entry.attributes = static_cast<DWORD>(std::strtoul(line.c_str() + c + 1, nullptr, 10));
        entries.push_back(std::move(entry));
    }
    return entries;
}

void SetFolderTimes(const std::vector<ManifestEntry>& entries) {
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (!it->folder || (it->time.dwLowDateTime == 0 && it->time.dwHighDateTime == 0)) continue;
        HANDLE folder = CreateFileW(it->path.c_str(), FILE_WRITE_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (folder == INVALID_HANDLE_VALUE) continue;
        SetFileTime(folder, nullptr, nullptr, &it->time);
        CloseHandle(folder);
    }
}

bool WriteTree(const std::wstring& destination, const std::vector<ManifestEntry>& entries) {
    std::vector<char> data(1 << 18, 'x');
    CreateDirectoryW(destination.c_str(), nullptr);
    for (const ManifestEntry& entry : entries) {
        if (entry.folder) {
            if (!CreateDirectoryW(entry.path.c_str(), nullptr)) return false;
            continue;
        }
        HANDLE file = CreateFileW(entry.path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, entry.attributes,
                                  nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        for (uint64_t left = entry.size; left > 0;) {
            DWORD chunk = static_cast<DWORD>(std::min<uint64_t>(left, data.size()));
            DWORD written = 0;
            if (!WriteFile(file, data.data(), chunk, &written, nullptr) || written != chunk) return false;
            left -= chunk;
        }
        SetFileTime(file, nullptr, nullptr, &entry.time);
        CloseHandle(file);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kvt_archive_floor <manifest> <destination>\n");
        return 2;
    }
    std::wstring destination = FromUtf8(argv[2]);
    std::vector<ManifestEntry> entries = ReadManifest(argv[1], destination);
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    bool ok = WriteTree(destination, entries);
    LARGE_INTEGER filesWritten;
    QueryPerformanceCounter(&filesWritten);
    if (ok) SetFolderTimes(entries);
    QueryPerformanceCounter(&end);
    if (!ok) {
        std::fprintf(stderr, "writing failed: %lu\n", GetLastError());
        return 1;
    }
    auto since = [&](const LARGE_INTEGER& at) {
        return static_cast<double>(at.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
    };
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    std::printf("floor_seconds=%.3f\nfloor_files_seconds=%.3f\nfloor_peak_mib=%.1f\n", since(end),
                since(filesWritten), counters.PeakWorkingSetSize / 1048576.0);
    return 0;
}
