#include "script/worker_thread.h"

#include "base/engine_error.h"
#include "base/trace_log.h"
#include "script/guarded_call.h"
#include "script/wait_step.h"
#include "script/script_globals.h"
#include "script/variables.h"
#include "ui/application.h"

#include <process.h>

#include <cstdio>
#include <exception>

namespace script {

namespace {

constexpr UINT kWatchdogIntervalMs = 5000;
// Our locks are held for a table operation at a time, a library's start code runs in moments: a worker still
// found holding one after this long is stuck there, and waiting longer would only stall the main thread too.
constexpr DWORD kKillPatienceMs = 5000;

// Dispatches the messages other threads sent to this one (a blocking SendMessage of a worker waits for
// them); posted messages stay queued for the next HandleMessage.
void DispatchSentMessages() {
    MSG message;
    PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
}

// Repaints what needs it, so a wizard stays drawn while the main thread waits; input stays queued, so
// nothing can be clicked meanwhile.
void DispatchPaintMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) DispatchMessageA(&message);
}

// The worker that runs on the current thread, for the fault filter (a TLS slot: it must work inside an
// exception filter without allocating).
DWORD WorkerSlot() {
    static const DWORD slot = TlsAlloc();
    return slot;
}

TWorkerThread* CurrentWorker() {
    DWORD slot = WorkerSlot();
    return slot == TLS_OUT_OF_INDEXES ? nullptr : static_cast<TWorkerThread*>(TlsGetValue(slot));
}

void SetCurrentWorker(TWorkerThread* worker) {
    DWORD slot = WorkerSlot();
    if (slot != TLS_OUT_OF_INDEXES) TlsSetValue(slot, worker);
}

bool IsHardwareFault(DWORD code) {
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_STACK_OVERFLOW:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_UNDERFLOW:
    case EXCEPTION_FLT_STACK_CHECK:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_NONCONTINUABLE_EXCEPTION:
        return true;
    default:
        return false;
    }
}

std::string FaultText(DWORD code) {
    char text[64];
    std::snprintf(text, sizeof text, "hardware fault 0x%08lX in a worker thread", static_cast<unsigned long>(code));
    return text;
}

LPTOP_LEVEL_EXCEPTION_FILTER previousFilter = nullptr;

// A thread blocked by a lock that the main thread needs must not be ended: it would hold it for ever.
bool HoldsSharedLock(DWORD threadId) {
    return ui::HoldsApplicationLock(threadId) || GlobalVariables().IsLockedBy(threadId);
}

// Holds every heap of the process locked, so a thread ended meanwhile cannot leave one locked: a thread
// inside a heap call finishes it before the lock is granted. Heap locking is missing from Windows 95; it is
// looked up at run time and the kill goes on without it there.
class AllHeapsLocked {
public:
    AllHeapsLocked() {
        using GetHeapsFn = DWORD(WINAPI*)(DWORD, PHANDLE);
        using HeapFn = BOOL(WINAPI*)(HANDLE);
        HMODULE kernel = GetModuleHandleA("kernel32.dll");
        auto getHeaps = reinterpret_cast<GetHeapsFn>(reinterpret_cast<void*>(GetProcAddress(kernel, "GetProcessHeaps")));
        lock_ = reinterpret_cast<HeapFn>(reinterpret_cast<void*>(GetProcAddress(kernel, "HeapLock")));
        unlock_ = reinterpret_cast<HeapFn>(reinterpret_cast<void*>(GetProcAddress(kernel, "HeapUnlock")));
        if (!getHeaps || !lock_ || !unlock_) return;
        count_ = getHeaps(kMaxHeaps, heaps_);
        if (count_ > kMaxHeaps) count_ = 0;  // More heaps than room: none locked rather than some.
        for (DWORD i = 0; i < count_; ++i) locked_[i] = lock_(heaps_[i]) != FALSE;
    }
    ~AllHeapsLocked() {
        for (DWORD i = count_; i-- > 0;)
            if (locked_[i]) unlock_(heaps_[i]);
    }
    AllHeapsLocked(const AllHeapsLocked&) = delete;
    AllHeapsLocked& operator=(const AllHeapsLocked&) = delete;

private:
    static constexpr DWORD kMaxHeaps = 64;
    HANDLE heaps_[kMaxHeaps] = {};
    bool locked_[kMaxHeaps] = {};
    DWORD count_ = 0;
    BOOL(WINAPI* lock_)(HANDLE) = nullptr;
    BOOL(WINAPI* unlock_)(HANDLE) = nullptr;
};

