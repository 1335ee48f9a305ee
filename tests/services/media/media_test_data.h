// Data the media test programs build their blocks and scripts from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kvt::test {

// The stored form of a block password: hexadecimal digits of each character, low digit first, each
// character of that text then XORed with its position.
inline std::string ScrambleBlockPassword(const std::string& password) {
    const char* hex = "0123456789ABCDEF";
    std::string text;
    for (unsigned char c : password) {
        text += hex[c & 15];
        text += hex[c >> 4];
    }
    for (size_t p = 0; p < text.size(); ++p) text[p] = static_cast<char>(text[p] ^ (p % 256));
    return text;
}

// Bytes that do not compress, so that a block archive is large enough to be broken off and resumed. The
// same size gives the same bytes.
inline std::string NoiseBytes(size_t size) {
    std::string bytes(size, '\0');
    uint32_t state = 98765;
    for (char& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

} // namespace kvt::test
