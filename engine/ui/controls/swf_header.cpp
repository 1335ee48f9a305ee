/*
 * Picks the 17 bytes that hold the bit-packed frame rectangle out of a movie's first bytes and
 * reads width and height from them. SwfHeaderFromStart chooses the source by the three-letter
 * signature, inflating first for CWS; SwfWidth and SwfHeight take its result.
 */
#include "ui/controls/swf_header.h"

#include <zlib.h>

#include <cstdint>

namespace ui {

namespace {

constexpr int kTwipsPerPixel = 20;

// An unsigned field of `count` bits starting at bit `first`, bit 0 being the top bit of byte 0.
uint32_t Bits(const std::string& bytes, unsigned first, unsigned count) {
    uint32_t value = 0;
    for (unsigned bit = first; bit < first + count; ++bit) {
        const unsigned char byte = static_cast<unsigned char>(bytes[bit / 8]);
        value = (value << 1) | ((byte >> (7 - bit % 8)) & 1u);
    }
    return value;
}

// The top 5 bits of the first byte give the size of each of the four fields that follow, at most
// 31. That needs 5 + 4 * 31 = 129 bits, which 17 bytes (136 bits) hold.
unsigned FieldBits(const std::string& header) { return static_cast<unsigned char>(header[0]) >> 3; }

// The first 17 bytes that the deflated body of a compressed movie inflates to.
std::string InflatedRect(const std::string& fileStart) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return {};
    std::string out(kSwfRectBytes, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(fileStart.data() + kSwfRectOffset));
    stream.avail_in = static_cast<uInt>(fileStart.size() - kSwfRectOffset);
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    // Input that ends too soon or is corrupt makes inflate return something other than Z_OK, which
    // ends the loop.
    int result = Z_OK;
    while (stream.avail_out > 0 && result == Z_OK) result = inflate(&stream, Z_NO_FLUSH);
    const bool complete = stream.avail_out == 0;
    inflateEnd(&stream);
    return complete ? out : std::string();
}

} // namespace

std::string SwfHeaderFromStart(const std::string& fileStart) {
    if (fileStart.size() < kSwfRectOffset) return {};
    const std::string signature = fileStart.substr(0, 3);
    if (signature == "CWS") return InflatedRect(fileStart);
    if (signature == "ZWS") return {};
    if (fileStart.size() < kSwfRectOffset + kSwfRectBytes) return {};
    return fileStart.substr(kSwfRectOffset, kSwfRectBytes);
}

int SwfWidth(const std::string& header) {
    if (header.size() < kSwfRectBytes) return 0;
    const unsigned n = FieldBits(header);
    // Skips the 5 count bits and Xmin. With n = 15, Xmax is bits 20 to 34, and 11000 twips give
    // 550 pixels.
    return static_cast<int>(Bits(header, 5 + n, n) / kTwipsPerPixel);
}

int SwfHeight(const std::string& header) {
    if (header.size() < kSwfRectBytes) return 0;
    const unsigned n = FieldBits(header);
    return static_cast<int>(Bits(header, 5 + 3 * n, n) / kTwipsPerPixel);
}

} // namespace ui
