#include "script/redirection_bracket.h"

namespace {

// Looked up at run time: systems without WOW64 lack the calls.
struct RedirectionCalls {
    BOOL(WINAPI* disable)(PVOID*) = nullptr;
    BOOL(WINAPI* revert)(PVOID) = nullptr;
};

const RedirectionCalls& Calls() {
    static const RedirectionCalls calls = [] {
        RedirectionCalls found;
        if (HMODULE kernel = GetModuleHandleA("kernel32.dll")) {
            found.disable = reinterpret_cast<BOOL(WINAPI*)(PVOID*)>(
                reinterpret_cast<void*>(GetProcAddress(kernel, "Wow64DisableWow64FsRedirection")));
            found.revert = reinterpret_cast<BOOL(WINAPI*)(PVOID)>(
                reinterpret_cast<void*>(GetProcAddress(kernel, "Wow64RevertWow64FsRedirection")));
        }
        return found;
    }();
    return calls;
}

}  // namespace

RedirectionOff::RedirectionOff() {
    if (Calls().disable && Calls().revert) disabled_ = Calls().disable(&oldValue_) != FALSE;
}

RedirectionOff::~RedirectionOff() {
    if (disabled_) Calls().revert(oldValue_);
}
