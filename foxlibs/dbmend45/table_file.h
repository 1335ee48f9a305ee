// A table or memo file opened the way the host's other users of the table expect: shared for reading and
// writing, so the check runs beside programs that have the table open.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace dbmend {

class TableFile {
public:
    TableFile() = default;
    ~TableFile();
    TableFile(const TableFile&) = delete;
    TableFile& operator=(const TableFile&) = delete;

    bool Open(const std::string& path);
    // Takes the byte the host's record and file locks leave alone, to learn whether another program
    // holds the table locked. Held until the file closes.
    bool LockProbeByte();
    // Reads up to `size` bytes at `offset`; answers how many arrived.
    size_t ReadAt(uint64_t offset, void* buffer, size_t size);
    bool WriteAt(uint64_t offset, const void* buffer, size_t size);
    uint64_t Length();

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    bool locked_ = false;
};

bool FileExists(const std::string& path);

} // namespace dbmend
