/*
 * Drives forms and their controls and checks what reaches the handlers, both when code sets a
 * property and when window messages arrive. A handler is published by name on the root component,
 * resolved to an event and assigned; the tests then count calls or read state back. Tests that
 * need real windows call Show first, because the messages go to a control's Handle(). Several hide
 * the form, recreate its window and show it again, which proves that state and hooks belong to the
 * objects and not to the window. The painting tests read pixels back from a device context.
 */
#include "ui/application.h"
#include "ui/controls/buttons.h"
#include "ui/controls/checks.h"
#include "ui/controls/containers.h"
#include "ui/controls/dialog_classes.h"
#include "ui/controls/edits.h"
#include "ui/controls/graphic_controls.h"
#include "ui/controls/item_lists.h"
#include "ui/controls/labels.h"
#include "ui/controls/range_controls.h"
#include "ui/form.h"
#include "ui/timer.h"

#include "test_support.h"
#include "ui_fixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace ui;

namespace {

// Counts how often an event fires.
struct Count {
    // Running total since the Count was made. Nothing resets it, so expectations are cumulative.
    int fired = 0;
    // The handler is published on the root, not on the component itself, and captures this. The
    // Count must therefore stay at its address for as long as the event can fire, and names are
    // kept distinct within one form.
    Event Bind(Component& c, const char* name) {
        c.Root()->PublishHandler(name, [this](Component*, EventArgs&) { ++fired; });
        return c.ResolveEvent(name);
    }
};

// Reads the text from the window itself, so a test can compare it with what the control object
// reports. Up to 255 characters fit, and the zeroed buffer yields an empty string if the call
// fails.
std::string WindowText(HWND window) {
    char buffer[256] = {0};
    GetWindowTextA(window, buffer, sizeof buffer);
    return buffer;
}

// Records what reaches the exception boundary instead of showing a box.
struct CapturedErrors {
    std::vector<std::string> messages;
    // The installed handler captures this, so an instance must not be copied or moved while it is
    // active.
    CapturedErrors() {
        SetExceptionHandler([this](const std::string& message) { messages.push_back(message); });
    }
    // Unhooks the handler before messages is destroyed; otherwise a later exception would write
    // into a dead vector.
    ~CapturedErrors() { SetExceptionHandler(nullptr); }
};

} // namespace

