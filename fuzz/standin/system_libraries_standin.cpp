// The native programs load no libraries: a system library asked for by name is never there, as with the
// stand-in's LoadLibraryA.
#include "base/system_libraries.h"

void RestrictLibrarySearch() {}

HMODULE LoadSystemLibrary(const char*) { return nullptr; }
