// The dialog runtime with real wizard forms on the test display: loading, the modal results of the
// button family, the cancel question, closing refused, the About item, the read-to-the-end rule,
// rules that keep controls in step, placement from one dialog to the next, and silent runs.
#include "dialog_fixture.h"

#include "base/engine_error.h"
#include "base/startup_state.h"
#include "dialogs/dialog_binding.h"
#include "dialogs/dialog_runtime.h"
#include "dialogs/pool_template.h"
#include "script/run_state.h"
#include "script/script_globals.h"
#include "script/variables.h"
#include "ui/controls/checks.h"
#include "ui/controls/labels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace dlgtest;
using kvt::test::SaveScreenshot;
using kvt::test::TempFolder;
using kvt::test::WriteFileBytes;

// The wizard page most tests here share. Its forty readme lines do not fit in a memo 60 high, so
// the end is out of sight at first. The Tag of a button decides what it does: 1 next, 2 back, 3
// cancel and 5 finish. The width is a parameter because placement depends on the size of the form.
std::string PageText(const std::string& caption, int clientWidth = 462) {
    std::string lines;
    for (int i = 1; i <= 40; ++i) lines += "      'Readme line " + std::to_string(i) + "'\n";
    return "object Page: TPoolTemplate\n"
           "  Caption = '" + caption + "'\n"
           "  ClientHeight = 181\n"
           "  ClientWidth = " + std::to_string(clientWidth) + "\n"
           "  object AgreeBox: TRzCheckBox\n    Left = 16\n    Top = 8\n    Width = 200\n    Height = 17\n"
           "    Caption = 'I agree'\n    Hint = 'AGREE'\n  end\n"
           "  object Readme: TMemo\n    Left = 16\n    Top = 32\n    Width = 200\n    Height = 60\n"
           "    ScrollBars = ssVertical\n    Lines.Strings = (\n" + lines + "    )\n  end\n"
           "  object ReadButton: TButton\n    Left = 240\n    Top = 32\n    Width = 75\n    Height = 25\n"
           "    Caption = 'Read'\n    Enabled = False\n  end\n"
           "  object Finish2: TButton\n    Left = 16\n    Top = 150\n    Width = 75\n    Height = 25\n"
           "    Caption = 'Finish'\n    Tag = 5\n  end\n"
           "  object BackButton: TButton\n    Left = 120\n    Top = 150\n    Width = 75\n    Height = 25\n"
           "    Caption = '< Back'\n    Tag = 2\n  end\n"
           "  object NextButton: TButton\n    Left = 200\n    Top = 150\n    Width = 75\n    Height = 25\n"
           "    Caption = 'Next >'\n    Tag = 1\n  end\n"
           "  object CancelButton: TButton\n    Left = 290\n    Top = 150\n    Width = 75\n    Height = 25\n"
           "    Caption = 'Cancel'\n    Tag = 3\n  end\n"
           "end\n";
}

// A rule acts when its condition holds and undoes nothing when it stops holding, so the Next
// button needs a pair of opposite rules. The third waits for the number that is put in the memo's
// MaxLength once its text has been read to the end.
const char* const kStepRules =
    "IF (AgreeBox.Checked = True)  THEN  NextButton.Enabled := True;\r\n"
    "IF (AgreeBox.Checked <> True)  THEN  NextButton.Enabled := False;\r\n"
    "IF (Readme.MaxLength = 2147483647)  THEN  ReadButton.Enabled := True;\r\n";

// Display does the work for the modal tests: it prepares and shows a loaded dialog on the test
// thread while the script works it from the driver thread. What the script learns is stored in
// locals of the test and checked after Display has returned.
class WizardTest : public ::testing::Test {
protected:
    void SetUp() override {
        Startup().SilentMode = false;
        ClearVariables();
        // AGREE ticks the box, so under the step rules the Next button is enabled unless a test
        // says otherwise.
        SetVariable("AGREE", "TRUE", "test");
        dialogs::InitDialogs(folder.path());
    }
    void TearDown() override {
        dialogs::FreeDialogs();
        Startup().SilentMode = false;
        // The dialogs have just been freed, so the window handle kept in the run state is cleared
        // with them.
        Executor().DialogWindowHandle = nullptr;
    }

    void Load(const std::string& key, const std::string& name, const std::string& text, const char* rules = kStepRules) {
        dialogs::LoadDialog(key, WriteDialog(folder.path(), name, text, rules));
    }

    // Prepares and shows the dialog modally while `script` works it; returns the modal result.
    int64_t Display(const std::string& key, const std::function<void(DWORD)>& script) {
        int64_t result = 0;
        // A value ShowDialog would not give, so that an empty custom result proves it was written.
        custom = "unset";
        // Preparation and display both run on the test thread, because the script looks for
        // windows by that thread's id.
        Drive(
            [&] {
                dialogs::PrepareDialog(key);
                result = dialogs::ShowDialog(key, custom, true);
            },
            script);
        return result;
    }

