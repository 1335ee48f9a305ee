/*
 * Wraps three Windows range controls so that the fields hold the state and the native window
 * mirrors it. Setters store the value first and send it on if a window exists; CreationParams
 * turns fields into style bits, and AfterCreate sends the rest to each new window. While a
 * component loads, positions are stored unclamped because the range may arrive later; the track
 * bar and the up-down clamp them in Loaded. User input comes back through HandleScroll or
 * HandleNotify, which update the field and fire the event.
 */
#include "ui/controls/range_controls.h"
#include "ui/property_builders.h"

#include <commctrl.h>

#include <algorithm>

namespace ui {

const ClassInfo& ProgressBar::StaticClass() {
    // Built once, on the first call. Identifier lists follow the order of the values they name:
    // for Orientation, false is pbHorizontal and true is pbVertical.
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

// The range goes before the position because the control cuts a position to the range it has. With
// its default 0 to 100, a position of 150 sent ahead of a Max of 200 would end at 100.
void ProgressBar::PushRange() {
    if (!window_) return;
    SendMessageA(window_, PBM_SETRANGE32, static_cast<WPARAM>(min_), static_cast<LPARAM>(max_));
    SendMessageA(window_, PBM_SETPOS, static_cast<WPARAM>(position_), 0);
}

void ProgressBar::SetMin(int v) {
    min_ = v;
    // Raising Min from 0 to 20 with the position at 5 moves it to 20. During loading the position
    // is left alone, since it may have been stored before its range.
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
    // The clamp above orders the two ends itself because std::clamp needs low <= high: with Min 10
    // and Max 0, a value of 15 becomes 10.
    if (window_) SendMessageA(window_, PBM_SETPOS, static_cast<WPARAM>(position_), 0);
}

ProgressBar::WindowParams ProgressBar::CreationParams() const {
    return {PROGRESS_CLASSA, static_cast<DWORD>((smooth_ ? PBS_SMOOTH : 0) | (vertical_ ? PBS_VERTICAL : 0)), 0};
}

void ProgressBar::AfterCreate() {
    // A new window starts with the control's own defaults, so the stored step, range and position
    // are sent again.
    SendMessageA(window_, PBM_SETSTEP, static_cast<WPARAM>(step_), 0);
    PushRange();
}

} // namespace ui

namespace ui {

// ---- TrackBar ---------------------------------------------------------------------------------------

const ClassInfo& TrackBar::StaticClass() {
    static const ClassInfo info = [] {
        ClassInfo c{"TTrackBar", &WinControl::StaticClass(), {}, Creator<TrackBar>()};
        c.properties = {
            Ord("Frequency", &TrackBar::Frequency, &TrackBar::SetFrequency),
            Ord("LineSize", &TrackBar::LineSize, &TrackBar::SetLineSize),
            Ord("Max", &TrackBar::Max, &TrackBar::SetMax),
            Ord("Min", &TrackBar::Min, &TrackBar::SetMin),
            Ord("Orientation", &TrackBar::Vertical, &TrackBar::SetVertical, PropKind::Enum, {"trHorizontal", "trVertical"}),
            Ord("PageSize", &TrackBar::PageSize, &TrackBar::SetPageSize),
            Ord("Position", &TrackBar::Position, &TrackBar::SetPosition),
            Ord("SelEnd", &TrackBar::SelEnd, &TrackBar::SetSelEnd),
            Ord("SelStart", &TrackBar::SelStart, &TrackBar::SetSelStart),
            Ord("SliderVisible", &TrackBar::SliderVisible, &TrackBar::SetSliderVisible, PropKind::Boolean),
            Ord("ThumbLength", &TrackBar::ThumbLength, &TrackBar::SetThumbLength),
            Ord("TickMarks", &TrackBar::TickMarks, &TrackBar::SetTickMarks, PropKind::Enum,
                {"tmBottomRight", "tmTopLeft", "tmBoth"}),
            Ord("TickStyle", &TrackBar::GetTickStyle, &TrackBar::SetTickStyle, PropKind::Enum, {"tsNone", "tsAuto", "tsManual"}),
            EventProp("OnChange", &TrackBar::onChange),
        };
        return c;
    }();
    return info;
}

// The tab stop is set here so that CreationParams adds WS_TABSTOP and the slider can be reached by
// keyboard.
TrackBar::TrackBar(Component* owner) : WinControl(StaticClass(), owner) { SetTabStop(true); }

// Accepts Min and Max in either order, as std::clamp requires low <= high.
int TrackBar::Clamped(int v) const { return std::clamp(v, std::min(min_, max_), std::max(min_, max_)); }

void TrackBar::SetMin(int v) {
    min_ = v;
    // Passing the old position through SetPosition clamps it to the new range and fires OnChange
    // if that moves it. A handler then runs before Push has given the window its new range.
    if (!IsLoading()) SetPosition(position_);
    Push();
}
void TrackBar::SetMax(int v) {
    max_ = v;
    // Lowering Max from 10 to 5 with the position at 8 stores 5 and fires OnChange; Push then
    // sends the range and repeats the position.
    if (!IsLoading()) SetPosition(position_);
    Push();
}
void TrackBar::SetPosition(int v) {
    // While loading the range may still come after the position.
    int position = IsLoading() ? v : Clamped(v);
    bool changed = position != position_;
    position_ = position;
    if (window_) {
        // The former quiet_ value is put back, not false, so a call made inside another quiet
        // section doesn't end that section early.
        bool wasQuiet = quiet_;
        quiet_ = true;
        SendMessageA(window_, TBM_SETPOS, TRUE, position_);
        quiet_ = wasQuiet;
    }
    // Fired last, when the field and the window already hold the new position. A handler may set
    // Position again; the recursion stops once the value no longer changes.
    if (changed) onChange.Fire(this);
}
// Clamps now that the range is known. A stored Position of 50 read before a Max of 100 stays 50,
// where clamping at once against the default Max of 10 would have left 10. The field is written
// directly, so OnChange doesn't fire.
void TrackBar::Loaded() {
    WinControl::Loaded();
    position_ = Clamped(position_);
}
void TrackBar::SetFrequency(int v) {
    frequency_ = v;
    if (window_) SendMessageA(window_, TBM_SETTICFREQ, static_cast<WPARAM>(v), 0);
}
void TrackBar::SetLineSize(int v) {
    lineSize_ = v;
    // This message and TBM_SETPAGESIZE take the size in lParam, unlike the tick frequency and
    // thumb length, which go in wParam.
    if (window_) SendMessageA(window_, TBM_SETLINESIZE, 0, v);
}
void TrackBar::SetPageSize(int v) {
    pageSize_ = v;
    if (window_) SendMessageA(window_, TBM_SETPAGESIZE, 0, v);
}
void TrackBar::SetSelStart(int v) {
    selStart_ = v;
    Push();
}
void TrackBar::SetSelEnd(int v) {
    selEnd_ = v;
    Push();
}
void TrackBar::SetThumbLength(int v) {
    thumbLength_ = v;
    if (window_) SendMessageA(window_, TBM_SETTHUMBLENGTH, static_cast<WPARAM>(v), 0);
}
// Settings that live in the window's style need a new window.
void TrackBar::SetVertical(bool v) {
    // Stored before the window is recreated, since CreationParams reads the field for the new
    // style. The setters below keep the same order.
    vertical_ = v;
    RecreateWindowHandle();
}
void TrackBar::SetSliderVisible(bool v) {
    sliderVisible_ = v;
    RecreateWindowHandle();
}
void TrackBar::SetTickMarks(TickMark v) {
    tickMarks_ = v;
    RecreateWindowHandle();
}
void TrackBar::SetTickStyle(TickStyle v) {
    tickStyle_ = v;
    RecreateWindowHandle();
}

// Sends range, selection and position in that order, because the control limits the later values
// to its current range. The first three messages pass FALSE for redraw and the last one TRUE, so
// the bar is painted once with everything in place.
void TrackBar::Push() {
    if (!window_) return;
    bool wasQuiet = quiet_;
    quiet_ = true;
    SendMessageA(window_, TBM_SETRANGEMIN, FALSE, min_);
    SendMessageA(window_, TBM_SETRANGEMAX, FALSE, max_);
    SendMessageA(window_, TBM_SETSEL, FALSE, MAKELPARAM(selStart_, selEnd_));
    SendMessageA(window_, TBM_SETPOS, TRUE, position_);
    quiet_ = wasQuiet;
}

TrackBar::WindowParams TrackBar::CreationParams() const {
    // TBS_FIXEDLENGTH lets the thumb length be set, and TBS_ENABLESELRANGE is needed for the
    // selection sent in Push.
    DWORD style = (vertical_ ? TBS_VERT : TBS_HORZ) | TBS_FIXEDLENGTH | TBS_ENABLESELRANGE | (TabStop() ? WS_TABSTOP : 0);
    // TBS_TOP and TBS_LEFT share one value, as do TBS_BOTTOM and TBS_RIGHT, so a vertical bar
    // needs no case of its own: TopLeft puts its ticks on the left.
    style |= tickMarks_ == TickMark::Both ? TBS_BOTH : tickMarks_ == TickMark::TopLeft ? TBS_TOP : TBS_BOTTOM;
    if (tickStyle_ == TickStyle::None) style |= TBS_NOTICKS;
    else if (tickStyle_ == TickStyle::Auto) style |= TBS_AUTOTICKS;
    if (!sliderVisible_) style |= TBS_NOTHUMB;
    return {TRACKBAR_CLASSA, style, 0};
}

void TrackBar::AfterCreate() {
    SendMessageA(window_, TBM_SETTHUMBLENGTH, static_cast<WPARAM>(thumbLength_), 0);
    SendMessageA(window_, TBM_SETLINESIZE, 0, lineSize_);
    SendMessageA(window_, TBM_SETPAGESIZE, 0, pageSize_);
    // The tick frequency has an effect only with TBS_AUTOTICKS, the style CreationParams sets for
    // Auto.
    if (tickStyle_ == TickStyle::Auto) SendMessageA(window_, TBM_SETTICFREQ, static_cast<WPARAM>(frequency_), 0);
    Push();
}

// Asks the control for its position and ignores the scroll code. The slider has already moved, so
// just the field is updated. Several notifications can report one position; the comparison keeps
// OnChange to one firing per change.
bool TrackBar::HandleScroll(WORD) {
    int position = static_cast<int>(SendMessageA(window_, TBM_GETPOS, 0, 0));
    if (position == position_) return true;
    position_ = position;
    onChange.Fire(this);
    return true;
}

// ---- UpDown -----------------------------------------------------------------------------------------

const ClassInfo& UpDown::StaticClass() {
    static const ClassInfo info = [] {
        ClassInfo c{"TUpDown", &WinControl::StaticClass(), {}, Creator<UpDown>()};
        c.properties = {
            Ord("AlignButton", &UpDown::AlignButton, &UpDown::SetAlignButton, PropKind::Enum, {"udLeft", "udRight"}),
            Ref("Associate", &UpDown::Associate, &UpDown::SetAssociate),
            Ord("ArrowKeys", &UpDown::ArrowKeys, &UpDown::SetArrowKeys, PropKind::Boolean),
            Ord("Increment", &UpDown::Increment, &UpDown::SetIncrement),
            Ord("Max", &UpDown::Max, &UpDown::SetMax),
            Ord("Min", &UpDown::Min, &UpDown::SetMin),
            Ord("Orientation", &UpDown::Horizontal, &UpDown::SetHorizontal, PropKind::Enum, {"udVertical", "udHorizontal"}),
            Ord("Position", &UpDown::Position, &UpDown::SetPosition),
            Ord("Thousands", &UpDown::Thousands, &UpDown::SetThousands, PropKind::Boolean),
            Ord("Wrap", &UpDown::Wrap, &UpDown::SetWrap, PropKind::Boolean),
            EventProp("OnClick", &UpDown::onClick),
        };
        return c;
    }();
    return info;
}

UpDown::UpDown(Component* owner) : WinControl(StaticClass(), owner) {}

void UpDown::SetMin(int v) {
    min_ = v;
    // Clamps the position and also rewrites the associated control's text, even if the position
    // stays the same.
    if (!IsLoading()) SetPosition(position_);
    if (window_) SendMessageA(window_, UDM_SETRANGE32, static_cast<WPARAM>(min_), max_);
}
void UpDown::SetMax(int v) {
    max_ = v;
    if (!IsLoading()) SetPosition(position_);
    if (window_) SendMessageA(window_, UDM_SETRANGE32, static_cast<WPARAM>(min_), max_);
}
// Stores, shows and writes the position to the associated control, but fires no event; OnClick
// comes from StepBy. While loading, both the clamp and the text wait for Loaded.
void UpDown::SetPosition(int v) {
    position_ = IsLoading() ? v : std::clamp(v, std::min(min_, max_), std::max(min_, max_));
    if (window_) SendMessageA(window_, UDM_SETPOS32, 0, position_);
    if (!IsLoading()) UpdateAssociate();
}
// Keeps the name, not a pointer. It is resolved at each use, so it may name a component that
// doesn't exist yet.
void UpDown::SetAssociate(const std::string& name) {
    associate_ = name;
    if (!IsLoading()) UpdateAssociate();
}
void UpDown::Loaded() {
    WinControl::Loaded();
    position_ = std::clamp(position_, std::min(min_, max_), std::max(min_, max_));
    UpdateAssociate();
}

std::string UpDown::PositionText() const {
    // Widened to 64 bits before negating, since the lowest int has no positive counterpart.
    std::string digits = std::to_string(position_ < 0 ? -static_cast<int64_t>(position_) : position_);
    if (thousands_)
        for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), ",");
    return (position_ < 0 ? "-" : "") + digits;
}

