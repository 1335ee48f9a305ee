// Track bars and up-downs driven as a user drives them: keys on the slider, clicks on the arrows.
#include "ui/controls/edits.h"
#include "ui/controls/range_controls.h"
#include "ui/ui_error.h"

#include "control_fixtures.h"

#include <gtest/gtest.h>

using namespace ui;
using ctltest::Count;
using ctltest::ShownForm;

// Sends keys and mouse messages to native track bar and up-down windows and compares the position,
// the events and, for the up-down, the text of its associated edit. Each test carries its state
// from step to step: positions start where the previous step left them and the event counters keep
// adding up, so inserting a step changes later expectations.
TEST(TrackBars, MovingTheSliderFiresOnChangeWithTheNewPosition) {
    ShownForm form(300, 80);
    auto* track = new TrackBar(&form);
    track->SetParent(&form);
    track->SetBounds(10, 10, 200, 30);
    track->SetMax(20);
    track->SetPageSize(5);
    Count change;
    std::vector<int> seen;
    // Reads the position inside the handler, so the control has to update it before firing.
    change.inspect = [&](EventArgs&) { seen.push_back(track->Position()); };
    track->onChange = change.Bind(*track, "TrackBar1Change");
    form.ShowNow();
    HWND window = track->Handle();
    // From 0 the keys lead to 1, 2, 7 (a page of 5), 20 and back to 0; VK_RIGHT at 20 fires
    // nothing, so six keys give five events.
    for (WPARAM key : {VK_RIGHT, VK_RIGHT, VK_NEXT, VK_END, VK_RIGHT, VK_HOME}) {
        SendMessageA(window, WM_KEYDOWN, key, 0);
        SendMessageA(window, WM_KEYUP, key, 0);
    }
    EXPECT_EQ((std::vector<int>{1, 2, 7, 20, 0}), seen) << "each move once; a key at the end moves nothing";
    EXPECT_EQ(0, track->Position());

    track->SetPosition(12);
    EXPECT_EQ(12, SendMessageA(window, TBM_GETPOS, 0, 0));
    EXPECT_EQ(6, change.fired) << "a position set from code fires OnChange too";
    track->SetPosition(99);
    EXPECT_EQ(20, track->Position()) << "kept in the range";
    track->SetMax(10);
    EXPECT_EQ(10, track->Position());
    EXPECT_THROW(SetPropertyText(*track, *FindProperty(*track, "Position"), "1.5"), UiError)
        << "a position that is not a whole number is the conversion error";

    // The window variable keeps the old handle, so Handle() is asked again from here on; the new
    // window must also have been given the position.
    track->SetVertical(true);
    EXPECT_TRUE(GetWindowLongA(track->Handle(), GWL_STYLE) & TBS_VERT) << "a new window for the new orientation";
    EXPECT_EQ(10, SendMessageA(track->Handle(), TBM_GETPOS, 0, 0));
}

TEST(UpDowns, ArrowClicksStepThePositionIntoTheAssociatedEdit) {
    ShownForm form(200, 80);
    auto* edit = new Edit(&form);
    edit->SetName("Edit1");
    edit->SetParent(&form);
    edit->SetBounds(10, 10, 80, 21);
    auto* updown = new UpDown(&form);
    updown->SetParent(&form);
    updown->SetBounds(90, 10, 17, 21);
    updown->SetMin(0);
    updown->SetMax(1200);
    updown->SetIncrement(500);
    // Associating writes 0 into the edit at once, before editChange is bound, so this write is not
    // among the four changes counted later.
    SetPropertyText(*updown, *FindProperty(*updown, "Associate"), "edit1");
    EXPECT_EQ("0", edit->Text());
    Count clicks, editChange;
    bool lastNext = false;
    clicks.inspect = [&](EventArgs& args) { lastNext = args.As<UpDownClickArgs>().next; };
    updown->onClick = clicks.Bind(*updown, "UpDown1Click");
    edit->onChange = editChange.Bind(*edit, "Edit1Change");
    form.ShowNow();
    RECT rc;
    GetClientRect(updown->Handle(), &rc);
    auto click = [&](bool up) {
        HWND window = updown->Handle();
        // The quarter points hit the middle of the upper and the lower arrow; a height of 21 gives
        // y 5 and 15.
        LPARAM at = MAKELPARAM(rc.right / 2, up ? rc.bottom / 4 : rc.bottom * 3 / 4);
        SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageA(window, WM_LBUTTONUP, 0, at);
    };
    // The third step would reach 1500 and stops at the maximum of 1200; the fourth counts down
    // from there.
    const struct {
        bool up;
        int position;
        const char* text;
    } steps[] = {{true, 500, "500"}, {true, 1000, "1,000"}, {true, 1200, "1,200"}, {false, 700, "700"}};
    int n = 0;
    for (const auto& step : steps) {
        click(step.up);
        ++n;
        EXPECT_EQ(step.position, updown->Position()) << n;
        EXPECT_EQ(step.text, edit->Text()) << n;
        EXPECT_EQ(n, clicks.fired);
        EXPECT_EQ(step.up, lastNext) << n;
    }
    EXPECT_EQ(4, editChange.fired) << "the edit changes as if typed";

    updown->SetWrap(true);
    updown->SetThousands(false);
    // Wrapping goes to the opposite end and drops the overshoot: 1200 + 500 becomes 0, and 0 - 500
    // becomes 1200.
    updown->SetPosition(1200);
    click(true);
    EXPECT_EQ(0, updown->Position()) << "wraps round past the top";
    click(false);
    EXPECT_EQ(1200, updown->Position()) << "and past the bottom";
    EXPECT_EQ("1200", edit->Text());
}
