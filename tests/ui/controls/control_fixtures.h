// Shared pieces of the control tests: event counters, small pictures and a shown form.
#pragma once

#include "ui/component.h"
#include "ui/form.h"

#include <windows.h>

#include <functional>
#include <string>

namespace ctltest {

// Counts an event and keeps the arguments of its last firing.
struct Count {
    int fired = 0;
    ui::Component* sender = nullptr;
    std::function<void(ui::EventArgs&)> inspect;
    ui::Event Bind(ui::Component& c, const std::string& name) {
        c.Root()->PublishHandler(name, [this](ui::Component* s, ui::EventArgs& args) {
            ++fired;
            sender = s;
            if (inspect) inspect(args);
        });
        return c.ResolveEvent(name);
    }
};

// A form of the given client size, shown and drawn.
struct ShownForm : ui::Form {
    ShownForm(int width, int height);
    void ShowNow();
};

// The colour the screen shows at a point of a window's client area.
COLORREF ScreenPixel(HWND window, int x, int y);

// A click of the left button at a client point, sent as the system sends it.
void ClickAt(HWND window, int x, int y);

} // namespace ctltest
