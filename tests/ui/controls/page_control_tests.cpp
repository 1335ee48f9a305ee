// Tab pages switched with the mouse on their tabs, and the page a dialog stores as active.
#include "ui/controls/buttons.h"
#include "ui/controls/page_controls.h"
#include "ui/ui_error.h"

#include "control_fixtures.h"

#include <gtest/gtest.h>

using namespace ui;
using ctltest::Count;
using ctltest::ShownForm;

namespace {

// Drives a three-page tab control through its native window and checks the active sheet, the
// events and the visible child windows along the way. The fixture builds and shows the form with
// the second sheet's tab hidden and the handlers already bound; the test then clicks tabs, vetoes
// a change, sets properties by name, reorders pages and frees the active one. The steps build on
// each other, so the expected counts and positions hold only in this order.
struct Pages {
    // Declared first because the initialiser of pages already takes its address.
    ShownForm form{360, 240};
    PageControl* pages = new PageControl(&form);
    TabSheet* sheets[3];
    Button* buttons[3];
    Count change, changing;
    Pages() {
        pages->SetName("PageControl1");
        pages->SetParent(&form);
        pages->SetBounds(8, 8, 344, 224);
        const char* captions[] = {"General", "Hidden", "Advanced"};
        for (int i = 0; i < 3; ++i) {
            sheets[i] = new TabSheet(&form);
            sheets[i]->SetName("TabSheet" + std::to_string(i + 1));
            sheets[i]->SetCaption(captions[i]);
            sheets[i]->SetParent(pages);
            buttons[i] = new Button(&form);
            buttons[i]->SetParent(sheets[i]);
            buttons[i]->SetBounds(10, 10, 75, 25);
        }
        sheets[1]->SetTabVisible(false);
        pages->onChange = change.Bind(*pages, "PageControl1Change");
        pages->onChanging = changing.Bind(*pages, "PageControl1Changing");
        form.ShowNow();
    }
    // Takes the position among the tabs shown, not the sheet number: with the second sheet hidden,
    // tab 1 is sheets[2]. A failing assertion leaves this function only, not the test that called
    // it.
    void ClickTab(int tab) {
        RECT rc{};
        ASSERT_TRUE(SendMessageA(pages->Handle(), TCM_GETITEMRECT, static_cast<WPARAM>(tab), reinterpret_cast<LPARAM>(&rc)));
        ctltest::ClickAt(pages->Handle(), (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    }
};

} // namespace

TEST(PageControls, ClickingATabShowsItsSheetAndFiresTheEvents) {
    Pages p;
    EXPECT_EQ(p.sheets[0], p.pages->ActivePage()) << "the first page with a tab starts active";
    EXPECT_EQ(2, SendMessageA(p.pages->Handle(), TCM_GETITEMCOUNT, 0, 0)) << "a sheet without TabVisible has no tab";
    EXPECT_TRUE(IsWindowVisible(p.buttons[0]->Handle()));
    EXPECT_FALSE(IsWindowVisible(p.buttons[2]->Handle()));

    p.ClickTab(1);
    EXPECT_EQ(p.sheets[2], p.pages->ActivePage()) << "the second tab belongs to the third sheet";
    EXPECT_EQ(1, p.pages->TabIndex());
    EXPECT_EQ(1, p.changing.fired);
    EXPECT_EQ(1, p.change.fired);
    EXPECT_TRUE(IsWindowVisible(p.buttons[2]->Handle()));
    EXPECT_FALSE(IsWindowVisible(p.buttons[0]->Handle()));
    RECT sheet, display = p.pages->DisplayRect();
    GetWindowRect(p.sheets[2]->Handle(), &sheet);
    // Two points are converted because a RECT is its top-left and bottom-right corner; afterwards
    // both rectangles are in the page control's client coordinates.
    MapWindowPoints(nullptr, p.pages->Handle(), reinterpret_cast<POINT*>(&sheet), 2);
    EXPECT_EQ(display.left, sheet.left);
    EXPECT_EQ(display.top, sheet.top);
    EXPECT_GT(sheet.top, 10) << "the sheet starts below the tabs";

    // The changing event runs before the switch and can refuse it; the change count then stays at
    // 1, and the native selection has to stay on tab 1 too.
    p.changing.inspect = [](EventArgs& args) { args.As<ChangingArgs>().allowChange = false; };
    p.ClickTab(0);
    EXPECT_EQ(p.sheets[2], p.pages->ActivePage()) << "OnChanging kept the page";
    EXPECT_EQ(1, p.change.fired);
    EXPECT_EQ(1, SendMessageA(p.pages->Handle(), TCM_GETCURSEL, 0, 0));

    p.changing.inspect = nullptr;
    SetPropertyText(*p.pages, *FindProperty(*p.pages, "ActivePage"), "tabsheet1");
    EXPECT_EQ(p.sheets[0], p.pages->ActivePage());
    EXPECT_EQ(0, SendMessageA(p.pages->Handle(), TCM_GETCURSEL, 0, 0));
    EXPECT_EQ(1, p.change.fired) << "a page set from code fires nothing";
    EXPECT_EQ("TabSheet1", GetPropertyText(*p.pages, *FindProperty(*p.pages, "ActivePage")));
    // The name belongs to an existing component, but one that is not a sheet of this control.
    EXPECT_THROW(SetPropertyText(*p.pages, *FindProperty(*p.pages, "ActivePage"), "PageControl1"), UiError);

    SetPropertyText(*p.sheets[1], *FindProperty(*p.sheets[1], "TabVisible"), "True");
    // The order becomes Advanced, General, Hidden. The active page stays TabSheet1, which is why
    // the tab index checked below is 1 and no longer 0.
    SetPropertyText(*p.sheets[2], *FindProperty(*p.sheets[2], "PageIndex"), "0");
    EXPECT_EQ(0, p.sheets[2]->PageIndex());
    EXPECT_EQ(3, SendMessageA(p.pages->Handle(), TCM_GETITEMCOUNT, 0, 0));
    char text[32] = {0};
    TCITEMA item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    SendMessageA(p.pages->Handle(), TCM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    EXPECT_STREQ("Advanced", text) << "the moved page's tab comes first";
    EXPECT_EQ(1, p.pages->TabIndex());

    delete p.sheets[0];
    EXPECT_EQ(p.sheets[2], p.pages->ActivePage()) << "a freed active sheet hands over to the first page";
    EXPECT_EQ(2, p.pages->PageCount());
    EXPECT_EQ(2, SendMessageA(p.pages->Handle(), TCM_GETITEMCOUNT, 0, 0)) << "and takes its tab along";
    EXPECT_TRUE(IsWindowVisible(p.sheets[2]->Handle()));
}
