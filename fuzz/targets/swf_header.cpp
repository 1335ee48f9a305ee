// The start of a movie file handed to a frame: its rectangle read, compressed or not, then measured.
#include "ui/controls/swf_header.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string header = ui::SwfHeaderFromStart(bytes);
    if (!header.empty() && header.size() != ui::kSwfRectBytes) std::abort();
    if (ui::SwfWidth(header) < 0 || ui::SwfHeight(header) < 0) std::abort();
    return 0;
}
