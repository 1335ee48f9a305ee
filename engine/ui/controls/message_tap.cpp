/*
 * Puts a window procedure in front of a window's own and offers messages to a handler before the
 * window sees them. A window property leads from the window handle back to the tap, which is how
 * the static Proc finds its object. What the handler leaves alone goes on to the saved procedure,
 * and WM_NCDESTROY skips the handler and ends the tap.
 */
#include "ui/controls/message_tap.h"

#include "ui/application.h"

namespace ui {

namespace {
const char TapProperty[] = "KvtMessageTap";
}

void MessageTap::Attach(HWND window, MessageTapHandler handler) {
    Detach();
    handler_ = std::move(handler);
    if (!window) return;
    window_ = window;
    // The property goes in before the procedure is swapped, because Proc looks its tap up there.
    SetPropA(window, TapProperty, this);
    next_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Proc)));
}

void MessageTap::Detach() {
    if (!window_) return;
    // Only a tap that is still on top can leave; one under another subclass stays, unused, until the
    // window goes.
    if (reinterpret_cast<WNDPROC>(GetWindowLongPtrA(window_, GWLP_WNDPROC)) == Proc)
        SetWindowLongPtrA(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(next_));
    if (GetPropA(window_, TapProperty) == this) RemovePropA(window_, TapProperty);
    window_ = nullptr;
}

LRESULT MessageTap::CallNext(UINT message, WPARAM wParam, LPARAM lParam) const {
    return window_ && next_ ? CallWindowProcA(next_, window_, message, wParam, lParam) : 0;
}

LRESULT CALLBACK MessageTap::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* tap = static_cast<MessageTap*>(GetPropA(window, TapProperty));
    if (!tap || !tap->next_) return DefWindowProcA(window, message, wParam, lParam);
    // Held in a local, since the handler may end the tap before the message is passed on.
    WNDPROC next = tap->next_;
    if (message == WM_NCDESTROY) {
        RemovePropA(window, TapProperty);
        if (reinterpret_cast<WNDPROC>(GetWindowLongPtrA(window, GWLP_WNDPROC)) == Proc)
            SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(next));
        tap->window_ = nullptr;
        return CallWindowProcA(next, window, message, wParam, lParam);
    }
    bool handled = false;
    LRESULT result = 0;
    if (tap->handler_) GuardedCall([&] { handled = tap->handler_(message, wParam, lParam, result); });
    return handled ? result : CallWindowProcA(next, window, message, wParam, lParam);
}

} // namespace ui
