/*
 * Cuts a form's window to the outline of a picture. A picture change or the creation of the parent
 * window leads to ApplyRegion, which works out where the image lies in the form's window, has
 * PictureRegion turn the opaque pixels into a region at that offset, and hands it to the system.
 */
#include "ui/controls/form_shape.h"
#include "ui/form.h"
#include "ui/property_builders.h"

#include <vector>

namespace ui {

const ClassInfo& RzFormShape::StaticClass() {
    static const ClassInfo info{"TRzFormShape", &Image::StaticClass(), {}, Creator<RzFormShape>()};
    return info;
}

RzFormShape::RzFormShape(Component* owner) : Image(StaticClass(), owner) {
    // This replaces the handler set by the Image constructor, so its two steps are repeated here.
    // AdjustSize comes first because a centred picture's offset depends on the image's size.
    GetPicture().onChange = [this] {
        AdjustSize();
        Invalidate();
        ApplyRegion();
    };
}

HRGN RzFormShape::PictureRegion(const Graphic& graphic, int dx, int dy) {
    const uint32_t* pixels = GraphicPixels(graphic);
    if (!pixels || graphic.width <= 0 || graphic.height <= 0) return nullptr;
    int width = graphic.width, height = graphic.height;
    // Top-down rows, as the decoders make them.
    uint32_t key = pixels[static_cast<size_t>(height - 1) * static_cast<size_t>(width)] & 0xFFFFFFu;
    // The key is the first pixel of the last row, compared without its alpha byte.
    auto opaque = [&](int x, int y) {
        uint32_t p = pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
        if (graphic.hasAlpha && (p >> 24) == 0) return false;
        return (p & 0xFFFFFFu) != key;
    };
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    // Runs of opaque pixels, handed over in batches: the old systems take only so many rectangles at once.
    constexpr size_t Batch = 2000;
    std::vector<char> buffer(sizeof(RGNDATAHEADER) + Batch * sizeof(RECT));
    auto* data = reinterpret_cast<RGNDATA*>(buffer.data());
    auto* rects = reinterpret_cast<RECT*>(data->Buffer);
    size_t count = 0;
    auto flush = [&] {
        if (count == 0) return;
        // The header is refilled for each batch, as the last one is usually shorter; the bounds
        // cover the whole picture.
        data->rdh = RGNDATAHEADER{sizeof(RGNDATAHEADER), RDH_RECTANGLES, static_cast<DWORD>(count),
                                  static_cast<DWORD>(count * sizeof(RECT)), RECT{dx, dy, dx + width, dy + height}};
        if (HRGN part = ExtCreateRegion(nullptr, static_cast<DWORD>(sizeof(RGNDATAHEADER) + count * sizeof(RECT)), data)) {
            CombineRgn(region, region, part, RGN_OR);
            DeleteObject(part);
        }
        count = 0;
    };
    for (int y = 0; y < height; ++y) {
        int x = 0;
        while (x < width) {
            while (x < width && !opaque(x, y)) ++x;
            int start = x;
            while (x < width && opaque(x, y)) ++x;
            if (x > start) {
                // Right and bottom are exclusive: pixels 3 to 5 of row 2, moved by 10, 20, give
                // {13, 22, 16, 23}.
                rects[count++] = RECT{dx + start, dy + y, dx + x, dy + y + 1};
                if (count == Batch) flush();
            }
        }
    }
    flush();
    return region;
}

void RzFormShape::ApplyRegion() {
    Form* form = ParentForm();
    const Graphic* graphic = GetPicture().graphic();
    // Nothing happens until both windows and a picture exist; ParentWindowCreated calls again
    // later.
    if (!form || !form->Handle() || !Parent() || !Parent()->Handle() || !graphic) return;
    // The image's place in the form's window, frame included.
    POINT at{Left(), Top()};
    if (Center()) at.x += (Width() - graphic->width) / 2, at.y += (Height() - graphic->height) / 2;
    // Goes from parent to screen coordinates; subtracting the window's corner below gives the
    // window coordinates that SetWindowRgn expects.
    MapWindowPoints(Parent()->Handle(), nullptr, &at, 1);
    RECT window;
    GetWindowRect(form->Handle(), &window);
    HRGN region = PictureRegion(*graphic, at.x - window.left, at.y - window.top);
    // After success the system owns the region, so it is deleted only on failure.
    if (region && !SetWindowRgn(form->Handle(), region, TRUE)) DeleteObject(region);
}

} // namespace ui
