#include "ui/application.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>

namespace ui {

namespace {

struct PendingCall {
    std::function<void()> call;
    bool waited = false;
    bool done = false;
    std::exception_ptr error;
};

struct ApplicationState {
    HWND window = nullptr;
    DWORD mainThreadId = 0;
    std::mutex lock;
    std::condition_variable finished;
    std::deque<std::shared_ptr<PendingCall>> queue;
    HANDLE pendingEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
};

ApplicationState& State() {
    static ApplicationState state;
    return state;
}

LRESULT CALLBACK ApplicationWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_KVT_WAKEUP) {
        CheckSynchronize();
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void Wake() {
    SetEvent(State().pendingEvent);
    if (State().window) PostMessageA(State().window, WM_KVT_WAKEUP, 0, 0);
}

} // namespace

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
}

HWND ApplicationWindow() { return State().window; }

bool IsMainThread() {
    DWORD id = State().mainThreadId;
    return id == 0 || id == GetCurrentThreadId();
}

void Synchronize(const std::function<void()>& call) {
    if (IsMainThread()) {
        call();
        return;
    }
    auto pending = std::make_shared<PendingCall>();
    pending->call = call;
    pending->waited = true;
    ApplicationState& state = State();
    {
        std::lock_guard<std::mutex> guard(state.lock);
        state.queue.push_back(pending);
    }
    Wake();
    std::unique_lock<std::mutex> guard(state.lock);
    state.finished.wait(guard, [&] { return pending->done; });
    if (pending->error) std::rethrow_exception(pending->error);
}

void Queue(const std::function<void()>& call) {
    auto pending = std::make_shared<PendingCall>();
    pending->call = call;
    {
        std::lock_guard<std::mutex> guard(State().lock);
        State().queue.push_back(pending);
    }
    Wake();
}

bool CheckSynchronize() {
    ApplicationState& state = State();
    bool any = false;
    while (true) {
        std::shared_ptr<PendingCall> pending;
        {
            std::lock_guard<std::mutex> guard(state.lock);
            if (state.queue.empty()) {
                ResetEvent(state.pendingEvent);
                return any;
            }
            pending = state.queue.front();
            state.queue.pop_front();
        }
        any = true;
        try {
            pending->call();
        } catch (...) {
            // A queued call nobody waits for has no one to report to; it must not end the main thread.
            if (pending->waited) pending->error = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> guard(state.lock);
            pending->done = true;
        }
        state.finished.notify_all();
    }
}

HANDLE SynchronizeEvent() { return State().pendingEvent; }

bool HandleMessage() {
    if (CheckSynchronize()) return true;
    MSG message;
    // Wait for a window message or for a queued call.
    while (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        HANDLE event = State().pendingEvent;
        MsgWaitForMultipleObjects(1, &event, FALSE, INFINITE, QS_ALLINPUT);
        if (CheckSynchronize()) return true;
    }
    if (message.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(message.wParam));
        return false;
    }
    TranslateMessage(&message);
    DispatchMessageA(&message);
    return true;
}

void ProcessMessages() {
    CheckSynchronize();
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    CheckSynchronize();
}

} // namespace ui
