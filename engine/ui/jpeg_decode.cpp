// JPEG pictures through libjpeg-turbo. The library reports errors by longjmp, so the decoding frame holds
// only plain data and the C++ objects live in the caller.
#include "ui/graphics.h"
#include "ui/ui_error.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace ui {

namespace {

struct ErrorManager {
    jpeg_error_mgr base;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Progressive files may repeat scans without end; a real picture needs far fewer than this.
constexpr int MaxScans = 500;
// What the library may take for one picture; beyond it, it reports an error instead of allocating.
constexpr long MaxDecoderMemory = 256L * 1024 * 1024;

void OnError(j_common_ptr info) {
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->message);
    longjmp(manager->jump, 1);
}

void OnMessage(j_common_ptr, int) {}

struct ScanLimit {
    jpeg_progress_mgr base;
    ErrorManager* errors;
};

void OnProgress(j_common_ptr info) {
    auto* limit = reinterpret_cast<ScanLimit*>(info->progress);
    if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > MaxScans) {
        std::strncpy(limit->errors->message, "too many scans", JMSG_LENGTH_MAX - 1);
        longjmp(limit->errors->jump, 1);
    }
}

struct Decoded {
    int width = 0, height = 0;
};

// Reads the size from the frame header only (pixels == nullptr), or decodes the pixels into rows of
// width * 4 bytes (BGRA).
bool DecodeInto(const unsigned char* data, unsigned long size, Decoded* out, unsigned char* pixels, size_t capacity,
                char* message) {
    jpeg_decompress_struct info;
    ErrorManager errors;
    ScanLimit limit;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = OnError;
    errors.base.emit_message = OnMessage;
    errors.message[0] = 0;
    if (setjmp(errors.jump)) {
        std::strncpy(message, errors.message, JMSG_LENGTH_MAX - 1);
        message[JMSG_LENGTH_MAX - 1] = 0;
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    info.mem->max_memory_to_use = MaxDecoderMemory;
    limit.base.progress_monitor = OnProgress;
    limit.errors = &errors;
    info.progress = &limit.base;
    jpeg_mem_src(&info, data, size);
    jpeg_read_header(&info, TRUE);
    out->width = static_cast<int>(info.image_width);
    out->height = static_cast<int>(info.image_height);
    if (pixels) {
        info.out_color_space = JCS_EXT_BGRA;
        jpeg_start_decompress(&info);
        size_t stride = static_cast<size_t>(info.output_width) * 4;
        while (info.output_scanline < info.output_height) {
            size_t row = info.output_scanline;
            if ((row + 1) * stride > capacity) break;
            JSAMPROW target = pixels + row * stride;
            jpeg_read_scanlines(&info, &target, 1);
        }
        jpeg_finish_decompress(&info);
    }
    jpeg_destroy_decompress(&info);
    return true;
}

} // namespace

std::unique_ptr<Graphic> DecodeJpeg(const std::string& bytes) {
    char message[JMSG_LENGTH_MAX] = {0};
    Decoded size;
    auto data = reinterpret_cast<const unsigned char*>(bytes.data());
    if (bytes.empty() || !DecodeInto(data, static_cast<unsigned long>(bytes.size()), &size, nullptr, 0, message))
        throw UiError(std::string("Invalid JPEG image: ") + (message[0] ? message : "empty"));
    // The frame header's size decides before any decoding: a huge frame is refused at once.
    CheckPictureSize("JPEG", size.width, size.height);
    uint32_t* pixels = nullptr;
    auto graphic = NewDibGraphic(size.width, size.height, &pixels);
    size_t capacity = static_cast<size_t>(size.width) * static_cast<size_t>(size.height) * 4;
    if (!DecodeInto(data, static_cast<unsigned long>(bytes.size()), &size, reinterpret_cast<unsigned char*>(pixels),
                    capacity, message))
        throw UiError(std::string("Invalid JPEG image: ") + message);
    return graphic;
}

} // namespace ui
