// The application object: the hidden application window, the handling of window messages, and the
// synchronised calls through which worker threads touch state of the main thread.
//
// The engine has no message loop of its own: messages are handled only where the engine waits
// (HandleMessage, ProcessMessages, WaitStep). A worker's Synchronize posts a wake-up message to the
// application window, so a main thread blocked in HandleMessage returns and runs the queued call.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace ui {

// Makes the calling thread the main thread without creating the window: a silent run makes the window
// only with its first form, timer or worker, and loads no window library before that.
void ClaimMainThread();
// Creates the hidden application window (once; later calls do nothing). Main thread only.
void InitApplication();
// The hidden application window (0 before InitApplication).
HWND ApplicationWindow();
// True on the thread that called InitApplication (before that: on the thread that loaded the program).
bool IsMainThread();

// From a worker: queues call for the main thread, wakes it, and waits until the call has run there.
// On the main thread the call runs at once. An exception thrown by the call is rethrown in the caller.
void Synchronize(const std::function<void()>& call);
// Queues call for the main thread without waiting for it.
void Queue(const std::function<void()>& call);
// Runs every queued call on the main thread; true when there was any. Main thread only (like
// HandleMessage, ProcessMessages and the timers): a worker calling it gets a UiError.
bool CheckSynchronize();
// Signalled while synchronised calls wait; a main thread waiting on other handles waits on this too.
HANDLE SynchronizeEvent();
// Counts the wake-ups (posted or sent) the application window has handled.
LONG WakeUpsServed();
// After a worker was killed: drops its queued calls and the state of the call it was waiting for.
void ForgetThreadCalls(DWORD threadId);
// True while threadId holds the lock of the synchronised-call queue (it must not be killed then).
bool HoldsApplicationLock(DWORD threadId);
// Queued calls plus calls whose worker still waits (0 when every synchronised call has returned).
size_t PendingCallCount();

// Handles one window message, blocking until one arrives (queued calls count as a message).
// Returns false when WM_QUIT was received (it is posted again for the outer loop).
bool HandleMessage();
// Handles every pending message and queued call, then returns.
void ProcessMessages();

// The one exception boundary of the layer: runs call and turns any exception it throws into the error box
// (or into what SetExceptionHandler installed). Every window procedure, timer and callback of the layer
// runs its work through it, so no exception ever unwinds through the system. False when call threw.
bool GuardedCall(const std::function<void()>& call);
// Shows the error box for an exception caught at a boundary.
void ShowException(const std::string& message);
// Replaces the error box (the run installs its own captions; tests record the messages). An empty
// handler brings the default box back.
void SetExceptionHandler(std::function<void(const std::string& message)> handler);

// Timers of the application window: call runs on the main thread every interval milliseconds while
// messages are handled. The returned id is never 0.
UINT_PTR StartTimer(UINT interval, std::function<void()> call);
void StopTimer(UINT_PTR id);

// The window property that marks the top-level windows of forms, whose keyboard navigation (Tab,
// Enter, Escape) the message loop hands to the system's dialog-message handling.
constexpr const char* FormWindowProperty = "KvtForm";

// The message the application window receives to wake the main thread.
constexpr UINT WM_KVT_WAKEUP = WM_APP + 0x314;

} // namespace ui
