// The base of every long-running worker of the engine. A worker reads its inputs from globals of its own
// unit that the starting statement sets just before it starts, writes its results to such globals, and
// ends with a finisher that runs on the main thread (through the application object) and sets its done
// flag. The main thread waits for it with WaitStep, which keeps window messages and synchronised calls
// flowing.
#pragma once

#include "base/win32_sync.h"

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace script {

class TWorkerThread;

// Deletes a worker only after its thread has ended (asking it to stop first).
struct WaitThenDelete {
    void operator()(TWorkerThread* worker) const;
};
template <typename Worker>
using OwnedWorker = std::unique_ptr<Worker, WaitThenDelete>;

// Creates a worker and starts its thread; the owner is the only handle on the running worker.
template <typename Worker, typename... Args>
OwnedWorker<Worker> StartWorker(Args&&... args);

// How a statement waits for its worker: the worker's own done flag, and its watchdog.
struct WorkerWaitRule {
    // Set by the worker's finisher on the main thread (or by its watchdog).
    std::function<bool()> done;
    // Arms (true) or disarms (false) the worker's watchdog; empty: the engine's 5000 ms watchdog, which
    // ends a worker that has not reported progress for one interval after a cancel.
    std::function<void(bool enable)> watchdog;
};

// What a program run's wait does besides: something before every wait step (it reports the script's
// progress again), and whether a cancel copies QORN_LastDelegateTick into QORN_LastActiveTick (its own
// watchdog ends the thread at the first tick and needs no copy).
struct WorkerWaitTurn {
    std::function<void()> eachTurn;
    bool copyTickOnCancel = true;
};

// Starts worker and waits until its done flag is set or its thread has ended (whichever comes first),
// keeping messages and synchronised calls flowing. A cancel (QORN_IsCancelled) asks the worker to stop,
// copies QORN_LastDelegateTick into QORN_LastActiveTick once and arms the watchdog. Returns only after
// the thread has ended and the watchdog is disarmed; true when the run was cancelled meanwhile.
bool RunWorkerToEnd(TWorkerThread& worker, const WorkerWaitRule& rule, const WorkerWaitTurn& turn = {});

class TWorkerThread {
public:
    // Whether the worker sends WM_NULL to the application window after its finisher: every worker does
    // except the installer thread, whose waiting side polls a variable instead.
    enum class WakeUp { SendNull, None };

    explicit TWorkerThread(WakeUp wakeUp = WakeUp::SendNull);
    // A running thread is never left behind its object: a worker is started only by StartWorker (whose
    // owner waits before deleting) or by RunWorkerToEnd (which returns after the thread has ended).
    virtual ~TWorkerThread();
    TWorkerThread(const TWorkerThread&) = delete;
    TWorkerThread& operator=(const TWorkerThread&) = delete;

    // Asks the worker to stop; it looks at Terminated() where it can stop cleanly.
    void Terminate() { terminated_ = true; }
    bool Terminated() const { return terminated_; }

    // Ends the thread at once without its finisher (the watchdog's last resort) and marks it done. Main
    // thread only; waits until the system has ended the thread.
    void Kill();

    // The thread's handle (null before it starts); signalled once the thread has ended.
    HANDLE Handle() const { return handle_; }
    DWORD ThreadId() const { return threadId_; }
    bool HasEnded() const;
    // Set on the main thread once the finisher has run (also when it threw) or the thread was killed.
    bool Done() const { return done_; }
    // Why the work failed: the text of an exception or the hardware fault that ended it; empty otherwise.
    const std::string& Failure() const { return failure_; }

    // Blocks until the thread has ended. On the main thread the wait also runs the calls the worker
    // synchronises and the messages it sends, without which the worker could never end.
    void WaitFor();

protected:
    // The work; runs on the worker thread. Exceptions and hardware faults are caught at the thread
    // boundary and become Failure().
    virtual void Execute() = 0;
    // Runs on the main thread after Execute, also when Execute failed; sets the done flag.
    virtual void Finish() = 0;

private:
    template <typename Worker, typename... Args>
    friend OwnedWorker<Worker> StartWorker(Args&&... args);
    friend bool RunWorkerToEnd(TWorkerThread& worker, const WorkerWaitRule& rule, const WorkerWaitTurn& turn);

    // Creates the thread running. Separate from the constructor so the thread never sees a half-built
    // derived object. Throws when the system cannot create the thread.
    void Start();
    static unsigned __stdcall ThreadEntry(void* self);
    std::string DescribeUnsafeKill(bool stopped) const;
    void Run();
    // The end of every run of the thread: the finisher on the main thread, then the wake-up.
    void Complete();
    // A hardware fault that nothing inside the worker handled: the thread resumes in LandAfterFault.
    static LONG WINAPI FaultFilter(EXCEPTION_POINTERS* info);
    [[noreturn]] static void LandAfterFault();
    static void InstallFaultFilter();

    WakeUp wakeUp_;
    HANDLE handle_ = nullptr;
    DWORD threadId_ = 0;
    std::atomic<bool> terminated_{false};
    std::atomic<bool> done_{false};
    std::string failure_;
    // Where the thread resumes after a hardware fault: a stack position inside its entry frame.
    uintptr_t landingStack_ = 0;
    // Kill and the thread's first and last steps exclude each other: a thread is ended only between them.
    win32::CriticalSection killGuard_;
    bool running_ = false;
    bool leaving_ = false;
    DWORD faultCode_ = 0;
};

template <typename Worker, typename... Args>
OwnedWorker<Worker> StartWorker(Args&&... args) {
    OwnedWorker<Worker> worker(new Worker(std::forward<Args>(args)...));
    worker->Start();
    return worker;
}

// Waits until handle is signalled. On the main thread it runs synchronised calls and sent messages
// meanwhile and keeps windows painted; with timeoutMs it returns after that long at the latest. True when
// the handle was signalled.
bool WaitRunningSynchronize(HANDLE handle, DWORD timeoutMs = INFINITE);

// Runs the synchronised calls and sent messages that arrive within timeoutMs; returns after the first
// batch or when the time is up. Lets a poll loop on the main thread sleep instead of spinning.
void RunSynchronizeFor(DWORD timeoutMs);

} // namespace script
