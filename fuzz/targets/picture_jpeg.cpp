// A picture from a dialog file or a setup's own files, decoded into a bitmap of its size.
#include "ui/graphics.h"
#include "ui/ui_error.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<ui::Graphic> graphic;
    try {
        graphic = ui::DecodeJpeg(bytes);
    } catch (const ui::UiError&) {
        return 0;
    }
    if (!graphic || graphic->width <= 0 || graphic->height <= 0 || !graphic->bitmap) std::abort();
    return 0;
}
