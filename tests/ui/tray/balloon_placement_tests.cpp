// Where the own balloon goes for icons in taskbars at each edge and for anchors across the screen.
#include "ui/controls/balloon_placement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using ui::BalloonCorner;
using ui::BalloonPlacementInput;
using ui::BalloonRect;
using ui::TaskbarEdge;

namespace {

constexpr int kWidth = 370;
constexpr int kTitleHeight = 13;
constexpr int kContentHeight = 26;

BalloonPlacementInput Input(BalloonRect icon, bool atTaskbar, TaskbarEdge edge, BalloonRect work) {
    BalloonPlacementInput in;
    in.iconRect = icon;
    in.atTaskbar = atTaskbar;
    in.taskbarEdge = edge;
    in.workArea = work;
    in.screenWidth = 1024;
    in.screenHeight = 768;
    in.width = kWidth;
    in.titleHeight = kTitleHeight;
    in.contentHeight = kContentHeight;
    in.textVisible = true;
    in.textHeight = kContentHeight;
    return in;
}

struct PlacementCase {
    const char* name;
    BalloonPlacementInput in;
    BalloonCorner corner;
    int left, top, height;
};

// Text top = title top + 13 + 8; height = text top + 26 + 31 (pointer below) or + 10 (pointer above).
const int kHeightBelow = 11 + kTitleHeight + 8 + kContentHeight + 31; // 89
const int kHeightAbove = 32 + kTitleHeight + 8 + kContentHeight + 10; // 89

const std::vector<PlacementCase> kCases = {
    // Taskbar at the bottom, icon at (990..1006, 744..760): pointer bottom right, balloon above the icon.
    {"taskbar bottom", Input({990, 744, 1006, 760}, true, TaskbarEdge::Bottom, {0, 0, 1024, 738}),
     BalloonCorner::BottomRight, 998 - kWidth + 21, 752 - kHeightBelow - 1, kHeightBelow},
    // Taskbar at the top: pointer top right, balloon below the icon.
    {"taskbar top", Input({990, 8, 1006, 24}, true, TaskbarEdge::Top, {0, 30, 1024, 768}), BalloonCorner::TopRight,
     998 - kWidth + 21, 24 - 12, kHeightAbove},
    // Taskbar at the left: pointer bottom left, balloon above and right of the icon.
    {"taskbar left", Input({20, 700, 36, 716}, true, TaskbarEdge::Left, {60, 0, 1024, 768}),
     BalloonCorner::BottomLeft, 28 - 21, 708 - kHeightBelow - 2, kHeightBelow},
    // Taskbar at the right: like the bottom; the balloon is kept on the screen.
    {"taskbar right", Input({990, 700, 1006, 716}, true, TaskbarEdge::Right, {0, 0, 964, 768}),
     BalloonCorner::BottomRight, 998 - kWidth + 21, 708 - kHeightBelow - 1, kHeightBelow},
    {"taskbar bottom, icon near the left edge", Input({2, 744, 18, 760}, true, TaskbarEdge::Bottom, {0, 0, 1024, 738}),
     BalloonCorner::BottomRight, 0, 752 - kHeightBelow - 1, kHeightBelow},
    // Anchors away from the taskbar: the quadrant of the anchor's centre picks the corner.
    {"control lower left", Input({100, 600, 200, 620}, false, TaskbarEdge::Bottom, {0, 0, 1024, 738}),
     BalloonCorner::BottomLeft, 200 - 23, 600 - kHeightBelow + 3, kHeightBelow},
    {"control lower right", Input({800, 600, 900, 620}, false, TaskbarEdge::Bottom, {0, 0, 1024, 738}),
     BalloonCorner::BottomRight, 800 - kWidth + 23, 600 - kHeightBelow + 4, kHeightBelow},
    {"control upper left", Input({100, 100, 200, 120}, false, TaskbarEdge::Bottom, {0, 0, 1024, 738}),
     BalloonCorner::TopLeft, 200 - 23, 120 - 6, kHeightAbove},
    {"control upper right", Input({800, 100, 900, 120}, false, TaskbarEdge::Bottom, {0, 0, 1024, 738}),
     BalloonCorner::TopRight, 800 - kWidth + 23, 120 - 7, kHeightAbove},
    {"wide control is kept in the work area", Input({0, 600, 700, 620}, false, TaskbarEdge::Bottom, {0, 0, 1024, 738}),
     BalloonCorner::BottomLeft, 1024 - kWidth, 600 - kHeightBelow + 3, kHeightBelow},
};

class BalloonPlacement : public ::testing::TestWithParam<PlacementCase> {};

} // namespace

TEST_P(BalloonPlacement, CornerPlaceAndHeight) {
    const PlacementCase& c = GetParam();
    ui::BalloonPlacement p = ui::PlaceBalloon(c.in);
    EXPECT_TRUE(p.hasPointer);
    EXPECT_EQ(static_cast<int>(c.corner), static_cast<int>(p.corner));
    EXPECT_EQ(c.left, p.left);
    EXPECT_EQ(c.top, p.top);
    EXPECT_EQ(c.height, p.height);
    // The pointer's tip touches the window edge on the anchor's side.
    const bool up = c.corner == BalloonCorner::TopLeft || c.corner == BalloonCorner::TopRight;
    EXPECT_EQ(up ? 23 : 0, p.body.top);
    EXPECT_EQ(up ? p.height : p.height - 19, p.body.bottom);
    EXPECT_EQ(up ? 2 : p.height, p.pointer[up ? 0 : 1].y);
}

INSTANTIATE_TEST_SUITE_P(Edges, BalloonPlacement, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PlacementCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

TEST(BalloonPlacementWithoutIcon, GoesToTheBottomRightOfTheWorkAreaWithoutPointer) {
    BalloonPlacementInput in = Input({}, true, TaskbarEdge::Bottom, {0, 0, 1024, 738});
    ui::BalloonPlacement p = ui::PlaceBalloon(in);
    EXPECT_FALSE(p.hasPointer);
    EXPECT_EQ(11, p.titleTop);
    EXPECT_EQ(11 + kTitleHeight + 8, p.textTop);
    EXPECT_EQ(6, p.closeTop);
    const int height = 11 + kTitleHeight + 8 + kContentHeight + 10;
    EXPECT_EQ(height, p.height);
    EXPECT_EQ(1024 - kWidth, p.left);
    EXPECT_EQ(738 - height, p.top);
    EXPECT_EQ(0, p.body.top);
    EXPECT_EQ(height, p.body.bottom);
}

TEST(BalloonPlacementParts, PointerAboveMovesTheContentDown) {
    ui::BalloonPlacement below = ui::PlaceBalloon(Input({990, 744, 1006, 760}, true, TaskbarEdge::Bottom, {0, 0, 1024, 738}));
    ui::BalloonPlacement above = ui::PlaceBalloon(Input({990, 8, 1006, 24}, true, TaskbarEdge::Top, {0, 30, 1024, 768}));
    EXPECT_EQ(11, below.titleTop);
    EXPECT_EQ(10, below.iconTop);
    EXPECT_EQ(6, below.closeTop);
    EXPECT_EQ(32, above.titleTop);
    EXPECT_EQ(31, above.iconTop);
    EXPECT_EQ(27, above.closeTop);
}