    TempFolder folder{"kvtdlg"};
    std::string custom;
};

RECT WindowRect(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

TEST_F(WizardTest, ButtonsEndTheDisplayWithTheirResults) {
    Load("0", "Page", PageText("Wizard Test"));
    // Next gives 6, Back 7 and Finish 8. For Finish the custom text is the component's name,
    // Finish2, and not its caption.
    const struct {
        const char* button;
        int64_t result;
        const char* custom;
    } cases[] = {{"Next >", 6, ""}, {"< Back", 7, ""}, {"Finish", 8, "Finish2"}};
    for (const auto& c : cases) {
        int64_t result = Display("0", [&](DWORD thread) {
            HWND window = WaitForWindow(thread, "Wizard Test");
            // A failed ASSERT leaves just this lambda. The driver then waits for the display to
            // end and breaks it off after its ceiling, so a missing window fails the test instead
            // of hanging it.
            ASSERT_TRUE(window);
            Click(FindChild(window, c.button));
        });
        EXPECT_EQ(result, c.result) << c.button;
        EXPECT_EQ(custom, c.custom) << c.button;
        // Once a modal display has ended, no dialog counts as the current one.
        EXPECT_EQ(dialogs::GetCurrentDialogKey(), "") << c.button;
    }
}

// Goes through both answers in one display. No must bring back a usable wizard, so Cancel is
// clicked a second time; Yes ends the display with result 2.
TEST_F(WizardTest, CancelAsksAndOnlyYesEndsTheDisplay) {
    Load("0", "Page", PageText("Wizard Test"));
    bool enabledAfterNo = false, disabledAfterYes = false;
    int64_t result = Display("0", [&](DWORD thread) {
        HWND window = WaitForWindow(thread, "Wizard Test");
        ASSERT_TRUE(window);
        HWND cancel = FindChild(window, "Cancel");
        Click(cancel);
        HWND box = WaitForMessageBox(thread);
        ASSERT_TRUE(box);
        // The question is a child window of the message box with exactly this text, so finding it
        // checks the wording.
        EXPECT_TRUE(FindChild(box, "Are you sure you want to cancel?"));
        Answer(box, IDNO);
        Settle();
        // The wizard is disabled while the box is open, so its state is read after the answer has
        // had time to take effect.
        enabledAfterNo = IsWindowVisible(window) && IsWindowEnabled(cancel);
        Click(cancel);
        box = WaitForMessageBox(thread);
        ASSERT_TRUE(box);
        Answer(box, IDYES);
        Settle();
        disabledAfterYes = !IsWindowEnabled(cancel);
    });
    EXPECT_TRUE(enabledAfterNo);
    EXPECT_EQ(result, 2);
    EXPECT_TRUE(disabledAfterYes);
    EXPECT_EQ(GetVariable("QORN_IsCancelled"), "TRUE");

    // Shown again, the wizard can be cancelled again; the flag starts over.
    bool enabledAgain = false;
    // The dialog is prepared and shown again without being loaded again. The button disabled by
    // Yes and the cancel flag must both have been reset by then.
    Display("0", [&](DWORD thread) {
        HWND window = WaitForWindow(thread, "Wizard Test");
        ASSERT_TRUE(window);
        enabledAgain = IsWindowEnabled(FindChild(window, "Cancel"));
        Click(FindChild(window, "Next >"));
    });
    EXPECT_TRUE(enabledAgain);
    EXPECT_EQ(GetVariable("QORN_IsCancelled"), "FALSE");
}

TEST_F(WizardTest, ClosingIsRefusedAndTheSystemMenuOffersAbout) {
    Load("0", "Page", PageText("Wizard Test"));
    bool visibleAfterClose = false;
    UINT closeState = 0, aboutState = 0;
    int64_t result = Display("0", [&](DWORD thread) {
        HWND window = WaitForWindow(thread, "Wizard Test");
        ASSERT_TRUE(window);
        // Closing is tried in both ways: the plain close message and the system menu's command.
        // Neither may hide the window, and Next must still end the display with 6.
        PostMessageA(window, WM_CLOSE, 0, 0);
        PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        Settle();
        visibleAfterClose = IsWindowVisible(window);
        // FALSE asks for the window's own copy of the system menu, the one in which the wizard has
        // made its changes.
        HMENU menu = GetSystemMenu(window, FALSE);
        closeState = GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND);
        aboutState = GetMenuState(menu, dialogs::kAboutMenuItem, MF_BYCOMMAND);
        Click(FindChild(window, "Next >"));
    });
    EXPECT_EQ(result, 6);
    EXPECT_TRUE(visibleAfterClose);
    // GetMenuState returns -1 for an item that does not exist, so this shows that the About item
    // was added.
    EXPECT_NE(aboutState, static_cast<UINT>(-1));
    EXPECT_TRUE(closeState & MF_GRAYED);
}

