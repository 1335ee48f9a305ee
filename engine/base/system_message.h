// The system's own text for an error code, as the engine quotes it inside its messages.
#pragma once

#include <cstdint>
#include <string>

// The message without its line ending and closing full stop; empty when the system has none.
std::string SystemMessageText(uint32_t code);
