// A dialog file: the resource wrapper and the binary form stream in it, or the stream alone; what reads
// is written back and must read again. Inputs starting "object" go through the text form instead.
#include "ui/form_stream.h"
#include "ui/ui_error.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace ui;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    FormObject root;
    try {
        if (bytes.compare(0, 6, "object") == 0) root = ParseFormText(bytes);
        else if (!bytes.empty() && static_cast<uint8_t>(bytes[0]) == 0xFF) root = ReadFormStream(UnwrapFormResource(bytes));
        else root = ReadFormStream(bytes);
    } catch (const UiError&) {
        return 0;
    }
    // The writers handle whatever the readers accept.
    try {
        (void)ReadFormStream(WriteFormStream(root));
    } catch (const UiError& error) {
        std::abort();
    }
    (void)FormatFormText(root);
    return 0;
}
