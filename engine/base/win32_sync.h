// The engine's thread primitives over plain Win32 objects. The shipped binaries load on Windows 95 and
// NT 4, whose system lacks what the C++ library's mutexes and condition variables are built on, so the
// engine holds its locks, events and threads through these small owners instead.
#pragma once

#include <windows.h>

#include <process.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

namespace win32 {

// A recursive lock. Not copyable; lives as long as what it guards. It knows which thread holds it, so that
// a watchdog never ends a thread that would leave it locked for good: taking and giving it up are each one
// atomic step on the holder's id, so no moment exists where a thread holds it without being named (a system
// critical section has such moments inside its enter and leave calls). A thread ended while waiting for it
// leaves nothing behind: waiters sleep with a time limit and look again.
class CriticalSection {
public:
    CriticalSection() : wakeUp_(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {
        if (!wakeUp_) throw std::runtime_error("cannot create an event");
    }
    ~CriticalSection() { CloseHandle(wakeUp_); }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Enter() {
        const DWORD self = GetCurrentThreadId();
        if (owner_.load(std::memory_order_relaxed) == self) {
            ++depth_;
            return;
        }
        for (int spins = 0; !TryTake(self); ++spins) {
            if (spins < kSpins) continue;
            waiters_.fetch_add(1);
            // Looked at after counting in: a holder leaving meanwhile either sees the count or is seen gone.
            if (owner_.load() != 0) WaitForSingleObject(wakeUp_, kWaitSliceMs);
            waiters_.fetch_sub(1);
        }
        depth_ = 1;
    }
    void Leave() {
        if (--depth_ > 0) return;
        owner_.store(0);
        if (waiters_.load() > 0) SetEvent(wakeUp_);
    }
    bool IsHeldBy(DWORD threadId) const { return threadId != 0 && owner_.load() == threadId; }

private:
    static constexpr int kSpins = 64;
    static constexpr DWORD kWaitSliceMs = 10;

    bool TryTake(DWORD self) {
        DWORD expected = 0;
        return owner_.compare_exchange_strong(expected, self);
    }

    std::atomic<DWORD> owner_{0};
    std::atomic<LONG> waiters_{0};
    int depth_ = 0;  // touched only by the holder
    HANDLE wakeUp_;
};

// Holds a critical section for one scope.
class CriticalSectionLock {
public:
    explicit CriticalSectionLock(CriticalSection& section) : section_(section) { section_.Enter(); }
    ~CriticalSectionLock() { section_.Leave(); }
    CriticalSectionLock(const CriticalSectionLock&) = delete;
    CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

private:
    CriticalSection& section_;
};

// An unnamed event; manual reset stays signalled until Reset, automatic reset wakes one waiter.
class SyncEvent {
public:
    enum class Reset { Manual, Automatic };
    explicit SyncEvent(Reset reset = Reset::Manual, bool signalled = false)
        : handle_(CreateEventA(nullptr, reset == Reset::Manual, signalled, nullptr)) {
        if (!handle_) throw std::runtime_error("cannot create an event");
    }
    ~SyncEvent() { CloseHandle(handle_); }
    SyncEvent(const SyncEvent&) = delete;
    SyncEvent& operator=(const SyncEvent&) = delete;

    void Set() { SetEvent(handle_); }
    void Clear() { ResetEvent(handle_); }
    bool IsSet() const { return WaitForSingleObject(handle_, 0) == WAIT_OBJECT_0; }
    HANDLE Handle() const { return handle_; }

private:
    HANDLE handle_;
};

namespace detail {
inline unsigned __stdcall RunThreadBody(void* argument) {
    std::unique_ptr<std::function<void()>> call(static_cast<std::function<void()>*>(argument));
    (*call)();
    return 0;
}
} // namespace detail

// Starts body on a new thread through the C runtime (so the runtime's per-thread data is set up and
// freed). Returns the thread's handle, which the caller owns; null when no thread could be made.
inline HANDLE BeginThread(std::function<void()> body, unsigned* threadId = nullptr) {
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    unsigned id = 0;
    uintptr_t handle = _beginthreadex(nullptr, 0, &detail::RunThreadBody, owned.get(), 0, &id);
    if (!handle) return nullptr;
    owned.release();
    if (threadId) *threadId = id;
    return reinterpret_cast<HANDLE>(handle);
}

} // namespace win32
