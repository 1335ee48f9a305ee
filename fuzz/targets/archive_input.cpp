/*
 * Turns one fuzz input into an archive file on the in-memory disk plus the options a run uses.
 * PlaceArchiveInput must run first, since it also stores the password that the callback later
 * hands out. Each call replaces the disk and that password, so only the latest input is live.
 */
#include "archive_input.h"

#include "memory_disk.h"
#include "seven_zip_aes.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include "7zCrc.h"
}

namespace kvt::fuzz {
namespace {

constexpr size_t kSignatureHeaderSize = 32;
// Global because the callback receives only a buffer and no context.
std::string g_callbackPassword;

uint64_t ReadLe64(const uint8_t* p) {
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = value << 8 | p[i];
    return value;
}

void WriteLe32(uint8_t* p, uint32_t value) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The start header holds the next header's checksum and its own; a mutation of either part would
// otherwise end every run at the first check.
void RepairStartHeader(std::vector<uint8_t>& archive) {
    if (archive.size() < kSignatureHeaderSize) return;
    uint64_t offset = ReadLe64(&archive[12]);
    uint64_t size = ReadLe64(&archive[20]);
    uint64_t room = archive.size() - kSignatureHeaderSize;
    // Comparing against what is left after offset avoids offset + size, which could wrap for huge
    // header values.
    if (offset <= room && size <= room - offset)
        WriteLe32(&archive[28], CrcCalc(&archive[kSignatureHeaderSize + offset], static_cast<size_t>(size)));
    // Must come last: the 20 bytes summed here, 12 to 31, include the checksum just written at 28.
    WriteLe32(&archive[8], CrcCalc(&archive[12], 20));
}

int32_t __stdcall CallbackPassword(char* buffer) {
    // Writes at most 32 bytes: 31 password characters and the NUL.
    std::memcpy(buffer, g_callbackPassword.c_str(), g_callbackPassword.size() + 1);
    return 1;
}

} // namespace

ArchiveInput PlaceArchiveInput(const uint8_t* data, size_t size) {
    archive::PrepareSdkTables();
    ArchiveInput input;
    uint8_t options = size > 0 ? data[0] : 0;
    // With 10 bytes and a length byte of 0xFF, 31 is cut to 8 and the archive is empty.
    size_t passwordLength = size > 1 ? std::min<size_t>(data[1] & 0x1F, size - 2) : 0;
    size_t start = std::min<size_t>(size, 2 + passwordLength);
    input.passwordArgument = options & 1;
    input.passwordCallback = options & 2;
    input.dropFolderPaths = options & 4;
    if (passwordLength) input.password.assign(reinterpret_cast<const char*>(data + 2), passwordLength);
    // A NUL ends the password where the library reads it.
    input.password.resize(std::strlen(input.password.c_str()));
    std::vector<uint8_t> archive(data + start, data + size);
    if (options & 8) RepairStartHeader(archive);
    standin::ResetDisk();
    standin::PutFolder("C:\\fuzz");
    standin::PutFile(kArchivePath, archive.data(), archive.size());
    g_callbackPassword = input.password;
    return input;
}

const char* PasswordArgument(const ArchiveInput& input) {
    // The pointer borrows from input, which must outlive its use.
    return input.passwordArgument ? input.password.c_str() : "";
}

KvtPasswordCallback PasswordCallback(const ArchiveInput& input) {
    return input.passwordCallback ? CallbackPassword : nullptr;
}

} // namespace kvt::fuzz
