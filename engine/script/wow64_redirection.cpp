/*
 * Switches file-system redirection off and on again for a 32-bit process on 64-bit Windows, and
 * picks the registry view from the product's platform. Disabling fills one shared cookie and
 * reverting hands it back, so the two run in that order and, as Windows keeps redirection per
 * thread, on the same thread.
 */
#include "script/wow64_redirection.h"

#include "script/instance_data.h"
#include "script/system_queries.h"
#include "base/path_utils.h"
#include "base/win_handles.h"

namespace script {

namespace {

RedirectionFunctions SystemRedirectionFunctions() {
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    RedirectionFunctions functions;
    functions.disable = LookUpFunction<decltype(functions.disable)>(kernel, "Wow64DisableWow64FsRedirection");
    functions.revert = LookUpFunction<decltype(functions.revert)>(kernel, "Wow64RevertWow64FsRedirection");
    return functions;
}

// The installation's platform: "Win32" marks a 32-bit product.
bool IsWin32Product() { return InstanceGlobals().TargetPlatform == "Win32"; }

} // namespace

RedirectionGlobals& RedirectionState() {
    static RedirectionGlobals globals;
    return globals;
}

RedirectionFunctions& Redirection() {
    static RedirectionFunctions functions = SystemRedirectionFunctions();
    return functions;
}

// The tracked form sets its flag only when the system call succeeds, so after a failed disable the
// tracked revert does nothing. The forced form leaves the flag alone.
void DisableWow64Redirection(bool force) {
    if (!IsRunningOnWow64() || IsWin32Product()) return;
    RedirectionGlobals& globals = RedirectionState();
    auto disable = Redirection().disable;
    if (!disable || globals.RedirectionCookie) return;
    if (force) {
        disable(&globals.RedirectionCookie);
    } else if (!globals.RedirectionDisabled && disable(&globals.RedirectionCookie)) {
        globals.RedirectionDisabled = true;
    }
}

void RevertWow64Redirection(bool force) {
    if (!IsRunningOnWow64() || IsWin32Product()) return;
    RedirectionGlobals& globals = RedirectionState();
    auto revert = Redirection().revert;
    if (!revert) return;
    if (force) {
        revert(globals.RedirectionCookie);
    } else if (globals.RedirectionDisabled && revert(globals.RedirectionCookie)) {
        globals.RedirectionDisabled = false;
    }
}

void SelectPlatformRegistryView() {
    REGSAM view = 0;
    if (IsRunningOnWow64()) view = IsWin32Product() ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
    SysInfo().SysInfoRegistryView = view;
}

// Takes no account of the product: on 64-bit Windows a 64-bit product goes back from the 64-bit
// view to the 32-bit one.
void ResetPlatformRegistryView() { SysInfo().SysInfoRegistryView = IsRunningOnWow64() ? KEY_WOW64_32KEY : 0; }

} // namespace script