TEST_F(WizardTest, TheAboutItemHasItsPictureAndOpensTheAboutBoxThenTheDedication) {
    Load("0", "Page", PageText("Wizard Test"));
    MENUITEMINFOA item{};
    HWND box = nullptr, dedication = nullptr;
    bool wizardWaitsForDedication = false, wizardBackAfterwards = false;
    int64_t result = Display("0", [&](DWORD thread) {
        HWND window = WaitForWindow(thread, "Wizard Test");
        ASSERT_TRUE(window);
        // The size must be filled in before GetMenuItemInfo is called, and the mask asks for just
        // the two check mark bitmaps. The item uses the same picture for both states.
        item.cbSize = sizeof item;
        item.fMask = MIIM_CHECKMARKS;
        GetMenuItemInfoA(GetSystemMenu(window, FALSE), dialogs::kAboutMenuItem, FALSE, &item);
        PostMessageA(window, WM_SYSCOMMAND, dialogs::kAboutMenuItem, 0);
        box = WaitForMessageBox(thread);
        ASSERT_TRUE(box);
        Answer(box, IDOK);
        // The dedication follows the About box, so the script waits until the box is gone before
        // it looks for the next window.
        ASSERT_TRUE(kvt::test::WaitUntil([&] { return !IsWindow(box); }, "the About box closed"));
        dedication = WaitForWindow(thread, "Kovalta Wizard");
        ASSERT_TRUE(dedication);
        // The wizard is disabled while the dedication is open, which shows that the dedication is
        // modal.
        wizardWaitsForDedication = !IsWindowEnabled(window);
        SaveScreenshot(dedication, "wizard-dedication");
        PostMessageA(dedication, WM_CLOSE, 0, 0);
        // Both conditions are waited for together, since a click on Next would be lost on a wizard
        // that is still disabled. The dedication is tested for visibility and not for existence,
        // so it may be kept hidden.
        wizardBackAfterwards =
            kvt::test::WaitUntil([&] { return !IsWindowVisible(dedication) && IsWindowEnabled(window); },
                                 "the dedication closed and the wizard was enabled");
        Click(FindChild(window, "Next >"));
    });
    EXPECT_EQ(result, 6);
    EXPECT_TRUE(item.hbmpChecked);
    EXPECT_EQ(item.hbmpChecked, item.hbmpUnchecked);
    EXPECT_TRUE(box);
    EXPECT_TRUE(dedication);
    EXPECT_TRUE(wizardWaitsForDedication);
    EXPECT_TRUE(wizardBackAfterwards);
}

TEST_F(WizardTest, RulesKeepTheNextButtonInStepWithTheCheckBox) {
    // Set before the display is prepared, so the box starts unticked and the opposite rule has to
    // disable Next before the window appears.
    SetVariable("AGREE", "FALSE", "test");
    Load("0", "Page", PageText("Wizard Test"));
    bool disabledAtFirst = false, enabledWhenTicked = false, disabledWhenUnticked = false;
    int64_t result = Display("0", [&](DWORD thread) {
        HWND window = WaitForWindow(thread, "Wizard Test");
        ASSERT_TRUE(window);
        HWND next = FindChild(window, "Next >"), box = FindChild(window, "I agree");
        disabledAtFirst = !IsWindowEnabled(next);
        // Each click turns the box over. The third leaves it ticked, because Next must be enabled
        // to end the display, and AGREE must then hold TRUE.
        Click(box);
        Settle();
        enabledWhenTicked = IsWindowEnabled(next);
        Click(box);
        Settle();
        disabledWhenUnticked = !IsWindowEnabled(next);
        Click(box);
        Settle();
        Click(next);
    });
    EXPECT_EQ(result, 6);
    EXPECT_TRUE(disabledAtFirst);
    EXPECT_TRUE(enabledWhenTicked);
    EXPECT_TRUE(disabledWhenUnticked);
    EXPECT_EQ(GetVariable("AGREE"), "TRUE");
}

TEST_F(WizardTest, ScrollingTheReadmeToItsEndEnablesWhatTheRuleSays) {
    Load("0", "Page", PageText("Wizard Test"));
    bool disabledBefore = false, enabledAfter = false;
    Display("0", [&](DWORD thread) {
        HWND window = WaitForWindow(thread, "Wizard Test");
        ASSERT_TRUE(window);
        HWND read = FindChild(window, "Read");
        disabledBefore = !IsWindowEnabled(read);
        // Found by its window class, as the text of a memo is too long to search for. The page has
        // no other edit.
        HWND memo = FindChildOfClass(window, "Edit");
        ASSERT_TRUE(memo);
        // Scrolls to the bottom with one message. The memo then carries the read mark, the third
        // rule holds and the Read button is enabled.
        PostMessageA(memo, WM_VSCROLL, SB_BOTTOM, 0);
        Settle();
        enabledAfter = IsWindowEnabled(read);
        Click(FindChild(window, "Next >"));
    });
    EXPECT_TRUE(disabledBefore);
    EXPECT_TRUE(enabledAfter);
}

