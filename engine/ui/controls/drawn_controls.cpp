/*
 * Implements three controls without a window: a push button with a glyph, a geometric shape and a
 * gauge that shows a percentage. Their property tables let a stored form set values through the
 * ordinary setters, in whatever order they arrive, so the button and the gauge settle values that
 * depend on each other in Loaded. Setters change the state and invalidate, and Paint later draws
 * everything from that state. The parent lends its device context for this, so Paint has to put
 * back the objects it selects. Mouse calls come from the parent too, in the control's own
 * coordinates.
 */
#include "ui/controls/drawn_controls.h"
#include "ui/property_builders.h"

#include <algorithm>
#include <cmath>

namespace ui {

// ---- SpeedButton ------------------------------------------------------------------------------------

const ClassInfo& SpeedButton::StaticClass() {
    // The record is built once and lives until the program ends, so references to it stay valid.
    static const ClassInfo info = [] {
        ClassInfo c{"TSpeedButton", &GraphicControl::StaticClass(), {}, Creator<SpeedButton>()};
        c.properties = {
            Ord("AllowAllUp", &SpeedButton::AllowAllUp, &SpeedButton::SetAllowAllUp, PropKind::Boolean),
            Str("Caption", &SpeedButton::Caption, &SpeedButton::SetCaption),
            Ord("GroupIndex", &SpeedButton::GroupIndex, &SpeedButton::SetGroupIndex),
            Ord("Down", &SpeedButton::Down, &SpeedButton::SetDown, PropKind::Boolean),
            Ord("Flat", &SpeedButton::Flat, &SpeedButton::SetFlat, PropKind::Boolean),
            Obj("Glyph", &SpeedButton::Glyph),
            Ord("Layout", &SpeedButton::Layout, &SpeedButton::SetLayout, PropKind::Enum,
                {"blGlyphLeft", "blGlyphRight", "blGlyphTop", "blGlyphBottom"}),
            Ord("Margin", &SpeedButton::Margin, &SpeedButton::SetMargin),
            Ord("NumGlyphs", &SpeedButton::NumGlyphs, &SpeedButton::SetNumGlyphs),
            Ord("Spacing", &SpeedButton::Spacing, &SpeedButton::SetSpacing),
            Ord("Transparent", &SpeedButton::Transparent, &SpeedButton::SetTransparent, PropKind::Boolean),
            EventProp("OnClick", &SpeedButton::onClick),
        };
        // The index counts from 0 in the list above. An entry added or moved before NumGlyphs
        // would put these limits on another property.
        c.properties[8].minValue = 1; // NumGlyphs
        c.properties[8].maxValue = 4;
        return c;
    }();
    return info;
}

SpeedButton::SpeedButton(Component* owner) : GraphicControl(StaticClass(), owner), glyph_(std::make_unique<Bitmap>()) {
    glyph_->owner = this;
    // A changed picture makes the cut images stale. They are only dropped here, and the next Paint
    // cuts the new strip.
    glyph_->onChange = [this] {
        FreeGlyphImages();
        Invalidate();
    };
    SetParentColor(true);
}

SpeedButton::~SpeedButton() { FreeGlyphImages(); }

// The image list is a plain handle owned by the button. Clearing it after the destroy lets this be
// called repeatedly and tells Paint to build a new one.
void SpeedButton::FreeGlyphImages() {
    if (glyphImages_) ImageList_Destroy(glyphImages_);
    glyphImages_ = nullptr;
}

void SpeedButton::SetNumGlyphs(int v) {
    // The same strip cut into another number of images gives other widths, so the cached list has
    // to go: a strip 64 pixels wide is two images of 32 or four of 16.
    numGlyphs_ = std::clamp(v, 1, 4);
    FreeGlyphImages();
    Invalidate();
}

// Siblings get the value written straight into their field. Calling their setters would make each
// of them call back here without end.
void SpeedButton::SetAllowAllUp(bool v) {
    allowAllUp_ = v;
    // The form library keeps one setting for the whole group.
    if (groupIndex_ != 0 && Parent())
        for (Control* sibling : Parent()->Controls())
            if (auto* button = dynamic_cast<SpeedButton*>(sibling); button && button != this && button->groupIndex_ == groupIndex_)
                button->allowAllUp_ = v;
}

void SpeedButton::SetGroupIndex(int v) {
    groupIndex_ = v;
    // If this button is already down when it joins a group, it wins and the group's other down
    // button is let up.
    UpdateExclusive();
}

void SpeedButton::SetDown(bool v) {
    if (groupIndex_ == 0 && !IsLoading()) v = false; // only grouped buttons stay down
    if (v == down_) return;
    // The last button of a group cannot be let up unless the group allows it (the stored values are
    // taken as they come while loading).
    if (!v && !allowAllUp_ && !IsLoading()) return;
    // Either side of this assignment matters: the checks above compare with the old state, and
    // UpdateExclusive acts only when this button is already marked down.
    down_ = v;
    if (down_) UpdateExclusive();
    Invalidate();
}

// While loading, Down may be set before GroupIndex, so SetDown accepts it without a group. Here,
// with both known, a button outside a group is let up, and a down button lets up the others of its
// group.
void SpeedButton::Loaded() {
    GraphicControl::Loaded();
    if (groupIndex_ == 0) down_ = false;
    UpdateExclusive();
}

// Keeps at most one button down among siblings with the same group number; group 0 means no group.
// It does nothing unless this button is down and has a parent.
void SpeedButton::UpdateExclusive() {
    if (groupIndex_ == 0 || !down_ || !Parent()) return;
    for (Control* sibling : Parent()->Controls())
        if (auto* button = dynamic_cast<SpeedButton*>(sibling);
            button && button != this && button->groupIndex_ == groupIndex_ && button->down_) {
            // Written directly because SetDown(false) would refuse to let the button up when the
            // group does not allow all of them up.
            button->down_ = false;
            button->Invalidate();
        }
}

void SpeedButton::Click() { GraphicControl::Click(); }

void SpeedButton::MouseDown(int, int) {
    // held_ lasts from press to release, while pressed_ follows whether the pointer is over the
    // button. Dragging off therefore lifts the button and dragging back sinks it again.
    held_ = pressed_ = true;
    Repaint();
}

void SpeedButton::MouseMove(int x, int y) {
    if (!held_) return;
    // The right and bottom edges are outside: with a width of 23, x = 22 is still inside and x =
    // 23 is not.
    bool inside = x >= 0 && y >= 0 && x < Width() && y < Height();
    if (inside == pressed_) return;
    pressed_ = inside;
    Repaint();
}

void SpeedButton::MouseUp(int, int, bool inside) {
    held_ = pressed_ = false;
    if (inside && groupIndex_ != 0) {
        // A click on an up button puts it down and lets up its siblings. A click on the down
        // button lets it up only if the group allows that; otherwise it stays down, yet Click
        // still follows.
        if (!down_) {
            down_ = true;
            UpdateExclusive();
        } else if (allowAllUp_) {
            down_ = false;
        }
    }
    Repaint();
    // Click comes after the state change, so a handler that reads Down sees the new value.
    if (inside) Click();
}

void SpeedButton::Paint(HDC dc, const RECT& client) {
    bool sunken = pressed_ || down_;
    RECT face = client;
    // A flat button has no frame until it is pressed or down.
    if (!flat_ || sunken) {
        UINT state = DFCS_BUTTONPUSH | DFCS_ADJUSTRECT | (sunken ? DFCS_PUSHED : 0) | (down_ && !pressed_ ? DFCS_CHECKED : 0);
        DrawFrameControl(dc, &face, DFC_BUTTON, state);
    }
    const Graphic* graphic = glyph_->graphic();
    // The strip is cut on the first paint that needs it. For an empty or unusable picture the list
    // stays null, the glyph size stays 0 by 0, and only the caption takes up room.
    if (graphic && !glyphImages_) glyphImages_ = GlyphImageList(*graphic, numGlyphs_);
    SIZE glyph{0, 0};
    if (glyphImages_) ImageList_GetIconSize(glyphImages_, reinterpret_cast<int*>(&glyph.cx), reinterpret_cast<int*>(&glyph.cy));
    HGDIOBJ oldFont = SelectObject(dc, FontHandle());
    SIZE text{0, 0};
    if (!Caption().empty()) {
        RECT measure{0, 0, 0, 0};
        DrawTextA(dc, Caption().c_str(), -1, &measure, DT_CALCRECT | DT_SINGLELINE);
        text = SIZE{measure.right, measure.bottom};
    }
    bool horizontal = layout_ == ButtonLayout::GlyphLeft || layout_ == ButtonLayout::GlyphRight;
    // Spacing counts only when there is both a glyph and a caption, so either one alone is centred
    // exactly.
    int gap = glyph.cx && text.cx ? spacing_ : 0;
    int totalW = horizontal ? glyph.cx + gap + text.cx : std::max<int>(glyph.cx, text.cx);
    int totalH = horizontal ? std::max<int>(glyph.cy, text.cy) : glyph.cy + gap + text.cy;
    // A margin of 0 or more fixes where glyph and caption start along the layout's direction; a
    // negative one centres them. With GlyphLeft on a 100 by 30 button, a 16 by 16 glyph, spacing 4
    // and a 40 by 13 caption, totalW is 60 and totalH 16, so x is 20 and y is 7. The glyph then
    // goes to 20,7 and the caption to 40,8.
    int x = margin_ >= 0 && horizontal ? margin_ : (client.right - totalW) / 2;
    int y = margin_ >= 0 && !horizontal ? margin_ : (client.bottom - totalH) / 2;
    // Moving the contents one pixel right and down makes them sink with the frame.
    if (sunken) ++x, ++y;
    POINT glyphAt{x, y}, textAt{x, y};
    switch (layout_) {
    case ButtonLayout::GlyphLeft:
        glyphAt = {x, y + (totalH - glyph.cy) / 2};
        textAt = {x + glyph.cx + gap, y + (totalH - text.cy) / 2};
        break;
    case ButtonLayout::GlyphRight:
        textAt = {x, y + (totalH - text.cy) / 2};
        glyphAt = {x + text.cx + gap, y + (totalH - glyph.cy) / 2};
        break;
    case ButtonLayout::GlyphTop:
        glyphAt = {x + (totalW - glyph.cx) / 2, y};
        textAt = {x + (totalW - text.cx) / 2, y + glyph.cy + gap};
        break;
    case ButtonLayout::GlyphBottom:
        textAt = {x + (totalW - text.cx) / 2, y};
        glyphAt = {x + (totalW - glyph.cx) / 2, y + text.cy + gap};
        break;
    }
    if (glyphImages_) {
        // Glyph strips hold up, disabled, pressed and down images, as many as NumGlyphs says.
        int count = ImageList_GetImageCount(glyphImages_);
        int index = !Enabled() ? 1 : pressed_ ? 2 : down_ ? 3 : 0;
        // A strip with fewer images falls back to the up image: with NumGlyphs 2, a pressed button
        // asks for image 2, which is not there, and gets image 0.
        if (index >= count) index = 0;
        ImageList_Draw(glyphImages_, index, dc, glyphAt.x, glyphAt.y, ILD_TRANSPARENT);
    }
    if (text.cx) {
        SetBkMode(dc, TRANSPARENT);
        RECT rc{textAt.x, textAt.y, textAt.x + text.cx, textAt.y + text.cy};
        if (Enabled()) {
            SetTextColor(dc, ColorToRgb(GetFont().Color()));
            DrawTextA(dc, Caption().c_str(), -1, &rc, DT_SINGLELINE);
        } else {
            // Disabled text looks engraved: a light copy one pixel down and right, then the grey
            // text over it. The order matters, as the light copy would otherwise cover the grey.
            OffsetRect(&rc, 1, 1);
            SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
            DrawTextA(dc, Caption().c_str(), -1, &rc, DT_SINGLELINE);
            OffsetRect(&rc, -1, -1);
            SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
            DrawTextA(dc, Caption().c_str(), -1, &rc, DT_SINGLELINE);
        }
    }
    // The context is shared with the parent's other drawing, so the button's font must not stay
    // selected.
    SelectObject(dc, oldFont);
}

// ---- Shape ------------------------------------------------------------------------------------------

const ClassInfo& ShapeBrush::StaticClass() {
    static const ClassInfo info = [] {
        // No base class and no creator are given: a brush exists as part of its shape, which makes
        // it itself. The order of the style names gives their numbers, and Shape::Paint depends on
        // 0 being solid, 1 clear and 2 onwards the hatches.
        ClassInfo c{"TBrush", nullptr, {}, {}};
        c.properties = {
            Ord("Color", &ShapeBrush::Color, &ShapeBrush::SetColor, PropKind::Color),
            Ord("Style", &ShapeBrush::Style, &ShapeBrush::SetStyle, PropKind::Enum,
                {"bsSolid", "bsClear", "bsHorizontal", "bsVertical", "bsFDiagonal", "bsBDiagonal", "bsCross", "bsDiagCross"}),
        };
        return c;
    }();
    return info;
}
ShapeBrush::ShapeBrush() : Persistent(StaticClass()) {}

const ClassInfo& ShapePen::StaticClass() {
    static const ClassInfo info = [] {
        ClassInfo c{"TPen", nullptr, {}, {}};
        c.properties = {
            Ord("Color", &ShapePen::Color, &ShapePen::SetColor, PropKind::Color),
            Ord("Style", &ShapePen::Style, &ShapePen::SetStyle, PropKind::Enum,
                {"psSolid", "psDash", "psDot", "psDashDot", "psDashDotDot", "psClear", "psInsideFrame"}),
            Ord("Width", &ShapePen::Width, &ShapePen::SetWidth),
        };
        // Position 2 is Width, so these limits move to another property if the list is reordered.
        c.properties[2].minValue = 0;
        c.properties[2].maxValue = 1000;
        return c;
    }();
    return info;
}
ShapePen::ShapePen() : Persistent(StaticClass()) {}

const ClassInfo& Shape::StaticClass() {
    static const ClassInfo info = [] {
        ClassInfo c{"TShape", &GraphicControl::StaticClass(), {}, Creator<Shape>()};
        c.properties = {
            Obj("Brush", &Shape::Brush),
            Obj("Pen", &Shape::Pen),
            Ord("Shape", &Shape::GetShape, &Shape::SetShape, PropKind::Enum,
                {"stRectangle", "stSquare", "stRoundRect", "stRoundSquare", "stEllipse", "stCircle"}),
            EventProp("OnMouseDown", &Shape::onMouseDown),
            EventProp("OnMouseUp", &Shape::onMouseUp),
        };
        return c;
    }();
    return info;
}

Shape::Shape(Component* owner)
    : GraphicControl(StaticClass(), owner), brush_(std::make_unique<ShapeBrush>()), pen_(std::make_unique<ShapePen>()) {
    brush_->owner = this;
    pen_->owner = this;
    // Both parts report changes to the shape that owns them, so setting a colour or width through
    // Brush or Pen redraws it. The captured pointer stays valid because the parts are destroyed
    // with the shape.
    brush_->onChange = pen_->onChange = [this] { Invalidate(); };
}

void Shape::MouseDown(int x, int y) {
    MouseArgs args;
    args.x = x, args.y = y;
    onMouseDown.Fire(this, args);
}

void Shape::MouseUp(int x, int y, bool inside) {
    // The release is reported wherever it happens, as the system reports it to the control that holds
    // the mouse; a press that the system took away has no release.
    if (x < 0 && y < 0 && !inside) return;
    MouseArgs args;
    args.x = x, args.y = y;
    onMouseUp.Fire(this, args);
    // The click follows the mouse-up event, and only when the release was over the shape.
    if (inside) Click();
}

void Shape::Paint(HDC dc, const RECT& client) {
    static const int hatches[] = {HS_HORIZONTAL, HS_VERTICAL, HS_FDIAGONAL, HS_BDIAGONAL, HS_CROSS, HS_DIAGCROSS};
    static const int penStyles[] = {PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT, PS_NULL, PS_INSIDEFRAME};
    // Hatch styles start at 2, hence the subtraction: style 6, bsCross, takes entry 4, HS_CROSS.
    // The clamp keeps an out-of-range style inside the table.
    HBRUSH brush = brush_->Style() == 1   ? static_cast<HBRUSH>(GetStockObject(NULL_BRUSH))
                   : brush_->Style() == 0 ? CreateSolidBrush(ColorToRgb(brush_->Color()))
                                          : CreateHatchBrush(hatches[std::clamp(brush_->Style() - 2, 0, 5)], ColorToRgb(brush_->Color()));
    HPEN pen = CreatePen(penStyles[std::clamp(pen_->Style(), 0, 6)], pen_->Width(), ColorToRgb(pen_->Color()));
    HGDIOBJ oldBrush = SelectObject(dc, brush), oldPen = SelectObject(dc, pen);
    // Leaves the gaps between hatch lines unfilled, so what lies beneath the shape shows through.
    if (brush_->Style() != 0) SetBkMode(dc, TRANSPARENT);
    // GDI centres a thick pen on the outline, so the figure is pulled in to keep the whole line
    // inside. In a 65 pixel wide control a pen of width 3 gives inset 1 and w 63: the line's
    // centre runs from pixel 1 to 63 and its ink from 0 to 64.
    int inset = pen_->Width() / 2;
    int x = client.left + inset, y = client.top + inset;
    int w = client.right - client.left - pen_->Width() + 1, h = client.bottom - client.top - pen_->Width() + 1;
    // GDI draws a pen of width 0 one pixel wide, but the formula above would make the figure one
    // pixel too large, so the full size is used.
    if (pen_->Width() == 0) w = client.right - client.left, h = client.bottom - client.top;
    bool square = shape_ == ShapeType::Square || shape_ == ShapeType::RoundSquare || shape_ == ShapeType::Circle;
    if (square) {
        // The square kinds use the shorter side and are centred along the longer one: 65 by 33
        // gives a side of 33, moved 16 pixels right.
        int side = std::min(w, h);
        x += (w - side) / 2, y += (h - side) / 2;
        w = h = side;
    }
    switch (shape_) {
    case ShapeType::Rectangle:
    case ShapeType::Square: Rectangle(dc, x, y, x + w, y + h); break;
    case ShapeType::RoundRect:
    case ShapeType::RoundSquare: RoundRect(dc, x, y, x + w, y + h, std::min(w, h) / 4, std::min(w, h) / 4); break;
    case ShapeType::Ellipse:
    case ShapeType::Circle: Ellipse(dc, x, y, x + w, y + h); break;
    }
    // A pen or brush cannot be properly deleted while selected, so the old ones go back first.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    // The clear style uses a stock brush, which the system owns; the other styles created one for
    // this paint.
    if (brush_->Style() != 1) DeleteObject(brush);
}

// ---- Gauge ------------------------------------------------------------------------------------------

const ClassInfo& Gauge::StaticClass() {
    static const ClassInfo info = [] {
        ClassInfo c{"TGauge", &GraphicControl::StaticClass(), {}, Creator<Gauge>()};
        c.properties = {
            Ord("BackColor", &Gauge::BackColor, &Gauge::SetBackColor, PropKind::Color),
            Ord("BorderStyle", &Gauge::BorderStyle, &Gauge::SetBorderStyle, PropKind::Enum, {"bsNone", "bsSingle"}),
            Ord("ForeColor", &Gauge::ForeColor, &Gauge::SetForeColor, PropKind::Color),
            Ord("Kind", &Gauge::Kind, &Gauge::SetKind, PropKind::Enum,
                {"gkText", "gkHorizontalBar", "gkVerticalBar", "gkPie", "gkNeedle"}),
            Ord("MinValue", &Gauge::MinValue, &Gauge::SetMinValue),
            Ord("MaxValue", &Gauge::MaxValue, &Gauge::SetMaxValue),
            Ord("Progress", &Gauge::Progress, &Gauge::SetProgress),
            Ord("ShowText", &Gauge::ShowText, &Gauge::SetShowText, PropKind::Boolean),
        };
        return c;
    }();
    return info;
}

Gauge::Gauge(Component* owner) : GraphicControl(StaticClass(), owner) {}

// While loading the bounds may come after the progress; they are settled once all values are in.
void Gauge::SetMinValue(int v) {
    minValue_ = v;
    // The bounds are sorted first because std::clamp needs its lower limit not to exceed the
    // upper, and a caller moving both bounds may cross them for a moment. With a maximum of 100
    // and the minimum set to 200, a progress of 50 is held to 100..200 and becomes 100.
    if (!IsLoading()) progress_ = std::clamp(progress_, std::min(minValue_, maxValue_), std::max(minValue_, maxValue_));
    Invalidate();
}
void Gauge::SetMaxValue(int v) {
    maxValue_ = v;
    // Progress cut by a lower maximum is not restored later: 80 becomes 50 when the maximum drops
    // to 50, and stays 50 when it rises to 100 again.
    if (!IsLoading()) progress_ = std::clamp(progress_, std::min(minValue_, maxValue_), std::max(minValue_, maxValue_));
    Invalidate();
}
void Gauge::SetProgress(int v) {
    // A value from a stored form is kept as it is, since limiting it to bounds that are not loaded
    // yet could lose it.
    progress_ = IsLoading() ? v : std::clamp(v, std::min(minValue_, maxValue_), std::max(minValue_, maxValue_));
    Invalidate();
}
void Gauge::Loaded() {
    GraphicControl::Loaded();
    progress_ = std::clamp(progress_, std::min(minValue_, maxValue_), std::max(minValue_, maxValue_));
}

// The sums are done in 64 bits because both the distance between two ints and the product with 100
// can exceed an int. The result is cut, not rounded: 2 of 3 gives 66. Equal or reversed bounds
// give 0, which also avoids dividing by zero.
int Gauge::PercentDone() const {
    int64_t range = static_cast<int64_t>(maxValue_) - minValue_;
    if (range <= 0) return 0;
    return static_cast<int>((static_cast<int64_t>(progress_) - minValue_) * 100 / range);
}

void Gauge::Paint(HDC dc, const RECT& client) {
    RECT rc = client;
    if (borderStyle_) {
        FrameRect(dc, &rc, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        // Steps inside the one-pixel frame so that the fill below does not paint over it.
        InflateRect(&rc, -1, -1);
    }
    HBRUSH back = CreateSolidBrush(ColorToRgb(backColor_));
    HBRUSH fore = CreateSolidBrush(ColorToRgb(foreColor_));
    FillRect(dc, &rc, back);
    int percent = PercentDone();
    int w = rc.right - rc.left, h = rc.bottom - rc.top;
    switch (kind_) {
    case GaugeKind::HorizontalBar: {
        RECT done{rc.left, rc.top, rc.left + w * percent / 100, rc.bottom};
        FillRect(dc, &done, fore);
        break;
    }
    case GaugeKind::VerticalBar: {
        // The bar grows upwards from the bottom edge: at 25 percent of a height of 40 it covers
        // the lowest 10 pixels.
        RECT done{rc.left, rc.bottom - h * percent / 100, rc.right, rc.bottom};
        FillRect(dc, &done, fore);
        break;
    }
    case GaugeKind::Pie:
    case GaugeKind::Needle: {
        // Both start at the top and turn clockwise by the share done.
        double angle = 3.14159265358979 * (0.5 - 2.0 * percent / 100.0);
        int cx = rc.left + w / 2, cy = rc.top + h / 2;
        // The sine is subtracted because y grows downwards on the screen. The point may lie beyond
        // the ellipse, since Pie uses only its direction from the centre.
        int ex = cx + static_cast<int>(w * std::cos(angle)), ey = cy - static_cast<int>(h * std::sin(angle));
        HPEN pen = CreatePen(PS_SOLID, 1, ColorToRgb(foreColor_));
        HGDIOBJ oldPen = SelectObject(dc, pen), oldBrush = SelectObject(dc, fore);
        if (kind_ == GaugeKind::Pie) {
            // Pie runs anticlockwise from its first point to its second, so the end point comes
            // first and the top second. At 0 and 100 percent both directions coincide and Pie
            // cannot tell empty from full, so these cases are handled apart.
            if (percent >= 100) Ellipse(dc, rc.left, rc.top, rc.right, rc.bottom);
            else if (percent > 0) Pie(dc, rc.left, rc.top, rc.right, rc.bottom, ex, ey, cx, rc.top);
        } else {
            MoveToEx(dc, cx, cy, nullptr);
            // Half the width and height are used here, so the needle ends at the edge of the
            // ellipse that fits the rectangle.
            LineTo(dc, cx + static_cast<int>(w / 2 * std::cos(angle)), cy - static_cast<int>(h / 2 * std::sin(angle)));
        }
        // Both must be deselected before they are deleted: the pen just below, the fill brush at
        // the end of the method.
        SelectObject(dc, oldPen);
        SelectObject(dc, oldBrush);
        DeleteObject(pen);
        break;
    }
    // This kind has no figure; the percentage appears over the plain background only if ShowText
    // is set.
    case GaugeKind::Text: break;
    }
    if (showText_) {
        std::string text = std::to_string(percent) + "%";
        HGDIOBJ oldFont = SelectObject(dc, FontHandle());
        SetBkMode(dc, TRANSPARENT);
        // Over a bar filled past its middle the text takes the background colour to stay readable.
        bool overFill = percent >= 50 && (kind_ == GaugeKind::HorizontalBar || kind_ == GaugeKind::VerticalBar);
        SetTextColor(dc, ColorToRgb(overFill ? backColor_ : foreColor_));
        DrawTextA(dc, text.c_str(), -1, &rc, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
        SelectObject(dc, oldFont);
    }
    // Both brushes are created anew on every paint, so leaving them undeleted would use up the
    // process's GDI handles.
    DeleteObject(back);
    DeleteObject(fore);
}

} // namespace ui
