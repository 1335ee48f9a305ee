#include "ui/application.h"

#include "ui/form.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

namespace ui {

namespace {

struct PendingCall {
    std::function<void()> call;
    bool waited = false;
    bool done = false;
    std::exception_ptr error;
};

struct TimerEntry {
    UINT_PTR id;
    std::function<void()> call;
};

struct ApplicationState {
    HWND window = nullptr;
    DWORD mainThreadId = 0;
    std::mutex lock;
    std::condition_variable finished;
    std::deque<std::shared_ptr<PendingCall>> queue;
    HANDLE pendingEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::function<void(const std::string&)> exceptionHandler;
    std::vector<TimerEntry> timers;
    UINT_PTR nextTimerId = 1;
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
    if (message == WM_TIMER) {
        std::function<void()> call;
        for (const auto& timer : State().timers)
            if (timer.id == wParam) call = timer.call;
        if (call) GuardedCall(call);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Keys in a form go to its dialog navigation first; true when it took the message.
bool IsFormNavigation(MSG& message) {
    if (message.message < WM_KEYFIRST || message.message > WM_KEYLAST || !message.hwnd) return false;
    HWND root = GetAncestor(message.hwnd, GA_ROOT);
    auto* form = root ? static_cast<Form*>(GetPropA(root, FormWindowProperty)) : nullptr;
    return form && form->DialogKey(message);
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
    if (IsFormNavigation(message)) return true;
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
    InitApplication();
    ApplicationState& state = State();
    UINT_PTR id = state.nextTimerId++;
    state.timers.push_back({id, std::move(call)});
    SetTimer(state.window, id, interval, nullptr);
    return id;
}

void StopTimer(UINT_PTR id) {
    ApplicationState& state = State();
    KillTimer(state.window, id);
    for (auto it = state.timers.begin(); it != state.timers.end(); ++it)
        if (it->id == id) {
            state.timers.erase(it);
            break;
        }
}

} // namespace ui