// The form is never shown here, so the events counted come from the setters and the inspector
// path, not from user input.
TEST(ControlEvents, SettingStateFiresExactlyTheEventsDialogsRelyOn) {
    Form form;
    auto* check = new CheckBox(CheckBox::RzCheckBoxClass(), &form);
    auto* radio1 = new RadioButton(RadioButton::RzRadioButtonClass(), &form);
    auto* radio2 = new RadioButton(RadioButton::StaticClass(), &form);
    auto* edit = new Edit(&form);
    auto* memo = new Memo(&form);
    auto* list = new ListBox(&form);
    auto* combo = new ComboBox(&form);
    // The pointers have different types, so the list needs its element type spelled out for the
    // loop to convert them to Control*.
    for (Control* c : std::initializer_list<Control*>{check, radio1, radio2, edit, memo, list, combo}) c->SetParent(&form);
    list->Items().SetLines({"a", "b"});
    combo->Items().SetLines({"a", "b"});
    Count checkClick, radio1Click, radio2Click, editChange, memoChange, listClick, comboChange, comboClick;
    check->onClick = checkClick.Bind(*check, "CheckClick");
    radio1->onClick = radio1Click.Bind(*radio1, "Radio1Click");
    radio2->onClick = radio2Click.Bind(*radio2, "Radio2Click");
    edit->onChange = editChange.Bind(*edit, "EditChange");
    memo->onChange = memoChange.Bind(*memo, "MemoChange");
    list->onClick = listClick.Bind(*list, "ListClick");
    combo->onChange = comboChange.Bind(*combo, "ComboChange");
    combo->onClick = comboClick.Bind(*combo, "ComboClick");

    // The steps run in order and build on each other, and expected is the total so far, not the
    // change made by the step. The check box goes 1, still 1 for the repeated value, then 2. Steps
    // with an empty action look at a second counter after the step before them, as with radio 2,
    // whose click was caused one row earlier.
    const struct {
        const char* what;
        std::function<void()> act;
        Count* counter;
        int expected;
    } steps[] = {
        {"check on", [&] { check->SetChecked(true); }, &checkClick, 1},
        {"check on again", [&] { check->SetChecked(true); }, &checkClick, 1},
        {"check off by text", [&] { SetPropertyText(*check, *FindProperty(*check, "Checked"), "False"); }, &checkClick, 2},
        {"radio 1 on", [&] { radio1->SetChecked(true); }, &radio1Click, 1},
        {"radio 2 on clears radio 1 quietly", [&] { radio2->SetChecked(true); }, &radio1Click, 1},
        {"radio 2 clicked", [] {}, &radio2Click, 1},
        {"edit text", [&] { edit->SetText("x"); }, &editChange, 1},
        {"edit same text", [&] { edit->SetText("x"); }, &editChange, 1},
        {"edit text by inspector", [&] { SetPropertyText(*edit, *FindProperty(*edit, "Text"), "y"); }, &editChange, 2},
        {"memo text", [&] { memo->SetText("one\r\ntwo"); }, &memoChange, 1},
        {"memo lines", [&] { memo->Lines().Add("three"); }, &memoChange, 2},
        {"list index", [&] { list->SetItemIndex(1); }, &listClick, 0},
        {"list index by inspector", [&] { SetPropertyText(*list, *FindProperty(*list, "ItemIndex"), "0"); }, &listClick, 0},
        {"combo index", [&] { combo->SetItemIndex(1); }, &comboChange, 0},
        {"combo index no click", [] {}, &comboClick, 0},
        {"combo text", [&] { combo->SetText("a"); }, &comboChange, 0},
    };
    for (const auto& step : steps) {
        step.act();
        // EXPECT rather than ASSERT lets later steps run after a mismatch, and the step's name
        // tells which row failed.
        EXPECT_EQ(step.expected, step.counter->fired) << step.what;
    }
    EXPECT_FALSE(radio1->Checked());
    EXPECT_EQ("one\r\ntwo\r\nthree", memo->Text());
    EXPECT_EQ("a", combo->Text());

    // The check box was last set to False, so setting it to True is a real change. The count
    // staying at 2 is due to the loading state and not to an unchanged value.
    check->BeginLoading();
    check->SetChecked(true);
    EXPECT_EQ(2, checkClick.fired) << "no events while loading";
}

