// Calls into code the engine does not own (plug-in libraries). A hardware fault or an exception that the
// foreign code leaves unhandled ends only that call, which then reports failure; the thread and the
// process go on.
//
// How: g++ has no structured exception blocks, and a vectored handler would see every exception first,
// also those the foreign code handles itself (its own try blocks, probing calls of the system). So the
// guard waits for the last chance instead: the process's unhandled-exception filter, which the system
// calls only when no handler of the thread took the exception. When that filter finds a guarded call
// running on the faulting thread, it jumps straight back into the guard's frame (the frames of the
// foreign code are given up), with the thread's handler chain put back as it was when the call began.
// This works alike on both architectures and also for exceptions that cannot be continued.
#pragma once

#include <windows.h>

#include <string>

namespace script {

// Runs call(context) on the calling thread. True when it returned; false when a fault or an exception
// nothing inside handled ended it: failure then names the exception code. A C++ exception that reaches
// the guard ends the call the same way.
bool RunGuardedCall(void (*call)(void* context), void* context, std::string& failure);

// For every unhandled-exception filter of the engine: when a guarded call runs on this thread it is ended
// at once (this does not return); otherwise it returns and the filter goes on.
void EndFaultedGuardedCall(const EXCEPTION_POINTERS* info);

} // namespace script
