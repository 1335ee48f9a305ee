/*
 * Works out a balloon's layout from plain numbers, with no window calls. PlaceBalloon first has
 * ChooseBalloonCorner pick the pointer's corner, because every later offset depends on whether the
 * pointer is above or below the body. It then stacks title, text and client to get the height,
 * hands over to PlaceAtTaskbar or PlaceAtControl for the screen position, and finishes with the
 * body and triangle. Screen positions are in screen pixels; part tops, body and triangle are
 * relative to the balloon's own top-left corner.
 */
#include "ui/controls/balloon_placement.h"

#include <algorithm>

namespace ui {

namespace {

// The pointer is a triangle 20 pixels wide and 21 to 23 high at 20 pixels from the corner's side.
constexpr int kPointerInset = 20;
constexpr int kPointerWidth = 20;
constexpr int kPointerHeight = 21;
constexpr int kTopPointerBand = 23;
// Two less than the pointer's height, so a downward triangle overlaps the body: at height 100 the
// body ends at 81 and the triangle's base is at 79.
constexpr int kBottomPointerBand = 19;

bool PointsUp(BalloonCorner corner) { return corner == BalloonCorner::TopLeft || corner == BalloonCorner::TopRight; }

BalloonPoint Centre(const BalloonRect& rect) { return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2}; }

// Needs out.corner and out.height already set. The offset of 21 puts the tip, 20 pixels in from
// the side, within a pixel of the icon's centre: centre 1000 and width 300 at BottomRight give
// left 721 and the tip at 1001.
void PlaceAtTaskbar(const BalloonPlacementInput& in, BalloonPlacement& out) {
    const BalloonPoint p = Centre(in.iconRect);
    const int w = in.width, h = out.height;
    switch (out.corner) {
    case BalloonCorner::BottomLeft:
        out.left = p.x - 21;
        out.top = p.y - h - 2;
        break;
    case BalloonCorner::BottomRight:
        out.left = p.x - w + 21;
        out.top = p.y - h - 1;
        break;
    case BalloonCorner::TopLeft:
        out.left = p.x - 21;
        out.top = in.iconRect.bottom - 12;
        break;
    case BalloonCorner::TopRight:
        out.left = p.x - w + 21;
        out.top = in.iconRect.bottom - 12;
        break;
    }
    // Limited by the whole screen, not the work area, so the balloon may overlap the taskbar its
    // icon lies on.
    out.left = std::min(out.left, in.screenWidth - w);
    out.top = std::min(out.top, in.screenHeight - h);
}

// Lets the tip land a few pixels inside the control's corner instead of at its centre. For
// BottomLeft the tip is at icon.right - 3 and icon.top + 3.
void PlaceAtControl(const BalloonPlacementInput& in, BalloonPlacement& out) {
    const BalloonRect& icon = in.iconRect;
    const int w = in.width, h = out.height;
    switch (out.corner) {
    case BalloonCorner::BottomLeft:
        out.left = icon.right - 23;
        out.top = icon.top - h + 3;
        break;
    case BalloonCorner::BottomRight:
        out.left = icon.left - w + 23;
        out.top = icon.top - h + 4;
        break;
    case BalloonCorner::TopLeft:
        out.left = icon.right - 23;
        out.top = icon.bottom - 6;
        break;
    case BalloonCorner::TopRight:
        out.left = icon.left - w + 23;
        out.top = icon.bottom - 7;
        break;
    }
    out.left = std::min(out.left, in.workArea.right - w);
    out.top = std::min(out.top, in.workArea.bottom - h);
}

std::array<BalloonPoint, 3> PointerTriangle(BalloonCorner corner, int w, int h) {
    switch (corner) {
    case BalloonCorner::BottomLeft:
        return {{{kPointerInset, h - kPointerHeight}, {kPointerInset, h}, {kPointerInset + kPointerWidth, h - kPointerHeight}}};
    case BalloonCorner::BottomRight:
        return {{{w - kPointerInset - kPointerWidth, h - kPointerHeight}, {w - kPointerInset, h}, {w - kPointerInset, h - kPointerHeight}}};
    case BalloonCorner::TopLeft:
        return {{{kPointerInset, 2}, {kPointerInset, kTopPointerBand}, {kPointerInset + kPointerWidth, kTopPointerBand}}};
    case BalloonCorner::TopRight:
        return {{{w - kPointerInset, 2}, {w - kPointerInset, kTopPointerBand}, {w - kPointerInset - kPointerWidth, kTopPointerBand}}};
    }
    return {};
}

} // namespace

// The taskbar's edge decides alone when the icon is in the notification area; otherwise the
// balloon opens away from the icon's quarter. With a work area of 1920 by 1040, a centre at (1500,
// 200) gives TopRight. A centre exactly on a half counts as right or lower.
BalloonCorner ChooseBalloonCorner(const BalloonPlacementInput& in) {
    if (in.atTaskbar) {
        switch (in.taskbarEdge) {
        case TaskbarEdge::Left: return BalloonCorner::BottomLeft;
        case TaskbarEdge::Top: return BalloonCorner::TopRight;
        case TaskbarEdge::Right:
        case TaskbarEdge::Bottom: return BalloonCorner::BottomRight;
        }
    }
    const BalloonPoint p = Centre(in.iconRect);
    const bool left = p.x < in.workArea.right / 2;
    if (p.y < in.workArea.bottom / 2) return left ? BalloonCorner::TopLeft : BalloonCorner::TopRight;
    return left ? BalloonCorner::BottomLeft : BalloonCorner::BottomRight;
}

BalloonPlacement PlaceBalloon(const BalloonPlacementInput& in) {
    BalloonPlacement out;
    out.corner = ChooseBalloonCorner(in);
    if (in.iconRect.Empty()) {
        // Nothing to point at: the bottom-right corner of the work area.
        out.titleTop = 11;
        out.textTop = out.titleTop + in.titleHeight + 8;
        out.clientTop = in.textVisible ? out.textTop + in.textHeight + 5 : out.textTop;
        out.iconTop = 10;
        out.closeTop = 6;
        // Only contentHeight is added below the text's top, so it has to cover the text and the
        // client together.
        out.height = out.textTop + in.contentHeight + 10;
        out.left = std::max(0, in.workArea.right - in.width);
        out.top = std::max(0, in.workArea.bottom - out.height);
        out.body = {0, 0, in.width, out.height};
        return out;
    }
    const bool up = PointsUp(out.corner);
    out.hasPointer = true;
    // An upward pointer pushes the parts down by 21, and a downward one adds the same 21 below
    // them, so the height is equal either way: title 16 and content 40 give 106.
    out.titleTop = up ? 32 : 11;
    out.textTop = out.titleTop + in.titleHeight + 8;
    out.clientTop = in.textVisible ? out.textTop + in.textHeight + 4 : out.textTop;
    out.iconTop = up ? 31 : 10;
    out.closeTop = out.titleTop - 5;
    out.height = out.textTop + in.contentHeight + (up ? 10 : 31);
    if (in.atTaskbar) PlaceAtTaskbar(in, out);
    else PlaceAtControl(in, out);
    // Comes after the upper limits, so a balloon larger than the screen keeps its top-left corner
    // visible.
    out.left = std::max(0, out.left);
    out.top = std::max(0, out.top);
    out.body = up ? BalloonRect{0, kTopPointerBand, in.width, out.height}
                  : BalloonRect{0, 0, in.width, out.height - kBottomPointerBand};
    out.pointer = PointerTriangle(out.corner, in.width, out.height);
    return out;
}

} // namespace ui
