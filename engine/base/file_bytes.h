// Whole files read and written as bytes through the system's own calls, so the engine carries no stream
// library and no write leaves its handle open on any way out.
#pragma once

#include <string>
#include <string_view>

enum class FileRead { Done, CannotOpen, CannotRead };
enum class FileWrite { Done, CannotCreate, CannotWrite };

// Appends the whole content of the file to bytes. On CannotOpen bytes is unchanged; on CannotRead it may
// hold a part of the file. GetLastError tells why right after a failure.
FileRead ReadFileBytes(const std::string& path, std::string& bytes);

// Creates the file (emptying one that exists) and writes bytes into it. After CannotWrite the file may hold
// a part of them. GetLastError tells why right after a failure.
FileWrite WriteFileBytes(const std::string& path, std::string_view bytes);
