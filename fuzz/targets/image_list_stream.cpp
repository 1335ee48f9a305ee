// The stored images of an image list from a dialog file: the header and its two bitmaps, each bitmap then
// decoded as the image list does.
#include "ui/controls/image_list_stream.h"
#include "ui/graphics.h"
#include "ui/ui_error.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        ui::ImageListStream stream = ui::ParseImageListStream(bytes);
        if (stream.width <= 0 || stream.height <= 0 || stream.imageBmp.size() > bytes.size() ||
            stream.maskBmp.size() > bytes.size())
            std::abort();
        if (!stream.imageBmp.empty()) ui::DecodeBmp(stream.imageBmp);
        if (!stream.maskBmp.empty()) ui::DecodeBmp(stream.maskBmp);
    } catch (const ui::UiError&) {
    }
    return 0;
}