// Keeps a thread suspended for one scope. SuspendThread only asks for the stop; reading the thread's
// registers waits until it has really stopped.
class SuspendedThread {
public:
    explicit SuspendedThread(HANDLE thread) : thread_(thread) {
        if (SuspendThread(thread_) == static_cast<DWORD>(-1)) return;
        suspended_ = true;
        CONTEXT context{};
        context.ContextFlags = CONTEXT_CONTROL;
        stopped_ = GetThreadContext(thread_, &context) != FALSE;
    }
    ~SuspendedThread() {
        if (suspended_) ResumeThread(thread_);
    }
    SuspendedThread(const SuspendedThread&) = delete;
    SuspendedThread& operator=(const SuspendedThread&) = delete;

    bool IsStopped() const { return stopped_; }

private:
    HANDLE thread_;
    bool suspended_ = false;
    bool stopped_ = false;
};

// The loader's lock is held by a thread inside a library's start or end code (a plug-in being loaded);
// ended there, the thread would leave every later library load and thread start waiting for ever. The
// process block names the lock; its holder is read from the system's record.
bool HoldsLoaderLock(DWORD threadId) {
    // Windows 95, 98 and ME keep another process block: the real system is asked, not the identity seam.
    if (GetVersion() & 0x80000000u) return false;
    const unsigned char* peb = nullptr;
#if defined(_WIN64)
    constexpr size_t kLoaderLockOffset = 0x110;
    __asm__("movq %%gs:0x60, %0" : "=r"(peb));
#else
    constexpr size_t kLoaderLockOffset = 0xA0;
    __asm__("movl %%fs:0x30, %0" : "=r"(peb));
#endif
    if (!peb) return false;
    const auto* section = *reinterpret_cast<const CRITICAL_SECTION* const*>(peb + kLoaderLockOffset);
    return section && reinterpret_cast<uintptr_t>(section->OwningThread) == threadId;
}

// The engine's own watchdog of a cancelled worker: every interval it compares the worker's last progress
// tick with the one it saw before; a worker that has not reported since is ended and marked done.
class WorkerWatchdog {
public:
    explicit WorkerWatchdog(TWorkerThread& worker) : worker_(worker) {}
    ~WorkerWatchdog() { Disarm(); }
    WorkerWatchdog(const WorkerWatchdog&) = delete;
    WorkerWatchdog& operator=(const WorkerWatchdog&) = delete;

    void Arm() {
        if (!timer_) timer_ = ui::StartTimer(kWatchdogIntervalMs, [this] { Tick(); });
    }
    void Disarm() {
        if (timer_) ui::StopTimer(timer_);
        timer_ = 0;
    }

private:
    void Tick() {
        Disarm();
        TVariableManager& variables = GlobalVariables();
        const std::string delegateTick = variables.GetValue("QORN_LastDelegateTick");
        if (variables.GetValue("QORN_LastActiveTick") != delegateTick) {
            variables.SetValue("QORN_LastActiveTick", delegateTick);
            Arm();
            return;
        }
        worker_.Kill();
    }

    TWorkerThread& worker_;
    UINT_PTR timer_ = 0;
};

} // namespace

TWorkerThread::TWorkerThread(WakeUp wakeUp) : wakeUp_(wakeUp) {}

TWorkerThread::~TWorkerThread() {
    if (!handle_) return;
    if (!HasEnded()) WaitFor();
    CloseHandle(handle_);
}

void TWorkerThread::Start() {
    if (handle_) throw EngineError("worker thread started twice");
    // The finisher's wake-up reaches the main thread through the application window.
    if (ui::IsMainThread()) ui::InitApplication();
    InstallFaultFilter();
    unsigned id = 0;
    uintptr_t handle = _beginthreadex(nullptr, 0, &TWorkerThread::ThreadEntry, this, 0, &id);
    if (!handle) throw EngineError("cannot create a worker thread");
    handle_ = reinterpret_cast<HANDLE>(handle);
    threadId_ = id;
}