TEST_F(WizardTest, RulesThatUndoEachOtherEnd) {
    // Each rule makes the condition of the other true, so applying them until nothing changes
    // would go on for ever. That both SetChecked calls below return is the main thing tested; the
    // last state set must also stand.
    const char* rules =
        "IF (AgreeBox.Checked = True)  THEN  AgreeBox.Checked := False;\r\n"
        "IF (AgreeBox.Checked = False)  THEN  AgreeBox.Checked := True;\r\n";
    Load("0", "Page", PageText("Wizard Test"), rules);
    dialogs::TPoolTemplate* form = dialogs::FindDialog("0");
    ASSERT_TRUE(form);
    dialogs::PrepareDialog("0");
    auto* box = dynamic_cast<ui::CheckBox*>(form->FindComponent("AgreeBox"));
    ASSERT_TRUE(box);
    box->SetChecked(false);
    box->SetChecked(true);
    EXPECT_TRUE(box->Checked());
}

// A page shown without waiting stays double buffered just when its glass is active. That needs
// both the component with GlassEnabled and a system version from 6.0 on: version 5.1 with glass
// and version 6.1 without it both give false.
TEST_F(WizardTest, AfterASwitchOnlyAFormWithActiveGlassStaysDoubleBuffered) {
    std::string withGlass = PageText("Glass Test");
    // The last "end" closes the form itself, so inserting before it makes the glass a child of the
    // form.
    withGlass.insert(withGlass.rfind("end\n"), "  object Glass: TVistaGlass\n    GlassEnabled = True\n  end\n");
    const struct {
        uint32_t major, minor;
        bool glass, active;
    } cases[] = {{6, 1, true, true}, {6, 0, true, true}, {5, 1, true, false}, {6, 1, false, false}};
    for (const auto& c : cases) {
        // Declared inside the loop, so that the pretended version covers loading, preparation and
        // display and is undone before the next row.
        OsVersionScope os(c.major, c.minor);
        Load("0", "Page", c.glass ? withGlass : PageText("Glass Test"));
        dialogs::TPoolTemplate* form = dialogs::FindDialog("0");
        ASSERT_TRUE(form);
        dialogs::PrepareDialog("0");
        dialogs::ShowDialog("0", custom, false);
        EXPECT_EQ(c.active, dialogs::IsGlassActive(*form)) << c.major << "." << c.minor << " glass " << c.glass;
        EXPECT_EQ(c.active, form->DoubleBuffered()) << c.major << "." << c.minor << " glass " << c.glass;
        dialogs::HideDialog("0");
    }
}

namespace {

// 32-bit pixels of a window's client area as it is drawn now, row by row from the top.
std::vector<uint32_t> ClientPixels(HWND window, int width, int height) {
    // One value for each pixel with no padding: at 32 bits a row needs none, so the pixel at x, y
    // lies at y * width + x.
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    BITMAPINFO info{};
    // The negative height asks for rows from the top down; a positive one would give the bottom
    // row first.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    HDC source = GetDC(window);
    HDC memory = CreateCompatibleDC(source);
    HBITMAP bitmap = CreateCompatibleBitmap(source, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, source, 0, 0, SRCCOPY);
    // GetDIBits requires that the bitmap is not selected into a device context, so the old one is
    // put back first.
    SelectObject(memory, old);
    GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window, source);
    return pixels;
}

// The last column (from the text's left edge) that a line of text inks in the font, drawn without any box.
int InkWidth(HFONT font, const std::string& text) {
    // Large enough for the one line under test; ink beyond these bounds would be cut off and not
    // counted.
    constexpr int kWidth = 800, kHeight = 40;
    HDC memory = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), kWidth, -kHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    auto* pixels = static_cast<uint32_t*>(bits);
    // A new DIB section is all zero, which is black like the text, so it is filled with white
    // before drawing.
    std::fill(pixels, pixels + kWidth * kHeight, 0x00FFFFFFu);
    HGDIOBJ old = SelectObject(memory, bitmap);
    SelectObject(memory, font);
    SetBkMode(memory, TRANSPARENT);
    TextOutA(memory, 0, 0, text.c_str(), static_cast<int>(text.size()));
    // GDI may hold drawing calls back. They must be carried out before the pixels are read
    // straight from memory.
    GdiFlush();
    // Stays -1 when nothing was inked, so an empty drawing cannot pass for a column.
    int right = -1;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if ((pixels[y * kWidth + x] & 0xFFFFFF) != 0xFFFFFF) right = std::max(right, x);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    return right;
}

} // namespace

