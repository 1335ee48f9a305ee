#include "seven_zip_aes.h"

#include "archive_error.h"
#include "kvt_archive.h"

#include <algorithm>
#include <cstring>
#include <mutex>

extern "C" {
#include "7zCrc.h"
#include "Aes.h"
#include "Sha256.h"
}

namespace kvt::archive {

namespace {
// 7z writers use 19. Each step doubles the time one key costs, and a crafted value of 24 kept the reader
// busy for seconds per key.
constexpr unsigned kMaxCyclesPower = 20;
// The value 0x3F means "no hashing": salt and password are the key.
constexpr unsigned kRawKeyCyclesPower = 0x3F;
} // namespace

void PrepareSdkTables() {
    static std::once_flag once;
    std::call_once(once, [] {
        CrcGenerateTable();
        AesGenTables();
        Sha256Prepare();
    });
}

AesProperties ParseAesProperties(const uint8_t* props, size_t size) {
    if (size < 1) throw ArchiveFailure(KVT_ARCHIVE_UNSUPPORTED_METHOD, "AES properties missing");
    AesProperties result;
    uint8_t first = props[0];
    result.cyclesPower = first & 0x3F;
    if ((first & 0xC0) == 0) {
        if (size != 1) throw ArchiveFailure(KVT_ARCHIVE_UNSUPPORTED_METHOD, "AES properties malformed");
    } else {
        if (size < 2) throw ArchiveFailure(KVT_ARCHIVE_UNSUPPORTED_METHOD, "AES properties malformed");
        uint8_t second = props[1];
        size_t saltSize = ((first >> 7) & 1u) + (second >> 4);
        size_t ivSize = ((first >> 6) & 1u) + (second & 0x0Fu);
        if (size != 2 + saltSize + ivSize)
            throw ArchiveFailure(KVT_ARCHIVE_UNSUPPORTED_METHOD, "AES properties malformed");
        result.salt.assign(props + 2, props + 2 + saltSize);
        std::memcpy(result.iv.data(), props + 2 + saltSize, ivSize);
    }
    if (result.cyclesPower > kMaxCyclesPower && result.cyclesPower != kRawKeyCyclesPower)
        throw ArchiveFailure(KVT_ARCHIVE_UNSUPPORTED_METHOD, "AES key rounds out of range");
    return result;
}

uint64_t KeyRounds(const AesProperties& properties) {
    return properties.cyclesPower == kRawKeyCyclesPower ? 1 : uint64_t{1} << properties.cyclesPower;
}

std::array<uint8_t, 32> DeriveAesKey(const AesProperties& properties, const std::u16string& password) {
    // Reserved once: a reallocation would leave a copy of the password behind in freed memory.
    std::vector<uint8_t> block;
    block.reserve(properties.salt.size() + 2 * password.size() + 8);
    block.assign(properties.salt.begin(), properties.salt.end());
    for (char16_t c : password) {
        block.push_back(static_cast<uint8_t>(c & 0xFF));
        block.push_back(static_cast<uint8_t>(c >> 8));
    }
    std::array<uint8_t, 32> key{};
    if (properties.cyclesPower == kRawKeyCyclesPower) {
        std::memcpy(key.data(), block.data(), std::min(block.size(), key.size()));
        WipeSecret(block);
        return key;
    }
    // The counter sits behind salt and password; hashing the whole block per round keeps it one update.
    size_t counterAt = block.size();
    block.resize(counterAt + 8, 0);
    CSha256 sha;
    Sha256_Init(&sha);
    const uint64_t rounds = uint64_t{1} << properties.cyclesPower;
    for (uint64_t round = 0; round < rounds; ++round) {
        for (int i = 0; i < 8; ++i) block[counterAt + i] = static_cast<uint8_t>(round >> (8 * i));
        Sha256_Update(&sha, block.data(), block.size());
    }
    Sha256_Final(&sha, key.data());
    WipeSecret(block);
    WipeSecret(&sha, sizeof sha);
    return key;
}

void WipeSecret(void* data, size_t size) {
    volatile uint8_t* bytes = static_cast<volatile uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) bytes[i] = 0;
}

AesCbcDecryptor::AesCbcDecryptor(const std::array<uint8_t, 32>& key, const std::array<uint8_t, 16>& iv) {
    PrepareSdkTables();
    AesCbc_Init(state_, iv.data());
    Aes_SetKey_Dec(state_ + 4, key.data(), static_cast<unsigned>(key.size()));
}

void AesCbcDecryptor::Decrypt(uint8_t* data, size_t blocks) {
    if (blocks != 0) g_AesCbc_Decode(state_, data, blocks);
}

} // namespace kvt::archive
