// Plug-in libraries and the script thread that calls them. A plug-in is a DLL exporting RunTimeExecute:
// it receives the owner window, every script variable as comma text and the statement's parameter text,
// may report progress through a callback, and returns a new comma text of variables. The call runs on
// the script thread so that the main thread keeps the wizard alive while it waits.
#pragma once

#include "script/worker_thread.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace script {

class TScriptThread;

// The script thread's inputs and result; the plug-in statement sets the inputs just before it starts
// the thread and reads the result once PluginDone is set.
struct ScriptThreadGlobals {
    std::string PluginDllPath;
    std::string PluginVariables;
    std::string PluginParameters;
    HWND PluginOwnerWindow = nullptr;
    // Holds nil; only its address goes to the library.
    void* PluginData = nullptr;
    // The library's output, or PluginVariables when the call failed.
    std::string PluginOutput;
    // Set on the main thread, by the thread's finisher or by its watchdog.
    std::atomic<bool> PluginDone{false};
    TScriptThread* ScriptThread = nullptr;
};
ScriptThreadGlobals& ScriptThreadState();

// The progress callback a library receives: percent and a zero-terminated text; a non-zero byte means
// go on.
using PluginCallback = uint8_t(__stdcall*)(int32_t percent, const char* text);

// The library's one entry point. buffer is null on the first call, which returns the output's length in
// bytes without its terminating zero (-1: failure); the second call fills buffer (length + 1 bytes).
using RunTimeExecuteEntry = int32_t(__stdcall*)(HWND window, const char* variables, const char* parameters,
                                                 PluginCallback callback, void** data, char* buffer);

// The longest output a library may announce. Longer is taken for a broken library: the buffer for it
// could not be had on a 32-bit system anyway.
inline constexpr int32_t kMaxPluginOutput = 256 * 1024 * 1024;

// Loads the library, makes the two calls and unloads it again. Returns the first call's result, or -1
// when the library cannot be loaded, lacks RunTimeExecute, reports failure, announces a length above
// kMaxPluginOutput (or one no buffer can be had for), or either call faults or raises; output is set only
// on success, to the buffer's text up to its first zero and never past the announced length.
int32_t CallPluginDll(HWND window, const std::string& dllPath, const std::string& variables,
                      const std::string& parameters, PluginCallback callback, void** data, std::string& output);

// Reports through SetThreadProgress (maximum 100, minimum 1); 0 once the running script thread has been
// asked to stop (the run was cancelled), 1 otherwise.
uint8_t __stdcall PluginProgressCallback(int32_t percent, const char* text);

// One plug-in call: redirection off, the call (a failed call hands the input variables back as output),
// redirection back on; the finisher sets PluginDone.
class TScriptThread : public TWorkerThread {
protected:
    void Execute() override;
    void Finish() override;
};

} // namespace script
