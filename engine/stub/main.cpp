// kvtstub: the setup engine executable. Everything it does lives in the engine library.
#include "startup/engine_main.h"

#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { EngineMain(); }