TEST(ControlEvents, UserInputReachesTheObjectsAndSurvivesANewWindow) {
    Form form;
    form.SetClientWidth(300);
    form.SetClientHeight(200);
    auto* edit = new Edit(&form);
    auto* check = new CheckBox(CheckBox::CheckBoxClass(), &form);
    auto* list = new ListBox(&form);
    auto* combo = new ComboBox(&form);
    edit->SetParent(&form);
    check->SetParent(&form);
    list->SetParent(&form);
    combo->SetParent(&form);
    edit->SetBounds(8, 8, 120, 21);
    check->SetBounds(8, 40, 120, 17);
    list->SetBounds(8, 64, 120, 60);
    combo->SetBounds(140, 8, 120, 21);
    combo->SetStyle(ComboStyle::DropDownList);
    list->Items().SetLines({"one", "two", "three"});
    combo->Items().SetLines({"red", "green"});
    Count editChange, checkClick, listClick, comboChange;
    edit->onChange = editChange.Bind(*edit, "EditChange");
    check->onClick = checkClick.Bind(*check, "CheckClick");
    list->onClick = listClick.Bind(*list, "ListClick");
    combo->onChange = comboChange.Bind(*combo, "ComboChange");

    // The handles used below exist once the form is shown, so the messages that stand in for user
    // input come after this.
    form.Show();
    ProcessMessages();
    // Changing the text of a single-line edit window makes Windows notify the parent, so this one
    // needs no notification sent by hand.
    SetWindowTextA(edit->Handle(), "typed");
    SendMessageA(check->Handle(), BM_CLICK, 0, 0);
    SendMessageA(list->Handle(), LB_SETCURSEL, 2, 0);
    // LB_SETCURSEL moves the selection without sending LBN_SELCHANGE. The test sends the
    // notification to the form itself, carrying the control id and handle as Windows would after a
    // click.
    SendMessageA(form.Handle(), WM_COMMAND, MAKEWPARAM(list->ControlId(), LBN_SELCHANGE), reinterpret_cast<LPARAM>(list->Handle()));
    SendMessageA(combo->Handle(), CB_SETCURSEL, 1, 0);
    // CB_SETCURSEL is silent in the same way, so the combo box also needs its notification sent
    // explicitly.
    SendMessageA(form.Handle(), WM_COMMAND, MAKEWPARAM(combo->ControlId(), CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo->Handle()));
    EXPECT_EQ("typed", edit->Text());
    EXPECT_EQ(1, editChange.fired);
    EXPECT_TRUE(check->Checked());
    EXPECT_EQ(1, checkClick.fired);
    EXPECT_EQ(2, list->ItemIndex());
    EXPECT_EQ(1, listClick.fired);
    EXPECT_EQ("green", combo->Text());
    EXPECT_EQ(1, comboChange.fired);

    form.Hide();
    // Recreating while hidden leaves the controls without windows until the next Show, which the
    // null handle below confirms. Text, check state and selections then have to come from the
    // objects.
    form.RecreateWindow();
    EXPECT_EQ(nullptr, edit->Handle());
    // With no window present this still counts as a change and brings editChange to 2. Filling the
    // new window with the text at the next Show must not make it 3.
    edit->SetText("changed while hidden");
    form.Show();
    ProcessMessages();
    EXPECT_EQ("changed while hidden", WindowText(edit->Handle()));
    // The messages ask the new windows directly, so a value that is right in the object but was
    // not passed on to its window would be caught.
    EXPECT_EQ(BST_CHECKED, SendMessageA(check->Handle(), BM_GETCHECK, 0, 0));
    EXPECT_EQ(2, SendMessageA(list->Handle(), LB_GETCURSEL, 0, 0));
    EXPECT_EQ(1, SendMessageA(combo->Handle(), CB_GETCURSEL, 0, 0));
    EXPECT_EQ(2, editChange.fired) << "the new window's text is not a user change";
    // Moving the combo box goes through its bounds again. Its own height is 21, so the dropped
    // rectangle has to stay larger than the visible box, here above 60 pixels, for the list to
    // open.
    combo->SetLeft(150);
    RECT dropped{};
    SendMessageA(combo->Handle(), CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
    EXPECT_GT(dropped.bottom - dropped.top, 60) << "a moved drop-down list keeps room for its items";
    RECT client;
    GetClientRect(form.Handle(), &client);
    // GetClientRect returns a rectangle with its origin at 0,0, so right and bottom are the client
    // width and height.
    EXPECT_EQ(300, client.right);
    EXPECT_EQ(200, client.bottom);
}

TEST(ControlEvents, ExceptionsOfHandlersAndTimersStopAtTheBoundary) {
    // Declared before the form so that it is destroyed after it, and errors raised while the form
    // goes away are still captured.
    CapturedErrors errors;
    Form form;
    auto* button = new Button(&form);
    button->SetParent(&form);
    button->SetBounds(8, 8, 75, 25);
    form.PublishHandler("Boom", [](Component*, EventArgs&) { throw std::runtime_error("handler failed"); });
    button->onClick = button->ResolveEvent("Boom");
    form.Show();
    // SendMessage returns after the click has been handled, so the message is already recorded on
    // the next line without pumping.
    SendMessageA(button->Handle(), BM_CLICK, 0, 0);
    ASSERT_EQ(1u, errors.messages.size());
    EXPECT_EQ("handler failed", errors.messages[0]);

    Timer timer(&form);
    int ticks = 0;
    form.PublishHandler("Tick", [&](Component*, EventArgs&) {
        // The counter goes up before the throw, so the second tick counts although it fails.
        // Waiting for a third tick proves that the timer keeps running after an exception.
        if (++ticks == 2) throw std::runtime_error("timer failed");
    });
    timer.onTimer = timer.ResolveEvent("Tick");
    timer.SetInterval(10);
    timer.SetEnabled(true);
    while (ticks < 3) HandleMessage();
    timer.SetEnabled(false);
    // One message from the button plus one from the second tick; ticks 1 and 3 add none.
    ASSERT_EQ(2u, errors.messages.size());
    EXPECT_EQ("timer failed", errors.messages[1]);
}

TEST(ControlEvents, ModalFormsEndByResultCloseAndCancelButton) {
    Form form;
    form.SetClientWidth(200);
    form.SetClientHeight(80);
    auto* ok = new Button(&form);
    auto* cancel = new Button(&form);
    ok->SetParent(&form);
    cancel->SetParent(&form);
    ok->SetBounds(8, 40, 75, 25);
    cancel->SetBounds(100, 40, 75, 25);
    ok->SetModalResult(mrOk);
    ok->SetDefault(true);
    cancel->SetModalResult(mrCancel);
    cancel->SetCancel(true);
    // Captured by reference in the handler, so changing it later changes the answer of the next
    // close query.
    bool allowClose = true;
    form.PublishHandler("CloseQuery", [&](Component*, EventArgs& args) { args.As<CloseQueryArgs>().canClose = allowClose; });
    form.onCloseQuery = form.ResolveEvent("CloseQuery");

    // The key messages are posted, not sent, so that they pass through the message loop; a sent
    // message would go straight to the button's window procedure. Closing the window is expected
    // to give the same result as the cancel button.
    const struct {
        const char* what;
        std::function<void()> act;
        int expected;
    } cases[] = {
        {"OK clicked", [&] { SendMessageA(ok->Handle(), BM_CLICK, 0, 0); }, mrOk},
        {"window closed", [&] { PostMessageA(form.Handle(), WM_CLOSE, 0, 0); }, mrCancel},
        {"Enter", [&] { PostMessageA(ok->Handle(), WM_KEYDOWN, VK_RETURN, 0); }, mrOk},
        {"Escape", [&] { PostMessageA(ok->Handle(), WM_KEYDOWN, VK_ESCAPE, 0); }, mrCancel},
    };
    for (const auto& c : cases) {
        // ShowModal does not return until the form ends, so the action has to be queued before the
        // call and run inside it.
        Queue(c.act);
        EXPECT_EQ(c.expected, form.ShowModal()) << c.what;
        EXPECT_FALSE(IsWindowVisible(form.Handle())) << c.what;
        // Gives the next case a fresh window, so no case depends on what the one before left
        // behind.
        form.RecreateWindow();
    }

    allowClose = false;
    bool stayedUp = false;
    // The sent WM_CLOSE has been answered by the time visibility is read. Closing is then allowed
    // again and OK clicked, since ShowModal would otherwise not return. Because stayedUp starts as
    // false, an action that never ran fails the test too.
    Queue([&] {
        SendMessageA(form.Handle(), WM_CLOSE, 0, 0);
        stayedUp = IsWindowVisible(form.Handle()) != FALSE;
        allowClose = true;
        SendMessageA(ok->Handle(), BM_CLICK, 0, 0);
    });
    EXPECT_EQ(mrOk, form.ShowModal());
    EXPECT_TRUE(stayedUp) << "a refused close keeps the form up";
}

TEST(ControlEvents, AWindowHookStaysWithTheControlWhenItsWindowIsMadeAgain) {
    Form form;
    form.SetClientWidth(200);
    form.SetClientHeight(100);
    auto* panel = new Panel(&form);
    auto* memo = new Memo(&form);
    panel->SetParent(&form);
    panel->SetBounds(0, 0, 200, 100);
    memo->SetParent(panel);
    memo->SetBounds(8, 8, 180, 60);
    std::vector<HWND> windows;
    // Returning true ends the handling of a message with result as its answer; returning false
    // lets it go on to the control. The handle is recorded to show that the hook ran for each
    // display.
    memo->SetWindowHook([&](UINT message, WPARAM wParam, LPARAM, LRESULT& result) {
        if (message != WM_CHAR || wParam != 'x') return false;
        windows.push_back(memo->Handle());
        result = 0;
        return true; // swallowed: the memo never sees it
    });
    int panelPaints = 0;
    panel->SetWindowHook([&](UINT message, WPARAM, LPARAM, LRESULT&) {
        if (message == WM_PAINT) ++panelPaints;
        return false;
    });
    // Each round shows the form, types x and y, then discards the window. The hook is set once
    // before the loop, so the second round works only if the control attaches it to its new
    // window. The y of round one must survive as well, which gives "yy".
    for (int display = 0; display < 2; ++display) {
        form.Show();
        SendMessageA(memo->Handle(), WM_CHAR, 'x', 0);
        SendMessageA(memo->Handle(), WM_CHAR, 'y', 0);
        // Asks for pending painting at once, as no message loop runs here to deliver it.
        UpdateWindow(form.Handle());
        form.Hide();
        form.RecreateWindow();
    }
    EXPECT_EQ("yy", memo->Text());
    ASSERT_EQ(2u, windows.size());
    // At least one paint per display; a lower bound because Windows may ask for more.
    EXPECT_GE(panelPaints, 2) << "the hook of a window of the layer's own class";
}

TEST(ControlEvents, EachEventKindHasItsOwnArguments) {
    Form form;
    bool askedWithCloseArguments = false;
    form.PublishHandler("CloseQuery", [&](Component*, EventArgs& args) {
        // Checks the dynamic type separately, so the test shows that the handler got close
        // arguments and not merely that the form refused.
        askedWithCloseArguments = dynamic_cast<CloseQueryArgs*>(&args) != nullptr;
        args.As<CloseQueryArgs>().canClose = false;
    });
    form.onCloseQuery = form.ResolveEvent("CloseQuery");
    EXPECT_FALSE(form.CloseQuery());
    EXPECT_TRUE(askedWithCloseArguments);

    // A handler that takes the arguments of another kind fails at the boundary, not with wrong data.
    CapturedErrors errors;
    auto* button = new Button(&form);
    button->SetParent(&form);
    button->SetBounds(8, 8, 75, 25);
    form.PublishHandler("Wrong", [](Component*, EventArgs& args) { args.As<KeyArgs>().key = 13; });
    button->onClick = button->ResolveEvent("Wrong");
    form.Show();
    SendMessageA(button->Handle(), BM_CLICK, 0, 0);
    // The click carries no KeyArgs, so As throws inside the handler. Just the number of errors is
    // checked, not the wording.
    EXPECT_EQ(1u, errors.messages.size());
}

TEST(Painting, DrawnControlsArePaintedByTheirParentWithTransparency) {
    Form form;
    // Without a border the client area matches the bounds, so the pixel positions below can be
    // worked out from SetBounds.
    form.SetBorderStyle(FormBorderStyle::None);
    form.SetBounds(0, 0, 240, 120);
    form.SetColor(0xFFFFFF);
    auto* banner = new Image(&form);
    banner->SetParent(&form);
    banner->SetBounds(0, 0, 240, 60);
    // Stretches the 4 by 4 picture over the whole 240 by 60 area, so a pixel there has the
    // picture's colour unless something is drawn over it.
    banner->SetStretch(true);
    banner->GetPicture().SetData(uitest::BitmapPictureData(uitest::SolidBmp(4, 4, 0x2040C0)));
    auto* over = new Label(&form);
    over->SetParent(&form);
    over->SetAutoSize(false);
    over->SetBounds(10, 10, 100, 30);
    over->SetTransparent(true);
    over->SetCaption("Over");
    auto* boxed = new Label(&form);
    boxed->SetParent(&form);
    boxed->SetAutoSize(false);
    boxed->SetBounds(120, 10, 100, 30);
    boxed->SetCaption("Boxed");
    auto* below = new Label(&form);
    below->SetParent(&form);
    below->SetBounds(10, 80, 100, 20);
    below->SetCaption("Below");
    form.Show();
    UpdateWindow(form.Handle());
    EXPECT_EQ(nullptr, over->Handle()) << "no window of its own";

    HDC dc = GetDC(form.Handle());
    // COLORREF keeps red in the lowest byte. This turns it into red-green-blue order, so 0x0000FF
    // becomes 0xFF0000 and can be compared with the colours as written in the tests.
    auto rgb = [&](int x, int y) {
        COLORREF c = GetPixel(dc, x, y);
        return static_cast<unsigned>(GetRValue(c)) << 16 | static_cast<unsigned>(GetGValue(c)) << 8 | GetBValue(c);
    };
    // The label covers x 10 to 109 and y 10 to 39, so 105,35 lies inside it near the bottom right
    // corner, clear of the short caption. The next two points fall inside and just right of the
    // box that ends at x 220.
    EXPECT_EQ(0x2040C0u, rgb(105, 35)) << "the picture shows around the transparent label's text";
    EXPECT_EQ(0xFFFFFFu, rgb(215, 35)) << "an opaque label fills its box with its colour (its parent's)";
    EXPECT_EQ(0x2040C0u, rgb(230, 35)) << "beside it, the picture";
    EXPECT_EQ(0xFFFFFFu, rgb(200, 100)) << "the form's own colour";
    bool textDrawn = false;
    // Stops at the first pixel that differs from the picture, as the exact text colour and font do
    // not matter.
    for (int x = 10; x < 60 && !textDrawn; ++x)
        for (int y = 10; y < 30 && !textDrawn; ++y) textDrawn = rgb(x, y) != 0x2040C0u;
    EXPECT_TRUE(textDrawn) << "the transparent label's text";

    // The label has no window to hide, so the parent has to repaint the area. The scan then
    // requires the full 50 by 20 block to show the picture colour.
    over->SetVisible(false);
    UpdateWindow(form.Handle());
    bool cleared = true;
    for (int x = 10; x < 60; ++x)
        for (int y = 10; y < 30; ++y) cleared = cleared && rgb(x, y) == 0x2040C0u;
    EXPECT_TRUE(cleared) << "a hidden label leaves the picture whole";
    ReleaseDC(form.Handle(), dc);
}

TEST(Painting, ButtonsDrawTheirGlyphWithTheThemedCommonControls) {
    Form form;
    form.SetBorderStyle(FormBorderStyle::None);
    form.SetBounds(0, 0, 120, 60);
    auto* button = new BitBtn(&form);
    button->SetParent(&form);
    button->SetBounds(10, 10, 100, 30);
    button->SetCaption("OK");
    // A red glyph with a white bottom-left pixel, the colour that is drawn transparent.
    std::string glyph = uitest::SolidBmp(12, 12, 0xFF0000);
    // Pixel data starts at byte 54, after the 14-byte file header and the 40-byte info header.
    // Rows are stored bottom up, so the first three bytes are the bottom-left pixel.
    glyph[54] = glyph[55] = glyph[56] = '\xFF';
    uint32_t size = static_cast<uint32_t>(glyph.size());
    // Puts the length before the bitmap as four bytes, lowest first. The upper two are fixed at
    // zero, so this holds for sizes below 65536; 486 bytes would give E6 01 00 00.
    button->Glyph().SetData(std::string{static_cast<char>(size), static_cast<char>(size >> 8), '\0', '\0'} + glyph);
    form.Show();
    UpdateWindow(form.Handle());
    HDC dc = GetDC(button->Handle());
    int red = 0;
    for (int x = 0; x < 100; ++x)
        for (int y = 0; y < 30; ++y) {
            COLORREF c = GetPixel(dc, x, y);
            // The limits allow for slight colour shifts. A 12 by 12 glyph has 144 pixels and one
            // is white, so at most 143 count at its natural size, and asking for more than 100
            // leaves some slack.
            if (GetRValue(c) > 200 && GetGValue(c) < 50 && GetBValue(c) < 50) ++red;
        }
    ReleaseDC(button->Handle(), dc);
    EXPECT_GT(red, 100) << "the glyph's red pixels";

    // The shipped engine carries the same request for the themed controls.
    HMODULE engine = LoadLibraryExA((kvt::test::OutDir() + "\\kvtstub.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(nullptr, engine);
    // Type 24 is the manifest resource and id 1 the one Windows uses when it starts a program. The
    // file is loaded as data, so none of its code runs.
    HRSRC found = FindResourceA(engine, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
    ASSERT_NE(nullptr, found);
    // Resource data has no terminating zero, so the length comes from SizeofResource. Copying it
    // into a string also keeps the text valid after FreeLibrary.
    std::string manifest(static_cast<const char*>(LockResource(LoadResource(engine, found))), SizeofResource(engine, found));
    EXPECT_NE(std::string::npos, manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""));
    FreeLibrary(engine);
}
