#include "ui/controls/message_tap.h"

#include "ui/application.h"

#include <commctrl.h>

namespace ui {

namespace {
constexpr UINT_PTR TapId = 0x4B54; // one tap per window
}

void MessageTap::Attach(HWND window, MessageTapHandler handler) {
    Detach();
    handler_ = std::move(handler);
    if (window && SetWindowSubclass(window, Proc, TapId, reinterpret_cast<DWORD_PTR>(this))) window_ = window;
}

void MessageTap::Detach() {
    if (window_) RemoveWindowSubclass(window_, Proc, TapId);
    window_ = nullptr;
}

LRESULT MessageTap::CallNext(UINT message, WPARAM wParam, LPARAM lParam) const {
    return window_ ? DefSubclassProc(window_, message, wParam, lParam) : 0;
}

LRESULT CALLBACK MessageTap::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR self) {
    auto* tap = reinterpret_cast<MessageTap*>(self);
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(window, Proc, TapId);
        if (tap && tap->window_ == window) tap->window_ = nullptr;
        return DefSubclassProc(window, message, wParam, lParam);
    }
    bool handled = false;
    LRESULT result = 0;
    if (tap && tap->window_ == window && tap->handler_)
        GuardedCall([&] { handled = tap->handler_(message, wParam, lParam, result); });
    return handled ? result : DefSubclassProc(window, message, wParam, lParam);
}

} // namespace ui
