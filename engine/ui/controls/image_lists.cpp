/*
 * Holds equally sized images as separate 32-bit pictures and builds a system image list from them
 * on demand. Pictures, strips, icons and stored data all pass through CopyCell, which brings them
 * to the cell size with usable alpha. Each change to the images goes through Changed, which drops
 * the system handle and fires onChange; the next call of Handle builds a new one from the current
 * images.
 */
#include "ui/controls/image_lists.h"
#include "ui/controls/image_list_stream.h"
#include "ui/property_builders.h"
#include "ui/ui_error.h"

#include <algorithm>
#include <cstring>

namespace ui {

namespace {

// Nearest-neighbour copy of one rectangle of a picture into a new image of the given size, premultiplied.
std::unique_ptr<Graphic> CopyCell(const Graphic& source, int sx, int sy, int sw, int sh, int width, int height,
                                  bool keyed, uint32_t key) {
    const uint32_t* from = GraphicPixels(source);
    uint32_t* to = nullptr;
    auto cell = NewDibGraphic(width, height, &to);
    // Without pixels on either side the new cell is returned unfilled.
    if (!from || !to) return cell;
    bool alpha = source.hasAlpha;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Scales by integer division: with 32 source columns and a cell of 16, column 5 reads
            // source column 10.
            int fx = sx + x * sw / width, fy = sy + y * sh / height;
            // Positions beyond the source's right or bottom edge become transparent.
            uint32_t p = fx < source.width && fy < source.height
                             ? from[static_cast<size_t>(fy) * static_cast<size_t>(source.width) + static_cast<size_t>(fx)]
                             : 0;
            // A source with alpha is copied unchanged. Otherwise the key colour turns into 0 and
            // other pixels become fully opaque, which is already valid premultiplied data.
            if (!alpha) p = keyed && (p & 0xFFFFFFu) == key ? 0 : (p | 0xFF000000u);
            to[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = p;
        }
    }
    cell->hasAlpha = true;
    return cell;
}

} // namespace

const ClassInfo& ImageList::StaticClass() {
    static const ClassInfo info = [] {
        ClassInfo c{"TImageList", &Component::StaticClass(), {}, Creator<ImageList>()};
        PropInfo data;
        data.name = "Bitmap";
        data.kind = PropKind::Binary;
        data.getText = [](Persistent& o) { return static_cast<ImageList&>(o).Data(); };
        data.setText = [](Persistent& o, const std::string& v) { static_cast<ImageList&>(o).SetData(v); };
        c.properties = {
            Ord("AllocBy", &ImageList::AllocBy, &ImageList::SetAllocBy),
            Ord("BkColor", &ImageList::BkColor, &ImageList::SetBkColor, PropKind::Color),
            Ord("BlendColor", &ImageList::BlendColor, &ImageList::SetBlendColor, PropKind::Color),
            Ord("DrawingStyle", &ImageList::DrawingStyle, &ImageList::SetDrawingStyle, PropKind::Enum,
                {"dsFocus", "dsSelected", "dsNormal", "dsTransparent"}),
            Ord("Height", &ImageList::Height, &ImageList::SetHeight),
            Ord("ImageType", &ImageList::ImageType, &ImageList::SetImageType, PropKind::Enum, {"itImage", "itMask"}),
            Ord("Masked", &ImageList::Masked, &ImageList::SetMasked, PropKind::Boolean),
            Ord("ShareImages", &ImageList::ShareImages, &ImageList::SetShareImages, PropKind::Boolean),
            Ord("Width", &ImageList::Width, &ImageList::SetWidth),
            EventProp("OnChange", &ImageList::onChange),
            data,
        };
        // Positions 4 and 8 in the list above are Height and Width. A property inserted before
        // them shifts these numbers.
        for (size_t i : {4u, 8u}) {
            c.properties[i].minValue = 1;
            c.properties[i].maxValue = 256;
        }
        return c;
    }();
    return info;
}

ImageList::ImageList(Component* owner) : Component(StaticClass(), owner) {}
ImageList::~ImageList() { FreeHandle(); }

// A new size empties the list, as the images no longer fit.
void ImageList::SetWidth(int v) {
    if (v == width_) return;
    width_ = v;
    // While loading, the size is only stored, so images already read from the Bitmap property are
    // not thrown away.
    if (!IsLoading()) Clear();
}
void ImageList::SetHeight(int v) {
    if (v == height_) return;
    height_ = v;
    if (!IsLoading()) Clear();
}

// The pointer stays owned by the list and is lost when that image is deleted or the list is
// cleared.
const Graphic* ImageList::Image(int index) const {
    return index >= 0 && index < Count() ? images_[static_cast<size_t>(index)].get() : nullptr;
}

int ImageList::Add(const Graphic& picture) {
    // The whole picture is scaled to one cell, without keeping its proportions.
    images_.push_back(CopyCell(picture, 0, 0, picture.width, picture.height, width_, height_, false, 0));
    Changed();
    return Count() - 1;
}

int ImageList::AddStrip(const Graphic& strip) {
    int first = Count();
    const uint32_t* pixels = GraphicPixels(strip);
    // The key is the strip's bottom-left pixel, and it is applied only when masked_ is set.
    uint32_t key = pixels && strip.height > 0 ? pixels[static_cast<size_t>(strip.height - 1) * static_cast<size_t>(strip.width)] & 0xFFFFFFu : 0;
    // Only full cells are taken: a strip of 50 with width 16 gives cells at 0, 16 and 32 and
    // leaves the last two columns. A taller strip is cut at the cell height, a shorter one
    // stretched to it.
    for (int x = 0; x + width_ <= strip.width; x += width_)
        images_.push_back(CopyCell(strip, x, 0, width_, std::min(height_, strip.height), width_, height_, masked_, key));
    Changed();
    return first;
}

