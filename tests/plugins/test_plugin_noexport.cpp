// A library that looks like a plug-in but lacks the entry point.
#include <cstdint>

extern "C" int32_t __stdcall RunTimeExecuteNot(int32_t value) { return value; }
