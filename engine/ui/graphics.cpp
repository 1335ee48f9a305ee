/*
 * Implements the values that controls own: each setter stores its data, then calls onChange if one
 * is set, so an owner can redraw. A static ClassInfo publishes the fields as named properties
 * whose lambdas go through the same setters, so values set by name notify the owner too. Picture
 * data goes from bytes through a format check to a decoder, which validates sizes and offsets
 * before NewDibGraphic makes the 32-bit bitmap. Icon decoding then settles alpha and premultiplies
 * once, because Graphic::Draw hands pictures with hasAlpha to AlphaBlend. Failures in the decoders
 * here surface as UiError, and the picture setters decode first and replace their state
 * afterwards.
 */
#include "ui/graphics.h"
#include "base/system_libraries.h"

#include "ui/ui_error.h"
#include "base/file_bytes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <vector>

namespace ui {

// A top byte of FF marks a system colour, with its index in the low byte: 0xFF000008 becomes
// GetSysColor(8), the window text colour. Cutting to 32 bits first makes the sign-extended
// negative form and the unsigned form give the same result. Other values just lose their top byte.
COLORREF ColorToRgb(int64_t color) {
    uint32_t bits = static_cast<uint32_t>(color);
    if ((bits & 0xFF000000u) == 0xFF000000u) return GetSysColor(static_cast<int>(bits & 0xFF));
    return bits & 0x00FFFFFFu;
}

// ---- fonts ------------------------------------------------------------------------------------------

namespace {

// The cast is unchecked. It holds as long as the accessors of a ClassInfo are called with an
// object of the class that published them.
template <class T>
T& As(Persistent& o) {
    return static_cast<T&>(o);
}

// Sets, colours and plain integers all travel as int64_t through this pair of accessors. For a
// set, idents names the bits from the lowest up, so their order must match the bit values.
PropInfo OrdinalProp(const char* name, PropKind kind, std::function<int64_t(Persistent&)> get,
                     std::function<void(Persistent&, int64_t)> set, std::vector<std::string> idents = {}) {
    PropInfo p;
    p.name = name;
    p.kind = kind;
    p.getInt = std::move(get);
    p.setInt = std::move(set);
    p.idents = std::move(idents);
    return p;
}

} // namespace

// The table is built on the first call and shared by all fonts afterwards. Height and Size are two
// views of the same height_, so when both are set the later one wins.
const ClassInfo& Font::StaticClass() {
    static const ClassInfo info = [] {
        ClassInfo c{"TFont", nullptr, {}, {}};
        c.properties.push_back(OrdinalProp("Charset", PropKind::Integer, [](Persistent& o) { return As<Font>(o).Charset(); },
                                           [](Persistent& o, int64_t v) { As<Font>(o).SetCharset(static_cast<int>(v)); }));
        c.properties.back().minValue = 0;
        c.properties.back().maxValue = 255;
        c.properties.back().namedValues = {
            {"ANSI_CHARSET", 0},        {"DEFAULT_CHARSET", 1},     {"SYMBOL_CHARSET", 2},   {"MAC_CHARSET", 77},
            {"SHIFTJIS_CHARSET", 128},  {"HANGEUL_CHARSET", 129},   {"JOHAB_CHARSET", 130},  {"GB2312_CHARSET", 134},
            {"CHINESEBIG5_CHARSET", 136}, {"GREEK_CHARSET", 161},   {"TURKISH_CHARSET", 162}, {"VIETNAMESE_CHARSET", 163},
            {"HEBREW_CHARSET", 177},    {"ARABIC_CHARSET", 178},    {"BALTIC_CHARSET", 186}, {"RUSSIAN_CHARSET", 204},
            {"THAI_CHARSET", 222},      {"EASTEUROPE_CHARSET", 238}, {"OEM_CHARSET", 255}};
        c.properties.push_back(OrdinalProp("Color", PropKind::Color, [](Persistent& o) { return As<Font>(o).Color(); },
                                           [](Persistent& o, int64_t v) { As<Font>(o).SetColor(v); }));
        c.properties.push_back(OrdinalProp("Height", PropKind::Integer, [](Persistent& o) { return As<Font>(o).Height(); },
                                           [](Persistent& o, int64_t v) { As<Font>(o).SetHeight(static_cast<int>(v)); }));
        PropInfo name;
        name.name = "Name";
        name.kind = PropKind::String;
        name.getText = [](Persistent& o) { return As<Font>(o).Name(); };
        name.setText = [](Persistent& o, const std::string& v) { As<Font>(o).SetName(v); };
        c.properties.push_back(name);
        c.properties.push_back(OrdinalProp("Size", PropKind::Integer, [](Persistent& o) { return As<Font>(o).Size(); },
                                           [](Persistent& o, int64_t v) { As<Font>(o).SetSize(static_cast<int>(v)); }));
        // The identifiers follow the bits of FontStyle: fsBold is bit 0 (1), fsItalic bit 1 (2),
        // and so on. Reordering either list alone would change the meaning of stored styles.
        c.properties.push_back(OrdinalProp("Style", PropKind::Set, [](Persistent& o) { return As<Font>(o).Style(); },
                                           [](Persistent& o, int64_t v) { As<Font>(o).SetStyle(static_cast<int>(v)); },
                                           {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"}));
        return c;
    }();
    return info;
}

// The default colour is a system colour index, not an RGB value, so ColorToRgb resolves it at the
// time of drawing. The cast through int32_t stores it as a negative number.
Font::Font() : Persistent(StaticClass()), color_(static_cast<int32_t>(0xFF000008u)) {}

Font::~Font() {
    if (handle_) DeleteObject(handle_);
}

// The handle is dropped before the owner is told, so an owner that calls Handle() from onChange
// gets a font with the new settings. An HFONT taken earlier is no longer valid after this and must
// be fetched again.
void Font::Changed() {
    if (handle_) DeleteObject(handle_);
    handle_ = nullptr;
    if (onChange) onChange();
}

void Font::SetName(const std::string& name) {
    name_ = name;
    Changed();
}
void Font::SetHeight(int height) {
    height_ = height;
    Changed();
}
// MulDiv rounds to the nearest whole number, and the sign turns a negative height into positive
// points. The default height -11 gives 8.25, so Size() is 8, and SetSize(8) gives 10.67, which is
// stored as -11 again.
int Font::Size() const { return -MulDiv(height_, 72, 96); }
void Font::SetSize(int points) { SetHeight(-MulDiv(points, 96, 72)); }
void Font::SetStyle(int style) {
    style_ = style;
    Changed();
}
void Font::SetColor(int64_t color) {
    color_ = color;
    Changed();
}
void Font::SetCharset(int charset) {
    charset_ = charset;
    Changed();
}
// Copies the fields directly instead of using the setters, so the owner hears of one change, not
// five. The owner and onChange of this font stay as they are, and the handle is remade rather than
// shared.
void Font::Assign(const Font& other) {
    name_ = other.name_;
    height_ = other.height_;
    style_ = other.style_;
    color_ = other.color_;
    charset_ = other.charset_;
    Changed();
}

HFONT Font::Handle() {
    if (!handle_) {
        LOGFONTA logFont{};
        // A negative height asks Windows for the character height without internal leading; a
        // positive one would mean the cell height.
        logFont.lfHeight = height_;
        logFont.lfWeight = style_ & FontBold ? FW_BOLD : FW_NORMAL;
        logFont.lfItalic = (style_ & FontItalic) != 0;
        logFont.lfUnderline = (style_ & FontUnderline) != 0;
        logFont.lfStrikeOut = (style_ & FontStrikeOut) != 0;
        logFont.lfCharSet = static_cast<BYTE>(charset_);
        // lstrcpynA cuts the name to 31 characters and always ends it with a zero, so a long name
        // cannot run past lfFaceName.
        lstrcpynA(logFont.lfFaceName, name_.c_str(), LF_FACESIZE);
        // The font keeps ownership of the handle: callers select it but must not delete it, since
        // Changed() and the destructor do.
        handle_ = CreateFontIndirectA(&logFont);
    }
    return handle_;
}

// ---- string lists -----------------------------------------------------------------------------------

const ClassInfo& StringList::StaticClass() {
    static const ClassInfo info = [] {
        ClassInfo c{"TStrings", nullptr, {}, {}};
        PropInfo strings;
        strings.name = "Strings";
        strings.kind = PropKind::Strings;
        // The list is its own strings object, so the property returns the very object it was asked
        // about.
        strings.getObject = [](Persistent& o) { return &o; };
        strings.getLines = [](Persistent& o) { return As<StringList>(o).Lines(); };
        strings.setLines = [](Persistent& o, const std::vector<std::string>& v) { As<StringList>(o).SetLines(v); };
        c.properties.push_back(strings);
        return c;
    }();
    return info;
}

StringList::StringList() : Persistent(StaticClass()) {}

void StringList::Changed() {
    if (onChange) onChange();
}
// The lines go straight into lines_ rather than through Add(), so the owner is notified once,
// after the whole list is in place.
void StringList::SetLines(const std::vector<std::string>& lines) {
    lines_.Clear();
    for (const std::string& line : lines) lines_.Add(line);
    Changed();
}
void StringList::Add(const std::string& line) {
    lines_.Add(line);
    Changed();
}
void StringList::Clear() {
    lines_.Clear();
    Changed();
}
void StringList::SetText(const std::string& text) {
    lines_.SetText(text);
    Changed();
}

// ---- graphics ---------------------------------------------------------------------------------------

Graphic::~Graphic() {
    // The bitmap belongs to this object alone, which is why copying is disabled: a copy would
    // delete the same handle twice.
    if (bitmap) DeleteObject(bitmap);
}

// Scales the whole picture into the target rectangle and does nothing when there is no bitmap. The
// three paths are per-pixel blending, a plain copy at the natural size, and a smoothed stretch for
// other sizes.
void Graphic::Draw(HDC dc, int x, int y, int w, int h) const {
    if (!bitmap) return;
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, bitmap);
    if (hasAlpha) {
        // Alpha blending came with Windows 98 and 2000 (msimg32): looked up at run time; without it the
        // picture is drawn opaque.
        using AlphaBlendFn = BOOL(WINAPI*)(HDC, int, int, int, int, HDC, int, int, int, int, BLENDFUNCTION);
        // The lookup runs once and its result, found or not, is kept for later draws.
        static const auto alphaBlend = [] {
            HMODULE library = LoadSystemLibrary("msimg32.dll");
            return library ? reinterpret_cast<AlphaBlendFn>(reinterpret_cast<void*>(GetProcAddress(library, "AlphaBlend")))
                           : nullptr;
        }();
        // The constant alpha of 255 leaves the blending to the alpha of each pixel. AC_SRC_ALPHA
        // expects colours already multiplied by that alpha, which is what Premultiply provides.
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        if (!alphaBlend || !alphaBlend(dc, x, y, w, h, memory, 0, 0, width, height, blend))
            StretchBlt(dc, x, y, w, h, memory, 0, 0, width, height, SRCCOPY);
    } else if (w == width && h == height) {
        BitBlt(dc, x, y, w, h, memory, 0, 0, SRCCOPY);
    } else {
        SetStretchBltMode(dc, HALFTONE);
        StretchBlt(dc, x, y, w, h, memory, 0, 0, width, height, SRCCOPY);
    }
    // The old bitmap goes back in before the DC is deleted, because a bitmap that is still
    // selected into a DC cannot be deleted by the destructor.
    SelectObject(memory, old);
    DeleteDC(memory);
}

namespace {

[[noreturn]] void BadImage(const char* kind, const std::string& detail) {
    throw UiError(std::string("Invalid ") + kind + " image: " + detail);
}

// Reads a little-endian value without a bounds check, so the caller must have made sure that at +
// 3 lies inside the string. The casts to uint8_t keep bytes from 0x80 up from being sign-extended
// into the higher bits. The bytes 01 02 00 00 give 513.
uint32_t Le32(const std::string& b, size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 |
                                 static_cast<uint8_t>(b[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24);
}
uint16_t Le16(const std::string& b, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

} // namespace

// Each side is compared with the limit before the two are multiplied, so the product stays far
// inside 64 bits. A picture of 4096 by 4096 is exactly at the limit and passes; 4097 by 4096 is
// refused.
void CheckPictureSize(const char* kind, int64_t width, int64_t height) {
    if (width <= 0 || height <= 0) BadImage(kind, "bad size");
    if (width > MaxPicturePixels || height > MaxPicturePixels || width * height > MaxPicturePixels) BadImage(kind, "too large");
}

// A 32-bit top-down DIB section of the given size; pixels receives its bits.
uint32_t* GraphicPixels(const Graphic& graphic) {
    // For a DIB section the bitmap's description carries the address of its pixels.
    BITMAP description{};
    if (!graphic.bitmap || GetObjectA(graphic.bitmap, sizeof description, &description) != sizeof description) return nullptr;
    // At 32 bits a row has no padding, so callers can find a pixel at y * width + x.
    if (description.bmBitsPixel != 32 || description.bmWidth != graphic.width) return nullptr;
    return static_cast<uint32_t*>(description.bmBits);
}

// The returned graphic owns the pixel memory, so *pixels is valid only as long as the graphic
// lives. The size is checked here as well, which covers callers that have not done it themselves.
std::unique_ptr<Graphic> NewDibGraphic(int width, int height, uint32_t** pixels) {
    CheckPictureSize("picture", width, height);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height makes the DIB top-down, so the first row in memory is the top one.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    // The graphic is made before the bitmap, so that the bitmap has an owner from the moment it
    // exists.
    auto graphic = std::make_unique<Graphic>();
    graphic->bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!graphic->bitmap) throw UiError("Out of system resources");
    graphic->width = width;
    graphic->height = height;
    *pixels = static_cast<uint32_t*>(bits);
    return graphic;
}

// Checks the headers, palette and data range by hand, then lets SetDIBits convert the pixels.
// hasAlpha stays false, so a BMP is drawn opaque even when it has 32 bits per pixel.
std::unique_ptr<Graphic> DecodeBmp(const std::string& bytes) {
    // 14 bytes of file header and 12 of the smallest info header; this also keeps the two reads
    // and the subtraction below in range.
    if (bytes.size() < 14 + 12 || bytes[0] != 'B' || bytes[1] != 'M') BadImage("bitmap", "no BM header");
    uint32_t offBits = Le32(bytes, 10);
    uint32_t headerSize = Le32(bytes, 14);
    if (headerSize < 12 || headerSize > bytes.size() - 14) BadImage("bitmap", "header truncated");
    int32_t width, height;
    uint16_t bitCount;
    uint32_t compression = BI_RGB, colorsUsed = 0, sizeImage = 0;
    if (headerSize == 12) {
        width = Le16(bytes, 18);
        height = static_cast<int16_t>(Le16(bytes, 20));
        bitCount = Le16(bytes, 24);
    } else {
        if (headerSize < 40) BadImage("bitmap", "unknown header");
        width = static_cast<int32_t>(Le32(bytes, 18));
        height = static_cast<int32_t>(Le32(bytes, 22));
        bitCount = Le16(bytes, 28);
        compression = Le32(bytes, 30);
        sizeImage = Le32(bytes, 34);
        colorsUsed = Le32(bytes, 46);
    }
    if (width <= 0 || height == 0 || height == INT32_MIN) BadImage("bitmap", "bad size");
    // A negative height marks rows stored top-down. The count is taken as positive here, while the
    // header passed to SetDIBits keeps the sign and so the row order.
    int64_t rows = height < 0 ? -static_cast<int64_t>(height) : height;
    // Run-length data can claim any size in a few bytes: the size is checked before the bitmap is made.
    CheckPictureSize("bitmap", width, rows);
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        BadImage("bitmap", "unsupported bit count");
    // A colour count of 0 means a full palette, so 4 bits per pixel gives 16 entries. Above 8 bits
    // no palette is counted.
    int64_t paletteEntries = bitCount <= 8 ? (colorsUsed ? colorsUsed : (1u << bitCount)) : 0;
    if (paletteEntries > 256) BadImage("bitmap", "bad palette");
    // With a 40-byte header the three colour masks follow it as 12 extra bytes; larger headers
    // hold them inside.
    int64_t masks = compression == BI_BITFIELDS && headerSize == 40 ? 12 : 0;
    int64_t infoSize = headerSize + masks + paletteEntries * (headerSize == 12 ? 3 : 4);
    if (14 + infoSize > static_cast<int64_t>(bytes.size())) BadImage("bitmap", "palette truncated");
    // Pixel data may not overlap the header or palette. With a 40-byte header and 256 colours the
    // first offset accepted is 14 + 40 + 1024 = 1078.
    if (offBits < 14 + infoSize || offBits > bytes.size()) BadImage("bitmap", "bad data offset");
    int64_t available = static_cast<int64_t>(bytes.size()) - offBits;
    // Rows are padded to 4 bytes: 10 pixels of 24 bits are 240 bits, which round up to 8 units of
    // 32 bits, or 32 bytes.
    int64_t stride = ((width * bitCount + 31) / 32) * 4;
    if (compression == BI_RGB || compression == BI_BITFIELDS) {
        if (stride * rows > available) BadImage("bitmap", "pixel data truncated");
    } else if (compression == BI_RLE8 || compression == BI_RLE4) {
        // Run-length rows have no fixed length, so the stored image size stands in for stride
        // times rows and must be present.
        if (sizeImage == 0 || sizeImage > available) BadImage("bitmap", "pixel data truncated");
    } else {
        BadImage("bitmap", "unsupported compression");
    }
    // The info block is copied into an aligned buffer large enough for the biggest header form.
    std::string info = bytes.substr(14, static_cast<size_t>(infoSize));
    // At least 40 + 1024 + 12 = 1076 bytes, filled up with zeros, so a full palette can be read
    // even if the file stored a shorter one.
    info.resize(std::max<size_t>(info.size(), sizeof(BITMAPINFOHEADER) + 256 * 4 + 12), '\0');
    uint32_t* pixels = nullptr;
    auto graphic = NewDibGraphic(width, static_cast<int>(rows), &pixels);
    HDC screen = GetDC(nullptr);
    int copied = SetDIBits(screen, graphic->bitmap, 0, static_cast<UINT>(rows), bytes.data() + offBits,
                           reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    // Tested after ReleaseDC because BadImage throws; the graphic frees its own bitmap on the way
    // out.
    if (copied == 0) BadImage("bitmap", "pixel data could not be read");
    return graphic;
}

namespace {

// Alpha from an icon's AND mask (1 bit per pixel, rows bottom-up, 32-bit aligned): set bits are clear.
void ApplyMask(uint32_t* pixels, int w, int h, const uint8_t* mask, size_t maskSize, bool keepAlpha) {
    size_t stride = static_cast<size_t>((w + 31) / 32) * 4;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t& p = pixels[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
            // Mask rows run bottom-up while the pixels run top-down, hence h - 1 - y. For a width
            // of 40 the stride is 8 bytes, and x = 10 is found in byte 1 of the row, at shift 5.
            size_t at = static_cast<size_t>(h - 1 - y) * stride + static_cast<size_t>(x / 8);
            // Mask bytes beyond the end of the data count as not set, so a short mask leaves those
            // pixels opaque.
            bool clear = at < maskSize && (mask[at] >> (7 - x % 8)) & 1;
            if (clear) p = 0;
            else if (!keepAlpha) p |= 0xFF000000u;
        }
}

// Scales the colours by alpha and sets hasAlpha as soon as one pixel is not fully opaque. It must
// run once per picture, as a second pass would darken the pixels again. With alpha 128 a red of
// 200 becomes 200 * 128 / 255 = 100.
void Premultiply(Graphic& graphic, uint32_t* pixels) {
    size_t count = static_cast<size_t>(graphic.width) * static_cast<size_t>(graphic.height);
    for (size_t i = 0; i < count; ++i) {
        uint32_t a = pixels[i] >> 24;
        if (a == 255) continue;
        graphic.hasAlpha = true;
        uint32_t r = ((pixels[i] >> 16) & 0xFF) * a / 255, g = ((pixels[i] >> 8) & 0xFF) * a / 255, b = (pixels[i] & 0xFF) * a / 255;
        pixels[i] = a << 24 | r << 16 | g << 8 | b;
    }
}

// One image of an icon file: a PNG, or a device-independent bitmap of twice the height (colours, then mask).
std::unique_ptr<Graphic> DecodeIconImage(const std::string& image) {
    if (image.size() >= 8 && image.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) return DecodePng(image);
    if (image.size() < 40 || Le32(image, 0) < 40) BadImage("icon", "image header truncated");
    uint32_t headerSize = Le32(image, 0);
    int32_t width = static_cast<int32_t>(Le32(image, 4)), doubleHeight = static_cast<int32_t>(Le32(image, 8));
    uint16_t bitCount = Le16(image, 14);
    uint32_t colorsUsed = Le32(image, 32);
    int height = doubleHeight / 2;
    if (width <= 0 || width > 1024 || height <= 0 || height > 1024) BadImage("icon", "bad size");
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32) BadImage("icon", "unsupported bit count");
    // A colour count of 0 or above 256 is replaced by the full palette for the bit depth.
    size_t paletteSize = bitCount <= 8 ? (colorsUsed && colorsUsed <= 256u ? colorsUsed : (1u << bitCount)) * 4 : 0;
    size_t stride = (static_cast<size_t>(width) * bitCount + 31) / 32 * 4;
    size_t colorStart = headerSize + paletteSize, colorSize = stride * static_cast<size_t>(height);
    size_t maskStride = static_cast<size_t>((width + 31) / 32) * 4, maskSize = maskStride * static_cast<size_t>(height);
    // The order matters: each test makes sure that the next sum or subtraction cannot wrap. The
    // mask is not required here; its length is cut to what is available further down.
    if (headerSize > image.size() || colorStart > image.size() || colorSize > image.size() - colorStart)
        BadImage("icon", "image data truncated");
    uint32_t* pixels = nullptr;
    auto graphic = NewDibGraphic(width, height, &pixels);
    auto byte = [&](size_t at) { return static_cast<uint8_t>(image[at]); };
    bool anyAlpha = false;
    for (int y = 0; y < height; ++y) {
        size_t row = colorStart + static_cast<size_t>(height - 1 - y) * stride;
        for (int x = 0; x < width; ++x) {
            uint32_t p;
            if (bitCount == 32) {
                size_t at = row + static_cast<size_t>(x) * 4;
                p = static_cast<uint32_t>(byte(at)) | byte(at + 1) << 8 | byte(at + 2) << 16 | static_cast<uint32_t>(byte(at + 3)) << 24;
                anyAlpha = anyAlpha || (p >> 24) != 0;
            } else if (bitCount == 24) {
                size_t at = row + static_cast<size_t>(x) * 3;
                p = static_cast<uint32_t>(byte(at)) | byte(at + 1) << 8 | byte(at + 2) << 16;
            } else {
                size_t bit = static_cast<size_t>(x) * bitCount;
                // Picks the pixel's bits out of its byte, leftmost pixel in the highest bits. With
                // 4 bits per pixel, x = 3 starts at bit 12, so it is byte 1 with shift 0, the low
                // half.
                unsigned index = (byte(row + bit / 8) >> (8 - bitCount - bit % 8)) & ((1u << bitCount) - 1);
                size_t entry = headerSize + static_cast<size_t>(index) * 4;
                if (index * 4 >= paletteSize) BadImage("icon", "palette index out of range");
                p = static_cast<uint32_t>(byte(entry)) | byte(entry + 1) << 8 | byte(entry + 2) << 16;
            }
            pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = p;
        }
    }
    size_t maskStart = colorStart + colorSize;
    const uint8_t* mask = reinterpret_cast<const uint8_t*>(image.data()) + maskStart;
    size_t available = image.size() - maskStart;
    // A single non-zero alpha byte means that the image carries its own alpha, and the mask is
    // ignored. Otherwise alpha is 0 throughout and the picture would vanish without the mask; this
    // includes all depths below 32 bits.
    if (!anyAlpha) ApplyMask(pixels, width, height, mask, std::min(maskSize, available), false);
    Premultiply(*graphic, pixels);
    return graphic;
}

} // namespace

// Chooses one directory entry by score and decodes that image alone. Damaged entries are passed
// over, so the file fails only when no entry is usable or the chosen image cannot be decoded.
std::unique_ptr<Graphic> DecodeIcon(const std::string& bytes) {
    if (bytes.size() < 6 || Le16(bytes, 0) != 0 || (Le16(bytes, 2) != 1 && Le16(bytes, 2) != 2)) BadImage("icon", "no icon header");
    size_t count = Le16(bytes, 4);
    if (count == 0 || 6 + count * 16 > bytes.size()) BadImage("icon", "directory truncated");
    // The image nearest to 32 by 32 with the most colours.
    size_t best = count;
    int bestScore = -1;
    for (size_t i = 0; i < count; ++i) {
        size_t entry = 6 + i * 16;
        // The width has one byte in the directory, and 0 stands for 256.
        int w = static_cast<uint8_t>(bytes[entry]) ? static_cast<uint8_t>(bytes[entry]) : 256;
        uint32_t size = Le32(bytes, entry + 8), offset = Le32(bytes, entry + 12);
        if (offset > bytes.size() || size > bytes.size() - offset || size < 40) continue;
        // A 32-pixel image with 8 bits scores 100008, while a 48-pixel one with 32 bits scores
        // 50000 - 1600 + 32 = 48432. Only the width is compared, and on equal scores the earlier
        // entry stays.
        int score = (w == 32 ? 100000 : 50000 - std::abs(w - 32) * 100) + Le16(bytes, entry + 6);
        if (score > bestScore) {
            bestScore = score;
            best = i;
        }
    }
    if (best == count) BadImage("icon", "no readable image");
    size_t entry = 6 + best * 16;
    return DecodeIconImage(bytes.substr(Le32(bytes, entry + 12), Le32(bytes, entry + 8)));
}

// GetIconInfo hands out new bitmaps that the caller must delete, so they are freed both when
// NewDibGraphic throws and at the normal end.
std::unique_ptr<Graphic> GraphicFromIcon(HICON icon) {
    ICONINFO info{};
    if (!icon || !GetIconInfo(icon, &info)) throw UiError("Invalid icon");
    BITMAP mask{};
    GetObjectA(info.hbmMask, sizeof mask, &mask);
    // An icon without a colour bitmap keeps two halves in its mask bitmap, one above the other, so
    // its real height is half of that.
    int width = mask.bmWidth, height = info.hbmColor ? mask.bmHeight : mask.bmHeight / 2;
    uint32_t* pixels = nullptr;
    std::unique_ptr<Graphic> graphic;
    try {
        graphic = NewDibGraphic(width, height, &pixels);
    } catch (...) {
        if (info.hbmMask) DeleteObject(info.hbmMask);
        if (info.hbmColor) DeleteObject(info.hbmColor);
        throw;
    }
    // The icon's own bitmaps are read back as plain pixels: the layer keeps no icon handles.
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO request{};
    request.bmiHeader.biSize = sizeof request.bmiHeader;
    request.bmiHeader.biWidth = width;
    request.bmiHeader.biHeight = -height;
    request.bmiHeader.biPlanes = 1;
    request.bmiHeader.biBitCount = 32;
    bool anyAlpha = false;
    if (info.hbmColor) {
        GetDIBits(dc, info.hbmColor, 0, static_cast<UINT>(height), pixels, &request, DIB_RGB_COLORS);
        for (int i = 0; i < width * height; ++i) anyAlpha = anyAlpha || (pixels[i] >> 24) != 0;
    }
    // Without alpha in the colour bitmap the mask decides: read back as 32-bit pixels, a set mask
    // bit is white and clears the pixel, and black makes it opaque.
    if (!anyAlpha) {
        std::vector<uint32_t> maskPixels(static_cast<size_t>(width) * static_cast<size_t>(height));
        GetDIBits(dc, info.hbmMask, 0, static_cast<UINT>(height), maskPixels.data(), &request, DIB_RGB_COLORS);
        for (size_t i = 0; i < maskPixels.size(); ++i)
            pixels[i] = (maskPixels[i] & 0xFFFFFF) ? 0 : (pixels[i] | 0xFF000000u);
    }
    DeleteDC(dc);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    Premultiply(*graphic, pixels);
    return graphic;
}

std::unique_ptr<Graphic> DecodePicture(const std::string& bytes) {
    if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') return DecodeBmp(bytes);
    if (bytes.size() >= 8 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) return DecodePng(bytes);
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xFF\xD8\xFF") == 0) return DecodeJpeg(bytes);
    // The explicit length of 4 is needed because the signature begins with zero bytes, which would
    // end a plain C string at once.
    if (bytes.size() >= 4 && bytes.compare(0, 4, std::string("\0\0\1\0", 4)) == 0) return DecodeIcon(bytes);
    throw UiError("Unknown picture file format");
}

// ---- pictures ---------------------------------------------------------------------------------------

const ClassInfo& Picture::StaticClass() {
    static const ClassInfo info = [] {
        ClassInfo c{"TPicture", nullptr, {}, {}};
        PropInfo data;
        data.name = "Data";
        data.kind = PropKind::Binary;
        data.getText = [](Persistent& o) { return As<Picture>(o).Data(); };
        data.setText = [](Persistent& o, const std::string& v) { As<Picture>(o).SetData(v); };
        c.properties.push_back(data);
        return c;
    }();
    return info;
}

Picture::Picture() : Persistent(StaticClass()) {}

// Takes ownership and frees the previous graphic, so pointers from graphic() are no longer valid
// afterwards. A null graphic empties the picture, and the owner is told in either case.
void Picture::SetGraphic(std::unique_ptr<Graphic> graphic) {
    graphic_ = std::move(graphic);
    if (onChange) onChange();
}

void Picture::LoadFromFile(const std::string& path) {
    std::string bytes;
    if (ReadFileBytes(path, bytes) != FileRead::Done) throw UiError("Cannot open file \"" + path + "\"");
    try {
        // Decoding finishes before SetGraphic is entered, so an unreadable file leaves the current
        // picture in place.
        SetGraphic(DecodePicture(bytes));
    } catch (const std::bad_alloc&) {
        throw UiError("Out of memory reading picture \"" + path + "\"");
    } catch (const UiError& error) {
        throw UiError(std::string(error.what()) + " (" + path + ")");
    }
}

namespace {

// The stored form of a bitmap: its byte count, then the BMP file.
std::string SizedBmp(const std::string& data, size_t at) {
    if (data.size() - at < 4) BadImage("bitmap", "size missing");
    uint32_t size = Le32(data, at);
    if (size > data.size() - at - 4) BadImage("bitmap", "data truncated");
    return data.substr(at + 4, size);
}

} // namespace

// The first byte is the length of the class name. For TBitmap it is 7, so the payload starts at 8,
// its byte count takes 8 to 11 and the BMP file starts at 12. Empty data clears the picture.
void Picture::SetData(const std::string& data) {
    std::unique_ptr<Graphic> graphic;
    if (!data.empty()) {
        size_t nameLength = static_cast<uint8_t>(data[0]);
        if (1 + nameLength > data.size()) throw UiError("Invalid picture data");
        std::string className = data.substr(1, nameLength);
        size_t at = 1 + nameLength;
        if (SameText(className, "TBitmap")) {
            // The form library stores an image without a picture as a bitmap of size 0.
            std::string bmp = SizedBmp(data, at);
            if (!bmp.empty()) graphic = DecodeBmp(bmp);
        }
        else if (SameText(className, "TIcon")) graphic = DecodeIcon(data.substr(at));
        else if (SameText(className, "TJPEGImage")) {
            if (data.size() - at < 4 || Le32(data, at) > data.size() - at - 4) throw UiError("Invalid JPEG data");
            graphic = DecodeJpeg(data.substr(at + 4, Le32(data, at)));
        } else if (SameText(className, "TPngImage") || SameText(className, "TPNGObject")) graphic = DecodePng(data.substr(at));
        else throw UiError("Unknown picture class " + className);
    }
    // Reached only when decoding succeeded, so bad data changes nothing. The bytes are kept as
    // given for Data(), and they are stored before SetGraphic so that onChange sees data and
    // graphic in step.
    data_ = data;
    SetGraphic(std::move(graphic));
}

const ClassInfo& Bitmap::StaticClass() {
    static const ClassInfo info = [] {
        ClassInfo c{"TBitmap", nullptr, {}, {}};
        PropInfo data;
        data.name = "Data";
        data.kind = PropKind::Binary;
        data.getText = [](Persistent& o) { return As<Bitmap>(o).Data(); };
        data.setText = [](Persistent& o, const std::string& v) { As<Bitmap>(o).SetData(v); };
        c.properties.push_back(data);
        return c;
    }();
    return info;
}

Bitmap::Bitmap() : Persistent(StaticClass()) {}

// Unlike Picture data there is no class name, so the byte count starts at 0. Empty data or a count
// of 0 leaves no graphic, and a decoding error leaves the old bitmap and data untouched.
void Bitmap::SetData(const std::string& data) {
    std::string bmp = data.empty() ? std::string() : SizedBmp(data, 0);
    graphic_ = bmp.empty() ? nullptr : DecodeBmp(bmp);
    data_ = data;
    if (onChange) onChange();
}

} // namespace ui
