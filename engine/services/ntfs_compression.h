// NTFS compression of the engine cache's files and folders. Errors are ignored: on file systems without
// compression, or without access, nothing changes and the caller goes on.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Sets the compression format of a file or folder (a folder passes it on to files created in it later);
// false when the path cannot be opened or the file system refuses.
bool SetCompressionState(const std::string& path, uint16_t format);
// The default compression when compress, else none.
void SetNtfsCompression(const std::string& path, bool compress);

// Test seam: Wine's file systems do not compress, so tests watch the requests made here instead. The
// requests still go to the file system.
using NtfsCompressionWatcher = std::function<void(const std::string& path, bool compress)>;
void WatchNtfsCompression(NtfsCompressionWatcher watcher);
