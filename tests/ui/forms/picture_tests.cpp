/*
 * Checks that stored pictures decode to the right size and colours, and that damaged or oversized
 * ones are refused with a UiError. Good pictures come from fixture files, are decoded by
 * DecodePicture and are judged by PixelAt, which draws them and reads single pixels back. Bad ones
 * are cut or patched fixtures, or are put together byte by byte with headers that claim far more
 * than their data holds. The last tests take the longer way through Picture, Bitmap and the form
 * loader, where stored data carries a class name or a size in front.
 */
#include "ui/controls/dialog_classes.h"
#include "ui/form.h"
#include "ui/form_loader.h"
#include "ui/graphics.h"
#include "ui/ui_error.h"

#include "test_support.h"
#include "ui_fixtures.h"

#include <gtest/gtest.h>

using namespace ui;
using namespace kvt::test;

namespace {

// The colour of one pixel of a decoded picture, as 0xRRGGBB (icons are drawn onto white first).
uint32_t PixelAt(const Graphic& graphic, int x, int y) {
    // Works on what Draw produces rather than on the decoder's buffers, so one reader serves
    // formats with and without transparency.
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = graphic.width;
    info.bmiHeader.biHeight = graphic.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    // A new memory DC holds a one-pixel monochrome bitmap, so a canvas has to be selected before
    // drawing. With 32 bits per pixel the colours are kept exactly, whatever the display uses.
    HBITMAP canvas = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, canvas);
    RECT all{0, 0, graphic.width, graphic.height};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    graphic.Draw(dc, 0, 0, graphic.width, graphic.height);
    COLORREF c = GetPixel(dc, x, y);
    // GDI does not delete a bitmap that is still selected into a DC, so the old one goes back
    // first.
    SelectObject(dc, old);
    DeleteObject(canvas);
    DeleteDC(dc);
    // A COLORREF keeps red in its lowest byte, so the channels are put back in reverse: pure red
    // reads as 0x0000FF and is returned as 0xFF0000.
    return static_cast<uint32_t>(GetRValue(c)) << 16 | static_cast<uint32_t>(GetGValue(c)) << 8 | GetBValue(c);
}

// Compares channel by channel, since one difference of the whole numbers would weigh red far above
// blue. With tolerance 40, 0xE00A00 is near 0xFF0000 (differences 31, 10 and 0). The casts to int
// keep a negative difference from wrapping.
bool Near(uint32_t a, uint32_t b, int tolerance) {
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance) return false;
    return true;
}

} // namespace

// The pictures come from the host's image tools at build time (see CMakeLists.txt): 5 x 4 pixels, the
// colour ones red with a blue right edge, the grey ones white with a black right edge.
std::string Fixture(const std::string& name) { return ReadFileBytes(BinaryDir() + "\\tests\\ui_pictures\\" + name); }

TEST(Pictures, EveryStoredFormatDecodesToItsColours) {
    // Only the JPEG gets a tolerance: its compression is lossy and blurs the border between red
    // and blue.
    const struct {
        const char* file;
        uint32_t left, right;
        int tolerance;
    } cases[] = {
        {"rgb8.png", 0xFF0000, 0x0000FF, 0},      {"rgb16.png", 0xFF0000, 0x0000FF, 0},
        {"rgba8.png", 0xFF0000, 0x0000FF, 0},     {"palette.png", 0xFF0000, 0x0000FF, 0},
        {"interlaced.png", 0xFF0000, 0x0000FF, 0}, {"grey8.png", 0xFFFFFF, 0x000000, 0},
        {"grey1.png", 0xFFFFFF, 0x000000, 0},     {"grey16.png", 0xFFFFFF, 0x000000, 0},
        {"picture.jpg", 0xFF0000, 0x0000FF, 40},  {"picture.bmp", 0xFF0000, 0x0000FF, 0},
        {"picture8.bmp", 0xFF0000, 0x0000FF, 0},  {"picture.ico", 0xFF0000, 0x0000FF, 0},
    };
    for (const auto& c : cases) {
        auto graphic = DecodePicture(Fixture(c.file));
        ASSERT_NE(nullptr, graphic) << c.file;
        EXPECT_EQ(5, graphic->width) << c.file;
        EXPECT_EQ(4, graphic->height) << c.file;
        // The two pixels are opposite corners of the 5 x 4 picture, (0, 0) and (4, 3), so rows
        // read with a wrong stride or columns in the wrong order would show.
        EXPECT_TRUE(Near(c.left, PixelAt(*graphic, 0, 0), c.tolerance)) << c.file << " " << std::hex << PixelAt(*graphic, 0, 0);
        EXPECT_TRUE(Near(c.right, PixelAt(*graphic, 4, 3), c.tolerance)) << c.file << " " << std::hex << PixelAt(*graphic, 4, 3);
    }
}

