// Controls that show or pick a position in a range: the progress bar, the track bar and the up-down.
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

enum class TickMark { BottomRight, TopLeft, Both };
enum class TickStyle { None, Auto, Manual };

// Setting Position fires OnChange when it changes, from code or when the user moves the slider; the
// range settles once all stored values are read.
class TrackBar : public WinControl {
public:
    explicit TrackBar(Component* owner);
    static const ClassInfo& StaticClass();
    int Min() const { return min_; }
    void SetMin(int v);
    int Max() const { return max_; }
    void SetMax(int v);
    int Position() const { return position_; }
    void SetPosition(int v);
    int Frequency() const { return frequency_; }
    void SetFrequency(int v);
    int LineSize() const { return lineSize_; }
    void SetLineSize(int v);
    int PageSize() const { return pageSize_; }
    void SetPageSize(int v);
    bool Vertical() const { return vertical_; }
    void SetVertical(bool v);
    int SelStart() const { return selStart_; }
    void SetSelStart(int v);
    int SelEnd() const { return selEnd_; }
    void SetSelEnd(int v);
    bool SliderVisible() const { return sliderVisible_; }
    void SetSliderVisible(bool v);
    int ThumbLength() const { return thumbLength_; }
    void SetThumbLength(int v);
    TickMark TickMarks() const { return tickMarks_; }
    void SetTickMarks(TickMark v);
    TickStyle GetTickStyle() const { return tickStyle_; }
    void SetTickStyle(TickStyle v);
    void Loaded() override;
    bool HandleScroll(WORD code) override;
    Event onChange;

protected:
    WindowParams CreationParams() const override;
    void AfterCreate() override;

private:
    void Push();
    int Clamped(int v) const;
    int min_ = 0, max_ = 10, position_ = 0, frequency_ = 1, lineSize_ = 1, pageSize_ = 2;
    int selStart_ = 0, selEnd_ = 0, thumbLength_ = 20;
    bool vertical_ = false, sliderVisible_ = true;
    TickMark tickMarks_ = TickMark::BottomRight;
    TickStyle tickStyle_ = TickStyle::Auto;
};

// Which arrow of an up-down was clicked.
struct UpDownClickArgs : EventArgs {
    bool next = true; // btNext (up or right), else btPrev
};

// Arrow buttons that step a position through a range and show it in the control they are associated
// with (an edit gets the number as its text). A click fires OnClick with the arrow; the position wraps
// or stops at the ends.
class UpDown : public WinControl {
public:
    explicit UpDown(Component* owner);
    static const ClassInfo& StaticClass();
    int Min() const { return min_; }
    void SetMin(int v);
    int Max() const { return max_; }
    void SetMax(int v);
    int Position() const { return position_; }
    void SetPosition(int v);
    int Increment() const { return increment_; }
    void SetIncrement(int v) { increment_ = v; }
    bool Wrap() const { return wrap_; }
    void SetWrap(bool v) { wrap_ = v; RecreateWindowHandle(); }
    bool Thousands() const { return thousands_; }
    void SetThousands(bool v) { thousands_ = v; RecreateWindowHandle(); UpdateAssociate(); }
    bool ArrowKeys() const { return arrowKeys_; }
    void SetArrowKeys(bool v) { arrowKeys_ = v; RecreateWindowHandle(); }
    bool Horizontal() const { return horizontal_; }
    void SetHorizontal(bool v) { horizontal_ = v; RecreateWindowHandle(); }
    int AlignButton() const { return alignButton_; }
    void SetAlignButton(int v) { alignButton_ = v; }
    const std::string& Associate() const { return associate_; }
    void SetAssociate(const std::string& name);
    // Steps as a click on an arrow does.
    void StepBy(bool next);
    void Loaded() override;
    bool HandleNotify(NMHDR* header, LRESULT& result) override;
    // OnClick (Control::onClick) gets UpDownClickArgs.

protected:
    WindowParams CreationParams() const override;
    void AfterCreate() override;

private:
    void UpdateAssociate();
    std::string PositionText() const;
    int min_ = 0, max_ = 100, position_ = 0, increment_ = 1, alignButton_ = 1;
    bool wrap_ = false, thousands_ = true, arrowKeys_ = true, horizontal_ = false;
    std::string associate_;
};

} // namespace ui
