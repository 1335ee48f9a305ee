// Keyboard use of a stored dialog, driven by real keystrokes: a licence page with its controls in a panel
// and a group box, as a wizard page is drawn.
#include "ui/application.h"
#include "ui/controls/buttons.h"
#include "ui/controls/checks.h"
#include "ui/controls/containers.h"
#include "ui/controls/dialog_classes.h"
#include "ui/controls/edits.h"
#include "ui/form.h"
#include "ui/form_loader.h"

#include "test_support.h"
#include "ui_fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ui;
using kvt::test::TempFolder;

namespace {

// Written in the order the authoring tool left the components, which is not their tab order.
std::string LicencePageText() {
    // Each TabOrder counts within its own parent, so UserName, ShowReadme and TermsText all hold
    // 0. The buttons, edit and containers stand in the text as 4, 3, 0, 2, 1, and Decline (2)
    // stands before Accept (1), so a walk in creation order gives a different sequence from a walk
    // by TabOrder. The "&" in a caption marks its Alt key: N, R, D and A.
    return "object Licence: TForm\n"
           "  Left = 0\n  Top = 0\n  BorderStyle = bsDialog\n  Caption = 'Licence'\n"
           "  ClientHeight = 260\n  ClientWidth = 400\n  PixelsPerInch = 96\n  TextHeight = 13\n"
           "  object ButtonCancel: TButton\n    Left = 310\n    Top = 226\n    Width = 75\n    Height = 25\n"
           "    Caption = 'Cancel'\n    Cancel = True\n    ModalResult = 2\n    TabOrder = 4\n  end\n"
           "  object ButtonNext: TButton\n    Left = 226\n    Top = 226\n    Width = 75\n    Height = 25\n"
           "    Caption = '&Next >'\n    Default = True\n    ModalResult = 1\n    TabOrder = 3\n  end\n"
           "  object UserName: TEdit\n    Left = 8\n    Top = 8\n    Width = 200\n    Height = 21\n"
           "    TabOrder = 0\n    Text = 'Your name'\n  end\n"
           "  object Options: TGroupBox\n    Left = 8\n    Top = 168\n    Width = 380\n    Height = 48\n"
           "    Caption = 'Options'\n    TabOrder = 2\n"
           "    object ShowReadme: TCheckBox\n      Left = 8\n      Top = 20\n      Width = 200\n      Height = 17\n"
           "      Caption = 'Show the &readme'\n      TabOrder = 0\n    end\n"
           "  end\n"
           "  object Terms: TPanel\n    Left = 8\n    Top = 36\n    Width = 380\n    Height = 124\n    TabOrder = 1\n"
           "    object TermsText: TMemo\n      Left = 4\n      Top = 4\n      Width = 372\n      Height = 64\n"
           "      Lines.Strings = (\n        'The terms.')\n      ScrollBars = ssVertical\n      TabOrder = 0\n    end\n"
           "    object Decline: TRadioButton\n      Left = 4\n      Top = 98\n      Width = 200\n      Height = 17\n"
           "      Caption = 'I &do not accept'\n      Checked = True\n      TabOrder = 2\n    end\n"
           "    object Accept: TRadioButton\n      Left = 4\n      Top = 76\n      Width = 200\n      Height = 17\n"
           "      Caption = 'I &accept'\n      TabOrder = 1\n    end\n"
           "  end\n"
           "end\n";
}

// One keystroke through the system's input queue, with Shift or Alt held when asked.
void Press(WORD key, WORD modifier = 0) {
    // Gathers the whole stroke for a single SendInput call, which keeps other input from slipping
    // in between its events. Shift+Tab makes four events (Shift down, Tab down, Tab up, Shift up);
    // a plain key makes two.
    std::vector<INPUT> inputs;
    auto add = [&](WORD vk, bool up) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = vk;
        input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        inputs.push_back(input);
    };
    if (modifier) add(modifier, false);
    add(key, false);
    add(key, true);
    // The modifier goes up last, so it is held for both halves of the key, and no later keystroke
    // finds it still down.
    if (modifier) add(modifier, true);
    // Keystrokes reach this thread's queue through the display server, which on a busy machine takes a
    // while: the keystroke is handled once keyboard input has been in the queue and none is left.
    auto keysQueued = [] { return (HIWORD(GetQueueStatus(QS_KEY)) & QS_KEY) != 0; };
    // Remembers that the keys were seen, because the pump below takes them out of the queue in the
    // same round. Without it, an empty queue before arrival would look the same as one after
    // handling.
    bool arrived = false;
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    EXPECT_TRUE(kvt::test::WaitUntil(
        [&] {
            // The queue is sampled before pumping; afterwards the evidence would be gone. The
            // final check on the empty queue makes the wait go on when part of the stroke is still
            // waiting there.
            arrived = arrived || keysQueued();
            ProcessMessages();
            return arrived && !keysQueued();
        },
        "the form read the keystroke"));
}

