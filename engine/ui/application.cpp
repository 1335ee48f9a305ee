#include "ui/application.h"

#include "ui/form.h"
#include "ui/ui_error.h"
#include "base/win32_sync.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <memory>
#include <vector>

namespace ui {

using win32::CriticalSection;
using win32::CriticalSectionLock;
using win32::SyncEvent;

namespace {

// One call handed to the main thread. A waited call carries its own event, so a worker that is killed
// while it waits breaks nothing another worker waits on.
struct PendingCall {
    std::function<void()> call;
    DWORD threadId = 0;
    HANDLE finished = nullptr;
    std::exception_ptr error;

    PendingCall() = default;
    PendingCall(const PendingCall&) = delete;
    PendingCall& operator=(const PendingCall&) = delete;
    ~PendingCall() {
        if (finished) CloseHandle(finished);
    }
};

struct TimerEntry {
    UINT_PTR id;
    std::function<void()> call;
};

// The thread that loaded the program is its main thread until InitApplication says otherwise, so that a
// worker never takes itself for the main thread before the application window exists.
const DWORD loadThreadId = GetCurrentThreadId();

struct ApplicationState {
    HWND window = nullptr;
    DWORD mainThreadId = 0;
    // Guards the queue, the waited calls and the wake-up flag only; no call runs while it is held.
    CriticalSection lock;
    std::deque<std::shared_ptr<PendingCall>> queue;
    // The waited calls own their state here, not on the waiting worker's stack: a killed worker leaves
    // nothing behind that ForgetThreadCalls cannot free.
    std::vector<std::shared_ptr<PendingCall>> waited;
    // A wake-up message is posted and not yet handled.
    bool wakeUpPosted = false;
    SyncEvent pendingEvent{SyncEvent::Reset::Manual};
    // Wake-ups the application window has handled, also those sent to it (which PeekMessage handles
    // without returning a message).
    volatile LONG wakeUpsServed = 0;
    std::function<void(const std::string&)> exceptionHandler;
    std::vector<TimerEntry> timers;
    UINT_PTR nextTimerId = 1;
};

ApplicationState& State() {
    static ApplicationState state;
    return state;
}

void RequireMainThread(const char* what) {
    if (!IsMainThread()) throw UiError(std::string(what) + " may only run on the main thread");
}

LRESULT CALLBACK ApplicationWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_KVT_WAKEUP || message == WM_NULL) {
        ApplicationState& state = State();
        if (message == WM_KVT_WAKEUP) {
            CriticalSectionLock guard(state.lock);
            state.wakeUpPosted = false;
        }
        InterlockedIncrement(&state.wakeUpsServed);
        CheckSynchronize();
        return 0;
    }
    if (message == WM_TIMER) {
        std::function<void()> call;
        for (const auto& timer : State().timers)
            if (timer.id == wParam) call = timer.call;
        if (call) GuardedCall(call);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// The top-level window that holds window. GetAncestor is missing from Windows 95 and NT 4: looked up at
// run time, else the parent chain is climbed while the windows are child windows.
HWND RootWindow(HWND window) {
    using AncestorFn = HWND(WINAPI*)(HWND, UINT);
    static const auto ancestor = reinterpret_cast<AncestorFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "GetAncestor")));
    if (ancestor) return ancestor(window, GA_ROOT);
    while (window && (GetWindowLongA(window, GWL_STYLE) & WS_CHILD)) window = GetParent(window);
    return window;
}

// Keys in a form go to its dialog navigation first; true when it took the message.
bool IsFormNavigation(MSG& message) {
    if (message.message < WM_KEYFIRST || message.message > WM_KEYLAST || !message.hwnd) return false;
    HWND root = RootWindow(message.hwnd);
    auto* form = root ? static_cast<Form*>(GetPropA(root, FormWindowProperty)) : nullptr;
    return form && form->DialogKey(message);
}

// Signals the queue and posts one wake-up message unless one is already on its way: a queue of
// synchronised calls never piles up messages in the main thread's (limited) message queue.
void Wake() {
    ApplicationState& state = State();
    state.pendingEvent.Set();
    bool post = false;
    {
        CriticalSectionLock guard(state.lock);
        if (state.window && !state.wakeUpPosted) state.wakeUpPosted = post = true;
    }
    if (post && !PostMessageA(state.window, WM_KVT_WAKEUP, 0, 0)) {
        CriticalSectionLock guard(state.lock);
        state.wakeUpPosted = false;
    }
}

void Enqueue(const std::shared_ptr<PendingCall>& pending) {
    ApplicationState& state = State();
    {
        CriticalSectionLock guard(state.lock);
        state.queue.push_back(pending);
        if (pending->finished) state.waited.push_back(pending);
    }
    Wake();
}

std::shared_ptr<PendingCall> PopCall() {
    ApplicationState& state = State();
    CriticalSectionLock guard(state.lock);
    if (state.queue.empty()) {
        state.pendingEvent.Clear();
        return nullptr;
    }
    std::shared_ptr<PendingCall> pending = state.queue.front();
    state.queue.pop_front();
    return pending;
}

size_t QueuedCallCount() {
    ApplicationState& state = State();
    CriticalSectionLock guard(state.lock);
    return state.queue.size();
}

} // namespace

void ClaimMainThread() { State().mainThreadId = GetCurrentThreadId(); }

void InitApplication() {
    ApplicationState& state = State();
    if (state.window) return;
    state.mainThreadId = GetCurrentThreadId();
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = ApplicationWindowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "TKovaltaApplication";
    RegisterClassA(&windowClass);
    state.window = CreateWindowExA(0, windowClass.lpszClassName, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                   windowClass.hInstance, nullptr);
    // Calls queued before the window existed still need their wake-up.
    if (state.pendingEvent.IsSet()) Wake();
}

