// The rich edit: RTF in, plain lines and RTF out, files loaded, typing reported, content kept across
// new windows.
#include "ui/controls/rich_edit.h"
#include "ui/ui_error.h"

#include "control_fixtures.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace ui;
using ctltest::Count;
using ctltest::ShownForm;
using kvt::test::TempFolder;
using kvt::test::WriteFileBytes;

namespace {

// The bold run covers just the first word, so the plain text and the formatting can be checked
// apart. Two \par marks give two lines, with no empty third one.
const char* const Licence =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\pard {\\b Licence} terms\\par Second line\\par}";

// The control gets the form as its owner, so form has to be declared before rich, whose
// initializer takes its address. The change handler is bound last, which keeps the setup calls out
// of the count.
struct Shown {
    ShownForm form{300, 200};
    RichEdit* rich = new RichEdit(&form);
    Count change;
    Shown() {
        rich->SetParent(&form);
        rich->SetBounds(8, 8, 284, 184);
        rich->SetScrollBars(ScrollStyle::Both);
        rich->onChange = change.Bind(*rich, "RichEdit1Change");
    }
};

} // namespace

TEST(RichEdits, RtfInPlainLinesAndRtfOutWithOrWithoutAWindow) {
    Shown shown;
    RichEdit& rich = *shown.rich;
    rich.SetRichText(Licence);
    EXPECT_EQ(1, shown.change.fired);
    EXPECT_EQ((std::vector<std::string>{"Licence terms", "Second line"}), rich.Lines().Lines()) << "before any window";
    shown.form.ShowNow();
    // 13 characters, a two-character line break and 11 more make 26. Comparing that prefix leaves
    // open whether the control adds a final line break.
    EXPECT_EQ("Licence terms\r\nSecond line", rich.Text().substr(0, 26));
    EXPECT_NE(std::string::npos, rich.RichText().find("\\b")) << "the bold run comes back as RTF";
    EXPECT_EQ(1, shown.change.fired) << "showing the content is no change";

    // An empty selection at 0 puts the caret before the first letter, so the typed X leads the
    // line. SendMessage returns after the message is handled, so the count can be read at once.
    SendMessageA(rich.Handle(), EM_SETSEL, 0, 0);
    SendMessageA(rich.Handle(), WM_CHAR, 'X', 0);
    EXPECT_EQ(2, shown.change.fired) << "typing fires OnChange";
    EXPECT_EQ("XLicence terms", rich.Lines()[0]);

    shown.form.Hide();
    // Recreating a hidden form leaves the control with no handle, so the next two reads must come
    // from content kept outside the window.
    shown.form.RecreateWindow();
    EXPECT_EQ(nullptr, rich.Handle());
    EXPECT_EQ("XLicence terms", rich.Lines()[0]) << "the typed text outlives the window";
    EXPECT_NE(std::string::npos, rich.RichText().find("\\b")) << "and so does the formatting";
    shown.form.ShowNow();
    EXPECT_EQ("XLicence terms", rich.Lines()[0]);
    EXPECT_EQ(2, shown.change.fired);

    rich.Lines().SetLines({"plain", "text"});
    EXPECT_EQ(3, shown.change.fired);
    // 5 + 2 + 4 characters make 11.
    EXPECT_EQ("plain\r\ntext", rich.Text().substr(0, 11));
    rich.SetPlainText(true);
    rich.SetRichText("{\\rtf1 shown as written}");
    EXPECT_EQ("{\\rtf1 shown as written}", rich.Lines()[0]) << "PlainText takes RTF as text";
}

TEST(RichEdits, FilesLoadByTheirContentAndMissingOnesNameThemselves) {
    TempFolder folder("kvtrich");
    WriteFileBytes(folder / "license.rtf", Licence);
    WriteFileBytes(folder / "readme.txt", "First\nSecond\r\nThird");
    Shown shown;
    shown.rich->LoadFromFile(folder / "license.rtf");
    EXPECT_EQ("Licence terms", shown.rich->Lines()[0]);
    shown.form.ShowNow();
    shown.rich->LoadFromFile(folder / "readme.txt");
    EXPECT_EQ((std::vector<std::string>{"First", "Second", "Third"}), shown.rich->Lines().Lines());
    // One change for each load that succeeded, the first without a window and the second with one.
    EXPECT_EQ(2, shown.change.fired);
    try {
        shown.rich->LoadFromFile(folder / "missing.rtf");
        FAIL() << "a missing file is an error";
    } catch (const UiError& error) {
        EXPECT_NE(std::string::npos, std::string(error.what()).find("missing.rtf")) << error.what();
    }
    EXPECT_EQ("First", shown.rich->Lines()[0]) << "the old text stays";
}

TEST(RichEdits, AReadOnlyTextScrollsToItsEnd) {
    Shown shown;
    std::vector<std::string> lines;
    // Eighty lines are far more than a control 184 pixels high can show, so there is something to
    // scroll.
    for (int i = 0; i < 80; ++i) lines.push_back("Line " + std::to_string(i));
    shown.rich->Lines().SetLines(lines);
    shown.rich->SetReadOnly(true);
    shown.form.ShowNow();
    HWND window = shown.rich->Handle();
    EXPECT_TRUE(GetWindowLongA(window, GWL_STYLE) & WS_VSCROLL);
    SendMessageA(window, WM_CHAR, 'X', 0);
    EXPECT_EQ("Line 0", shown.rich->Lines()[0]) << "read-only";
    SendMessageA(window, WM_VSCROLL, SB_BOTTOM, 0);
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    GetScrollInfo(window, SB_VERT, &info);
    // At the end, what lies below nPos fits in one page: with nMax 1000 and nPage 180, an nPos of
    // 821 leaves 179.
    EXPECT_LE(info.nMax - info.nPos, static_cast<int>(info.nPage)) << "the end of the text is in view";
}
