// PNG pictures: chunks, zlib inflation, row filters, Adam7 interlacing, every colour type and bit depth.
#include "ui/graphics.h"
#include "ui/ui_error.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace ui {

namespace {

[[noreturn]] void BadPng(const std::string& detail) { throw UiError("Invalid PNG image: " + detail); }

// Reads four bytes, most significant first. The inner cast to uint8_t keeps a byte of 0x80 or more
// from being sign-extended where char is signed. The caller has checked that at + 3 lies inside
// the string.
uint32_t Be32(const std::string& b, size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) << 24 | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 8 | static_cast<uint8_t>(b[at + 3]);
}

// The IHDR fields that decide how rows are stored. DecodePng lets only colour types 0, 2, 3, 4 and
// 6 through, so Channels() does not return 0 for an accepted picture.
struct Header {
    uint32_t width = 0, height = 0;
    int bitDepth = 0, colorType = 0, interlace = 0;
    int Channels() const {
        switch (colorType) {
        case 0: return 1;
        case 2: return 3;
        case 3: return 1;
        case 4: return 2;
        case 6: return 4;
        }
        return 0;
    }
    size_t BitsPerPixel() const { return static_cast<size_t>(Channels()) * static_cast<size_t>(bitDepth); }
    // Rounds up to whole bytes, since each row starts on a byte boundary: 3 pixels of 4 bits are
    // 12 bits, (12 + 7) / 8 = 2 bytes. The filter byte is not included.
    size_t RowBytes(uint32_t w) const { return (w * BitsPerPixel() + 7) / 8; }
};

// Holds transparency in two forms: palette pictures keep alpha in the top byte of each colour,
// while grey and RGB pictures name one fully transparent colour in key. Grey uses key[0] alone.
struct Palette {
    std::vector<uint32_t> colors; // BGRA
    bool hasTransparentKey = false;
    uint16_t key[3] = {0, 0, 0};
};

// Picks whichever of left (a), above (b) and upper left (c) is nearest to a + b - c. With a = 10,
// b = 20, c = 12 the estimate is 18, the distances are 8, 2 and 6, and b wins. Ties must go to a,
// then b, or the rows decode differently from how they were encoded.
uint8_t Paeth(int a, int b, int c) {
    int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
    return static_cast<uint8_t>(pb <= pc ? b : c);
}

// Undoes the row filters of one (sub-)image in place; returns its rows without filter bytes.
std::vector<uint8_t> Unfilter(const uint8_t* data, size_t rowBytes, uint32_t rows, size_t bpp) {
    std::vector<uint8_t> out(rowBytes * rows);
    std::vector<uint8_t> zero(rowBytes, 0);
    for (uint32_t y = 0; y < rows; ++y) {
        // Each stored row is one filter byte followed by rowBytes of data, hence the stride of
        // rowBytes + 1.
        uint8_t filter = data[y * (rowBytes + 1)];
        const uint8_t* in = data + y * (rowBytes + 1) + 1;
        uint8_t* row = out.data() + y * rowBytes;
        // The first row has nothing above it and is predicted from zeros.
        const uint8_t* prior = y ? out.data() + (y - 1) * rowBytes : zero.data();
        for (size_t x = 0; x < rowBytes; ++x) {
            // The neighbours come from the output, already unfiltered, so bytes must be handled
            // left to right and rows top to bottom. bpp is the distance in bytes to the same byte
            // of the previous pixel; left of the first pixel counts as 0.
            int a = x >= bpp ? row[x - bpp] : 0, b = prior[x], c = x >= bpp ? prior[x - bpp] : 0;
            switch (filter) {
            case 0: row[x] = in[x]; break;
            case 1: row[x] = static_cast<uint8_t>(in[x] + a); break;
            case 2: row[x] = static_cast<uint8_t>(in[x] + b); break;
            // The sum is formed in int, so it keeps its ninth bit before halving: 200 and 100
            // average to 150.
            case 3: row[x] = static_cast<uint8_t>(in[x] + ((a + b) >> 1)); break;
            case 4: row[x] = static_cast<uint8_t>(in[x] + Paeth(a, b, c)); break;
            default: BadPng("unknown row filter");
            }
        }
    }
    return out;
}

// The index counts samples, not pixels; callers multiply x by the channel count.
uint16_t Sample(const uint8_t* row, size_t index, int depth) {
    switch (depth) {
    case 16: return static_cast<uint16_t>(row[index * 2] << 8 | row[index * 2 + 1]);
    case 8: return row[index];
    default: {
        size_t bit = index * static_cast<size_t>(depth);
        // Samples below 8 bits are packed from the high bit down. At depth 2, index 2 starts at
        // bit 4, so the shift is 8 - 2 - 4 = 2.
        int shift = 8 - depth - static_cast<int>(bit % 8);
        return static_cast<uint16_t>((row[bit / 8] >> shift) & ((1 << depth) - 1));
    }
    }
}

