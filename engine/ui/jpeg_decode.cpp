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

void OnError(j_common_ptr info) {
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->message);
    longjmp(manager->jump, 1);
}

void OnMessage(j_common_ptr, int) {}

struct Decoded {
    int width = 0, height = 0;
};

// Reads the size (rowSink == nullptr) or the pixels into rows of width * 3 bytes (BGR order unknown: RGB).
bool DecodeInto(const unsigned char* data, unsigned long size, Decoded* out, unsigned char* pixels, size_t capacity,
                char* message) {
    jpeg_decompress_struct info;
    ErrorManager errors;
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
    jpeg_mem_src(&info, data, size);
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&info);
    out->width = static_cast<int>(info.output_width);
    out->height = static_cast<int>(info.output_height);
    if (pixels) {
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
    uint32_t* pixels = nullptr;
    auto graphic = NewDibGraphic(size.width, size.height, &pixels);
    size_t capacity = static_cast<size_t>(size.width) * static_cast<size_t>(size.height) * 4;
    if (!DecodeInto(data, static_cast<unsigned long>(bytes.size()), &size, reinterpret_cast<unsigned char*>(pixels),
                    capacity, message))
        throw UiError(std::string("Invalid JPEG image: ") + message);
    return graphic;
}

} // namespace ui
