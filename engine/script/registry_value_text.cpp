/*
 * Turns a value's stored type and bytes into script text. RegistryValueText picks the conversion
 * by type, and data that cannot be converted answers a marker text, which IsRegistryMarkerText
 * recognises by plain comparison, so a stored string with the same characters matches too.
 */
#include "script/registry_value_text.h"


namespace {

constexpr std::string_view kLineBreak = "$NEWLINE$";

std::string UpToFirstZero(std::string_view data) {
    const size_t zero = data.find('\0');
    return std::string(data.substr(0, zero == std::string_view::npos ? data.size() : zero));
}

std::string SignedDecimal(std::string_view data) {
    if (data.size() != 4) return kReadErrorText;
    uint32_t raw = 0;
    // The data is little-endian, so the loop starts at the highest byte: FE FF FF FF becomes
    // 0xFFFFFFFE, which reads as -2.
    for (size_t i = 4; i-- > 0;) raw = (raw << 8) | static_cast<unsigned char>(data[i]);
    return std::to_string(static_cast<int32_t>(raw));
}

} // namespace

std::string StringListText(std::string_view data) {
    // For the bytes a, zero, b, zero, zero, one zero is dropped here, the loop takes a and b, and
    // the empty rest ends it, giving a$NEWLINE$b.
    if (!data.empty() && data.back() == '\0') data.remove_suffix(1);
    std::string text;
    bool first = true;
    while (true) {
        const size_t zero = data.find('\0');
        const std::string_view item = data.substr(0, zero);
        if (item.empty()) break;
        if (!first) text += kLineBreak;
        text += item;
        first = false;
        if (zero == std::string_view::npos) break;
        data.remove_prefix(zero + 1);
    }
    return text;
}

std::string BinaryValueText(std::string_view data) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(data.size() * 2);
    for (char c : data) {
        // A plain char may be negative, and the shift would then give a negative index.
        const unsigned char byte = static_cast<unsigned char>(c);
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

std::string RegistryValueText(uint32_t type, std::string_view data) {
    switch (type) {
    case kRegistryString:
    case kRegistryExpandString: return UpToFirstZero(data);
    case kRegistryNumber: return SignedDecimal(data);
    case kRegistryBinary: return BinaryValueText(data);
    case kRegistryStringList: return StringListText(data);
    default: return kUnknownTypeText;
    }
}

bool IsRegistryMarkerText(std::string_view text) {
    for (const char* marker : {kReadErrorText, kNoKeyText, kNoValueText, kUnknownTypeText, kBinaryValueText})
        if (text == marker) return true;
    return false;
}