HWND ApplicationWindow() { return State().window; }

bool IsMainThread() {
    DWORD id = State().mainThreadId;
    return (id ? id : loadThreadId) == GetCurrentThreadId();
}

void Synchronize(const std::function<void()>& call) {
    if (IsMainThread()) {
        call();
        return;
    }
    auto pending = std::make_shared<PendingCall>();
    pending->call = call;
    pending->threadId = GetCurrentThreadId();
    pending->finished = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!pending->finished) throw UiError("cannot create the event of a synchronised call");
    HANDLE finished = pending->finished;
    PendingCall* raw = pending.get();
    Enqueue(pending);
    pending.reset();
    WaitForSingleObject(finished, INFINITE);
    std::exception_ptr error;
    {
        ApplicationState& state = State();
        CriticalSectionLock guard(state.lock);
        error = raw->error;
        auto it = std::find_if(state.waited.begin(), state.waited.end(),
                               [raw](const std::shared_ptr<PendingCall>& entry) { return entry.get() == raw; });
        if (it != state.waited.end()) state.waited.erase(it);
    }
    if (error) std::rethrow_exception(error);
}

void Queue(const std::function<void()>& call) {
    auto pending = std::make_shared<PendingCall>();
    pending->call = call;
    pending->threadId = GetCurrentThreadId();
    Enqueue(pending);
}

bool CheckSynchronize() {
    RequireMainThread("CheckSynchronize");
    // Only the calls queued before this pass are served: workers that queue their next call as soon as
    // the last one returns would otherwise keep the main thread here for ever, its messages and timers
    // (the watchdogs among them) unserved. Later calls leave the event set for the next pass.
    size_t budget = QueuedCallCount();
    if (budget == 0) budget = 1;  // one look still clears the event of an empty queue
    bool any = false;
    while (budget-- > 0) {
        std::shared_ptr<PendingCall> pending = PopCall();
        if (!pending) break;
        any = true;
        try {
            pending->call();
        } catch (...) {
            // A queued call nobody waits for has no one to report to; it must not end the main thread.
            if (pending->finished) pending->error = std::current_exception();
        }
        if (pending->finished) SetEvent(pending->finished);
    }
    return any;
}

HANDLE SynchronizeEvent() { return State().pendingEvent.Handle(); }

LONG WakeUpsServed() { return State().wakeUpsServed; }

void ForgetThreadCalls(DWORD threadId) {
    ApplicationState& state = State();
    CriticalSectionLock guard(state.lock);
    auto ofThread = [threadId](const std::shared_ptr<PendingCall>& entry) { return entry->threadId == threadId; };
    state.queue.erase(std::remove_if(state.queue.begin(), state.queue.end(), ofThread), state.queue.end());
    state.waited.erase(std::remove_if(state.waited.begin(), state.waited.end(), ofThread), state.waited.end());
}

bool HoldsApplicationLock(DWORD threadId) { return State().lock.IsHeldBy(threadId); }

size_t PendingCallCount() {
    ApplicationState& state = State();
    CriticalSectionLock guard(state.lock);
    return state.queue.size() + state.waited.size();
}

bool HandleMessage() {
    RequireMainThread("HandleMessage");
    if (CheckSynchronize()) return true;
    ApplicationState& state = State();
    const LONG served = state.wakeUpsServed;
    MSG message;
    // Wait for a window message, a queued call or a wake-up sent to the application window.
    while (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (state.wakeUpsServed != served) return true;
        HANDLE event = state.pendingEvent.Handle();
        MsgWaitForMultipleObjects(1, &event, FALSE, INFINITE, QS_ALLINPUT);
        if (CheckSynchronize()) return true;
    }
    if (message.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(message.wParam));
        return false;
    }
    if (IsFormNavigation(message)) return true;
    TranslateMessage(&message);
    DispatchMessageA(&message);
    return true;
}

void ProcessMessages() {
    RequireMainThread("ProcessMessages");
    CheckSynchronize();
    // A thread gets a message queue only through the window library: while no one has loaded it, there is
    // no message to handle, and asking would load it (with the display) for a run that shows nothing.
    if (!GetModuleHandleA("user32.dll")) return;
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        if (IsFormNavigation(message)) continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    CheckSynchronize();
}

bool GuardedCall(const std::function<void()>& call) {
    try {
        call();
        return true;
    } catch (const std::exception& error) {
        ShowException(error.what());
    } catch (...) {
        ShowException("Unknown error");
    }
    return false;
}

void ShowException(const std::string& message) {
    auto handler = State().exceptionHandler;
    if (handler) {
        try {
            handler(message);
        } catch (...) {
            // The handler is the last stop; nothing may leave it.
        }
        return;
    }
    MessageBoxA(nullptr, message.c_str(), "Error", MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

void SetExceptionHandler(std::function<void(const std::string& message)> handler) {
    State().exceptionHandler = std::move(handler);
}

UINT_PTR StartTimer(UINT interval, std::function<void()> call) {
    RequireMainThread("StartTimer");
    InitApplication();
    ApplicationState& state = State();
    UINT_PTR id = state.nextTimerId++;
    state.timers.push_back({id, std::move(call)});
    SetTimer(state.window, id, interval, nullptr);
    return id;
}

void StopTimer(UINT_PTR id) {
    RequireMainThread("StopTimer");
    ApplicationState& state = State();
    KillTimer(state.window, id);
    for (auto it = state.timers.begin(); it != state.timers.end(); ++it)
        if (it->id == id) {
            state.timers.erase(it);
            break;
        }
}

} // namespace ui
