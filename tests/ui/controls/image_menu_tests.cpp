// Image lists read from their stored form, and popup menus showing their images and firing the chosen
// item.
#include "ui/controls/image_list_stream.h"
#include "ui/controls/image_lists.h"
#include "ui/controls/popup_menus.h"
#include "ui/ui_error.h"

#include "control_fixtures.h"
#include "ui_fixtures.h"

#include <gtest/gtest.h>

using namespace ui;
using ctltest::Count;
using ctltest::ShownForm;

namespace {

// Checks image lists and popup menus against data built in memory. The byte helpers and
// StoredImages put together the stored form of a list, SetData reads it, and PixelOf looks at
// single decoded pixels; the same kind of data then supplies the pictures for a popup menu, which
// is examined as a native menu handle and afterwards opened for real. The last test fills a list
// from a strip and an icon instead.
std::string Le16(uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
std::string Le32(uint32_t v) { return Le16(static_cast<uint16_t>(v)) + Le16(static_cast<uint16_t>(v >> 16)); }

const unsigned Colours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF};

// The stored form of a masked list of solid 16 x 16 images, four to a row; image 1's left half is masked out.
std::string StoredImages(int count) {
    // The header comes to 28 bytes, the figure from which the mask-missing case below starts its
    // sum. The count goes in twice, and the case that announces too many images replaces only the
    // first.
    std::string header = "IL" + Le16(0x101) + Le16(static_cast<uint16_t>(count)) + Le16(static_cast<uint16_t>(count)) +
                         Le16(4) + Le16(16) + Le16(16) + Le32(0xFFFFFFFF) + Le16(0x19) + std::string(8, '\xFF');
    // Rounds up to whole rows: 5 images give 8 / 4 = 2 rows, 4 images give 7 / 4 = 1.
    int rows = (count + 3) / 4;
    // The cell number is row * 4 + column, so pixel (8, 24) lies in cell 4 and gets the fifth
    // colour. The remainder is needed because a second row has cells 4 to 7, past the end of the
    // table.
    std::string images = uitest::PatternBmp(64, 16 * rows, [](int x, int y) { return Colours[(y / 16 * 4 + x / 16) % 5]; });
    std::string mask = uitest::PatternBmp(64, 16 * rows, [](int x, int y) { return y < 16 && x >= 16 && x < 24 ? 0xFFFFFFu : 0u; });
    return header + images + mask;
}

// A missing image or pixel buffer yields a marker value that none of the expectations uses, so the
// comparison fails instead of the test crashing. Pixels lie row by row: (12, 8) in a 16-wide image
// is element 8 * 16 + 12 = 140.
uint32_t PixelOf(const ImageList& list, int index, int x, int y) {
    const Graphic* image = list.Image(index);
    const uint32_t* pixels = image ? GraphicPixels(*image) : nullptr;
    return pixels ? pixels[y * image->width + x] : 0xDEADBEEF;
}

} // namespace

TEST(ImageLists, StoredImagesReadWithTheirMask) {
    ShownForm form(100, 100);
    auto* list = new ImageList(&form);
    Count changed;
    list->onChange = changed.Bind(*list, "ImageList1Change");
    list->SetData(StoredImages(5));
    ASSERT_EQ(5, list->Count());
    EXPECT_EQ(1, changed.fired);
    EXPECT_EQ(0xFFFF0000u, PixelOf(*list, 0, 8, 8)) << "red, opaque";
    EXPECT_EQ(0u, PixelOf(*list, 1, 2, 8)) << "masked: transparent";
    EXPECT_EQ(0xFF00FF00u, PixelOf(*list, 1, 12, 8));
    EXPECT_EQ(0xFF00FFFFu, PixelOf(*list, 4, 8, 8)) << "the fifth image is on the second row";
    HIMAGELIST handle = list->Handle();
    ASSERT_NE(nullptr, handle);
    EXPECT_EQ(5, ImageList_GetImageCount(handle));

    // Each entry damages the data in a different place. Two images take a single row of four
    // cells, so announcing nine asks for more than the bitmap holds; the last entry keeps 28 + 54
    // + 3072 = 3154 bytes, the header and the whole colour bitmap, and nothing of the mask.
    const struct {
        const char* what;
        std::string bytes;
    } bad[] = {
        {"no header", "XX" + std::string(40, '\0')},
        {"short", "IL"},
        {"huge cells", "IL" + Le16(0x101) + Le16(1) + Le16(1) + Le16(4) + Le16(5000) + Le16(16) + std::string(16, '\0')},
        {"bitmap cut off", StoredImages(2).substr(0, 100)},
        {"fewer images than announced", "IL" + Le16(0x101) + Le16(9) + StoredImages(2).substr(6)},
        {"mask missing", StoredImages(2).substr(0, 28 + 54 + 64 * 16 * 3)},
    };
    for (const auto& b : bad) {
        EXPECT_THROW(list->SetData(b.bytes), UiError) << b.what;
        EXPECT_EQ(5, list->Count()) << b.what << ": the list keeps its images";
    }
}

