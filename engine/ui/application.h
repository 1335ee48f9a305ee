// The application object: the hidden application window, the handling of window messages, and the
// synchronised calls through which worker threads touch state of the main thread.
//
// The engine has no message loop of its own: messages are handled only where the engine waits
// (HandleMessage, ProcessMessages, WaitStep). A worker's Synchronize posts a wake-up message to the
// application window, so a main thread blocked in HandleMessage returns and runs the queued call.
#pragma once

#include <windows.h>

#include <functional>

namespace ui {

// Creates the hidden application window (once; later calls do nothing). Main thread only.
void InitApplication();
// The hidden application window (0 before InitApplication).
HWND ApplicationWindow();
// True on the thread that called InitApplication.
bool IsMainThread();

// From a worker: queues call for the main thread, wakes it, and waits until the call has run there.
// On the main thread the call runs at once. An exception thrown by the call is rethrown in the caller.
void Synchronize(const std::function<void()>& call);
// Queues call for the main thread without waiting for it.
void Queue(const std::function<void()>& call);
// Runs every queued call on the main thread; true when there was any.
bool CheckSynchronize();
// Signalled while synchronised calls wait; a main thread waiting on other handles waits on this too.
HANDLE SynchronizeEvent();

// Handles one window message, blocking until one arrives (queued calls count as a message).
// Returns false when WM_QUIT was received (it is posted again for the outer loop).
bool HandleMessage();
// Handles every pending message and queued call, then returns.
void ProcessMessages();

// The message the application window receives to wake the main thread.
constexpr UINT WM_KVT_WAKEUP = WM_APP + 0x314;

} // namespace ui
