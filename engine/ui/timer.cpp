/*
 * Keeps one system timer in step with the component's properties: SetEnabled, SetInterval and
 * Loaded each end in Update, which drops the running timer and starts another from the current
 * values.
 */
#include "ui/timer.h"

#include "ui/application.h"
#include "ui/property_builders.h"

namespace ui {

const ClassInfo& Timer::StaticClass() {
    static const ClassInfo info = [] {
        ClassInfo c{"TTimer", &Component::StaticClass(), {}, Creator<Timer>()};
        c.properties = {
            Ord("Enabled", &Timer::Enabled, &Timer::SetEnabled, PropKind::Boolean),
            Ord("Interval", &Timer::Interval, &Timer::SetInterval),
            EventProp("OnTimer", &Timer::onTimer),
        };
        return c;
    }();
    return info;
}

Timer::Timer(Component* owner) : Component(StaticClass(), owner) {}

Timer::~Timer() {
    // The callback holds a bare this pointer, so the timer must stop before the object goes.
    if (id_) StopTimer(id_);
}

void Timer::SetEnabled(bool v) {
    enabled_ = v;
    Update();
}

void Timer::SetInterval(int v) {
    interval_ = v;
    Update();
}

void Timer::Loaded() {
    Component::Loaded();
    Update();
}

void Timer::Update() {
    // Restarting means a changed interval counts from now.
    if (id_) StopTimer(id_);
    id_ = 0;
    // A loading timer starts once all its values are read.
    if (!enabled_ || interval_ <= 0 || IsLoading()) return;
    id_ = StartTimer(static_cast<UINT>(interval_), [this] { onTimer.Fire(this); });
}

} // namespace ui
