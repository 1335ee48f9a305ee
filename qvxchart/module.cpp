/*
 * Holds the module handle and uses it to load and format string resources, and moves text in and
 * out of fixed-size character fields. SetModuleInstance has to run before the first resource
 * lookup, because with a null handle Windows searches the process's executable instead.
 */
#include "module.h"

#include <cstdio>
#include <cstring>

namespace qvx {

namespace {
HINSTANCE moduleInstance = nullptr;
}

void SetModuleInstance(HINSTANCE instance) { moduleInstance = instance; }

HINSTANCE ModuleInstance() { return moduleInstance; }

std::string LoadResString(UINT id) {
    // LoadStringW with a zero length hands back a read-only pointer to the resource, so no text is cut.
    const wchar_t* text = nullptr;
    int length = LoadStringW(moduleInstance, id, reinterpret_cast<LPWSTR>(&text), 0);
    if (length <= 0 || !text) return {};
    // The resource text need not be terminated, so its length is passed explicitly. The first call
    // only counts bytes, as one character may need several in the ANSI code page.
    int bytes = WideCharToMultiByte(CP_ACP, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, length, result.data(), bytes, nullptr, nullptr);
    return result;
}

// The resource may use at most two placeholders, both "%s". The first pass measures, the second
// writes: "%s: %s" with "A" and "BC" gives 5, so 6 bytes are filled and the terminator is cut off
// again.
std::string FormatResString(UINT id, const std::string& first, const std::string& second) {
    std::string format = LoadResString(id);
    int length = std::snprintf(nullptr, 0, format.c_str(), first.c_str(), second.c_str());
    if (length < 0) return format;
    std::string result(static_cast<size_t>(length) + 1, '\0');
    std::snprintf(result.data(), result.size(), format.c_str(), first.c_str(), second.c_str());
    result.resize(static_cast<size_t>(length));
    return result;
}

void CopyBounded(char* field, size_t size, const std::string& text) {
    if (size == 0) return;
    size_t length = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(field, text.data(), length);
    // Clears the whole rest, so no bytes of a longer earlier text remain: "a" in a 4-byte field is
    // followed by three zeros.
    std::memset(field + length, 0, size - length);
}

std::string FieldText(const char* field, size_t size) {
    const void* end = std::memchr(field, 0, size);
    return std::string(field, end ? static_cast<const char*>(end) - field : size);
}

} // namespace qvx
