// The in-memory disk behind the Windows stand-in: what a fuzz target or native test puts there is what
// the units under test find, and what they write stays there. Paths are full Windows paths ("C:\dir\f").
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kvt::standin {

// Empties the disk (only the drive root "C:" is left) and restores the write budget.
void ResetDisk();
void PutFile(const std::string& path, const uint8_t* data, size_t size);
void PutFolder(const std::string& path);
std::optional<std::vector<uint8_t>> FileBytes(const std::string& path);
bool FolderExists(const std::string& path);
// Writes beyond this many bytes in all fail as a full disk does, so that data that unpacks to gigabytes
// costs a fuzz run no more than this.
void SetWriteBudget(uint64_t bytes);
constexpr uint64_t kDefaultWriteBudget = 64u << 20;

} // namespace kvt::standin
