// A control's own look at the messages of its system-class window, before the class handles them. It
// sits beside the window hook that dialogs install, so neither replaces the other. Plain window
// subclassing, which every system the engine loads on has.
#pragma once

#include <windows.h>

#include <functional>

namespace ui {

// Returns true when it handled the message itself (result is then returned).
using MessageTapHandler = std::function<bool(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)>;

class MessageTap {
public:
    MessageTap() = default;
    MessageTap(const MessageTap&) = delete;
    MessageTap& operator=(const MessageTap&) = delete;
    ~MessageTap() { Detach(); }

    void Attach(HWND window, MessageTapHandler handler);
    void Detach();
    // The class's own handling of a message, for a handler that works around it.
    LRESULT CallNext(UINT message, WPARAM wParam, LPARAM lParam) const;

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    HWND window_ = nullptr;
    WNDPROC next_ = nullptr;
    MessageTapHandler handler_;
};

} // namespace ui
