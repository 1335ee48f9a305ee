/*
 * Asks Windows for the text of an error code and trims its end.
 */
#include "base/system_message.h"

#include <windows.h>

std::string SystemMessageText(uint32_t code) {
    char* buffer = nullptr;
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
    std::string text = length ? std::string(buffer, length) : std::string();
    // The system allocated this buffer, so it is freed here, after the copy.
    if (buffer) LocalFree(buffer);
    // Strips these characters in whatever order they come: "Failed.\r\n" becomes "Failed".
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    return text;
}
