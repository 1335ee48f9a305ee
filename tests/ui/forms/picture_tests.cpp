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
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = graphic.width;
    info.bmiHeader.biHeight = graphic.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP canvas = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, canvas);
    RECT all{0, 0, graphic.width, graphic.height};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    graphic.Draw(dc, 0, 0, graphic.width, graphic.height);
    COLORREF c = GetPixel(dc, x, y);
    SelectObject(dc, old);
    DeleteObject(canvas);
    DeleteDC(dc);
    return static_cast<uint32_t>(GetRValue(c)) << 16 | static_cast<uint32_t>(GetGValue(c)) << 8 | GetBValue(c);
}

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
        EXPECT_TRUE(Near(c.left, PixelAt(*graphic, 0, 0), c.tolerance)) << c.file << " " << std::hex << PixelAt(*graphic, 0, 0);
        EXPECT_TRUE(Near(c.right, PixelAt(*graphic, 4, 3), c.tolerance)) << c.file << " " << std::hex << PixelAt(*graphic, 4, 3);
    }
}

TEST(Pictures, TransparentPngBlendsOverTheBackground) {
    auto graphic = DecodePicture(Fixture("clear.png"));
    EXPECT_TRUE(graphic->hasAlpha);
    EXPECT_EQ(0xFFFFFFu, PixelAt(*graphic, 1, 1));
}

TEST(Pictures, DamagedPicturesFailWithAClearError) {
    std::string bmp = uitest::SolidBmp(4, 4, 0x123456);
    std::string png = Fixture("rgb8.png");
    std::string jpg = Fixture("picture.jpg");
    std::string hugeBmp = bmp;
    hugeBmp[18] = '\xFF';
    hugeBmp[19] = '\xFF';
    std::string hugePng = png;
    hugePng[16] = '\x7F';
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
    EXPECT_THROW(picture.SetData("\x40TBitmap"), UiError) << "class name longer than the data";
    picture.SetData(uitest::BitmapPictureData(bmp));
    EXPECT_EQ(4, picture.Width());
}
