// The base of every long-running worker of the engine. A worker reads its inputs from globals of its own
// unit that the starting statement sets just before Start, writes its results to such globals, and ends
// with a finisher that runs on the main thread (through the application object) and sets its done flag.
// The main thread waits for it with WaitStep, which keeps window messages and synchronised calls flowing.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <utility>

namespace script {

class TWorkerThread {
public:
    // Whether the worker sends WM_NULL to the application window after its finisher: every worker does
    // except the installer thread, whose waiting side polls a variable instead.
    enum class WakeUp { SendNull, None };

    explicit TWorkerThread(WakeUp wakeUp = WakeUp::SendNull);
    // The derived object must outlive its thread: own workers through OwnedWorker, or WaitFor them
    // before they go. The destructor still waits for a thread that runs (never kills it: a thread ended
    // inside a synchronised call would leave the application's queue locked for good).
    virtual ~TWorkerThread();
    TWorkerThread(const TWorkerThread&) = delete;
    TWorkerThread& operator=(const TWorkerThread&) = delete;

    // Creates the thread running. Separate from the constructor so the thread never sees a half-built
    // derived object. Throws when the system cannot create the thread.
    void Start();

    // Asks the worker to stop; it looks at Terminated() where it can stop cleanly.
    void Terminate() { terminated_ = true; }
    bool Terminated() const { return terminated_; }

    // Ends the thread at once without its finisher (the watchdog's last resort); the caller sets the
    // done flag itself.
    void Kill();

    // The thread's handle (null before Start); signalled once the thread has ended.
    HANDLE Handle() const { return handle_; }
    bool HasEnded() const;

    // Blocks until the thread has ended. On the main thread the wait also runs the calls the worker
    // synchronises and the messages it sends, without which the worker could never end.
    void WaitFor();

protected:
    // The work; runs on the worker thread. Exceptions are caught at the thread boundary.
    virtual void Execute() = 0;
    // Runs on the main thread after Execute, also when Execute failed; sets the done flag.
    virtual void Finish() = 0;

private:
    static DWORD WINAPI ThreadEntry(void* self);
    void Run();

    WakeUp wakeUp_;
    HANDLE handle_ = nullptr;
    std::atomic<bool> terminated_{false};
};

// Deletes a worker only after its thread has ended (asking it to stop first).
struct WaitThenDelete {
    void operator()(TWorkerThread* worker) const;
};
template <typename Worker>
using OwnedWorker = std::unique_ptr<Worker, WaitThenDelete>;

// Creates a worker and starts its thread.
template <typename Worker, typename... Args>
OwnedWorker<Worker> StartWorker(Args&&... args) {
    OwnedWorker<Worker> worker(new Worker(std::forward<Args>(args)...));
    worker->Start();
    return worker;
}

// Waits until handle is signalled. On the main thread it runs synchronised calls and sent messages
// meanwhile; with timeoutMs it returns after that long at the latest. True when the handle was signalled.
bool WaitRunningSynchronize(HANDLE handle, DWORD timeoutMs = INFINITE);

// Runs the synchronised calls and sent messages that arrive within timeoutMs; returns after the first
// batch or when the time is up. Lets a poll loop on the main thread sleep instead of spinning.
void RunSynchronizeFor(DWORD timeoutMs);

} // namespace script
