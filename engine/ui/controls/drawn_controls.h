// Controls without a window that the dialogs click or read: the speed button, the shape and the gauge.
// Their parent draws them and hands them its mouse (see GraphicControl).
#pragma once

#include "ui/controls/control.h"

#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <memory>
#include <string>

namespace ui {

enum class ButtonLayout { GlyphLeft, GlyphRight, GlyphTop, GlyphBottom };

// A flat or raised button drawn by its parent. Buttons of one parent with the same non-zero GroupIndex
// work together: a click keeps the clicked one down and lets the others up; with AllowAllUp a click on
// the one that is down lets it up. Setting Down from code fires nothing.
class SpeedButton : public GraphicControl {
public:
    explicit SpeedButton(Component* owner);
    ~SpeedButton() override;
    static const ClassInfo& StaticClass();

    bool AllowAllUp() const { return allowAllUp_; }
    void SetAllowAllUp(bool v);
    bool Down() const { return down_; }
    void SetDown(bool v);
    int GroupIndex() const { return groupIndex_; }
    void SetGroupIndex(int v);
    bool Flat() const { return flat_; }
    void SetFlat(bool v) { flat_ = v; Invalidate(); }
    Bitmap& Glyph() { return *glyph_; }
    ButtonLayout Layout() const { return layout_; }
    void SetLayout(ButtonLayout v) { layout_ = v; Invalidate(); }
    int Margin() const { return margin_; }
    void SetMargin(int v) { margin_ = v; Invalidate(); }
    int NumGlyphs() const { return numGlyphs_; }
    void SetNumGlyphs(int v);
    int Spacing() const { return spacing_; }
    void SetSpacing(int v) { spacing_ = v; Invalidate(); }
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool v) { transparent_ = v; Invalidate(); }
    // Pressed and held under the mouse (drawn sunken).
    bool Pressed() const { return pressed_; }

    void Click() override;
    void Loaded() override;
    bool TakesClicks() const override { return Enabled(); }
    void MouseDown(int x, int y) override;
    void MouseMove(int x, int y) override;
    void MouseUp(int x, int y, bool inside) override;

protected:
    void Paint(HDC dc, const RECT& client) override;
    bool Opaque() const override { return !transparent_; }
    void TextChanged() override { Invalidate(); }

private:
    void UpdateExclusive();
    void FreeGlyphImages();
    std::unique_ptr<Bitmap> glyph_;
    HIMAGELIST glyphImages_ = nullptr;
    bool allowAllUp_ = false, down_ = false, flat_ = false, transparent_ = true;
    bool pressed_ = false, held_ = false;
    int groupIndex_ = 0, margin_ = -1, numGlyphs_ = 1, spacing_ = 4;
    ButtonLayout layout_ = ButtonLayout::GlyphLeft;
};

// The brush and pen of a shape; each tells its shape when it changed.
class ShapeBrush : public Persistent {
public:
    ShapeBrush();
    static const ClassInfo& StaticClass();
    int64_t Color() const { return color_; }
    void SetColor(int64_t v) { color_ = v; Changed(); }
    int Style() const { return style_; } // bsSolid, bsClear, bsHorizontal, ...
    void SetStyle(int v) { style_ = v; Changed(); }
    std::function<void()> onChange;
    Component* owner = nullptr;
    Component* OwningComponent() override { return owner; }

private:
    void Changed() {
        if (onChange) onChange();
    }
    int64_t color_ = 0xFFFFFF;
    int style_ = 0;
};

class ShapePen : public Persistent {
public:
    ShapePen();
    static const ClassInfo& StaticClass();
    int64_t Color() const { return color_; }
    void SetColor(int64_t v) { color_ = v; Changed(); }
    int Style() const { return style_; } // psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame
    void SetStyle(int v) { style_ = v; Changed(); }
    int Width() const { return width_; }
    void SetWidth(int v) { width_ = v; Changed(); }
    std::function<void()> onChange;
    Component* owner = nullptr;
    Component* OwningComponent() override { return owner; }

private:
    void Changed() {
        if (onChange) onChange();
    }
    int64_t color_ = 0;
    int style_ = 0;
    int width_ = 1;
};

enum class ShapeType { Rectangle, Square, RoundRect, RoundSquare, Ellipse, Circle };

// A drawn figure; dialogs use its mouse release as a click.
class Shape : public GraphicControl {
public:
    explicit Shape(Component* owner);
    static const ClassInfo& StaticClass();
    ShapeBrush& Brush() { return *brush_; }
    ShapePen& Pen() { return *pen_; }
    ShapeType GetShape() const { return shape_; }
    void SetShape(ShapeType v) { shape_ = v; Invalidate(); }

    bool WantsMouse() const override { return Enabled() && (onMouseUp || onMouseDown || onClick); }
    void MouseDown(int x, int y) override;
    void MouseUp(int x, int y, bool inside) override;
    Event onMouseDown, onMouseUp; // MouseArgs, in the shape's coordinates

protected:
    void Paint(HDC dc, const RECT& client) override;

private:
    std::unique_ptr<ShapeBrush> brush_;
    std::unique_ptr<ShapePen> pen_;
    ShapeType shape_ = ShapeType::Rectangle;
};

enum class GaugeKind { Text, HorizontalBar, VerticalBar, Pie, Needle };

// A drawn progress display with its percentage as text.
class Gauge : public GraphicControl {
public:
    explicit Gauge(Component* owner);
    static const ClassInfo& StaticClass();
    int64_t BackColor() const { return backColor_; }
    void SetBackColor(int64_t v) { backColor_ = v; Invalidate(); }
    int64_t ForeColor() const { return foreColor_; }
    void SetForeColor(int64_t v) { foreColor_ = v; Invalidate(); }
    int BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(int v) { borderStyle_ = v; Invalidate(); }
    GaugeKind Kind() const { return kind_; }
    void SetKind(GaugeKind v) { kind_ = v; Invalidate(); }
    int MinValue() const { return minValue_; }
    void SetMinValue(int v);
    int MaxValue() const { return maxValue_; }
    void SetMaxValue(int v);
    int Progress() const { return progress_; }
    void SetProgress(int v);
    bool ShowText() const { return showText_; }
    void SetShowText(bool v) { showText_ = v; Invalidate(); }
    // Progress as a whole percentage of the range (0 for an empty range).
    int PercentDone() const;
    void Loaded() override;

protected:
    void Paint(HDC dc, const RECT& client) override;

private:
    int64_t backColor_ = 0xFFFFFF, foreColor_ = 0;
    int borderStyle_ = 1; // bsNone, bsSingle
    GaugeKind kind_ = GaugeKind::HorizontalBar;
    int minValue_ = 0, maxValue_ = 100, progress_ = 0;
    bool showText_ = true;
};

} // namespace ui
