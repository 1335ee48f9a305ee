// The feature tree and the feature check list: the component lists filled into real controls, and the
// user's check marks going back into the component selection.
#include "dialogs/component_views.h"
#include "script/components.h"
#include "ui/form.h"

#include <gtest/gtest.h>

using namespace ui;

namespace {

// Fills a tree and a check list from three script components and sends the user's check marks back
// into the component states. The components are kept outside the fixture, in state that outlives a
// test, so they are cleared before and after each one. Their indexes follow the order of
// definition, Tools 0, Tools\Editor 1 and Docs 2, and the last argument is the state a component
// starts with.
struct ComponentsFixture : ::testing::Test {
    void SetUp() override {
        ClearComponents();
        DefineComponent("Tools", "The tools", true);
        DefineComponent("Tools\\Editor", "An editor", false);
        DefineComponent("Docs", "Manuals", false);
    }
    void TearDown() override { ClearComponents(); }
};

// The rectangle comes back in client coordinates, the same space in which the mouse messages below
// take their position.
RECT ItemRect(HWND list, int index) {
    RECT rc{};
    SendMessageA(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&rc));
    return rc;
}

} // namespace

TEST_F(ComponentsFixture, TheFeatureTreeShowsComponentsAsNodesOfTheShownTree) {
    Form form;
    auto* tree = new TreeView(&form);
    tree->SetParent(&form);
    tree->SetBounds(0, 0, 200, 200);
    form.Show();
    dialogs::ComponentTree view(*tree);
    FillComponentTree(view);
    FillComponentTree(view); // filling again starts from an empty tree
    // The backslash makes Editor a child of Tools, so three components give two top-level nodes.
    ASSERT_EQ(2u, tree->Items().TopLevel().size());
    TreeNode* tools = tree->Items().TopLevel()[0].get();
    EXPECT_EQ("Tools", tools->Text());
    EXPECT_EQ(1, tools->ImageIndex()) << "selected";
    ASSERT_EQ(1u, tools->Children().size());
    EXPECT_EQ("Editor", tools->Children()[0]->Text());
    EXPECT_EQ(0, tools->Children()[0]->ImageIndex());
    // Editor is defined second, so its index is 1 and the node stores 2.
    EXPECT_EQ(2, tools->Children()[0]->Data()) << "the component's index + 1";
    HWND window = tree->Handle();
    EXPECT_EQ(3, static_cast<int>(SendMessageA(window, TVM_GETCOUNT, 0, 0))) << "the window holds every node";
}

TEST_F(ComponentsFixture, TheUsersCheckMarksBecomeTheComponentSelection) {
    Form form;
    auto* box = new CheckListBox(&form);
    box->SetParent(&form);
    box->SetBounds(0, 0, 200, 100);
    int clickChecks = 0;
    form.PublishHandler("CheckListBox1ClickCheck", [&](Component*, EventArgs&) {
        ++clickChecks;
        dialogs::ComponentCheckList view(*box);
        ApplyComponentChecks(view);
    });
    box->onClickCheck = box->ResolveEvent("CheckListBox1ClickCheck");
    form.Show();
    dialogs::ComponentCheckList view(*box);
    FillComponentCheckList(view);
    EXPECT_EQ((std::vector<std::string>{"Tools", "Docs"}), box->Items().Lines()) << "top-level components only";
    EXPECT_TRUE(box->Checked(0));
    EXPECT_FALSE(box->Checked(1));

    // Each click flips one item: Tools goes from checked to unchecked and Docs the other way. The
    // handler runs once for each, which gives the count of two.
    for (int index : {0, 1}) {
        RECT rc = ItemRect(box->Handle(), index);
        LPARAM at = MAKELPARAM(rc.left + 5, (rc.top + rc.bottom) / 2);
        SendMessageA(box->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageA(box->Handle(), WM_LBUTTONUP, 0, at);
    }
    EXPECT_EQ(2, clickChecks);
    EXPECT_FALSE(GetComponentState("Tools"));
    EXPECT_FALSE(GetComponentState("Tools\\Editor")) << "a sub-component follows its item";
    EXPECT_TRUE(GetComponentState("Docs"));
}
