// Where an own balloon goes and what shape it has: the corner its pointer sits at, its place on screen,
// the tops of its parts and its window region. Pure arithmetic, so every taskbar position can be driven
// from a table.
#pragma once

#include <array>

namespace ui {

struct BalloonRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool Empty() const { return right <= left || bottom <= top; }
};
struct BalloonPoint {
    int x = 0, y = 0;
};

// The taskbar's edge as the shell reports it.
enum class TaskbarEdge { Left = 0, Top = 1, Right = 2, Bottom = 3 };
// The pointer's corner.
enum class BalloonCorner { BottomLeft = 0, BottomRight = 1, TopLeft = 2, TopRight = 3 };

struct BalloonPlacementInput {
    // The icon (or control) the balloon points at, in screen pixels; empty: no position known.
    BalloonRect iconRect;
    // The icon lies in the notification area.
    bool atTaskbar = false;
    TaskbarEdge taskbarEdge = TaskbarEdge::Bottom;
    BalloonRect workArea;
    int screenWidth = 0, screenHeight = 0;
    // The balloon's width, and the measured title and content heights.
    int width = 0;
    int titleHeight = 0;
    int contentHeight = 0;
    bool textVisible = true;
    int textHeight = 0;
};

struct BalloonPlacement {
    bool hasPointer = false;
    BalloonCorner corner = BalloonCorner::BottomRight;
    int left = 0, top = 0, height = 0;
    int titleTop = 0, textTop = 0, clientTop = 0, iconTop = 0, closeTop = 0;
    // The round rectangle of the body (7 x 7 corners) and, with a pointer, the triangle joined to it.
    BalloonRect body;
    std::array<BalloonPoint, 3> pointer{};
};

constexpr int kBalloonCornerSize = 7;

BalloonCorner ChooseBalloonCorner(const BalloonPlacementInput& input);
BalloonPlacement PlaceBalloon(const BalloonPlacementInput& input);

} // namespace ui