TEST(PopupMenus, ItemsShowTextStateAndImagesAndTheChosenOneFires) {
    ShownForm form(200, 100);
    auto* images = new ImageList(&form);
    images->SetName("ImageList1");
    images->SetData(StoredImages(3));
    auto* popup = new PopupMenu(&form);
    SetPropertyText(*popup, *FindProperty(*popup, "Images"), "ImageList1");
    EXPECT_EQ(images, popup->Images());
    auto item = [&](const char* caption, int image, MenuItem* parent = nullptr) {
        auto* i = new MenuItem(&form);
        i->SetCaption(caption);
        i->SetImageIndex(image);
        (parent ? *parent : popup->Items()).Add(i);
        return i;
    };
    MenuItem* install = item("&Install", 0);
    item("-", -1);
    MenuItem* sub = item("More", -1);
    MenuItem* child = item("Child", 2, sub);
    MenuItem* hidden = item("Hidden", -1);
    hidden->SetVisible(false);
    MenuItem* off = item("Off", 1);
    off->SetEnabled(false);
    off->SetChecked(true);
    Count installClick, childClick, offClick;
    install->onClick = installClick.Bind(*install, "InstallClick");
    child->onClick = childClick.Bind(*child, "ChildClick");
    off->onClick = offClick.Bind(*off, "OffClick");

    // Five items sit at the top level; without the hidden one the positions are Install 0,
    // separator 1, More 2 and Off 3, which the queries below rely on. The test destroys the
    // returned handle itself.
    HMENU menu = popup->BuildMenu();
    ASSERT_EQ(4, GetMenuItemCount(menu)) << "the hidden item is left out";
    char text[64];
    GetMenuStringA(menu, 0, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ("&Install", text);
    EXPECT_TRUE(GetMenuState(menu, 1, MF_BYPOSITION) & MF_SEPARATOR);
    EXPECT_TRUE(GetMenuState(menu, 3, MF_BYPOSITION) & MF_GRAYED);
    EXPECT_TRUE(GetMenuState(menu, 3, MF_BYPOSITION) & MF_CHECKED);
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_BITMAP;
    GetMenuItemInfoA(menu, 0, TRUE, &info);
    EXPECT_NE(nullptr, info.hbmpItem) << "the item shows its image";
    HMENU subMenu = GetSubMenu(menu, 2);
    ASSERT_NE(nullptr, subMenu);
    EXPECT_TRUE(popup->DispatchCommand(GetMenuItemID(subMenu, 0)));
    EXPECT_EQ(1, childClick.fired);
    // The return value is true although no handler runs, so it cannot be read as proof that
    // something fired.
    EXPECT_TRUE(popup->DispatchCommand(GetMenuItemID(menu, 3)));
    EXPECT_EQ(0, offClick.fired) << "a disabled item does nothing";
    EXPECT_FALSE(popup->DispatchCommand(0)) << "a menu closed without a choice";
    popup->FreeMenuBitmaps();
    DestroyMenu(menu);

    // The real menu, answered with the keyboard: the first item chosen.
    form.ShowNow();
    SetForegroundWindow(form.Handle());
    // Both keys are posted before Popup, since the open menu takes its input from the message
    // queue while the call is still running.
    PostMessageA(form.Handle(), WM_KEYDOWN, VK_DOWN, 0);
    PostMessageA(form.Handle(), WM_KEYDOWN, VK_RETURN, 0);
    Count popped;
    popup->onPopup = popped.Bind(*popup, "PopupMenu1Popup");
    POINT at{20, 20};
    ClientToScreen(form.Handle(), &at);
    popup->Popup(at.x, at.y);
    EXPECT_EQ(1, popped.fired);
    EXPECT_EQ(1, installClick.fired);

    delete child;
    EXPECT_TRUE(sub->Items().empty()) << "a freed item leaves its menu";
}

TEST(ImageLists, StripsAndIconsAreCutAndScaledToTheListSize) {
    ShownForm form(100, 100);
    auto* list = new ImageList(&form);
    // Three 16 x 16 glyphs side by side; the bottom-left magenta is the transparent colour.
    Picture strip;
    // Each glyph has a magenta 8 x 8 corner at its bottom left. Strip column 18 is column 2 of
    // glyph 1, and in row 12 it falls in that corner; column 44 is column 12 of glyph 2.
    strip.SetData(uitest::BitmapPictureData(uitest::PatternBmp(48, 16, [](int x, int y) {
        return x % 16 < 8 && y > 7 ? 0xFF00FFu : Colours[x / 16];
    })));
    ASSERT_NE(nullptr, strip.graphic());
    EXPECT_EQ(0, list->AddStrip(*strip.graphic()));
    ASSERT_EQ(3, list->Count());
    EXPECT_EQ(0xFF0000FFu, PixelOf(*list, 2, 12, 2)) << "the third glyph is blue";
    EXPECT_EQ(0u, PixelOf(*list, 1, 2, 12)) << "the key colour is transparent";
    list->SetWidth(32);
    EXPECT_EQ(0, list->Count()) << "a new size empties the list";
    list->SetHeight(32);
    EXPECT_EQ(0, list->AddIcon(LoadIconA(nullptr, MAKEINTRESOURCEA(32512))));
    EXPECT_EQ(32, list->Image(0)->width);
    EXPECT_EQ(32, list->Image(0)->height);
    EXPECT_THROW(list->Delete(5), UiError) << "an index out of range";
}