TEST_F(WizardTest, EveryLabelShowsItsLastCharacterWhateverItsFontSets) {
    // Ends in a full stop, a few pixels at the far right, so a label even slightly too narrow
    // would lose just that.
    const std::string text = "Next stays off while the folder is empty.";
    // Grey has a font of its own that differs in colour, Plain uses the form's font and Larger has
    // its own height. The width of a label has to follow the font it really draws with in all
    // three cases.
    const std::string page =
        "object Page: TPoolTemplate\n  Caption = 'Label Test'\n  Font.Name = 'Tahoma'\n  Font.Height = -11\n"
        "  object Grey: TLabel\n    Left = 16\n    Top = 20\n    Caption = '" + text + "'\n"
        "    Font.Color = clGrayText\n    ParentFont = False\n  end\n"
        "  object Plain: TLabel\n    Left = 16\n    Top = 50\n    Caption = '" + text + "'\n  end\n"
        "  object Larger: TLabel\n    Left = 16\n    Top = 80\n    Caption = '" + text + "'\n"
        "    Font.Height = -13\n    ParentFont = False\n  end\n"
        "end\n";
    Load("0", "Page", page, "");
    dialogs::TPoolTemplate* form = dialogs::FindDialog("0");
    ASSERT_TRUE(form);
    dialogs::PrepareDialog("0");
    dialogs::ShowDialog("0", custom, false);
    // The pixels are copied from the window, so it has to be painted before they are taken.
    form->RepaintNow();
    RECT client{};
    GetClientRect(form->Handle(), &client);
    const std::vector<uint32_t> pixels = ClientPixels(form->Handle(), client.right, client.bottom);
    for (const char* name : {"Grey", "Plain", "Larger"}) {
        auto* label = dynamic_cast<ui::Label*>(form->FindComponent(name));
        ASSERT_TRUE(label);
        // The background is sampled two pixels from the right edge of the client area, beyond the
        // end of the text. The top byte is masked off because it carries no colour.
        const uint32_t ground = pixels[static_cast<size_t>(label->Top()) * client.right + client.right - 2] & 0xFFFFFF;
        // The search runs to the edge of the form and not of the label, and columns count from the
        // label's left edge. They can therefore be compared with InkWidth, where the text starts
        // at column 0.
        int drawn = -1;
        for (int y = label->Top(); y < label->Top() + label->Height(); ++y)
            for (int x = label->Left(); x < client.right; ++x)
                if ((pixels[static_cast<size_t>(y) * client.right + x] & 0xFFFFFF) != ground) drawn = std::max(drawn, x - label->Left());
        EXPECT_EQ(InkWidth(label->GetFont().Handle(), text), drawn) << name;
    }
    dialogs::HideDialog("0");
}