uint8_t To8(uint16_t v, int depth) {
    switch (depth) {
    case 16: return static_cast<uint8_t>(v >> 8);
    case 8: return static_cast<uint8_t>(v);
    // Stretches the range so that the largest sample becomes 255: at depth 2, the value 2 gives 2
    // * 255 / 3 = 170.
    default: return static_cast<uint8_t>(v * 255 / ((1 << depth) - 1));
    }
}

uint32_t PixelAt(const Header& h, const Palette& palette, const uint8_t* row, uint32_t x) {
    int d = h.bitDepth;
    uint8_t r, g, b, a = 255;
    switch (h.colorType) {
    case 0: {
        uint16_t v = Sample(row, x, d);
        r = g = b = To8(v, d);
        // The key is compared with the unscaled sample, because 16-bit values that differ only in
        // the low byte become equal after To8.
        if (palette.hasTransparentKey && v == palette.key[0]) a = 0;
        break;
    }
    case 2: {
        uint16_t sr = Sample(row, x * 3, d), sg = Sample(row, x * 3 + 1, d), sb = Sample(row, x * 3 + 2, d);
        r = To8(sr, d), g = To8(sg, d), b = To8(sb, d);
        if (palette.hasTransparentKey && sr == palette.key[0] && sg == palette.key[1] && sb == palette.key[2]) a = 0;
        break;
    }
    case 3: {
        uint16_t index = Sample(row, x, d);
        // A palette may hold fewer colours than the bit depth can address, so the index is checked
        // for each pixel.
        if (index >= palette.colors.size()) BadPng("palette index out of range");
        return palette.colors[index];
    }
    case 4: r = g = b = To8(Sample(row, x * 2, d), d), a = To8(Sample(row, x * 2 + 1, d), d); break;
    default:
        r = To8(Sample(row, x * 4, d), d), g = To8(Sample(row, x * 4 + 1, d), d), b = To8(Sample(row, x * 4 + 2, d), d);
        a = To8(Sample(row, x * 4 + 3, d), d);
        break;
    }
    return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | b;
}

} // namespace

