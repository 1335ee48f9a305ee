// File-system redirection and registry views on 64-bit Windows: statements of a 64-bit product see the
// native folders and registry, a "Win32" product keeps the 32-bit ones.
#pragma once

#include <windows.h>

#include <string>

namespace script {

// The cookie of the switched-off redirection and whether a statement switched it off.
struct RedirectionGlobals {
    void* RedirectionCookie = nullptr;
    bool RedirectionDisabled = false;
};
RedirectionGlobals& RedirectionState();

// The system's redirection calls, looked up in kernel32 at run time (null where the system lacks them).
struct RedirectionFunctions {
    BOOL(WINAPI* disable)(PVOID* oldValue) = nullptr;
    BOOL(WINAPI* revert)(PVOID oldValue) = nullptr;
};
RedirectionFunctions& Redirection();

// File-system redirection (worker threads use Force, statements on the main thread the tracked form).
void DisableWow64Redirection(bool force);
void RevertWow64Redirection(bool force);
// Registry view of the statements: the product's platform on 64-bit Windows, or the 32-bit view.
void SelectPlatformRegistryView();
void ResetPlatformRegistryView();

} // namespace script
