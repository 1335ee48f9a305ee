// Portable stand-in of the C runtime's thread start: the native build runs on one thread and never
// starts one, so a start always fails.
#pragma once

#include <cstdint>

inline uintptr_t _beginthreadex(void*, unsigned, unsigned(__stdcall*)(void*), void*, unsigned, unsigned*) { return 0; }
