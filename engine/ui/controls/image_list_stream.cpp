#include "ui/controls/image_list_stream.h"

#include "ui/ui_error.h"

namespace ui {

namespace {

constexpr size_t HeaderSize = 28;
// More images than any dialog carries, and cells no larger than a big icon's: a stream claiming more is
// damaged.
constexpr int MaxImages = 4096;
constexpr int MaxCell = 256;

[[noreturn]] void Bad(const std::string& detail) { throw UiError("Invalid image list data: " + detail); }

uint16_t Le16(const std::string& b, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}
uint32_t Le32(const std::string& b, size_t at) {
    return static_cast<uint32_t>(Le16(b, at)) | static_cast<uint32_t>(Le16(b, at + 2)) << 16;
}

// One BMP file starting at at: its declared size, checked against what is there.
std::string BmpAt(const std::string& bytes, size_t at, const char* what) {
    if (bytes.size() - at < 14 || bytes[at] != 'B' || bytes[at + 1] != 'M') Bad(std::string(what) + " bitmap missing");
    uint32_t size = Le32(bytes, at + 2);
    if (size < 14 || size > bytes.size() - at) Bad(std::string(what) + " bitmap truncated");
    return bytes.substr(at, size);
}

} // namespace

ImageListStream ParseImageListStream(const std::string& bytes) {
    if (bytes.size() < HeaderSize || bytes[0] != 'I' || bytes[1] != 'L') Bad("header missing");
    ImageListStream stream;
    stream.count = Le16(bytes, 4);
    stream.width = Le16(bytes, 10);
    stream.height = Le16(bytes, 12);
    stream.backgroundColor = Le32(bytes, 14);
    stream.flags = Le16(bytes, 18);
    if (stream.count > MaxImages) Bad("too many images");
    if (stream.width <= 0 || stream.height <= 0 || stream.width > MaxCell || stream.height > MaxCell) Bad("bad image size");
    if (stream.count == 0) return stream;
    stream.imageBmp = BmpAt(bytes, HeaderSize, "image");
    if (stream.flags & ImageListMaskFlag) stream.maskBmp = BmpAt(bytes, HeaderSize + stream.imageBmp.size(), "mask");
    return stream;
}

} // namespace ui