// Writes to whatever component has a string property named Text. A name that resolves to nothing,
// to this control or to a component without such a property is passed over silently.
void UpDown::UpdateAssociate() {
    Component* associate = ResolveReference(*this, associate_);
    if (!associate || associate == this) return;
    if (const PropInfo* text = FindProperty(*associate, "Text"); text && text->kind == PropKind::String)
        SetPropertyText(*associate, *text, PositionText());
}

void UpDown::StepBy(bool next) {
    // The sum is made in 64 bits so that a step near the limits of int can't overflow.
    int64_t low = std::min(min_, max_), high = std::max(min_, max_);
    int64_t step = next ? increment_ : -static_cast<int64_t>(increment_);
    int64_t position = static_cast<int64_t>(position_) + step;
    // Wrapping lands on the far end and drops the excess: in 0 to 100 with Increment 30, a step up
    // from 90 gives 0, not 20. Without Wrap it stops at 100.
    if (position > high) position = wrap_ ? low : high;
    if (position < low) position = wrap_ ? high : low;
    SetPosition(static_cast<int>(position));
    UpDownClickArgs args;
    args.next = next;
    // Fires after the position is stored, so a handler reads the new value, and also when the step
    // was stopped at an end.
    onClick.Fire(this, args);
}

UpDown::WindowParams UpDown::CreationParams() const {
    // UDS_SETBUDDYINT is left out, so the control writes no text itself; UpdateAssociate does.
    DWORD style = (horizontal_ ? UDS_HORZ : 0) | (arrowKeys_ ? UDS_ARROWKEYS : 0) | (thousands_ ? 0 : UDS_NOTHOUSANDS) |
                  (wrap_ ? UDS_WRAP : 0);
    return {UPDOWN_CLASSA, style, 0};
}

void UpDown::AfterCreate() {
    // Range first, as the control limits the position to it.
    SendMessageA(window_, UDM_SETRANGE32, static_cast<WPARAM>(min_), max_);
    SendMessageA(window_, UDM_SETPOS32, 0, position_);
    // The associated control keeps its designed place; as the buddy it passes its arrow keys here.
    if (auto* associate = dynamic_cast<Control*>(ResolveReference(*this, associate_)); associate && associate->Handle())
        SendMessageA(window_, UDM_SETBUDDY, reinterpret_cast<WPARAM>(associate->Handle()), 0);
}

bool UpDown::HandleNotify(NMHDR* header, LRESULT& result) {
    if (header->code != UDN_DELTAPOS) return false;
    auto* change = reinterpret_cast<NMUPDOWN*>(header);
    // The control's own stepping is refused: the position and its wrapping are kept here.
    StepBy(change->iDelta > 0);
    // UDN_DELTAPOS arrives before the control moves, and a nonzero result cancels that move. Only
    // the sign of iDelta is used: with Increment 5, an iDelta of 1 moves the position by 5.
    result = 1;
    return true;
}

} // namespace ui
