// The HTML viewer as a user meets it: a page with a title, text, a list, a link and a picture in a
// window, links clicked with the mouse, the meta refresh reported, scrolling, broken input.
#include "ui/application.h"
#include "ui/form.h"
#include "ui/html/html_viewer.h"
#include "ui/ui_error.h"

#include "test_support.h"
#include "ui_fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace ui;
using kvt::test::TempFolder;
using kvt::test::WriteFileBytes;

namespace {

// The first test reads its expectations out of this text: the refresh content gives a delay of 3
// and the address page2.htm, and the bracketed alt texts mark the two pictures that cannot be
// drawn. Changing a heading, link or alt text here means changing the strings the tests search
// for.
const char* const IndexPage =
    "<html><head><title>Welcome to Setup</title>"
    "<meta http-equiv=\"refresh\" content=\"3; url=page2.htm\"></head><body>"
    "<h1>Kovalta Setup</h1>"
    "<p>This wizard installs <b>Kovalta</b> on your <i>computer</i>. Read the <u>notes</u> first.</p>"
    "<ul><li>Fast installation</li><li>Clean removal</li></ul>"
    "<p><img src=\"images/logo.bmp\" alt=\"logo\"> <a href=\"page2.htm\">Release notes</a>"
    " &middot; <a href=\"http://example.invalid/\">Web site</a></p>"
    "<p><img src=\"http://example.invalid/remote.png\" alt=\"[remote]\"><img src=\"broken.png\" alt=\"[broken]\"></p>"
    "</body></html>";

// The folder is a member, so the files exist as long as the Page does. Tests create it before
// loading and keep it alive, because links and pictures are looked up beside the loaded page.
struct Page {
    TempFolder folder{"kvthtml"};
    Page() {
        // The subfolder is made before logo.bmp is written into it.
        CreateDirectoryA((folder / "images").c_str(), nullptr);
        WriteFileBytes(folder / "index.htm", IndexPage);
        // The title differs from the index page's, so DocumentTitle tells which of the two pages
        // is loaded.
        WriteFileBytes(folder / "page2.htm", "<title>Release Notes</title><p>Second page</p>");
        WriteFileBytes(folder / "images/logo.bmp", uitest::SolidBmp(48, 48, 0x3060C0));
        // The file exists and starts like a PNG but holds no picture, which is a different case
        // from a file that is absent. The letter P is no hex digit, so the \x89 escape ends before
        // it.
        WriteFileBytes(folder / "broken.png", "\x89PNG not really");
    }
};

// The form is declared before the viewer because the viewer's constructor takes the form's
// address. The form is not shown here: tests first connect their handlers and then call Show.
struct Shown {
    Form form;
    HTMLViewer* viewer;
    Shown() : viewer(new HTMLViewer(&form)) {
        form.SetClientWidth(420);
        form.SetClientHeight(300);
        viewer->SetParent(&form);
        viewer->SetBounds(8, 8, 404, 284);
        viewer->SetDefFontName("Arial");
        viewer->SetDefFontSize(10);
    }
};

// The centre of the first fragment of a link, in the viewer's client coordinates.
bool LinkPoint(HTMLViewer& viewer, const std::string& text, LPARAM& point) {
    // Fragments are placed in page coordinates, so the scroll position is taken off to get a point
    // in the window: a fragment at y 40, 16 high, with the page scrolled by 30, gives 40 + 8 - 30
    // = 18. The text must lie within one fragment, which is why callers pass a single word where a
    // link could be split. On false the point is left as it was.
    for (const html::Fragment& f : viewer.PageLayout().fragments) {
        if (f.style.link >= 0 && f.text.find(text) != std::string::npos) {
            point = MAKELPARAM(f.x + f.width / 2, f.y + f.height / 2 - viewer.ScrollPosition());
            return true;
        }
    }
    return false;
}

// The messages are sent, not posted, so whatever the viewer does in answer to the click has
// happened when this returns.
void Click(HWND window, LPARAM point) {
    SendMessageA(window, WM_MOUSEMOVE, 0, point);
    SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, point);
    SendMessageA(window, WM_LBUTTONUP, 0, point);
}

} // namespace

