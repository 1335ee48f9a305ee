// Fuzz entry for edit masks: the first line of the input is a mask from a dialog file, the rest is typed
// and set as a value; no input may crash, hang or break the edit text's shape.
#include "ui/controls/edit_mask.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t newline = input.find('\n');
    std::string maskText = input.substr(0, newline);
    std::string rest = newline == std::string::npos ? std::string() : input.substr(newline + 1);
    ui::EditMask mask(maskText);
    std::string text = mask.EmptyEditText();
    size_t caret = 0;
    for (char c : rest) {
        if (c == '\b') {
            size_t previous = mask.PreviousEditable(caret);
            if (previous != std::string::npos) mask.Clear(text, previous, previous + 1), caret = previous;
        } else if (c == '\x7f') {
            mask.Clear(text, 0, caret);
            caret = 0;
        } else if (!mask.Type(text, caret, c) && caret >= mask.Length()) {
            caret = 0;
        }
        if (text.size() != mask.Length() || caret > mask.Length()) std::abort();
    }
    std::string value = mask.ValueOf(text);
    std::string again = mask.EditTextOf(value);
    if (again.size() != mask.Length()) std::abort();
    (void)mask.EditTextOf(rest);
    (void)mask.IsComplete(again);
    return 0;
}
