/*
 * Checks the shape of a braced GUID text and rearranges its digits into the packed registry form;
 * packing starts with that check, so its fixed offsets stay inside the text.
 */
#include "base/product_codes.h"

bool IsBracedGuid(const std::string& text) {
    static const char kShape[] = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
    // The size test comes first so the loop can index both texts by one position.
    if (text.size() != sizeof kShape - 1) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (kShape[i] != 'X') {
            if (c != kShape[i]) return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

std::string PackedGuid(const std::string& bracedGuid) {
    if (!IsBracedGuid(bracedGuid)) return {};
    const std::string digits = bracedGuid.substr(1, 8) + bracedGuid.substr(10, 4) + bracedGuid.substr(15, 4) +
                               bracedGuid.substr(20, 4) + bracedGuid.substr(25, 12);
    std::string packed;
    packed.reserve(32);
    // Reverse iterators count from the end: offsets 24 to 32 are digits 7 down to 0, so "12345678"
    // becomes "87654321".
    packed.append(digits.rbegin() + 24, digits.rbegin() + 32);  // the first eight, reversed
    packed.append(digits.rbegin() + 20, digits.rbegin() + 24);
    packed.append(digits.rbegin() + 16, digits.rbegin() + 20);
    for (size_t i = 16; i < 32; i += 2) {
        packed += digits[i + 1];
        packed += digits[i];
    }
    return packed;
}
