// Whole files read as bytes through the system's own calls, so the engine carries no stream library.
#pragma once

#include <string>

enum class FileRead { Done, CannotOpen, CannotRead };

// Appends the whole content of the file to bytes. On CannotOpen bytes is unchanged; on CannotRead it may
// hold a part of the file. GetLastError tells why right after a failure.
FileRead ReadFileBytes(const std::string& path, std::string& bytes);
