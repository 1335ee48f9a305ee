// 7z's AES-256 method: the key is SHA-256 iterated over salt, the password in UTF-16LE and a counter;
// the data is AES-CBC with the stored initial vector.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kvt::archive {

struct AesProperties {
    unsigned cyclesPower = 0;
    std::vector<uint8_t> salt;
    std::array<uint8_t, 16> iv{};
};

// Throws ArchiveFailure(UNSUPPORTED_METHOD) for properties 7z never writes, or for more key rounds
// than any 7z writer uses (a crafted value would otherwise keep the reader busy for hours).
AesProperties ParseAesProperties(const uint8_t* props, size_t size);

// The SHA-256 rounds DeriveAesKey spends on these properties (1 for a raw key).
uint64_t KeyRounds(const AesProperties& properties);

std::array<uint8_t, 32> DeriveAesKey(const AesProperties& properties, const std::u16string& password);

// Overwrites memory that held a password or a key, in a way the compiler may not drop as a dead store.
void WipeSecret(void* data, size_t size);
template <typename Text> void WipeSecret(Text& text) {
    WipeSecret(text.data(), text.size() * sizeof(text[0]));
    text.clear();
}

// CBC decryption in place; blocks of 16 bytes, data 16-byte aligned.
class AesCbcDecryptor {
public:
    AesCbcDecryptor(const std::array<uint8_t, 32>& key, const std::array<uint8_t, 16>& iv);
    void Decrypt(uint8_t* data, size_t blocks);

private:
    alignas(16) uint32_t state_[4 * (1 + 1 + 15)];
};

// Prepares the SDK's tables (CRC, AES, SHA-256); safe to call many times.
void PrepareSdkTables();

} // namespace kvt::archive
