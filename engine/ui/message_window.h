// A hidden window of its own for a component that receives messages from the system (notification-area
// icons): its procedure is a function of the component, and messages it leaves go to DefWindowProc.
#pragma once

#include <windows.h>

#include <functional>

namespace ui {

class MessageWindow {
public:
    // handled is preset to true; a procedure that leaves a message clears it.
    using Procedure = std::function<LRESULT(UINT message, WPARAM wParam, LPARAM lParam, bool& handled)>;

    explicit MessageWindow(Procedure procedure);
    ~MessageWindow();
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;

    HWND Handle() const { return window_; }

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    Procedure procedure_;
    HWND window_ = nullptr;
};

} // namespace ui