void TWorkerThread::Kill() {
    if (!handle_) return;
    bool ended = false;
    const DWORD firstTry = GetTickCount();
    std::string unsafe;
    for (;;) {
        {
            win32::CriticalSectionLock guard(killGuard_);
            // A thread past its finisher only sends its wake-up and leaves; ended there, it could keep the
            // loader's lock for ever. It is let go.
            if (leaving_ || HasEnded()) break;
            // A thread still starting is inside the system's own set-up (its link to the system, the
            // libraries' thread attach); it is ended only once it runs the worker's code.
            if (running_) {
                AllHeapsLocked heaps;
                // Stopped, the thread cannot take a lock between the look at its locks and its end.
                SuspendedThread stopped(handle_);
                const bool atSafePoint =
                    stopped.IsStopped() && !HoldsSharedLock(threadId_) && !HoldsLoaderLock(threadId_);
                if (atSafePoint || GetTickCount() - firstTry >= kKillPatienceMs) {
                    if (!atSafePoint) unsafe = DescribeUnsafeKill(stopped.IsStopped());
                    ended = TerminateThread(handle_, 0) != FALSE;
                    // The system ends a thread asynchronously; nothing of it may run once it counts as killed.
                    WaitForSingleObject(handle_, INFINITE);
                    break;
                }
            }
        }
        // It holds a lock the main thread needs, or has not started yet: let it run on a little.
        Sleep(1);
    }
    // Written only now: the thread may have died holding the trace's own lock.
    if (!unsafe.empty()) TraceLog(unsafe);
    // A leaving thread's last act is a wake-up sent to this thread: it must be served meanwhile.
    WaitRunningSynchronize(handle_);
    ui::ForgetThreadCalls(threadId_);
    // Whatever it produced is incomplete: the waiting statement must not take it for a result.
    if (ended && failure_.empty()) failure_ = "the worker thread was ended by its watchdog";
    done_ = true;
}

// What the thread still held when it was ended anyway, for the trace: whoever meets a hang after it learns why.
std::string TWorkerThread::DescribeUnsafeKill(bool stopped) const {
    char line[160];
    std::snprintf(line, sizeof line,
                  "Worker thread %lu ended while not at a safe point (stopped %d, application lock %d, variable "
                  "store %d, loader lock %d)",
                  static_cast<unsigned long>(threadId_), stopped ? 1 : 0, ui::HoldsApplicationLock(threadId_) ? 1 : 0,
                  GlobalVariables().IsLockedBy(threadId_) ? 1 : 0, HoldsLoaderLock(threadId_) ? 1 : 0);
    return line;
}

bool TWorkerThread::HasEnded() const { return !handle_ || WaitForSingleObject(handle_, 0) == WAIT_OBJECT_0; }

void TWorkerThread::WaitFor() { WaitRunningSynchronize(handle_); }

unsigned __stdcall TWorkerThread::ThreadEntry(void* self) {
    auto* worker = static_cast<TWorkerThread*>(self);
    // A fault resumes the thread well below this frame, on stack the abandoned work no longer needs.
    volatile char anchor = 0;
    uintptr_t landing = (reinterpret_cast<uintptr_t>(&anchor) - 1024) & ~static_cast<uintptr_t>(15);
    worker->landingStack_ = landing - sizeof(void*);
    SetCurrentWorker(worker);
    {
        win32::CriticalSectionLock guard(worker->killGuard_);
        worker->running_ = true;
    }
    worker->Run();
    return 0;
}

void TWorkerThread::Run() {
    try {
        Execute();
    } catch (const std::exception& error) {
        failure_ = error.what();
    } catch (...) {
        // A worker's failure shows in its result globals; the finisher below must still run, or the
        // waiting statement would never see the done flag.
        failure_ = "unknown error in a worker thread";
    }
    Complete();
}

void TWorkerThread::Complete() {
    SetCurrentWorker(nullptr);
    const WakeUp wakeUp = wakeUp_;
    try {
        ui::Synchronize([this] {
            struct MarkDone {
                TWorkerThread* worker;
                ~MarkDone() { worker->done_ = true; }
            } markDone{this};
            Finish();
        });
    } catch (...) {
        // A finisher that threw still marked the worker done; nothing may unwind out of the thread entry.
    }
    {
        win32::CriticalSectionLock guard(killGuard_);
        leaving_ = true;
    }
    // The waiting side may release the worker once it is done: nothing of it is touched from here on.
    HWND window = ui::ApplicationWindow();
    if (wakeUp == WakeUp::SendNull && window) SendMessageA(window, WM_NULL, 0, 0);
}

void TWorkerThread::InstallFaultFilter() {
    static const bool installed = [] {
        previousFilter = SetUnhandledExceptionFilter(&TWorkerThread::FaultFilter);
        return true;
    }();
    (void)installed;
}

