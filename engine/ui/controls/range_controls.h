// Controls that show a position in a range.
#pragma once

#include "ui/controls/control.h"

#include <windows.h>

#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

namespace ui {

class ProgressBar : public WinControl {
public:
    explicit ProgressBar(Component* owner);
    static const ClassInfo& StaticClass();
    int Min() const { return min_; }
    void SetMin(int v);
    int Max() const { return max_; }
    void SetMax(int v);
    int Position() const { return position_; }
    void SetPosition(int v);
    int Step() const { return step_; }
    void SetStep(int v) { step_ = v; }
    bool Smooth() const { return smooth_; }
    void SetSmooth(bool v) { smooth_ = v; }
    bool Vertical() const { return vertical_; }
    void SetVertical(bool v) { vertical_ = v; }
    void StepIt() { SetPosition(position_ + step_ > max_ ? min_ + (position_ + step_ - max_) : position_ + step_); }
    void StepBy(int delta) { SetPosition(position_ + delta); }

protected:
    WindowParams CreationParams() const override;
    void AfterCreate() override;

private:
    void PushRange();
    int min_ = 0, max_ = 100, position_ = 0, step_ = 10;
    bool smooth_ = false, vertical_ = false;
};

} // namespace ui
