// The timer component: OnTimer runs on the main thread every Interval milliseconds while Enabled,
// whenever the thread handles messages.
#pragma once

#include "ui/component.h"

#include <windows.h>

namespace ui {

class Timer : public Component {
public:
    explicit Timer(Component* owner);
    ~Timer() override;
    static const ClassInfo& StaticClass();

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool v);
    int Interval() const { return interval_; }
    void SetInterval(int v);
    void Loaded() override;

    Event onTimer;

private:
    void Update();
    bool enabled_ = true;
    int interval_ = 1000;
    UINT_PTR id_ = 0;
};

} // namespace ui