LONG WINAPI TWorkerThread::FaultFilter(EXCEPTION_POINTERS* info) {
    // A guarded call into foreign code ends only that call, not the whole worker.
    EndFaultedGuardedCall(info);
    TWorkerThread* worker = CurrentWorker();
    DWORD code = info->ExceptionRecord->ExceptionCode;
    if (!worker || !IsHardwareFault(code) || !worker->landingStack_)
        return previousFilter ? previousFilter(info) : EXCEPTION_CONTINUE_SEARCH;
    SetCurrentWorker(nullptr);
    worker->faultCode_ = code;
    CONTEXT* context = info->ContextRecord;
#if defined(_WIN64)
    context->Rsp = worker->landingStack_;
    context->Rip = reinterpret_cast<DWORD64>(&TWorkerThread::LandAfterFault);
#else
    context->Esp = static_cast<DWORD>(worker->landingStack_);
    context->Eip = reinterpret_cast<DWORD>(&TWorkerThread::LandAfterFault);
#endif
    // The landing finds its worker through the slot again.
    SetCurrentWorker(worker);
    return EXCEPTION_CONTINUE_EXECUTION;
}

void TWorkerThread::LandAfterFault() {
    TWorkerThread* worker = CurrentWorker();
    worker->failure_ = FaultText(worker->faultCode_);
    worker->Complete();
    _endthreadex(0);
    for (;;) {
    }
}

void WaitThenDelete::operator()(TWorkerThread* worker) const {
    if (!worker) return;
    worker->Terminate();
    worker->WaitFor();
    delete worker;
}

bool RunWorkerToEnd(TWorkerThread& worker, const WorkerWaitRule& rule, const WorkerWaitTurn& turn) {
    WorkerWatchdog ownWatchdog(worker);
    auto watchdog = [&](bool enable) {
        if (rule.watchdog) rule.watchdog(enable);
        else if (enable) ownWatchdog.Arm();
        else ownWatchdog.Disarm();
    };
    auto cancelled = [] { return IsTrueText(GetVariable("QORN_IsCancelled")); };
    auto finished = [&] { return rule.done() || worker.Done(); };
    worker.Start();
    bool watching = false;
    try {
        while (!finished()) {
            if (turn.eachTurn) turn.eachTurn();
            // Looked at before each step: a silent step lasts until the thread has ended, so a cancel that
            // is already set must reach the worker first.
            if (!watching && cancelled()) {
                // Once per cancel: a worker that keeps reporting is not taken for a stalled one.
                if (turn.copyTickOnCancel)
                    GlobalVariables().SetValue("QORN_LastActiveTick", GetVariable("QORN_LastDelegateTick"));
                worker.Terminate();
                watchdog(true);
                watching = true;
                if (finished()) break;
            }
            WaitStep(&worker);
            if (!finished() && worker.HasEnded()) {
                // The thread is gone: what it queued last belongs to this wait, then the wait is over.
                ui::CheckSynchronize();
                break;
            }
        }
    } catch (...) {
        watchdog(false);
        worker.Terminate();
        worker.WaitFor();
        throw;
    }
    watchdog(false);
    worker.WaitFor();
    return cancelled();
}

bool WaitRunningSynchronize(HANDLE handle, DWORD timeoutMs) {
    if (!handle) return false;
    if (!ui::IsMainThread()) return WaitForSingleObject(handle, timeoutMs) == WAIT_OBJECT_0;
    DWORD start = GetTickCount();
    bool signalled = false;
    while (true) {
        DWORD remaining = INFINITE;
        if (timeoutMs != INFINITE) {
            DWORD elapsed = GetTickCount() - start;
            if (elapsed >= timeoutMs) break;
            remaining = timeoutMs - elapsed;
        }
        HANDLE handles[] = {handle, ui::SynchronizeEvent()};
        DWORD result = MsgWaitForMultipleObjects(2, handles, FALSE, remaining, QS_SENDMESSAGE | QS_PAINT);
        if (result == WAIT_OBJECT_0) {
            signalled = true;
            break;
        }
        if (result == WAIT_OBJECT_0 + 1) {
            ui::CheckSynchronize();
            // Workers that keep queueing calls keep the queue's event set, and a wait reports only the
            // first of what is ready: without this, a message sent by the thread waited for (its last act)
            // would never be taken.
            DispatchSentMessages();
        } else if (result == WAIT_OBJECT_0 + 2) {
            DispatchSentMessages();
            DispatchPaintMessages();
        } else if (result == WAIT_TIMEOUT) {
            break;
        } else {
            return WaitForSingleObject(handle, timeoutMs) == WAIT_OBJECT_0;
        }
    }
    // Calls queued just before the thread ended belong to this wait too.
    ui::CheckSynchronize();
    return signalled;
}

void RunSynchronizeFor(DWORD timeoutMs) {
    HANDLE event = ui::SynchronizeEvent();
    MsgWaitForMultipleObjects(1, &event, FALSE, timeoutMs, QS_SENDMESSAGE);
    // Also when the queue's event was what ended the wait: sent messages must not wait behind calls.
    DispatchSentMessages();
    ui::CheckSynchronize();
}

} // namespace script