// Gives each test its own shown and focused licence dialog, made by writing the text through the
// writer tool and loading the result as a program would.
class LicencePage : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to come before the load, which creates controls from class names such as TEdit and
        // TPanel.
        RegisterStandardControls();
        LoadFormFromResourceFile(form, uitest::WriteDialogFile(folder.path(), "licence", LicencePageText()));
        form.Show();
        SetForegroundWindow(form.Handle());
        // Keystrokes go to the foreground window, which the display server makes ours in its own time.
        ASSERT_TRUE(kvt::test::WaitUntil(
            [&] {
                ProcessMessages();
                // Both conditions matter: a foreground window without a focused control would
                // leave the first keystroke with no control to act on. GetFocus only knows about
                // the calling thread, so it is null until the form has taken the focus.
                return GetForegroundWindow() == form.Handle() && GetFocus() != nullptr;
            },
            "the form became the foreground window with a focused control"));
    }

    // The name of the control that has the focus ("" when none of the form's has it).
    std::string Focused() const {
        // A control without a window has a null handle, which would equal a null focus. That is
        // why the loop below tests the handle before it compares.
        HWND focus = GetFocus();
        for (Component* c : form.Components())
            if (auto* control = dynamic_cast<Control*>(c); control && control->Handle() && control->Handle() == focus)
                return control->Name();
        return "";
    }

    // The name must be that of a windowed control on the form, because the result of the cast is
    // dereferenced directly.
    WinControl& Find(const char* name) const { return *dynamic_cast<WinControl*>(form.FindComponent(name)); }

    bool ShowsDefaultBorder(const char* button) const {
        // The low four bits of a button's style hold its type; the rest of the value carries flags
        // such as WS_VISIBLE and WS_TABSTOP, so it has to be masked before comparing.
        return (GetWindowLongA(Find(button).Handle(), GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON;
    }

    void FocusOn(const char* name) {
        // SetFocus delivers its own messages at once; the pump then handles whatever was posted in
        // answer to the change.
        SetFocus(Find(name).Handle());
        ProcessMessages();
    }

    // Declared before the form, so it is destroyed after it and outlives everything the form
    // loaded from it.
    TempFolder folder{"keys"};
    Form form;
};

} // namespace

