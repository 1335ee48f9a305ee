// TImageList: images of one size (icons, bitmaps) that tree views, page controls and menus show by
// index. Each image is kept as 32-bit pixels with alpha; the system's image list for drawing is made
// from them when a control asks for it.
#pragma once

#include "ui/component.h"
#include "ui/graphics.h"

#include <windows.h>

#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

namespace ui {

class ImageList : public Component {
public:
    explicit ImageList(Component* owner);
    ~ImageList() override;
    static const ClassInfo& StaticClass();

    int Width() const { return width_; }
    void SetWidth(int v);
    int Height() const { return height_; }
    void SetHeight(int v);
    int AllocBy() const { return allocBy_; }
    void SetAllocBy(int v) { allocBy_ = v; }
    int64_t BkColor() const { return bkColor_; }
    void SetBkColor(int64_t v) { bkColor_ = v; }
    int64_t BlendColor() const { return blendColor_; }
    void SetBlendColor(int64_t v) { blendColor_ = v; }
    int DrawingStyle() const { return drawingStyle_; }
    void SetDrawingStyle(int v) { drawingStyle_ = v; }
    int ImageType() const { return imageType_; }
    void SetImageType(int v) { imageType_ = v; }
    bool Masked() const { return masked_; }
    void SetMasked(bool v) { masked_ = v; }
    bool ShareImages() const { return shareImages_; }
    void SetShareImages(bool v) { shareImages_ = v; }

    int Count() const { return static_cast<int>(images_.size()); }
    const Graphic* Image(int index) const;
    // Adds a picture scaled to the list's size; returns its index.
    int Add(const Graphic& picture);
    // Adds a strip of pictures side by side, cut at the list's width; the strip's bottom-left colour is
    // transparent unless the strip has its own transparency. Returns the index of the first.
    int AddStrip(const Graphic& strip);
    int AddIcon(HICON icon);
    void Delete(int index);
    void Clear();

    // The stored images (the "Bitmap" value of a dialog file); raises UiError on data it cannot read.
    std::string Data() const { return data_; }
    void SetData(const std::string& data);

    // The system's image list of these images, made on first use and after every change; owned here.
    HIMAGELIST Handle();
    // A copy of one image as a bitmap with alpha (for menus); the caller deletes it. nullptr when out of range.
    HBITMAP CopyBitmap(int index) const;

    Event onChange;

private:
    void Changed();
    void FreeHandle();
    std::vector<std::unique_ptr<Graphic>> images_;
    std::string data_;
    HIMAGELIST handle_ = nullptr;
    int width_ = 16, height_ = 16, allocBy_ = 4, drawingStyle_ = 2, imageType_ = 0;
    int64_t bkColor_ = 0x1FFFFFFF, blendColor_ = 0x1FFFFFFF; // clNone
    bool masked_ = true, shareImages_ = false;
};

} // namespace ui