int ImageList::AddIcon(HICON icon) {
    std::unique_ptr<Graphic> picture = GraphicFromIcon(icon);
    if (!picture) throw UiError("Invalid icon");
    return Add(*picture);
}

void ImageList::Delete(int index) {
    // Unlike Image, which answers a bad index with nullptr, this raises.
    if (index < 0 || index >= Count()) throw UiError("List index out of bounds (" + std::to_string(index) + ")");
    images_.erase(images_.begin() + index);
    Changed();
}

void ImageList::Clear() {
    images_.clear();
    Changed();
}

void ImageList::Changed() {
    // The handle goes before the event fires, so a handler asking for Handle gets one with the new
    // images.
    FreeHandle();
    onChange.Fire(this);
}

void ImageList::FreeHandle() {
    if (handle_) ImageList_Destroy(handle_);
    handle_ = nullptr;
}

void ImageList::SetData(const std::string& data) {
    // Everything is decoded into locals first. An error raised on the way leaves the present
    // images and size as they were.
    std::vector<std::unique_ptr<Graphic>> images;
    int width = width_, height = height_;
    if (!data.empty()) {
        ImageListStream stream = ParseImageListStream(data);
        width = stream.width, height = stream.height;
        if (stream.count > 0) {
            std::unique_ptr<Graphic> grid = DecodeBmp(stream.imageBmp);
            std::unique_ptr<Graphic> mask = stream.maskBmp.empty() ? nullptr : DecodeBmp(stream.maskBmp);
            const uint32_t* maskPixels = mask ? GraphicPixels(*mask) : nullptr;
            // A grid 64 wide with cells of 16 has 4 columns, so image 5 lies at 16, 16. At least
            // one column is assumed, which keeps the divisions below from dividing by zero.
            int columns = std::max(1, grid->width / width);
            for (int i = 0; i < stream.count; ++i) {
                int cx = i % columns * width, cy = i / columns * height;
                if (cy + height > grid->height) throw UiError("Invalid image list data: fewer images than announced");
                auto cell = CopyCell(*grid, cx, cy, width, height, width, height, false, 0);
                // A set mask bit is a transparent pixel; pictures with their own alpha keep it.
                uint32_t* pixels = GraphicPixels(*cell);
                // The mask is applied only where it covers the whole cell.
                if (maskPixels && pixels && !grid->hasAlpha && cx + width <= mask->width && cy + height <= mask->height)
                    for (int y = 0; y < height; ++y)
                        for (int x = 0; x < width; ++x)
                            if (maskPixels[static_cast<size_t>(cy + y) * static_cast<size_t>(mask->width) + static_cast<size_t>(cx + x)] & 0xFFFFFFu)
                                pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = 0;
                images.push_back(std::move(cell));
            }
        }
    }
    // Empty data arrives here with the old size and no images, so it simply empties the list.
    width_ = width, height_ = height;
    images_ = std::move(images);
    data_ = data;
    Changed();
}

HIMAGELIST ImageList::Handle() {
    if (handle_) return handle_;
    // Built on first use and kept until the next change. The initial capacity is at least 1, even
    // for an empty list.
    handle_ = ImageList_Create(width_, height_, ILC_COLOR32 | ILC_MASK, std::max(1, Count()), allocBy_ > 0 ? allocBy_ : 4);
    if (!handle_) return nullptr;
    for (int i = 0; i < Count(); ++i) {
        HBITMAP color = CopyBitmap(i);
        // The mask serves systems that draw without alpha: what is mostly transparent stays out.
        std::vector<uint8_t> bits(static_cast<size_t>((width_ + 15) / 16 * 2) * static_cast<size_t>(height_), 0);
        // Mask rows are padded to 16 bits, so width 20 takes 4 bytes. An alpha below 128 sets the
        // pixel's bit, highest bit first: x = 10 sets 0x20 in the row's second byte.
        const uint32_t* pixels = GraphicPixels(*images_[static_cast<size_t>(i)]);
        for (int y = 0; y < height_ && pixels; ++y)
            for (int x = 0; x < width_; ++x)
                if ((pixels[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)] >> 24) < 128)
                    bits[static_cast<size_t>(y) * static_cast<size_t>((width_ + 15) / 16 * 2) + static_cast<size_t>(x / 8)] |=
                        static_cast<uint8_t>(0x80 >> (x % 8));
        HBITMAP mask = CreateBitmap(width_, height_, 1, 1, bits.data());
        // The image list takes its own copy of the bits, so both bitmaps are deleted in each
        // round.
        ImageList_Add(handle_, color, mask);
        DeleteObject(color);
        DeleteObject(mask);
    }
    return handle_;
}

HBITMAP ImageList::CopyBitmap(int index) const {
    const Graphic* image = Image(index);
    if (!image || !image->bitmap) return nullptr;
    // The copy belongs to the caller, who must delete it. LR_CREATEDIBSECTION makes it a DIB
    // section instead of a bitmap in the display's format.
    return static_cast<HBITMAP>(CopyImage(image->bitmap, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
}

} // namespace ui