TEST(HtmlViewer, ShowsAPageAndReportsItsRefresh) {
    Page page;
    Shown shown;
    HTMLViewer& viewer = *shown.viewer;
    // The delay starts at -1, so the 3 checked below can only have come from the handler.
    struct {
        int fired = 0, delay = -1;
        std::string url, currentFile;
    } refresh;
    // The order matters: the handler is published under its name, ResolveEvent finds it by that
    // name, and only then is the page loaded. Loading first would let the refresh go by with
    // nobody listening.
    shown.form.PublishHandler("htmlLite1MetaRefresh", [&](Component* sender, EventArgs& args) {
        ++refresh.fired;
        refresh.delay = args.As<MetaRefreshArgs>().delay;
        refresh.url = args.As<MetaRefreshArgs>().url;
        // Recorded inside the handler, since reading CurrentFile after the load would not show
        // what it was at the moment of the event.
        refresh.currentFile = static_cast<HTMLViewer*>(sender)->CurrentFile();
    });
    viewer.onMetaRefresh = viewer.ResolveEvent("htmlLite1MetaRefresh");
    shown.form.Show();
    viewer.LoadFromFile(page.folder / "index.htm");
    ProcessMessages();

    EXPECT_EQ("Welcome to Setup", viewer.DocumentTitle());
    shown.form.SetCaption(viewer.DocumentTitle()); // as the dialog does with a new page
    EXPECT_EQ(page.folder / "index.htm", viewer.CurrentFile());
    EXPECT_EQ(1, refresh.fired);
    EXPECT_EQ(3, refresh.delay);
    EXPECT_EQ("page2.htm", refresh.url);
    EXPECT_EQ(viewer.CurrentFile(), refresh.currentFile) << "the page is current when its refresh is reported";
    EXPECT_EQ(page.folder / "index.htm", viewer.CurrentFile()) << "a refresh is only reported, never followed";

    int images = 0;
    std::string texts;
    for (const html::Fragment& f : viewer.PageLayout().fragments) {
        if (f.kind == html::FragmentKind::Image) {
            ++images;
            // The img tag gives no size, so the width is that of the 48 by 48 bitmap.
            EXPECT_EQ(48, f.width);
        }
        // The bar keeps neighbouring fragments from joining into a phrase that the page never
        // shows as one piece. It also means a phrase searched for below must lie within a single
        // fragment.
        texts += f.text + "|";
    }
    EXPECT_EQ(1, images) << "the local picture; the remote and the broken one show their text";
    for (const char* shownText : {"Kovalta Setup", "Fast installation", "Release notes", "[remote]", "[broken]"})
        EXPECT_NE(std::string::npos, texts.find(shownText)) << shownText << " in " << texts;

    // Without the variable this is skipped. A value of 5000 keeps the window alive for about five
    // seconds, with messages still handled so that it paints; text that is not a number counts as
    // 0 and ends the wait at once.
    if (const char* hold = std::getenv("KVT_HOLD_MS")) { // the screenshot tool looks at the window meanwhile
        DWORD until = GetTickCount() + static_cast<DWORD>(std::atoi(hold));
        while (GetTickCount() < until) {
            ProcessMessages();
            Sleep(20);
        }
    }

    // The same page fired its refresh above, so the only difference here is the loading state. The
    // count is read after Loaded, which shows that the event is dropped and not merely put off.
    viewer.BeginLoading();
    viewer.LoadFromFile(page.folder / "index.htm");
    viewer.Loaded();
    EXPECT_EQ(1, refresh.fired) << "no event while the dialog loads";
}

