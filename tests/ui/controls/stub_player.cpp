// A stand-in for the movie player library: registering it appends its own version to the file that
// KVT_PLAYER_MARKER names, so a test can count registrations and tell which copy was registered. It
// registers no class, so creating the player still fails afterwards.
#include <windows.h>

#ifndef STUB_VERSION_TEXT
#define STUB_VERSION_TEXT "0"
#endif

extern "C" HRESULT __stdcall DllRegisterServer() {
    char marker[MAX_PATH] = {0};
    if (!GetEnvironmentVariableA("KVT_PLAYER_MARKER", marker, sizeof marker)) return S_OK;
    HANDLE file = CreateFileA(marker, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return S_OK;
    DWORD written = 0;
    WriteFile(file, STUB_VERSION_TEXT "\n", sizeof(STUB_VERSION_TEXT), &written, nullptr);
    CloseHandle(file);
    return S_OK;
}
