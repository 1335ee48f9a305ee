// The controls made of pictures: a form shaped by its image, a bitmap button through its states, an
// animation playing a real AVI clip or showing nothing.
#include "ui/controls/animate.h"
#include "ui/controls/bitmap_button.h"
#include "ui/controls/form_shape.h"

#include "control_fixtures.h"
#include "test_support.h"
#include "ui_fixtures.h"

#include <gtest/gtest.h>

using namespace ui;
using ctltest::Count;
using ctltest::ShownForm;
using kvt::test::TempFolder;
using kvt::test::WriteFileBytes;

namespace {

// Builds bitmaps and an AVI clip in memory and checks how picture-based controls behave with them.
// The byte helpers feed BitmapData, Chunk and List, and AviClip nests the latter two into a
// complete file. The shape test reads back the form's window region, the button test sends mouse
// and key messages and compares screen pixels, and the animation test writes clips to a temporary
// folder and swaps the source while playback is requested.
std::string Le32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
    return s;
}
std::string Le16(uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

// A bitmap property's stored form: the BMP file's size, then the file.
std::string BitmapData(const std::string& bmp) { return Le32(static_cast<uint32_t>(bmp.size())) + bmp; }

// The size field leaves out the padding byte that keeps chunks at even offsets: 3 bytes of data
// give a size of 3 and 4 + 4 + 3 + 1 = 12 bytes in all.
std::string Chunk(const std::string& id, const std::string& data) {
    return id + Le32(static_cast<uint32_t>(data.size())) + data + (data.size() % 2 ? std::string(1, '\0') : "");
}
// Unlike a chunk's, this size includes a four-byte type. Nothing is padded here, so the data must
// have even length, as whole chunks do.
std::string List(const std::string& type, const std::string& data) {
    return "LIST" + Le32(static_cast<uint32_t>(4 + data.size())) + type + data;
}

// An uncompressed silent AVI clip of solid frames.
std::string AviClip(int width, int height, int frames) {
    // Rows of the bitmap are padded to multiples of four bytes. For width 32 that is 96 with
    // nothing added, and 96 * 24 = 2304 bytes a frame; width 33 would go from 99 to 100.
    uint32_t stride = static_cast<uint32_t>((width * 3 + 3) & ~3), frameBytes = stride * static_cast<uint32_t>(height);
    // The period of 100000 microseconds has to agree with the stream header's scale 1 and rate 10:
    // both mean ten frames a second.
    std::string avih = Le32(100000) + Le32(0) + Le32(0) + Le32(0x10) + Le32(static_cast<uint32_t>(frames)) + Le32(0) +
                       Le32(1) + Le32(frameBytes) + Le32(static_cast<uint32_t>(width)) + Le32(static_cast<uint32_t>(height)) +
                       std::string(16, '\0');
    std::string strh = "vidsDIB " + Le32(0) + Le16(0) + Le16(0) + Le32(0) + Le32(1) + Le32(10) + Le32(0) +
                       Le32(static_cast<uint32_t>(frames)) + Le32(frameBytes) + Le32(0xFFFFFFFF) + Le32(0) + Le16(0) + Le16(0) +
                       Le16(static_cast<uint16_t>(width)) + Le16(static_cast<uint16_t>(height));
    std::string strf = Le32(40) + Le32(static_cast<uint32_t>(width)) + Le32(static_cast<uint32_t>(height)) + Le16(1) +
                       Le16(24) + Le32(0) + Le32(frameBytes) + Le32(0) + Le32(0) + Le32(0) + Le32(0);
    std::string movi, index;
    for (int f = 0; f < frames; ++f) {
        // The index entry is written before the chunk is appended, so movi.size() is still where
        // this frame starts; the 4 covers the list type. With 2304-byte frames, each chunk taking
        // 2312, the offsets are 4, 2316 and 4628.
        index += "00db" + Le32(0x10) + Le32(static_cast<uint32_t>(4 + movi.size())) + Le32(frameBytes);
        movi += Chunk("00db", std::string(frameBytes, static_cast<char>(0x40 * (f + 1))));
    }
    std::string body = "AVI " + List("hdrl", Chunk("avih", avih) + List("strl", Chunk("strh", strh) + Chunk("strf", strf))) +
                       List("movi", movi) + Chunk("idx1", index);
    return "RIFF" + Le32(static_cast<uint32_t>(body.size())) + body;
}

} // namespace

