// System libraries come from the system folder only. A setup usually runs from a downloads folder, and the
// removal of a product from its engine cache folder, often elevated: a library planted there under the
// name of a system library must never be loaded in its place.
#pragma once

#include <windows.h>

// For the rest of the process, libraries loaded by name, and the libraries that those import, are searched
// in the system folder only (where the system offers SetDefaultDllDirectories); elsewhere the current
// folder at least leaves the search, and LoadSystemLibrary gives every system library its full path.
void RestrictLibrarySearch();

// A system library by its file name ("msi.dll"), from the system folder; null when it is not there.
HMODULE LoadSystemLibrary(const char* name);
