#include "base/system_libraries.h"

#include "base/win_handles.h"

#include <string>

namespace {

// LOAD_LIBRARY_SEARCH_SYSTEM32, as published; older headers lack the name.
constexpr DWORD kSearchSystemFolder = 0x00000800;

HMODULE Kernel() { return GetModuleHandleA("kernel32.dll"); }

// The search flags of LoadLibraryEx came with SetDefaultDllDirectories: one tells of the other.
bool SearchFlagsKnown() {
    static const bool known = script::LookUpFunction<FARPROC>(Kernel(), "SetDefaultDllDirectories") != nullptr;
    return known;
}

bool SameTextAscii(const char* left, const char* right) {
    for (; *left && *right; ++left, ++right) {
        char a = *left, b = *right;
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
        if (a != b) return false;
    }
    return *left == *right;
}

} // namespace

void RestrictLibrarySearch() {
    using SetDefaultDirectories = BOOL(WINAPI*)(DWORD);
    using SetDirectory = BOOL(WINAPI*)(LPCSTR);
    if (auto setDefault = script::LookUpFunction<SetDefaultDirectories>(Kernel(), "SetDefaultDllDirectories"))
        if (setDefault(kSearchSystemFolder)) return;
    if (auto setDirectory = script::LookUpFunction<SetDirectory>(Kernel(), "SetDllDirectoryA")) setDirectory("");
}

HMODULE LoadSystemLibrary(const char* name) {
    if (SearchFlagsKnown()) return LoadLibraryExA(name, nullptr, kSearchSystemFolder);
    // The common controls are bound by the engine's manifest to the side-by-side copy, which only a load
    // by name reaches; a name bound that way is never searched for beside the program.
    if (SameTextAscii(name, "comctl32.dll")) return LoadLibraryA(name);
    char folder[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryA(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return nullptr;
    const std::string path = std::string(folder) + "\\" + name;
    // With its full path the library's own imports are searched from the system folder first as well.
    return LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}