TEST(Pictures, TransparentPngBlendsOverTheBackground) {
    auto graphic = DecodePicture(Fixture("clear.png"));
    EXPECT_TRUE(graphic->hasAlpha);
    // PixelAt paints the canvas white first, so white here means that the transparent pixel let
    // the background through.
    EXPECT_EQ(0xFFFFFFu, PixelAt(*graphic, 1, 1));
}

TEST(Pictures, DamagedPicturesFailWithAClearError) {
    std::string bmp = uitest::SolidBmp(4, 4, 0x123456);
    std::string png = Fixture("rgb8.png");
    std::string jpg = Fixture("picture.jpg");
    std::string hugeBmp = bmp;
    // Bytes 18 to 21 are the bitmap's width, low byte first, after the 14-byte file header and the
    // 4-byte header size. Setting the first two to FF turns 4 into 65535.
    hugeBmp[18] = '\xFF';
    hugeBmp[19] = '\xFF';
    std::string hugePng = png;
    // A PNG's width starts at byte 16, after the 8-byte signature and the length and type of the
    // first chunk, high byte first. A width of 5 becomes 0x7F000005, over two thousand million
    // pixels.
    hugePng[16] = '\x7F';
    // The 4 x 4 bitmap has 54 header bytes and 48 of pixels, so 60 bytes keep just 6 of the pixels
    // and 20 end inside the header. The icon is given its length because it contains zero bytes;
    // its one entry claims 65535 bytes at offset 22, exactly where the data ends.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"bitmap without pixels", bmp.substr(0, 60)},
        {"bitmap header only", bmp.substr(0, 20)},
        {"bitmap wider than its data", hugeBmp},
        {"png cut in its data", png.substr(0, png.size() / 2)},
        {"png with a huge size", hugePng},
        {"jpeg cut after its header", jpg.substr(0, 20)},
        {"icon directory only", std::string("\0\0\1\0\1\0\x20\x20\0\0\1\0\x20\0\xFF\xFF\0\0\x16\0\0\0", 22)},
        {"unknown format", "GIF89a"},
    };
    for (const auto& c : cases) EXPECT_THROW(DecodePicture(c.bytes), UiError) << c.what;

    Picture picture;
    EXPECT_THROW(picture.SetData("\x0ATUnknownGfx" + bmp), UiError);
    // The first byte is the length of the class name: 0x40 announces 64 characters where 7 follow.
    EXPECT_THROW(picture.SetData("\x40TBitmap"), UiError) << "class name longer than the data";
    // The same object is used after two refusals, so a failed SetData must leave it able to take a
    // good picture.
    picture.SetData(uitest::BitmapPictureData(bmp));
    EXPECT_EQ(4, picture.Width());
}

