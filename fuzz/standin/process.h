// Portable stand-in of the C runtime's thread start: a real thread, whose handle the stand-in's
// WaitForSingleObject and CloseHandle know.
#pragma once

#include <cstdint>

uintptr_t _beginthreadex(void* security, unsigned stackSize, unsigned(__stdcall* start)(void*), void* argument,
                         unsigned flags, unsigned* id);
