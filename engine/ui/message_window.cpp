/*
 * Creates an invisible window and passes its messages to a std::function. The window carries its
 * object's pointer in GWLP_USERDATA, set once creation succeeds and cleared before destruction,
 * and the static window procedure finds the object through it. Messages that arrive without a
 * pointer, or that the function leaves, get the system's default handling.
 */
#include "ui/message_window.h"

#include "ui/application.h"

namespace ui {

namespace {

constexpr const char* kClassName = "TKovaltaMessageWindow";

void RegisterOnce(WNDPROC procedure) {
    // The static's initializer runs once per process, so later windows reuse the class.
    static const bool registered = [procedure] {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = procedure;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = kClassName;
        return RegisterClassA(&windowClass) != 0;
    }();
    (void)registered;
}

} // namespace

MessageWindow::MessageWindow(Procedure procedure) : procedure_(std::move(procedure)) {
    RegisterOnce(&MessageWindow::WindowProc);
    // A top-level window, not a message-only one: broadcasts such as "TaskbarCreated" must reach it.
    window_ = CreateWindowExA(WS_EX_TOOLWINDOW, kClassName, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
    if (window_) SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

MessageWindow::~MessageWindow() {
    if (!window_) return;
    // DestroyWindow sends messages synchronously; with the pointer cleared they no longer reach
    // the procedure of an owner being torn down.
    SetWindowLongPtrA(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
}

LRESULT CALLBACK MessageWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<MessageWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (!self || !self->procedure_) return DefWindowProcA(window, message, wParam, lParam);
    bool handled = true;
    LRESULT result = 0;
    if (!GuardedCall([&] { result = self->procedure_(message, wParam, lParam, handled); })) return 0;
    return handled ? result : DefWindowProcA(window, message, wParam, lParam);
}

} // namespace ui
