/*
 * Runs a plug-in's entry point on a worker thread, behind a guard that turns a fault or a raised
 * error into a plain failure. The inputs must stand in ScriptThreadState() before the thread
 * starts; Execute hands them to CallPluginDll, which asks the library first for a length and then
 * for the text. While the library works, PluginProgressCallback carries progress out and a stop
 * request back in. Finish sets PluginDone, after which the output may be read.
 */
#include "script/script_thread.h"

#include "base/win_handles.h"
#include "script/guarded_call.h"
#include "script/redirection_bracket.h"
#include "script/thread_progress.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace script {

ScriptThreadGlobals& ScriptThreadState() {
    static ScriptThreadGlobals globals;
    return globals;
}

namespace {

// The library may write into what it is handed; the caller's texts stay as they were.
std::vector<char> WritableCopy(const std::string& text) {
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back('\0');
    return copy;
}

// One call of the entry point with all six arguments, for the guard.
struct EntryCall {
    RunTimeExecuteEntry entry;
    HWND window;
    const char* variables;
    const char* parameters;
    PluginCallback callback;
    void** data;
    char* buffer;
    int32_t result = -1;
};

// The guard passes its function a single pointer, so the arguments and the result travel in one
// record.
void CallEntry(void* context) {
    auto* call = static_cast<EntryCall*>(context);
    call->result = call->entry(call->window, call->variables, call->parameters, call->callback, call->data, call->buffer);
}

bool GuardedEntryCall(EntryCall& call) {
    std::string failure;
    return RunGuardedCall(&CallEntry, &call, failure);
}

} // namespace

int32_t CallPluginDll(HWND window, const std::string& dllPath, const std::string& variables,
                      const std::string& parameters, PluginCallback callback, void** data, std::string& output) {
    LoadedLibrary library(dllPath.c_str());
    auto entry = LookUpFunction<RunTimeExecuteEntry>(library.get(), "RunTimeExecute");
    if (!entry) return -1;
    std::vector<char> variablesCopy = WritableCopy(variables);
    std::vector<char> parametersCopy = WritableCopy(parameters);
    // The null buffer makes the first call a question for the length. Both calls share the two
    // copies, so the second sees whatever the library wrote there in the first.
    EntryCall call{entry, window, variablesCopy.data(), parametersCopy.data(), callback, data, nullptr};
    if (!GuardedEntryCall(call) || call.result < 0) return -1;
    const int32_t length = call.result;
    if (length > kMaxPluginOutput) return -1;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[static_cast<size_t>(length) + 1]);
    if (!buffer) return -1;
    std::memset(buffer.get(), 0, static_cast<size_t>(length) + 1);
    call.buffer = buffer.get();
    // The second call's result is not looked at; the length announced first stays the limit and
    // the return value. With 10 announced and "a,b" written, output gets 3 characters and 10 is
    // returned.
    if (!GuardedEntryCall(call)) return -1;
    // A library that left out the terminating zero still gives no more than it announced.
    const void* zero = std::memchr(buffer.get(), 0, static_cast<size_t>(length));
    output.assign(buffer.get(), zero ? static_cast<const char*>(zero) - buffer.get() : length);
    return length;
}

uint8_t __stdcall PluginProgressCallback(int32_t percent, const char* text) {
    // Nothing may unwind into the library's frames.
    try {
        SetThreadProgress(text ? text : "", percent, 100, 1);
    } catch (...) {
    }
    // With no script thread registered the answer is to go on.
    const TScriptThread* thread = ScriptThreadState().ScriptThread;
    return thread && thread->Terminated() ? 0 : 1;
}

void TScriptThread::Execute() {
    ScriptThreadGlobals& globals = ScriptThreadState();
    RedirectionOff redirection(true);
    const int32_t result =
        CallPluginDll(globals.PluginOwnerWindow, globals.PluginDllPath, globals.PluginVariables,
                      globals.PluginParameters, &PluginProgressCallback, &globals.PluginData, globals.PluginOutput);
    // CallPluginDll gives -1 for every kind of failure and leaves its output argument alone, so
    // this one test covers them.
    if (result == -1) globals.PluginOutput = globals.PluginVariables;
}

void TScriptThread::Finish() { ScriptThreadState().PluginDone = true; }

} // namespace script
