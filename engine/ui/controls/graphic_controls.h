// Drawn pictures and bevels.
#pragma once

#include "ui/controls/control.h"

#include <windows.h>

#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

namespace ui {

// Shows one picture, drawn at its own size, centred or stretched. The image owns its Picture from
// construction on, so GetPicture has an object to return even while no graphic is loaded.
class Image : public GraphicControl {
public:
    explicit Image(Component* owner);
    static const ClassInfo& StaticClass();
    Picture& GetPicture() { return *picture_; }
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool v);
    bool Stretch() const { return stretch_; }
    void SetStretch(bool v) { stretch_ = v; Invalidate(); }
    bool Center() const { return center_; }
    void SetCenter(bool v) { center_ = v; Invalidate(); }
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool v) { transparent_ = v; Invalidate(); }

protected:
    // For derived controls, which must supply their own class description instead of TImage's.
    Image(const ClassInfo& info, Component* owner);
    void Paint(HDC dc, const RECT& client) override;
    // Runs on a picture change and when AutoSize is set; it acts only with AutoSize on.
    void AdjustSize() override;

private:
    std::unique_ptr<Picture> picture_;
    bool autoSize_ = false, stretch_ = false, center_ = false, transparent_ = false;
};

// The order matches the names listed for the Shape property in Bevel::StaticClass, so change both
// together.
enum class BevelShape { Box, Frame, TopLine, BottomLine, LeftLine, RightLine, Spacer };

class Bevel : public GraphicControl {
public:
    explicit Bevel(Component* owner);
    static const ClassInfo& StaticClass();
    BevelShape Shape() const { return shape_; }
    void SetShape(BevelShape v) { shape_ = v; Invalidate(); }
    bool Raised() const { return raised_; }
    void SetRaised(bool v) { raised_ = v; Invalidate(); }

protected:
    void Paint(HDC dc, const RECT& client) override;

private:
    BevelShape shape_ = BevelShape::Box;
    // False draws the lowered style, the first name of the Style property.
    bool raised_ = false;
};

} // namespace ui