TEST(HtmlViewer, HotSpotClicksGoToTheDialogFirst) {
    Page page;
    Shown shown;
    HTMLViewer& viewer = *shown.viewer;
    std::vector<std::string> clicked;
    // The handler captures this by reference, so the test changes the dialog's answer between
    // clicks without publishing a new handler.
    bool handle = true;
    shown.form.PublishHandler("htmlLite1HotSpotClick", [&](Component*, EventArgs& args) {
        clicked.push_back(args.As<HotSpotArgs>().url);
        args.As<HotSpotArgs>().handled = handle;
    });
    viewer.onHotSpotClick = viewer.ResolveEvent("htmlLite1HotSpotClick");
    shown.form.Show();
    viewer.LoadFromFile(page.folder / "index.htm");
    ProcessMessages();
    HWND window = viewer.Handle();

    LPARAM notes = 0, web = 0;
    // Both points are worked out once and reused. That holds because the index page stays loaded
    // and unscrolled until the last click.
    ASSERT_TRUE(LinkPoint(viewer, "Release", notes));
    ASSERT_TRUE(LinkPoint(viewer, "Web", web));
    Click(window, notes);
    ASSERT_EQ(1u, clicked.size());
    EXPECT_EQ("page2.htm", clicked[0]);
    EXPECT_EQ(page.folder / "index.htm", viewer.CurrentFile()) << "handled by the dialog: the viewer stays";

    // From here on the handler reports the click but leaves it to the viewer.
    handle = false;
    Click(window, web);
    ASSERT_EQ(2u, clicked.size());
    EXPECT_EQ("http://example.invalid/", clicked[1]);
    EXPECT_EQ(page.folder / "index.htm", viewer.CurrentFile()) << "the viewer opens nothing remote";

    // Press and release are sent separately, not through Click, so that they can land on different
    // points.
    SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, notes);
    SendMessageA(window, WM_LBUTTONUP, 0, MAKELPARAM(1, 1));
    EXPECT_EQ(2u, clicked.size()) << "pressed on the link, released elsewhere: no click";

    // The relative address is resolved against the folder of the current page, so page2.htm is
    // found beside index.htm.
    Click(window, notes);
    EXPECT_EQ(3u, clicked.size());
    EXPECT_EQ(page.folder / "page2.htm", viewer.CurrentFile()) << "not handled: the viewer opens the local page";
    EXPECT_EQ("Release Notes", viewer.DocumentTitle());

    // A plain name is joined to the current page's folder. In the next case the file: prefix goes,
    // %20 becomes a space and the slash a backslash, giving "my docs\a.wav" in that folder.
    EXPECT_EQ(page.folder / "setup.exe", viewer.ExpandFileName("setup.exe"));
    EXPECT_EQ(page.folder / "my docs\\a.wav", viewer.ExpandFileName("file:my%20docs/a.wav"));
    // An absolute file address replaces the folder altogether, and the bar in C| is read as the
    // drive's colon.
    EXPECT_EQ("C:\\x.txt", viewer.ExpandFileName("file:///C|/x.txt"));
    // An empty result means the address names no local file the viewer will use. That covers other
    // schemes and network shares, with either kind of slash.
    EXPECT_EQ("", viewer.ExpandFileName("mailto:someone@example.invalid"));
    EXPECT_EQ("", viewer.ExpandFileName("\\\\server\\share\\page.htm"));
    EXPECT_EQ("", viewer.ExpandFileName("//server/share/page.htm"));
    // %00 stands for a NUL character, where a C string ends: decoded, the name would read as
    // setup.exe although it appears to end in .htm. The result is therefore empty.
    EXPECT_EQ("", viewer.ExpandFileName("setup.exe%00.htm"));
}

TEST(HtmlViewer, LongPagesScrollAndAnchorsJump) {
    Shown shown;
    HTMLViewer& viewer = *shown.viewer;
    std::string text = "<p><a href=\"#end\">to the end</a></p>";
    // Two hundred paragraphs make the page many times taller than the 284 pixel viewer. The limit
    // of 2000 asks for just over ten pixels a paragraph, so it does not depend on exact font
    // metrics.
    for (int i = 0; i < 200; ++i) text += "<p>Paragraph " + std::to_string(i) + "</p>";
    text += "<p><a name=\"end\">The end</a></p>";
    shown.form.Show();
    viewer.LoadFromString(text);
    ProcessMessages();
    EXPECT_GT(viewer.ContentHeight(), 2000);
    SendMessageA(viewer.Handle(), WM_VSCROLL, SB_PAGEDOWN, 0);
    EXPECT_GT(viewer.ScrollPosition(), 200);
    // The viewer keeps its own scroll position, so the window's scroll bar is read separately to
    // check that the two agree. GetScrollInfo needs cbSize filled in first.
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_POS;
    GetScrollInfo(viewer.Handle(), SB_VERT, &info);
    EXPECT_EQ(viewer.ScrollPosition(), info.nPos);
    // Going back to the top also brings the first paragraph's link into the window, where the
    // click below needs it.
    SendMessageA(viewer.Handle(), WM_KEYDOWN, VK_HOME, 0);
    EXPECT_EQ(0, viewer.ScrollPosition());

    LPARAM toEnd = 0;
    ASSERT_TRUE(LinkPoint(viewer, "to the end", toEnd));
    Click(viewer.Handle(), toEnd);
    EXPECT_GT(viewer.ScrollPosition(), 2000) << "a link to an anchor scrolls there";
}

