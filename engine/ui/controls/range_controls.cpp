#include "ui/controls/range_controls.h"
#include "ui/property_builders.h"

#include <commctrl.h>

#include <algorithm>

namespace ui {

const ClassInfo& ProgressBar::StaticClass() {
    static const ClassInfo info = [] {
        ClassInfo c{"TProgressBar", &WinControl::StaticClass(), {}, Creator<ProgressBar>()};
        c.properties = {
            Ord("Max", &ProgressBar::Max, &ProgressBar::SetMax),
            Ord("Min", &ProgressBar::Min, &ProgressBar::SetMin),
            Ord("Orientation", &ProgressBar::Vertical, &ProgressBar::SetVertical, PropKind::Enum, {"pbHorizontal", "pbVertical"}),
            Ord("Position", &ProgressBar::Position, &ProgressBar::SetPosition),
            Ord("Smooth", &ProgressBar::Smooth, &ProgressBar::SetSmooth, PropKind::Boolean),
            Ord("Step", &ProgressBar::Step, &ProgressBar::SetStep),
        };
        return c;
    }();
    return info;
}

ProgressBar::ProgressBar(Component* owner) : WinControl(StaticClass(), owner) {}

void ProgressBar::PushRange() {
    if (!window_) return;
    SendMessageA(window_, PBM_SETRANGE32, static_cast<WPARAM>(min_), static_cast<LPARAM>(max_));
    SendMessageA(window_, PBM_SETPOS, static_cast<WPARAM>(position_), 0);
}

void ProgressBar::SetMin(int v) {
    min_ = v;
    if (!IsLoading() && position_ < min_) position_ = min_;
    PushRange();
}
void ProgressBar::SetMax(int v) {
    max_ = v;
    if (!IsLoading() && position_ > max_) position_ = max_;
    PushRange();
}
void ProgressBar::SetPosition(int v) {
    // While loading the range may still come after the position.
    position_ = IsLoading() ? v : std::clamp(v, std::min(min_, max_), std::max(min_, max_));
    if (window_) SendMessageA(window_, PBM_SETPOS, static_cast<WPARAM>(position_), 0);
}

ProgressBar::WindowParams ProgressBar::CreationParams() const {
    return {PROGRESS_CLASSA, static_cast<DWORD>((smooth_ ? PBS_SMOOTH : 0) | (vertical_ ? PBS_VERTICAL : 0)), 0};
}

void ProgressBar::AfterCreate() {
    SendMessageA(window_, PBM_SETSTEP, static_cast<WPARAM>(step_), 0);
    PushRange();
}

} // namespace ui