TEST_F(LicencePage, TabWalksTheStoredTabOrderThroughPanelAndGroupBox) {
    // The loaded values must be the stored ones even though the components were created in another
    // order.
    EXPECT_EQ(0, Find("UserName").TabOrder());
    EXPECT_EQ(1, Find("Terms").TabOrder());
    EXPECT_EQ(2, Find("Options").TabOrder());
    EXPECT_EQ(3, Find("ButtonNext").TabOrder());
    EXPECT_EQ(4, Find("ButtonCancel").TabOrder());

    ASSERT_EQ("UserName", Focused()) << "the first control in tab order has the focus when the dialog opens";
    DWORD start = 0, end = 0;
    // EM_GETSEL writes the selection's start and end through the two pointers. "Your name" has 9
    // characters, so a full selection is 0 to 9.
    SendMessageA(Find("UserName").Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(0u, start);
    EXPECT_EQ(9u, end) << "its text is selected";

    // The panel and the group box take no focus themselves but are replaced by their children at
    // their own place: Terms (1) gives TermsText, Accept and Decline, then Options (2) gives
    // ShowReadme. The last entry is the starting control, so the seventh Tab checks the forward
    // wrap.
    const std::vector<std::string> forward{"TermsText", "Accept", "Decline", "ShowReadme", "ButtonNext", "ButtonCancel", "UserName"};
    for (const auto& expected : forward) {
        Press(VK_TAB);
        EXPECT_EQ(expected, Focused()) << "Tab";
    }
    // Starts one before the last entry because the focus already stands on UserName. The first
    // press therefore wraps backwards to ButtonCancel, and the sixth ends on TermsText.
    for (auto it = forward.rbegin() + 1; it != forward.rend(); ++it) {
        Press(VK_TAB, VK_SHIFT);
        EXPECT_EQ(*it, Focused()) << "Shift+Tab";
    }
    Press(VK_TAB, VK_SHIFT);
    EXPECT_EQ("UserName", Focused()) << "Shift+Tab wraps round";
}

TEST_F(LicencePage, TheFocusedButtonShowsTheDefaultBorderAndEnterPressesIt) {
    // The focus is in the edit here, so the border belongs to the button stored with Default =
    // True.
    EXPECT_TRUE(ShowsDefaultBorder("ButtonNext"));
    FocusOn("ButtonCancel");
    EXPECT_TRUE(ShowsDefaultBorder("ButtonCancel"));
    EXPECT_FALSE(ShowsDefaultBorder("ButtonNext"));
    // ButtonCancel is last in tab order, so Tab wraps to the edit, which is no button and leaves
    // the border to the default one.
    Press(VK_TAB);
    EXPECT_EQ("UserName", Focused());
    EXPECT_TRUE(ShowsDefaultBorder("ButtonNext")) << "the default button takes its border back";
    EXPECT_FALSE(ShowsDefaultBorder("ButtonCancel"));

    Press(VK_RETURN);
    EXPECT_EQ(mrOk, form.ModalResult()) << "Enter in an edit presses the default button";
}

TEST_F(LicencePage, EscapeInTheMemoCancelsAndLeavesEveryWindowAlive) {
    FocusOn("TermsText");
    ASSERT_EQ("TermsText", Focused());
    // A multi-line Windows edit control can answer Escape by asking its parent window to close,
    // and the memo's parent is the Terms panel. The checks below therefore look at every windowed
    // control and at the panel's visibility, not just at the modal result.
    Press(VK_ESCAPE);
    EXPECT_EQ(mrCancel, form.ModalResult()) << "Escape presses the cancel button";
    for (Component* c : form.Components()) {
        if (auto* control = dynamic_cast<WinControl*>(c)) {
            EXPECT_TRUE(IsWindow(control->Handle())) << control->Name();
        }
    }
    EXPECT_TRUE(IsWindowVisible(Find("Terms").Handle()));
}

TEST_F(LicencePage, TabLeavesTheMemoAndAcceleratorsReachControlsInContainers) {
    FocusOn("TermsText");
    Press(VK_TAB);
    EXPECT_EQ("Accept", Focused()) << "Tab is not kept by the memo";
    Press(VK_TAB, VK_SHIFT);
    EXPECT_EQ("TermsText", Focused());
    Press(VK_TAB, VK_SHIFT);
    EXPECT_EQ("UserName", Focused());

    // The accelerators are pressed while the focus is in UserName, outside both containers, so the
    // search for the letter has to go down into the panel and the group box.
    auto& accept = dynamic_cast<RadioButton&>(Find("Accept"));
    EXPECT_FALSE(accept.Checked());
    Press('A', VK_MENU);
    EXPECT_TRUE(accept.Checked()) << "Alt+A";
    // Decline is stored as checked; choosing its neighbour in the same panel must clear it.
    EXPECT_FALSE(dynamic_cast<RadioButton&>(Find("Decline")).Checked());
    Press('R', VK_MENU);
    EXPECT_TRUE(dynamic_cast<CheckBox&>(Find("ShowReadme")).Checked()) << "Alt+R in the group box";
    // Neither accelerator may press a button that ends the dialog.
    EXPECT_EQ(mrNone, form.ModalResult());
}