namespace {

// High byte first, as PNG stores its numbers: 5 becomes 00 00 00 05.
std::string Be32(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
// Low byte first, as bitmaps and icons store theirs: 40 becomes 28 00 00 00.
std::string Le32(uint32_t v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}
std::string Le16(uint16_t v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }

// A PNG of the given size and format whose image data is only a few bytes (checksums are not read).
std::string TinyPng(uint32_t width, uint32_t height, char bitDepth, char colorType) {
    // A chunk's length counts its data alone, without type and checksum; the header chunk comes to
    // 4 + 4 + 1 + 1 + 3 = 13. A zero stands in the checksum's place.
    auto chunk = [](const std::string& type, const std::string& data) { return Be32(static_cast<uint32_t>(data.size())) + type + data + Be32(0); };
    return "\x89PNG\r\n\x1a\n" + chunk("IHDR", Be32(width) + Be32(height) + bitDepth + colorType + std::string(3, '\0')) +
           chunk("IDAT", std::string("\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 9)) + chunk("IEND", "");
}

// A run-length 8-bit bitmap that claims the given size and holds one "end of bitmap" code.
std::string TinyRleBmp(int32_t width, int32_t height) {
    // The palette of 256 four-byte colours is part of this string, making it 40 + 1024 = 1064
    // bytes. The pixel offset is thus 14 + 1064 = 1078 and the whole file 1080 bytes, whatever
    // size is claimed. A negative height keeps its bit pattern through the cast.
    std::string info = Le32(40) + Le32(static_cast<uint32_t>(width)) + Le32(static_cast<uint32_t>(height)) + Le16(1) + Le16(8) +
                       Le32(1 /* BI_RLE8 */) + Le32(2) + Le32(0) + Le32(0) + Le32(256) + Le32(0) + std::string(256 * 4, '\0');
    std::string data("\0\1", 2);
    return "BM" + Le32(static_cast<uint32_t>(14 + info.size() + data.size())) + Le32(0) +
           Le32(static_cast<uint32_t>(14 + info.size())) + info + data;
}

// The JPEG with its frame header claiming width by height.
std::string ResizedJpeg(std::string jpeg, uint16_t width, uint16_t height) {
    // Looks for the first baseline (C0) or progressive (C2) frame marker after the two-byte start
    // marker. Height lies at 5 and 6 from there and width at 7 and 8, high byte first, so 60000 is
    // written as EA 60. The loop bound keeps all of these inside the data.
    for (size_t i = 2; i + 9 < jpeg.size(); ++i)
        if (jpeg[i] == '\xFF' && (jpeg[i + 1] == '\xC0' || jpeg[i + 1] == '\xC2')) {
            jpeg[i + 5] = static_cast<char>(height >> 8), jpeg[i + 6] = static_cast<char>(height);
            jpeg[i + 7] = static_cast<char>(width >> 8), jpeg[i + 8] = static_cast<char>(width);
            return jpeg;
        }
    // Marks the test as failed but still returns the picture unchanged, so the caller's table can
    // be built.
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

// The directory header takes 6 bytes and its single entry 16, hence the image offset of 22. The
// entry's width and height bytes are 0, which means 256 in an icon, so a huge size appears only in
// the image inside.
std::string IconHolding(const std::string& image) {
    return std::string("\0\0\1\0\1\0", 6) + std::string("\0\0\0\0\1\0\x20\0", 8) + Le32(static_cast<uint32_t>(image.size())) + Le32(22) + image;
}

struct HostilePicture {
    const char* what;
    std::string bytes;
    // The exact text expected from the exception, which shows which check refused the picture.
    const char* error;
};

// The PNG rows test both sides of the size check. At 64 bits, 8192 x 8192 needs 512 MiB and is
// refused as too large; 4000 x 4000 needs 128,000,000 bytes, passes that check and fails only on
// its few bytes of data.
std::vector<HostilePicture> HostilePictures() {
    return {
        {"png header claiming 8192 x 8192 at 64 bits", TinyPng(8192, 8192, 16, 6), "Invalid PNG image: too large"},
        {"png of a fitting size with a few bytes of data", TinyPng(4000, 4000, 16, 6), "Invalid PNG image: image data damaged"},
        {"png one pixel wide and very tall", TinyPng(1, 20000000, 8, 2), "Invalid PNG image: too large"},
        {"progressive jpeg frame of 60000 x 60000", ResizedJpeg(Fixture("progressive.jpg"), 60000, 60000), "Invalid JPEG image: too large"},
        {"baseline jpeg frame of 20000 x 20000", ResizedJpeg(Fixture("picture.jpg"), 20000, 20000), "Invalid JPEG image: too large"},
        {"run-length bitmap of 16000 x 16000", TinyRleBmp(16000, 16000), "Invalid bitmap image: too large"},
        {"bottom-up run-length bitmap of 8000 x -8000", TinyRleBmp(8000, -8000), "Invalid bitmap image: too large"},
        {"icon holding a huge png", IconHolding(TinyPng(30000, 30000, 8, 6)), "Invalid PNG image: too large"},
    };
}

} // namespace

TEST(Pictures, HostileSizesAreRefusedBeforeAnyPixelMemoryIsTaken) {
    for (const auto& c : HostilePictures()) {
        // Caught by hand rather than with EXPECT_THROW because the message matters: "too large"
        // and "image data damaged" are both UiError.
        try {
            DecodePicture(c.bytes);
            ADD_FAILURE() << c.what << ": decoded";
        } catch (const UiError& error) {
            EXPECT_EQ(c.error, std::string(error.what())) << c.what;
        }
    }
    // The progressive fixture itself is a picture like the others.
    auto progressive = DecodePicture(Fixture("progressive.jpg"));
    EXPECT_EQ(5, progressive->width);
}

TEST(Pictures, AHostilePictureInADialogNamesFileAndProperty) {
    RegisterStandardControls();
    TempFolder folder{"hostile"};
    // Stored as a length byte, the class name and then the PNG itself; unlike TBitmap data, no
    // size field comes between them.
    std::string png = TinyPng(8192, 8192, 16, 6);
    std::string path = uitest::WriteDialogFile(folder.path(), "hostile",
                                               "object Dlg: TForm\n  object Banner: TImage\n    Picture.Data = {" +
                                                   uitest::HexBytes("\x09TPngImage" + png) + "}\n  end\nend\n");
    Form form;
    try {
        LoadFormFromResourceFile(form, path);
        ADD_FAILURE() << "loaded";
    } catch (const UiError& error) {
        // The decoder's message has to arrive wrapped: the control and property in front, the
        // dialog file's path behind.
        EXPECT_EQ("Error reading Banner.Picture.Data: Invalid PNG image: too large (" + path + ")", std::string(error.what()));
    }
}

TEST(Pictures, AnEmptyStoredBitmapIsAnEmptyPicture) {
    Picture picture;
    // The explicit length of 12 keeps the zeros: 1 length byte, 7 of class name and a 4-byte size
    // of 0. A size of 0 means no picture and is not an error.
    picture.SetData(std::string("\x07TBitmap\0\0\0\0", 12));
    EXPECT_EQ(nullptr, picture.graphic());
    EXPECT_EQ(0, picture.Width());
    Bitmap glyph;
    // A Bitmap property stores the same size field without a class name in front.
    glyph.SetData(std::string(4, '\0'));
    EXPECT_EQ(nullptr, glyph.graphic());
}
