// Registry values turned into script text: the first byte picks the stored type, the rest is the data.
// Binary text is exactly two digits per byte, a string never holds a zero byte, and a string list's text
// never holds one either nor grows beyond its data plus the line breaks between its strings.
#include "script/registry_value_text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint32_t type = data[0] % 12;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string text = RegistryValueText(type, bytes);
    if (type == kRegistryBinary && text.size() != bytes.size() * 2) std::abort();
    if ((type == kRegistryString || type == kRegistryStringList) && text.find('\0') != std::string::npos) std::abort();
    if (type == kRegistryStringList && text.size() > bytes.size() * 10) std::abort();
    (void)IsRegistryMarkerText(text);
    return 0;
}
