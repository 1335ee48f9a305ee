// kvtstub: the setup engine executable. Everything it does lives in the engine library.
#include "base/system_libraries.h"
#include "startup/engine_main.h"

#include <windows.h>

#include <delayimp.h>

namespace {

// The system libraries that load on their first call follow the rule of every other system library.
FARPROC WINAPI LoadDelayedLibrary(unsigned notification, PDelayLoadInfo info) {
    if (notification != dliNotePreLoadLibrary || !info || !info->szDll) return nullptr;
    return reinterpret_cast<FARPROC>(LoadSystemLibrary(info->szDll));
}

} // namespace

// The helper of the delayed imports asks this hook before it loads a library itself.
PfnDliHook __pfnDliNotifyHook2 = LoadDelayedLibrary;

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    RestrictLibrarySearch();
    EngineMain();
}
