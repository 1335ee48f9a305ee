// The stored form of an image list: a header (magic "IL", version, image count, capacity, growth, image
// width and height, background colour, flags, overlay indices) followed by the images as one BMP file
// laid out in a grid of image cells, and, for masked lists, the mask as a second BMP file.
// Pure parsing without the window system, so it is fuzzed natively.
#pragma once

#include <cstdint>
#include <string>

namespace ui {

struct ImageListStream {
    int count = 0;
    int width = 0, height = 0;
    uint32_t backgroundColor = 0;
    uint16_t flags = 0;
    std::string imageBmp; // the images' BMP file
    std::string maskBmp;  // the mask's BMP file; empty without a mask
};

constexpr uint16_t ImageListMaskFlag = 0x0001;

// Raises UiError ("Invalid image list data: ...") on bytes that are not such a stream; never reads
// outside the bytes given.
ImageListStream ParseImageListStream(const std::string& bytes);

} // namespace ui