// One and Two have the same size, Three is narrower. The user's position is passed on to Two, but
// Three is centred afresh, since a place chosen for one size need not suit another.
TEST_F(WizardTest, FirstDialogIsCentredTheNextOfItsSizeOpensWhereTheUserLeftIt) {
    Load("0", "One", PageText("Page One"));
    Load("1", "Two", PageText("Page Two"));
    Load("2", "Three", PageText("Page Three", 300));
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
    RECT first{}, second{}, third{};
    Display("0", [&](DWORD thread) {
        HWND window = WaitForWindow(thread, "Page One");
        ASSERT_TRUE(window);
        first = WindowRect(window);
        // Moves the window as a user would and keeps its size. It happens while the dialog is
        // displayed, so the place has to be taken over when that display ends.
        SetWindowPos(window, nullptr, 10, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        Settle();
        Click(FindChild(window, "Next >"));
    });
    bool firstHidden = false;
    Display("1", [&](DWORD thread) {
        HWND window = WaitForWindow(thread, "Page Two");
        ASSERT_TRUE(window);
        second = WindowRect(window);
        Settle();
        // The first dialog must be gone here, so a short wait is used: the expected result is that
        // nothing is found.
        firstHidden = !WaitForWindow(thread, "Page One", 100);
        Click(FindChild(window, "Next >"));
    });
    Display("2", [&](DWORD thread) {
        HWND window = WaitForWindow(thread, "Page Three");
        ASSERT_TRUE(window);
        third = WindowRect(window);
        Click(FindChild(window, "Next >"));
    });
    // One pixel of difference is allowed for halving an odd number: a window 469 wide on a screen
    // of 1024 gives 277.5, which is cut to 277.
    auto centred = [&](const RECT& r) {
        const int left = (screenWidth - (r.right - r.left)) / 2, top = (screenHeight - (r.bottom - r.top)) / 2;
        return std::abs(r.left - left) <= 1 && std::abs(r.top - top) <= 1;
    };
    EXPECT_TRUE(centred(first));
    EXPECT_EQ(second.left, 10);
    EXPECT_EQ(second.top, 20);
    EXPECT_TRUE(firstHidden);
    EXPECT_TRUE(centred(third));
}

// A silent run answers 6, the result of Next, for both ways of showing. The dialog still counts as
// the current one, yet no window is created: its handle is null at the end.
TEST_F(WizardTest, SilentRunAnswersNextAndShowsNothing) {
    Load("0", "Page", PageText("Wizard Test"));
    Startup().SilentMode = true;
    dialogs::PrepareDialog("0");
    EXPECT_EQ(dialogs::ShowDialog("0", custom, true), 6);
    EXPECT_EQ(dialogs::ShowDialog("0", custom, false), 6);
    EXPECT_EQ(dialogs::GetCurrentDialogKey(), "0");
    // The display calls were made on this thread, so a window opened by them would be found under
    // its id.
    EXPECT_FALSE(WaitForWindow(GetCurrentThreadId(), "Wizard Test", 200));
    EXPECT_EQ(dialogs::FindDialog("0")->Handle(), nullptr);
}

TEST_F(WizardTest, FilesThatCannotBeLoadedGiveAnErrorNamingTheFile) {
    const std::string page = PageText("Wizard Test");
    // The files are written by a function for each row, run just before loading. The message is a
    // part of the error text: mostly the file name, or else the class or handler that was refused.
    struct Case {
        const char* name;
        std::function<std::string()> write;
        const char* message;
    } cases[] = {
        {"rule file missing", [&] { return WriteDialog(folder.path(), "NoRules", page, nullptr); }, "NoRules.dfm.kvtf"},
        {"truncated dialog",
         [&] {
             std::string path = WriteDialog(folder.path(), "Cut", page);
             std::string bytes = kvt::test::ReadFileBytes(path);
             // Half of the bytes keeps the header and cuts the form stream short, so the failure
             // comes while the form is being read.
             WriteFileBytes(path, bytes.substr(0, bytes.size() / 2));
             return path;
         },
         "Cut.dfm"},
        {"no resource header",
         [&] {
             std::string path = folder.path() + "Bare.dfm";
             WriteFileBytes(path, "TPF0");
             // The rule file is present, so the lacking resource header is the one thing wrong
             // with this dialog.
             WriteFileBytes(path + ".kvtf", "");
             return path;
         },
         "Bare.dfm"},
        {"class outside the wizard's set",
         [&] {
             return WriteDialog(folder.path(), "Foreign",
                                "object Page: TPoolTemplate\n  object Box: TCheckBox\n  end\nend\n");
         },
         "Class TCheckBox not found"},
        {"handler the wizard does not publish",
         [&] {
             return WriteDialog(folder.path(), "Handler",
                                "object Page: TPoolTemplate\n  object B: TButton\n    OnClick = Nowhere\n  end\nend\n");
         },
         "Nowhere"},
    };
    for (const Case& c : cases) {
        const std::string path = c.write();
        // The exception is caught by hand because its text has to be examined. Reaching the line
        // after LoadDialog means that a bad file was accepted.
        try {
            dialogs::LoadDialog("9", path);
            ADD_FAILURE() << c.name << ": loaded";
        } catch (const EngineError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << c.name << ": " << error.what();
        }
    }
}

// Pairs are folded from left to right without looking at the result again: after C: three
// backslashes become two, one from the pair and one left over. The pair at the very start of a
// share is kept, while later pairs in the same path are folded.
TEST(DialogText, FixDoubleBackslashesKeepsTheLeadingPairOfAShare) {
    const std::pair<std::string, std::string> cases[] = {
        {"C:\\\\Program Files\\\\Acme", "C:\\Program Files\\Acme"},
        {"\\\\server\\\\share\\dir", "\\\\server\\share\\dir"},
        {"C:\\\\\\dir", "C:\\\\dir"},
        {"plain", "plain"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(dialogs::FixDoubleBackslashes(text), expected) << text;
}

TEST(DialogText, TheCacheKeepsTheFirstTextAndTranslatesThroughTheShortestList) {
    dialogs::ClearDialogTextCache();
    // The three lists are script globals read line by line together: file, control and translated
    // text at the same index. They are emptied before and after, as no fixture does it for this
    // test.
    ScriptUnitGlobals& lists = ScriptGlobals();
    lists.TranslationMap.Clear();
    lists.TranslationMatrix.Clear();
    lists.TranslationStrings.Clear();
    // A map line without its matrix and string lines: the walk stops before it.
    lists.TranslationMap.Add("page.dfm");
    lists.TranslationMap.Add("PAGE.DFM");
    lists.TranslationMatrix.Add("label1");
    lists.TranslationStrings.Add("Willkommen");
    Executor().CurrentLanguage = "German";
    dialogs::RememberDialogText("Page.dfm", "Label1", "Welcome");
    dialogs::RememberDialogText("Page.dfm", "Label2", "Untranslated");
    // A second text for the same control is ignored, so a caption changed at run time does not
    // replace the drawn one.
    dialogs::RememberDialogText("Page.dfm", "Label1", "Changed later");
    Executor().CurrentLanguage.clear();
    EXPECT_EQ(dialogs::GetDialogText("Page.dfm", "Label1"), "Willkommen");
    EXPECT_EQ(dialogs::GetDialogText("Page.dfm", "Label2"), "Untranslated");
    // Where no line fits, the lookup itself returns an empty string; falling back to the
    // remembered text is left to the cache.
    EXPECT_EQ(dialogs::TranslateDialogText("Other.dfm", "Label2"), "");
    lists.TranslationMap.Clear();
    lists.TranslationMatrix.Clear();
    lists.TranslationStrings.Clear();
    dialogs::ClearDialogTextCache();
}

} // namespace

namespace {

TEST_F(WizardTest, ProgramLinkOfAPageStartsTheProgramWithItsSwitches) {
    Load("0", "Html", "object Html: TPoolTemplate\n  object Viewer: THTMLViewer\n    Width = 200\n    Height = 100\n  end\nend\n", "");
    dialogs::PrepareDialog("0");
    auto* viewer = dialogs::FindDialog("0")->FindComponent("Viewer");
    ASSERT_TRUE(viewer);
    // The page names no handler for the event. Preparation has attached the published one by name,
    // and the test then calls it directly with its own arguments instead of clicking a link.
    const ui::PropInfo* event = ui::FindProperty(*viewer, "OnHotSpotClick");
    ASSERT_EQ(ui::GetPropertyText(*viewer, *event), "htmlLite1HotSpotClick");
    const ui::Handler* handler = dialogs::FindDialog("0")->FindHandler("htmlLite1HotSpotClick");

    // The program writes a dialog file from a text form: the file appearing shows it ran with both switches.
    const std::string source = folder.path() + "link.txt", target = folder.path() + "link.dfm";
    WriteFileBytes(source, "object Linked: TPoolTemplate\nend\n");
    ui::HotSpotArgs program;
    // The link holds the program followed by its two arguments, separated by blanks. The handler
    // has to split them and marks the link as handled, so that the viewer does not open it as a
    // page.
    program.url = kvt::test::OutDir() + "\\kvtdfm.exe " + source + " " + target;
    (*handler)(viewer, program);
    EXPECT_TRUE(program.handled);
    EXPECT_TRUE(kvt::test::WaitUntil([&] { return kvt::test::PathExists(target); },
                                     "the linked program wrote link.dfm"));

    // A text file is the viewer's own business.
    ui::HotSpotArgs text;
    text.url = source;
    (*handler)(viewer, text);
    EXPECT_FALSE(text.handled);
}

} // namespace

namespace {

std::string browsedFolder;
// Takes the place of the folder dialog: it reports a choice at once and gives back browsedFolder,
// which must be set before the Browse button is clicked.
bool BrowseTo(HWND, std::string& folder) {
    folder = browsedFolder;
    return true;
}

TEST_F(WizardTest, BrowsingKeepsTheMissingLevelsOfTheTargetBelowTheChosenFolder) {
    const std::string page =
        "object Target: TPoolTemplate\n  Caption = 'Target Test'\n"
        "  object FolderEdit: TEdit\n    Left = 16\n    Top = 16\n    Width = 300\n    Height = 21\n"
        "    Hint = 'TARGETDIR'\n    Tag = 2\n  end\n"
        "  object BrowseButton: TButton\n    Left = 16\n    Top = 50\n    Width = 75\n    Height = 25\n"
        "    Caption = 'Browse'\n    Tag = 4\n  end\n"
        "  object NextButton: TButton\n    Left = 200\n    Top = 150\n    Width = 75\n    Height = 25\n"
        "    Caption = 'Next >'\n    Tag = 1\n  end\nend\n";
    Load("0", "Target", page, "");
    // Neither Acme nor Tools exists below the temporary folder. Browsing replaces the existing
    // part with D:\Other and keeps the missing levels, which gives D:\Other\Acme\Tools.
    SetVariable("TARGETDIR", folder.path() + "Acme\\Tools", "test");
    browsedFolder = "D:\\Other";
    dialogs::WizardLinks().browseForFolder = BrowseTo;
    std::string shown;
    Display("0", [&](DWORD thread) {
        HWND window = WaitForWindow(thread, "Target Test");
        ASSERT_TRUE(window);
        Click(FindChild(window, "Browse"));
        Settle();
        shown = WindowText(FindChildOfClass(window, "Edit"));
        Click(FindChild(window, "Next >"));
    });
    // The replaced link is shared by all dialogs, so it is put back before the checks.
    dialogs::ResetWizardLinks();
    EXPECT_EQ(shown, "D:\\Other\\Acme\\Tools");
    EXPECT_EQ(GetVariable("TARGETDIR"), "D:\\Other\\Acme\\Tools");
}

} // namespace

namespace {

TEST_F(WizardTest, MetaRefreshDecodesTheTargetOnceAndIgnoresAMissingFile) {
    Load("0", "Html", "object Html: TPoolTemplate\n  object Viewer: THTMLViewer\n    Width = 200\n    Height = 100\n  end\nend\n", "");
    dialogs::PrepareDialog("0");
    dialogs::TPoolTemplate& form = *dialogs::FindDialog("0");
    ui::Component* viewer = form.FindComponent("Viewer");
    const ui::Handler* handler = form.FindHandler("htmlLite1MetaRefresh");
    ASSERT_TRUE(viewer && handler);
    // "%2541" decoded once is "%41"; decoded again it would be "A".
    WriteFileBytes(folder.path() + "x%41.htm", "<p>next</p>");
    // Both files exist, so a target decoded twice would be found and would arm the timer with the
    // wrong page. Comparing the stored target tells the two apart.
    WriteFileBytes(folder.path() + "xA.htm", "<p>wrong</p>");
    const struct {
        const char* url;
        bool armed;
    } cases[] = {{"x%2541.htm", true}, {"missing.htm", false}, {"file:///x%2541.htm", true}};
    for (const auto& c : cases) {
        // Each row starts with the timer off and no target, so an armed timer can come only from
        // its own call.
        form.MetaTimer->SetEnabled(false);
        dialogs::PoolTemplateState().MetaRefreshTarget.clear();
        ui::MetaRefreshArgs args;
        args.url = c.url;
        // The delay is given in seconds and the timer runs in milliseconds, hence the 5000
        // expected below.
        args.delay = 5;
        (*handler)(viewer, args);
        EXPECT_EQ(form.MetaTimer->Enabled(), c.armed) << c.url;
        if (c.armed) {
            EXPECT_EQ(dialogs::PoolTemplateState().MetaRefreshTarget, folder.path() + "x%41.htm") << c.url;
            EXPECT_EQ(form.MetaTimer->Interval(), 5000) << c.url;
        }
    }
    // Stopped at the end so that it cannot fire and load the page during what follows.
    form.MetaTimer->SetEnabled(false);
}

} // namespace

namespace {

TEST_F(WizardTest, AFullEditPassesTheFocusOn) {
    // The first edit takes four characters. The second has a drawn text, by which the test
    // recognises it once it has the focus.
    const std::string page =
        "object Code: TPoolTemplate\n  Caption = 'Code Test'\n"
        "  object FirstEdit: TEdit\n    Left = 16\n    Top = 16\n    Width = 60\n    Height = 21\n"
        "    Hint = 'PART1'\n    MaxLength = 4\n    TabOrder = 0\n  end\n"
        "  object SecondEdit: TEdit\n    Left = 90\n    Top = 16\n    Width = 60\n    Height = 21\n"
        "    Hint = 'PART2'\n    Text = 'second'\n    TabOrder = 1\n  end\n"
        "  object NextButton: TButton\n    Left = 200\n    Top = 150\n    Width = 75\n    Height = 25\n"
        "    Caption = 'Next >'\n    Tag = 1\n    TabOrder = 2\n  end\nend\n";
    Load("0", "Code", page, "");
    std::string focusedAfterThree, focusedAfterFour;
    Display("0", [&](DWORD thread) {
        HWND window = WaitForWindow(thread, "Code Test");
        ASSERT_TRUE(window);
        Settle();
        // GetFocus sees only the focus of the calling thread, so the driver asks for the state of
        // the dialog's thread. The text of the focused window tells which control it is; an empty
        // string means that there was none.
        auto focusedText = [&] {
            GUITHREADINFO info{};
            info.cbSize = sizeof info;
            return GetGUIThreadInfo(thread, &info) && info.hwndFocus ? WindowText(info.hwndFocus) : std::string();
        };
        HWND first = FindChildOfClass(window, "Edit");
        // Three characters leave room for one more, so the focus must stay. The fourth, posted
        // separately, fills the edit and moves the focus to the next control in tab order.
        for (char c : std::string("ABC")) PostMessageA(first, WM_CHAR, static_cast<unsigned char>(c), 0);
        Settle();
        focusedAfterThree = focusedText();
        PostMessageA(first, WM_CHAR, 'D', 0);
        Settle();
        focusedAfterFour = focusedText();
        Click(FindChild(window, "Next >"));
    });
    EXPECT_EQ(focusedAfterThree, "ABC");
    EXPECT_EQ(focusedAfterFour, "second");
    EXPECT_EQ(GetVariable("PART1"), "ABCD");
}

} // namespace
