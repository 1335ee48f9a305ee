// TRzFormShape: an image that gives its form the outline of its picture. Every pixel of the transparent
// colour (the picture's bottom-left pixel, as for glyphs) and every fully transparent pixel is cut out of
// the form's window region, and so is everything outside the image. A TRzFormShape is a TImage.
#pragma once

#include "ui/controls/graphic_controls.h"

#include <windows.h>

namespace ui {

class RzFormShape : public Image {
public:
    explicit RzFormShape(Component* owner);
    static const ClassInfo& StaticClass();
    // The picture's opaque pixels as a region, moved by dx, dy; nullptr without a picture.
    static HRGN PictureRegion(const Graphic& graphic, int dx, int dy);
    void ParentWindowCreated() override { ApplyRegion(); }

private:
    void ApplyRegion();
};

} // namespace ui