TEST(FormShapes, TheFormTakesTheOutlineOfTheOpaquePixels) {
    ShownForm form(200, 120);
    // Without a border the client area starts at the window's corner, so region coordinates, which
    // count from the window, match the position set on the shape.
    form.SetBorderStyle(FormBorderStyle::None);
    auto* shape = new RzFormShape(&form);
    EXPECT_TRUE(shape->Is("TImage")) << "a form shape is an image";
    shape->SetParent(&form);
    shape->SetBounds(20, 10, 60, 40);
    // Magenta is the key (bottom-left); a blue block sits in the right half.
    shape->GetPicture().SetData(uitest::BitmapPictureData(
        uitest::PatternBmp(60, 40, [](int x, int) { return x >= 30 ? 0x0000FFu : 0xFF00FFu; })));
    form.ShowNow();
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(ERROR, GetWindowRgn(form.Handle(), region)) << "the form has a window region";
    // The shape sits at (20, 10) and only its columns 30 to 59 are opaque, which puts the region
    // at x 50 to 79 and y 10 to 49. Several points lie on or just past these edges, such as (50,
    // 49) and (49, 30).
    const struct {
        int x, y;
        bool inside;
    } points[] = {{20 + 45, 10 + 5, true}, {20 + 30, 10 + 39, true}, {20 + 10, 10 + 5, false}, {20 + 29, 10 + 20, false},
                  {5, 5, false},           {150, 100, false},          {20 + 59, 10 + 40, false}};
    for (const auto& p : points) EXPECT_EQ(p.inside, PtInRegion(region, p.x, p.y) != FALSE) << p.x << "," << p.y;
    DeleteObject(region);
}

TEST(BitmapButtons, EachStateShowsItsBitmapAndAClickNeedsARelease) {
    ShownForm form(200, 100);
    auto* button = new RzBmpButton(&form);
    button->SetParent(&form);
    button->SetBounds(20, 20, 40, 20);
    button->Bitmaps().Up().SetData(BitmapData(uitest::SolidBmp(40, 20, 0x00C000)));
    button->Bitmaps().Down().SetData(BitmapData(uitest::SolidBmp(40, 20, 0xC00000)));
    button->Bitmaps().Disabled().SetData(BitmapData(uitest::SolidBmp(40, 20, 0x808080)));
    Count click;
    button->onClick = click.Bind(*button, "RzBmpButton1Click");
    form.ShowNow();
    HWND window = button->Handle();
    auto face = [&] { return ctltest::ScreenPixel(window, 2, 2); };
    EXPECT_EQ(RGB(0, 0xC0, 0), face());
    SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    EXPECT_EQ(ButtonFace::Down, button->Face());
    EXPECT_EQ(RGB(0xC0, 0, 0), face());
    // x = 100 is outside the 40-pixel-wide button. Coming back with the mouse button held and
    // releasing inside still counts as one click.
    SendMessageA(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(100, 10));
    EXPECT_EQ(ButtonFace::Up, button->Face()) << "dragged off it springs up";
    SendMessageA(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(10, 10));
    SendMessageA(window, WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
    EXPECT_EQ(1, click.fired);
    EXPECT_EQ(ButtonFace::Up, button->Face());

    SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    SendMessageA(window, WM_LBUTTONUP, 0, MAKELPARAM(100, 10));
    EXPECT_EQ(1, click.fired) << "released beside it: no click";

    SendMessageA(window, WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_EQ(ButtonFace::Down, button->Face());
    SendMessageA(window, WM_KEYUP, VK_SPACE, 0);
    EXPECT_EQ(2, click.fired) << "space presses it";

    button->SetEnabled(false);
    EXPECT_EQ(RGB(0x80, 0x80, 0x80), face());
    // Messages sent directly bypass the system's own blocking of mouse input to disabled windows,
    // so the control itself has to ignore them.
    SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    SendMessageA(window, WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
    EXPECT_EQ(2, click.fired) << "a disabled button takes no clicks";
    button->Bitmaps().Disabled().SetData("");
    EXPECT_EQ(RGB(0, 0xC0, 0), face()) << "without a disabled bitmap the up one stands in";
}

TEST(Animations, AnAviClipPlaysAndAMissingOneShowsNothing) {
    TempFolder folder("kvtavi");
    WriteFileBytes(folder / "copy.avi", AviClip(32, 24, 3));
    WriteFileBytes(folder / "broken.avi", "RIFF\x10\0\0\0AVI LIST");
    ShownForm form(200, 100);
    auto* animate = new Animate(&form);
    animate->SetParent(&form);
    animate->SetBounds(10, 10, 64, 48);
    Count opened, started;
    animate->onOpen = opened.Bind(*animate, "Animate1Open");
    animate->onStart = started.Bind(*animate, "Animate1Start");
    animate->SetFileName(folder / "copy.avi");
    animate->SetActive(true);
    form.ShowNow();
    EXPECT_TRUE(animate->IsOpen());
    EXPECT_EQ(1, opened.fired);
    animate->SetActive(false);
    animate->SetActive(true);
    EXPECT_GE(started.fired, 1) << "playing the clip reports its start";

    for (const char* bad : {"missing.avi", "broken.avi"}) {
        EXPECT_NO_THROW(animate->SetFileName(folder / bad)) << bad;
        EXPECT_FALSE(animate->IsOpen()) << bad;
        // Active is the request and IsOpen the result: a clip that cannot be opened leaves the
        // request standing.
        EXPECT_TRUE(animate->Active()) << "still asked to play";
    }
    animate->SetCommonAvi(CommonAvi::CopyFiles);
    EXPECT_TRUE(animate->FileName().empty()) << "one source at a time";
}