std::unique_ptr<Graphic> DecodePng(const std::string& bytes) {
    if (bytes.size() < 8 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) BadPng("no PNG signature");
    Header h;
    Palette palette;
    std::string compressed;
    bool sawHeader = false, sawEnd = false;
    for (size_t at = 8; !sawEnd;) {
        // 12 bytes is the smallest chunk: length, type and checksum with no data. This test must
        // precede the length test below, whose subtraction would otherwise wrap around.
        if (bytes.size() - at < 12) BadPng("chunk truncated");
        uint32_t length = Be32(bytes, at);
        std::string type = bytes.substr(at + 4, 4);
        if (length > bytes.size() - at - 12) BadPng("chunk truncated");
        size_t data = at + 8;
        if (type == "IHDR") {
            if (length < 13) BadPng("header truncated");
            h.width = Be32(bytes, data);
            h.height = Be32(bytes, data + 4);
            h.bitDepth = static_cast<uint8_t>(bytes[data + 8]);
            h.colorType = static_cast<uint8_t>(bytes[data + 9]);
            h.interlace = static_cast<uint8_t>(bytes[data + 12]);
            bool depthOk = (h.colorType == 0 && (h.bitDepth == 1 || h.bitDepth == 2 || h.bitDepth == 4 || h.bitDepth == 8 || h.bitDepth == 16)) ||
                           (h.colorType == 3 && (h.bitDepth == 1 || h.bitDepth == 2 || h.bitDepth == 4 || h.bitDepth == 8)) ||
                           ((h.colorType == 2 || h.colorType == 4 || h.colorType == 6) && (h.bitDepth == 8 || h.bitDepth == 16));
            if (!depthOk || h.interlace > 1) BadPng("unsupported format");
            // The size is checked here, before any buffer is sized from width and height.
            CheckPictureSize("PNG", h.width, h.height);
            sawHeader = true;
        } else if (type == "PLTE") {
            // Three bytes per colour and at most 256 colours give the limit of 768.
            if (length % 3 || length > 768) BadPng("bad palette");
            palette.colors.clear();
            for (size_t i = 0; i < length; i += 3)
                palette.colors.push_back(0xFF000000u | static_cast<uint32_t>(static_cast<uint8_t>(bytes[data + i])) << 16 |
                                         static_cast<uint32_t>(static_cast<uint8_t>(bytes[data + i + 1])) << 8 |
                                         static_cast<uint8_t>(bytes[data + i + 2]));
        } else if (type == "tRNS") {
            // The meaning of tRNS depends on the colour type, so it relies on IHDR, and for
            // palettes on PLTE, having been read already. Palette entries beyond the end of the
            // list stay opaque, and surplus alpha bytes are ignored.
            if (h.colorType == 3) {
                for (size_t i = 0; i < length && i < palette.colors.size(); ++i)
                    palette.colors[i] = (palette.colors[i] & 0x00FFFFFFu) | static_cast<uint32_t>(static_cast<uint8_t>(bytes[data + i])) << 24;
            } else if ((h.colorType == 0 && length >= 2) || (h.colorType == 2 && length >= 6)) {
                palette.hasTransparentKey = true;
                for (int i = 0; i < (h.colorType == 0 ? 1 : 3); ++i)
                    palette.key[i] = static_cast<uint16_t>(static_cast<uint8_t>(bytes[data + 2 * i]) << 8 | static_cast<uint8_t>(bytes[data + 2 * i + 1]));
            }
        } else if (type == "IDAT") {
            // The IDAT chunks together form one zlib stream that may be split anywhere, so they
            // are joined before inflating.
            compressed.append(bytes, data, length);
        } else if (type == "IEND") {
            sawEnd = true;
        }
        // Steps over the data and the 4-byte checksum; chunks of other types are skipped this way
        // too.
        at = data + length + 4;
        if (at == bytes.size() && !sawEnd) BadPng("IEND missing");
    }
    if (!sawHeader) BadPng("IHDR missing");
    if (h.colorType == 3 && palette.colors.empty()) BadPng("palette missing");

    // Sub-images: one for a plain image, seven Adam7 passes for an interlaced one.
    struct Pass { uint32_t x0, y0, dx, dy; };
    static const Pass plain[] = {{0, 0, 1, 1}};
    // Each entry gives a pass's first column and row, then its column and row steps.
    static const Pass adam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    const Pass* passes = h.interlace ? adam7 : plain;
    int passCount = h.interlace ? 7 : 1;
    size_t expected = 0;
    for (int p = 0; p < passCount; ++p) {
        uint32_t w = (h.width - passes[p].x0 + passes[p].dx - 1) / passes[p].dx;
        uint32_t rows = (h.height - passes[p].y0 + passes[p].dy - 1) / passes[p].dy;
        // A small picture can miss a pass entirely. For width 3 the second pass, starting at
        // column 4, has w = 0, yet without this test its rows would still add their filter bytes
        // to the total.
        if (h.width > passes[p].x0 && h.height > passes[p].y0) expected += (h.RowBytes(w) + 1) * rows;
    }
    // Deflate shrinks data at most about 1032 times: a few bytes cannot hold a huge image, so such a file
    // is refused before its buffer is taken.
    constexpr size_t MaxDeflateRatio = 1032;
    if (expected / MaxDeflateRatio > compressed.size() + 64) BadPng("image data damaged");
    std::vector<uint8_t> raw(expected);
    uLongf rawSize = static_cast<uLongf>(expected);
    int rc = uncompress(raw.data(), &rawSize, reinterpret_cast<const Bytef*>(compressed.data()), static_cast<uLong>(compressed.size()));
    // The exact size is required because the passes below walk through raw by computed offsets.
    if (rc != Z_OK || rawSize != expected) BadPng("image data damaged");

    uint32_t* pixels = nullptr;
    auto graphic = NewDibGraphic(static_cast<int>(h.width), static_cast<int>(h.height), &pixels);
    // Filters work on whole bytes, so pixels smaller than a byte use a distance of 1; 16-bit RGBA
    // uses 8.
    size_t bpp = std::max<size_t>(1, h.BitsPerPixel() / 8);
    size_t offset = 0;
    bool anyAlpha = false;
    for (int p = 0; p < passCount; ++p) {
        // Must skip the same passes as the size sum above, or offset would drift away from the
        // data.
        if (h.width <= passes[p].x0 || h.height <= passes[p].y0) continue;
        uint32_t w = (h.width - passes[p].x0 + passes[p].dx - 1) / passes[p].dx;
        uint32_t rows = (h.height - passes[p].y0 + passes[p].dy - 1) / passes[p].dy;
        size_t rowBytes = h.RowBytes(w);
        // Every pass is filtered as a picture of its own, so its first row does not refer to the
        // previous pass.
        std::vector<uint8_t> image = Unfilter(raw.data() + offset, rowBytes, rows, bpp);
        offset += (rowBytes + 1) * rows;
        for (uint32_t y = 0; y < rows; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                uint32_t pixel = PixelAt(h, palette, image.data() + y * rowBytes, x);
                uint32_t alpha = pixel >> 24;
                if (alpha != 255) {
                    anyAlpha = true;
                    // Premultiplied, as alpha blending draws it.
                    uint32_t r = ((pixel >> 16) & 0xFF) * alpha / 255, g = ((pixel >> 8) & 0xFF) * alpha / 255,
                             b = (pixel & 0xFF) * alpha / 255;
                    pixel = alpha << 24 | r << 16 | g << 8 | b;
                }
                // Maps a pass position to the full picture: in the second pass, x = 1 and y = 1
                // land in column 4 + 8 = 12 of row 8.
                pixels[(passes[p].y0 + y * passes[p].dy) * h.width + passes[p].x0 + x * passes[p].dx] = pixel;
            }
    }
    // Set only if some pixel is not fully opaque, whatever the colour type; an RGBA picture with
    // alpha 255 throughout counts as having none.
    graphic->hasAlpha = anyAlpha;
    return graphic;
}

} // namespace ui
