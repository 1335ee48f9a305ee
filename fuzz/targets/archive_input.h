// How the archive fuzz programs read their input: an options byte, a password, then the archive bytes.
//   byte 0: bit 0 the password goes in as the argument, bit 1 it comes from the password callback,
//           bit 2 folder paths are dropped on extraction, bit 3 the start header's two checksums are
//           recomputed so that mutated headers get past them and reach the header reader
//   byte 1: password length (its low 5 bits), then that many password bytes
#pragma once

#include "kvt_archive.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kvt::fuzz {

constexpr const char* kArchivePath = "C:\\fuzz\\input.7z";
constexpr const char* kDestination = "C:\\fuzz\\out";

struct ArchiveInput {
    bool passwordArgument = false;
    bool passwordCallback = false;
    bool dropFolderPaths = false;
    std::string password;
};

// Puts the archive on the stand-in disk at kArchivePath and answers the options.
ArchiveInput PlaceArchiveInput(const uint8_t* data, size_t size);

// The password argument and callback for this input.
const char* PasswordArgument(const ArchiveInput& input);
KvtPasswordCallback PasswordCallback(const ArchiveInput& input);

} // namespace kvt::fuzz
