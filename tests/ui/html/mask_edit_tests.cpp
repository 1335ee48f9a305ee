// The masked edit as a user meets it: keys typed into its window, values set by the dialog, events.
#include "ui/application.h"
#include "ui/controls/mask_edit.h"
#include "ui/form.h"
#include "ui/ui_error.h"

#include <gtest/gtest.h>

using namespace ui;

namespace {

// The form comes before the edit, whose constructor takes its address. The handlers are connected
// before a test sets a mask or a value, so changes counts from the very first one. They capture
// this, so a Shown must stay where it was made.
struct Shown {
    Form form;
    MaskEdit* edit;
    int changes = 0;
    std::vector<int> keysUp;
    Shown() : edit(new MaskEdit(&form)) {
        form.SetClientWidth(200);
        form.SetClientHeight(60);
        edit->SetParent(&form);
        edit->SetBounds(8, 8, 150, 21);
        form.PublishHandler("MaskEdit1Change", [this](Component*, EventArgs&) { ++changes; });
        form.PublishHandler("MaskEdit1KeyUp", [this](Component*, EventArgs& args) { keysUp.push_back(args.As<KeyArgs>().key); });
        edit->onChange = edit->ResolveEvent("MaskEdit1Change");
        edit->onKeyUp = edit->ResolveEvent("MaskEdit1KeyUp");
    }
    // Sends characters without key-down or key-up messages, so keysUp stays empty while typing.
    // The cast keeps characters above 127 from being sign-extended into negative values.
    void Type(const std::string& keys) {
        for (char c : keys) {
            SendMessageA(edit->Handle(), WM_CHAR, static_cast<unsigned char>(c), 1);
            ProcessMessages();
        }
    }
    // Reads what the window displays, with the mask's blanks as underscores, where Text gives the
    // stored value.
    std::string WindowText() const {
        char buffer[256] = {0};
        GetWindowTextA(edit->Handle(), buffer, sizeof buffer);
        return buffer;
    }
};

} // namespace

TEST(MaskEdit, TypedKeysFillTheMask) {
    Shown shown;
    MaskEdit& edit = *shown.edit;
    // The mask has three parts: the pattern, 0 for leaving literals out of the value, and the
    // character shown for a blank. So the window can show "(555) 123-____" while Text is "555123".
    edit.SetEditMask("(999) 000-0000;0;_");
    shown.form.Show();
    SetFocus(edit.Handle());
    // Puts the caret at the very start, so typing begins at the first position whatever taking the
    // focus has selected.
    SendMessageA(edit.Handle(), EM_SETSEL, 0, 0);
    EXPECT_EQ("(___) ___-____", shown.WindowText());

    // Seven keys are typed and six are taken, so there are six changes: the refused x fires
    // nothing.
    shown.Type("555x123");
    EXPECT_EQ("(555) 123-____", shown.WindowText()) << "the letter was refused, literals stepped over";
    EXPECT_EQ("555123", edit.Text());
    EXPECT_EQ(6, shown.changes);
    EXPECT_EQ(1, edit.SelLength()) << "the next position is shown selected";
    EXPECT_FALSE(edit.IsComplete());

    // Backspace empties the last filled position, the 3, so the digits typed next begin with 3
    // again.
    shown.Type("\b");
    EXPECT_EQ("(555) 12_-____", shown.WindowText());
    shown.Type("34567");
    EXPECT_EQ("(555) 123-4567", shown.WindowText());
    EXPECT_EQ("5551234567", edit.Text());
    EXPECT_EQ(0, edit.SelLength()) << "a filled mask leaves nothing selected (the dialog moves on)";
    EXPECT_TRUE(edit.IsComplete());
    shown.Type("9");
    EXPECT_EQ("(555) 123-4567", shown.WindowText()) << "a full mask takes no more";

    SendMessageA(edit.Handle(), WM_KEYUP, '7', 0);
    ASSERT_EQ(1u, shown.keysUp.size());
    EXPECT_EQ('7', shown.keysUp[0]);

    // Positions 1 to 3 are the three digits after the opening bracket. Once cleared they are held
    // as spaces, so the value keeps its ten characters and the remaining digits keep their places.
    SendMessageA(edit.Handle(), EM_SETSEL, 1, 4);
    SendMessageA(edit.Handle(), WM_KEYDOWN, VK_DELETE, 0);
    EXPECT_EQ("(___) 123-4567", shown.WindowText()) << "delete clears the selected positions, literals stay";
    EXPECT_EQ("   1234567", edit.Text());
}

TEST(MaskEdit, ValuesFromTheDialogAndEventRules) {
    Shown shown;
    MaskEdit& edit = *shown.edit;
    EXPECT_TRUE(edit.Is("TMaskEdit"));
    EXPECT_TRUE(edit.Is("TCustomEdit"));
    EXPECT_FALSE(edit.Is("TEdit")) << "a masked edit is not a TEdit";

    SetPropertyText(edit, *FindProperty(edit, "EditMask"), "AAAAA-AAAAA;0;_");
    EXPECT_EQ(0, shown.changes) << "an empty edit given a mask keeps its empty value";
    // With 1 in the second part the dash belongs to the value, which therefore turns from empty
    // into five spaces, a dash and five spaces. The > at the front makes the letters upper case,
    // as the next value shows.
    SetPropertyText(edit, *FindProperty(edit, "EditMask"), ">AAAAA-AAAAA;1;_");
    EXPECT_EQ(1, shown.changes) << "a mask that saves its literals puts them into the value";
    EXPECT_EQ("     -     ", edit.Text());
    SetPropertyText(edit, *FindProperty(edit, "Text"), "abcde-fghij");
    EXPECT_EQ(2, shown.changes);
    EXPECT_EQ("ABCDE-FGHIJ", GetPropertyText(edit, *FindProperty(edit, "Text")));
    edit.SetText("ABCDE-FGHIJ");
    EXPECT_EQ(2, shown.changes) << "the same value again changes nothing";

    shown.form.Show();
    EXPECT_EQ("ABCDE-FGHIJ", shown.WindowText()) << "a new window shows the stored text";
    // Five characters fill the first group. The remaining blanks are spaces in Text but
    // underscores in the window and in EditText. This is the third change, the count the loading
    // check below relies on.
    edit.SetText("12345");
    EXPECT_EQ("12345-_____", shown.WindowText());
    EXPECT_EQ("12345-     ", edit.Text());
    EXPECT_EQ("12345-_____", GetPropertyText(edit, *FindProperty(edit, "EditText")));

    // The value really does change here, as the next check on Text shows; only the event is held
    // back.
    edit.BeginLoading();
    edit.SetText("99999");
    edit.Loaded();
    EXPECT_EQ(3, shown.changes) << "no event while the dialog loads";

    SetPropertyText(edit, *FindProperty(edit, "EditMask"), "");
    EXPECT_EQ("99999-     ", edit.Text()) << "without a mask the value stays as text";
    // An edit control limits a selection beyond its text to the end, so the z is appended to the
    // 11 characters.
    SendMessageA(edit.Handle(), EM_SETSEL, 100, 100);
    shown.Type("z");
    EXPECT_EQ("99999-     z", edit.Text()) << "and typing is plain";
    // The new letter case applies to the text already there, not just to what is typed later.
    SetPropertyText(edit, *FindProperty(edit, "CharCase"), "ecUpperCase");
    EXPECT_EQ("99999-     Z", edit.Text()) << "an edit without a mask takes its letter case";
    EXPECT_THROW(SetPropertyText(edit, *FindProperty(edit, "CharCase"), "ecTitle"), UiError);
}