TEST(HtmlViewer, BadInputGivesAClearErrorOrASensibleDisplay) {
    TempFolder folder("kvthtml");
    Shown shown;
    HTMLViewer& viewer = *shown.viewer;
    shown.form.Show();
    try {
        viewer.LoadFromFile(folder / "missing.htm");
        // ADD_FAILURE records the failure and goes on, so the other kinds of input are still
        // tried.
        ADD_FAILURE() << "no error for a missing page";
    } catch (const UiError& error) {
        EXPECT_NE(std::string::npos, std::string(error.what()).find("missing.htm")) << error.what();
    }
    // The text holds 300,000 tags that are never closed, a single word of 2 MiB with no place to
    // break, a character reference one past the last Unicode code point (10FFFF), and a picture on
    // a network share. The viewer may cut such a page short, and says so through truncated, but
    // must still lay something out.
    std::string hostile;
    for (int i = 0; i < 100000; ++i) hostile += "<ul><b><a href=x>";
    hostile += std::string(2 * 1024 * 1024, 'x') + "&amp;&#x110000;<img src=\"\\\\server\\share\\x.png\" alt=unc>";
    WriteFileBytes(folder / "hostile.htm", hostile);
    viewer.LoadFromFile(folder / "hostile.htm");
    ProcessMessages();
    EXPECT_TRUE(viewer.Document().truncated);
    EXPECT_GT(viewer.ContentHeight(), 0);

    // Only at full width does this picture need the scroll bar, which then narrows the page and shrinks it.
    WriteFileBytes(folder / "wide.bmp", uitest::SolidBmp(100, 73, 0x808080));
    // If the picture keeps its proportions, a width of 380 would give heights of 266, 277 and 289,
    // on both sides of the viewer's 284. The layout has to settle in each case and not swing
    // between having the bar and not having it.
    for (int height : {700, 730, 760}) {
        // A page loaded from a string has no file of its own, so the folder is passed for wide.bmp
        // to be found in.
        viewer.LoadFromString("<img src=wide.bmp width=1000 height=" + std::to_string(height) + ">", folder.path());
        ProcessMessages();
        EXPECT_GT(viewer.ContentHeight(), 250) << height;
    }

    // This is plain text without tags or a folder. The file name and title must come out empty,
    // with nothing left over from the pages loaded before.
    viewer.LoadFromString("Add an index.htm file to your project to display it here, along with any other additional "
                          "support/linked files.");
    ProcessMessages();
    EXPECT_EQ("", viewer.CurrentFile());
    EXPECT_EQ("", viewer.DocumentTitle());
    EXPECT_GE(viewer.PageLayout().fragments.size(), 2u) << "the placeholder wraps in the window";
}

TEST(HtmlViewer, PublishedPropertiesRoundTripAsText) {
    Form form;
    // The form is never shown, so the properties are set and read without a window.
    auto* viewer = new HTMLViewer(&form);
    EXPECT_TRUE(viewer->Is("THTMLViewer"));
    EXPECT_TRUE(viewer->Is("TWinControl"));
    // The samples cover enumerations, colours, strings, numbers, booleans and a set. Each text
    // must be spelled just as GetPropertyText writes it, for example with no space after the comma
    // in the set.
    const struct {
        const char* property;
        const char* text;
    } cases[] = {
        {"BorderStyle", "htSingle"},     {"DefBackground", "clWindow"}, {"DefFontName", "Tahoma"},
        {"DefFontSize", "9"},            {"DefHotSpotColor", "clRed"},  {"MarginWidth", "4"},
        {"ScrollBars", "ssVertical"},    {"ViewImages", "False"},       {"htOptions", "[htNoLinkUnderline,htShowVScroll]"},
        {"CharSet", "ANSI_CHARSET"},     {"NoSelect", "True"},          {"HistoryMaxCount", "2"},
    };
    for (const auto& c : cases) {
        const PropInfo* property = FindProperty(*viewer, c.property);
        // A missing property stops the test here, because the pointer is dereferenced on the next
        // line.
        ASSERT_TRUE(property) << c.property;
        SetPropertyText(*viewer, *property, c.text);
        EXPECT_EQ(c.text, GetPropertyText(*viewer, *property)) << c.property;
    }
    EXPECT_THROW(SetPropertyText(*viewer, *FindProperty(*viewer, "ScrollBars"), "ssDiagonal"), UiError);
}
