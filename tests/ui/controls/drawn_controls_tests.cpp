// The drawn controls as a user meets them: speed buttons of a group pressed with the mouse, a shape
// clicked, a gauge following its progress.
#include "ui/controls/drawn_controls.h"
#include "ui/controls/containers.h"

#include "control_fixtures.h"

#include <gtest/gtest.h>

using namespace ui;
using ctltest::Count;
using ctltest::ShownForm;

namespace {

// Three buttons of group 1 on one panel, 30 wide and 40 apart, so they cover x 10 to 40, 50 to 80
// and 90 to 120. The form is declared first because the panel's initialiser and the buttons need
// it. Each bound handler keeps the address of its counter, so the object must stay where it was
// built.
struct SpeedGroup {
    ShownForm form{300, 100};
    Panel* panel = new Panel(&form);
    SpeedButton* buttons[3];
    Count clicks[3];
    SpeedGroup() {
        panel->SetParent(&form);
        panel->SetBounds(0, 0, 300, 100);
        for (int i = 0; i < 3; ++i) {
            buttons[i] = new SpeedButton(&form);
            buttons[i]->SetParent(panel);
            buttons[i]->SetBounds(10 + 40 * i, 10, 30, 25);
            buttons[i]->SetGroupIndex(1);
            buttons[i]->SetCaption(std::string(1, static_cast<char>('A' + i)));
            buttons[i]->onClick = clicks[i].Bind(*buttons[i], "Speed" + std::to_string(i) + "Click");
        }
        form.ShowNow();
    }
    // Presses in the middle of button i and releases dx pixels further right. The messages go to
    // the panel, in its client coordinates, and the panel passes them on to the drawn button. For
    // i = 2 and dx = 200 the press is at x 105 and the release at 305, past the button's edge at
    // 120.
    void Press(int i, int dx = 0) {
        LPARAM at = MAKELPARAM(25 + 40 * i, 20);
        SendMessageA(panel->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
        LPARAM release = MAKELPARAM(25 + 40 * i + dx, 20);
        SendMessageA(panel->Handle(), WM_MOUSEMOVE, MK_LBUTTON, release);
        SendMessageA(panel->Handle(), WM_LBUTTONUP, 0, release);
    }
    std::string Down() const {
        std::string down;
        for (SpeedButton* b : buttons) down += b->Down() ? "1" : "0";
        return down;
    }
};

} // namespace

TEST(SpeedButtons, AGroupKeepsOneButtonDownAndClicksFire) {
    SpeedGroup group;
    const struct {
        const char* what;
        int press, slide;
        bool allowAllUp;
        const char* down;
        // A running total, as the counters are not reset between steps: the second button goes 1,
        // 2, 3.
        int clicksOfPressed;
    } steps[] = {
        {"first pressed", 0, 0, false, "100", 1},
        {"second pressed lets the first up", 1, 0, false, "010", 1},
        {"pressing the down one again keeps it down", 1, 0, false, "010", 2},
        {"released outside: no click, no change", 2, 200, false, "010", 0},
        {"with AllowAllUp the down one comes up", 1, 0, true, "000", 3},
    };
    for (const auto& step : steps) {
        // Set on the first button only, while the last step presses the second: the setting has to
        // hold for the whole group.
        group.buttons[0]->SetAllowAllUp(step.allowAllUp);
        group.Press(step.press, step.slide);
        EXPECT_EQ(step.down, group.Down()) << step.what;
        EXPECT_EQ(step.clicksOfPressed, group.clicks[step.press].fired) << step.what;
        EXPECT_FALSE(group.buttons[step.press]->Pressed()) << step.what;
    }
    // The last step left all three up, so this starts from "000".
    group.buttons[2]->SetDown(true);
    EXPECT_EQ("001", group.Down()) << "Down from code keeps the group exclusive";
    EXPECT_EQ(0, group.clicks[2].fired) << "and fires nothing";
}

TEST(SpeedButtons, PressedLookFollowsTheMouseWhileHeld) {
    SpeedGroup group;
    HWND panel = group.panel->Handle();
    SendMessageA(panel, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(25, 20));
    EXPECT_TRUE(group.buttons[0]->Pressed());
    EXPECT_EQ(panel, GetCapture()) << "the parent holds the mouse for the drawn button";
    SendMessageA(panel, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(250, 80));
    EXPECT_FALSE(group.buttons[0]->Pressed());
    SendMessageA(panel, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(26, 21));
    EXPECT_TRUE(group.buttons[0]->Pressed());
    // Windows tells the panel that it lost the capture, and no button-up follows. The press must
    // therefore end there without a click, although the mouse was last over the button.
    ReleaseCapture();
    EXPECT_FALSE(group.buttons[0]->Pressed()) << "a press the system took away ends";
    EXPECT_EQ(0, group.clicks[0].fired);
    EXPECT_EQ("000", group.Down());
}

TEST(Shapes, MouseReleaseReportsThePointInTheShape) {
    ShownForm form(200, 100);
    auto* shape = new Shape(&form);
    shape->SetParent(&form);
    shape->SetBounds(50, 20, 60, 40);
    shape->SetShape(ShapeType::Ellipse);
    // A COLORREF keeps red in its lowest byte, so 0x0000FF is the red checked below as RGB(255, 0,
    // 0).
    shape->Brush().SetColor(0x0000FF);
    Count up;
    MouseArgs last;
    up.inspect = [&](EventArgs& args) { last = args.As<MouseArgs>(); };
    shape->onMouseUp = up.Bind(*shape, "Shape1MouseUp");
    form.ShowNow();
    ctltest::ClickAt(form.Handle(), 70, 30);
    EXPECT_EQ(1, up.fired);
    EXPECT_EQ(shape, up.sender);
    // The handler gets the point relative to the shape's corner at (50, 20): 70 - 50 = 20 and 30 -
    // 20 = 10.
    EXPECT_EQ(20, last.x);
    EXPECT_EQ(10, last.y);
    ctltest::ClickAt(form.Handle(), 10, 10);
    EXPECT_EQ(1, up.fired) << "a click beside the shape is not the shape's";
    // The middle of the shape, 50 + 60 / 2 and 20 + 40 / 2, well away from its outline.
    EXPECT_EQ(RGB(255, 0, 0), ctltest::ScreenPixel(form.Handle(), 80, 40)) << "the brush fills the ellipse";
    shape->SetEnabled(false);
    ctltest::ClickAt(form.Handle(), 70, 30);
    EXPECT_EQ(1, up.fired) << "a disabled shape takes no clicks";
}

TEST(Gauges, ProgressStaysInItsRangeAndShowsItsShare) {
    ShownForm form(200, 60);
    auto* gauge = new Gauge(&form);
    gauge->SetParent(&form);
    gauge->SetBounds(10, 10, 100, 20);
    gauge->SetForeColor(0xFF0000);
    gauge->SetBackColor(0xFFFFFF);
    gauge->SetShowText(false);
    const struct {
        // Progress is held within the range: 250 becomes 100 and -5 becomes 0. The percentage
        // counts from the minimum, so 100 in 50..150 is 50. An empty range, 10..10, gives 0
        // percent.
        int min, max, set, progress, percent;
    } cases[] = {
        {0, 100, 40, 40, 40}, {0, 100, 250, 100, 100}, {0, 100, -5, 0, 0}, {50, 150, 100, 100, 50}, {10, 10, 10, 10, 0},
    };
    for (const auto& c : cases) {
        gauge->SetMinValue(c.min);
        gauge->SetMaxValue(c.max);
        gauge->SetProgress(c.set);
        EXPECT_EQ(c.progress, gauge->Progress()) << c.set << " in " << c.min << ".." << c.max;
        EXPECT_EQ(c.percent, gauge->PercentDone()) << c.set << " in " << c.min << ".." << c.max;
    }
    gauge->SetMinValue(0);
    gauge->SetMaxValue(100);
    gauge->SetProgress(50);
    form.ShowNow();
    // Half of a gauge 100 wide that starts at x 10 ends near x 60, so 30 lies in the done part and
    // 90 beyond it.
    EXPECT_EQ(RGB(0, 0, 255), ctltest::ScreenPixel(form.Handle(), 30, 20)) << "the done part";
    EXPECT_EQ(RGB(255, 255, 255), ctltest::ScreenPixel(form.Handle(), 90, 20)) << "the part still to do";

    gauge->BeginLoading();
    // The progress arrives before the maximum that allows it, while the range is still 0..100.
    // Between BeginLoading and Loaded it must not be cut to 100.
    gauge->SetProgress(500);
    gauge->SetMaxValue(1000);
    gauge->Loaded();
    EXPECT_EQ(500, gauge->Progress()) << "a stored progress above the default range is kept once the range is read";
}
