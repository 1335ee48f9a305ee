// The engine's thread primitives over plain Win32 objects. The shipped binaries load on Windows 95 and
// NT 4, whose system lacks what the C++ library's mutexes and condition variables are built on, so the
// engine holds its locks, events and threads through these small owners instead.
#pragma once

#include <windows.h>

#include <process.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

namespace win32 {

// A recursive lock (a critical section). Not copyable; lives as long as what it guards. It knows which
// thread holds it, so that a watchdog never ends a thread that would leave it locked for good.
class CriticalSection {
public:
    CriticalSection() { InitializeCriticalSection(&section_); }
    ~CriticalSection() { DeleteCriticalSection(&section_); }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Enter() {
        EnterCriticalSection(&section_);
        if (depth_++ == 0) owner_ = GetCurrentThreadId();
    }
    void Leave() {
        if (--depth_ == 0) owner_ = 0;
        LeaveCriticalSection(&section_);
    }
    bool IsHeldBy(DWORD threadId) const {
        if (threadId == 0) return false;
        if (owner_ == threadId) return true;
        // Just after entering and just before leaving, only the system's own record names the holder.
        return reinterpret_cast<uintptr_t>(section_.OwningThread) == threadId;
    }

private:
    CRITICAL_SECTION section_;
    volatile DWORD owner_ = 0;
    int depth_ = 0;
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
