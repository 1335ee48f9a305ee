/*
 * Implements the two drawn controls, a picture and a bevel, which paint onto a device context
 * handed to them. Setters and picture changes invalidate the control, and Paint then works out the
 * placement afresh from the current fields and client size.
 */
#include "ui/controls/graphic_controls.h"
#include "ui/property_builders.h"

#include <commctrl.h>

#include <algorithm>

namespace ui {

const ClassInfo& Image::StaticClass() {
    static const ClassInfo info = [] {
        ClassInfo c{"TImage", &GraphicControl::StaticClass(), {}, Creator<Image>()};
        c.properties = {
            Ord("AutoSize", &Image::AutoSize, &Image::SetAutoSize, PropKind::Boolean),
            Ord("Center", &Image::Center, &Image::SetCenter, PropKind::Boolean),
            Obj("Picture", &Image::GetPicture),
            Ord("Stretch", &Image::Stretch, &Image::SetStretch, PropKind::Boolean),
            Ord("Transparent", &Image::Transparent, &Image::SetTransparent, PropKind::Boolean),
            EventProp("OnClick", &Image::onClick),
        };
        return c;
    }();
    return info;
}

Image::Image(Component* owner) : Image(StaticClass(), owner) {}
// Derived classes pass their own ClassInfo through this constructor.
Image::Image(const ClassInfo& info, Component* owner) : GraphicControl(info, owner), picture_(std::make_unique<Picture>()) {
    picture_->owner = this;
    // The picture is owned by this image, so the captured pointer is meant to serve for as long as
    // the picture belongs to it.
    picture_->onChange = [this] {
        AdjustSize();
        Invalidate();
    };
    SetParentColor(true);
}

void Image::SetAutoSize(bool v) {
    autoSize_ = v;
    AdjustSize();
}

void Image::AdjustSize() {
    // Without a picture the present bounds stay, even with autoSize_ on.
    if (autoSize_ && picture_->graphic()) SetBounds(Left(), Top(), picture_->Width(), picture_->Height());
}

void Image::Paint(HDC dc, const RECT& client) {
    const Graphic* graphic = picture_->graphic();
    if (!graphic) return;
    int w = graphic->width, h = graphic->height, x = 0, y = 0;
    // Stretching takes precedence over centring and does not keep the proportions.
    if (stretch_) {
        w = client.right;
        h = client.bottom;
    } else if (center_) {
        // A picture 40 wide in a client of 100 starts at 30; one wider than the client gets a
        // negative start and is cut on both sides.
        x = (client.right - w) / 2;
        y = (client.bottom - h) / 2;
    }
    graphic->Draw(dc, x, y, w, h);
}

const ClassInfo& Bevel::StaticClass() {
    static const ClassInfo info = [] {
        ClassInfo c{"TBevel", &GraphicControl::StaticClass(), {}, Creator<Bevel>()};
        c.properties = {
            Ord("Shape", &Bevel::Shape, &Bevel::SetShape, PropKind::Enum,
                {"bsBox", "bsFrame", "bsTopLine", "bsBottomLine", "bsLeftLine", "bsRightLine", "bsSpacer"}),
            Ord("Style", &Bevel::Raised, &Bevel::SetRaised, PropKind::Enum, {"bsLowered", "bsRaised"}),
        };
        return c;
    }();
    return info;
}

Bevel::Bevel(Component* owner) : GraphicControl(StaticClass(), owner) { SetParentColor(true); }

void Bevel::Paint(HDC dc, const RECT& client) {
    RECT rc = client;
    UINT line = raised_ ? EDGE_BUMP : EDGE_ETCHED;
    switch (shape_) {
    // Box uses a single edge line, while the other drawn shapes use the two-pixel etched or bump
    // edge.
    case BevelShape::Box: DrawEdge(dc, &rc, raised_ ? BDR_RAISEDINNER : BDR_SUNKENOUTER, BF_RECT); break;
    case BevelShape::Frame: DrawEdge(dc, &rc, line, BF_RECT); break;
    case BevelShape::TopLine: DrawEdge(dc, &rc, line, BF_TOP); break;
    case BevelShape::BottomLine:
        // The line is drawn as a top edge on the last two rows: with a bottom of 50 it starts at
        // 48.
        rc.top = rc.bottom - 2;
        DrawEdge(dc, &rc, line, BF_TOP);
        break;
    case BevelShape::LeftLine: DrawEdge(dc, &rc, line, BF_LEFT); break;
    case BevelShape::RightLine:
        rc.left = rc.right - 2;
        DrawEdge(dc, &rc, line, BF_LEFT);
        break;
    // Takes up room in the layout but draws nothing.
    case BevelShape::Spacer: break;
    }
}

} // namespace ui
