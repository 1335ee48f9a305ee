// The check list box and the tree view, read from a dialog file and driven through window messages the
// way a user's clicks and keys arrive.
#include "ui/controls/check_list_box.h"
#include "ui/controls/dialog_classes.h"
#include "ui/controls/tree_view.h"
#include "ui/form.h"
#include "ui/form_loader.h"
#include "ui/ui_error.h"

#include "test_support.h"
#include "ui_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

using namespace ui;
using kvt::test::TempFolder;

namespace {

// Stands in for a dialog's code. Handlers are published in the constructor, before the loader
// looks for their names, and each run adds to calls, so an empty map means that no event has
// fired.
struct DialogForm : Form {
    std::map<std::string, int> calls;
    std::string lastChangedNode;
    std::string selectedAtMouseUp;
    DialogForm() {
        for (const char* name : {"CheckListBox1Click", "CheckListBox1ClickCheck", "TreeView1KeyUp"})
            PublishHandler(name, [this, name](Component*, EventArgs&) { ++calls[name]; });
        // The selection is noted while the handler runs, because looking after the click would
        // hide a selection that came too late.
        PublishHandler("TreeView1MouseUp", [this](Component* sender, EventArgs&) {
            ++calls["TreeView1MouseUp"];
            auto* tree = dynamic_cast<TreeView*>(sender);
            selectedAtMouseUp = tree && tree->Selected() ? tree->Selected()->Text() : "";
        });
        // The changed node may be null, in which case the name recorded is empty.
        PublishHandler("TreeView1Change", [this](Component*, EventArgs& args) {
            ++calls["TreeView1Change"];
            TreeNode* node = args.As<TreeNodeArgs>().node;
            lastChangedNode = node ? node->Text() : "";
        });
        PublishHandler("TreeView1Expanding", [this](Component*, EventArgs& args) {
            ++calls["TreeView1Expanding"];
            // Children on demand: the node "Later" gets its two only when it opens.
            TreeNode* node = args.As<TreeExpandArgs>().node;
            // The check for existing children keeps a second opening from adding First and Second
            // again.
            if (node->Text() == "Later" && node->Children().empty())
                for (const char* text : {"First", "Second"}) node->Tree().Items().Add(node, text);
        });
    }
};

// Writes the four bytes lowest first: 5 becomes 05 00 00 00. The value goes through an unsigned
// type before it is shifted, so -1 gives four FF bytes.
std::string Int32(int32_t v) {
    std::string out;
    for (int i = 0; i < 4; ++i) out += static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
    return out;
}

// Built from the inside out, since a node is given its list of children when it is made. "Later"
// is stored without any, so a test must mark it with SetHasChildren before a user can open it.
std::string NodesData() {
    StoredTreeNode editor{1, 1, -1, -1, 0, "Editor", {}};
    StoredTreeNode tools{0, 0, -1, -1, 0, "Tools", {editor}};
    StoredTreeNode later{0, 0, -1, -1, 0, "Later", {}};
    return WriteTreeNodesData({tools, later});
}

// The node data is a parameter so that the same dialog serves for good and for malformed trees.
// ItemIndex stands before the strings it refers to, and the loaded list must still end up with
// item 1 selected.
std::string DialogText(const std::string& nodesHex) {
    return "object Dialog: TForm\n  Caption = 'Lists'\n  ClientHeight = 300\n  ClientWidth = 400\n"
           "  object CheckListBox1: TCheckListBox\n    Left = 8\n    Top = 8\n    Width = 180\n    Height = 120\n"
           "    AllowGrayed = True\n    ItemIndex = 1\n    Items.Strings = (\n      'Program'\n      'Help'\n      'Samples')\n"
           "    OnClick = CheckListBox1Click\n    OnClickCheck = CheckListBox1ClickCheck\n    TabOrder = 0\n  end\n"
           "  object TreeView1: TTreeView\n    Left = 200\n    Top = 8\n    Width = 180\n    Height = 200\n"
           "    HideSelection = False\n    Indent = 19\n    ReadOnly = True\n    TabOrder = 1\n"
           "    OnChange = TreeView1Change\n    OnExpanding = TreeView1Expanding\n    OnKeyUp = TreeView1KeyUp\n"
           "    OnMouseUp = TreeView1MouseUp\n    Items.Data = {" + nodesHex + "}\n  end\n"
           "end\n";
}

// The rectangle is in the list's client coordinates, the same that the mouse messages use, so
// points taken from it can go straight to ClickAt.
RECT ItemRect(HWND list, int index) {
    RECT rc{};
    SendMessageA(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&rc));
    return rc;
}

void ClickAt(HWND window, int x, int y) {
    SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageA(window, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

// Sent messages do not pass through TranslateMessage, so the character that the space bar would
// produce is sent by hand. The key-up value has the two top bits set and a repeat count of 1, as
// for a key that was down and is released.
void PressKey(HWND window, UINT key) {
    SendMessageA(window, WM_KEYDOWN, key, 1);
    if (key == VK_SPACE) SendMessageA(window, WM_CHAR, ' ', 1);
    SendMessageA(window, WM_KEYUP, key, 0xC0000001);
}

// The relation says how to move from the given item. TVGN_ROOT and TVGN_CARET need no starting
// item, so it may be left null.
HTREEITEM TreeItem(HWND tree, UINT relation, HTREEITEM from = nullptr) {
    return reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(from)));
}

// Asks the window itself, not the TreeNode objects, so tests can compare what is displayed with
// what the tree holds. The buffer takes up to 63 characters.
std::string TreeItemText(HWND tree, HTREEITEM item) {
    char buffer[64] = {0};
    TVITEMA tv{};
    tv.mask = TVIF_TEXT | TVIF_HANDLE;
    tv.hItem = item;
    tv.pszText = buffer;
    tv.cchTextMax = sizeof buffer;
    SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&tv));
    return buffer;
}

// The folder is declared first, so it is destroyed after the form. The constructor loads but does
// not show the form, which lets tests set marks or a selection before there is a window. A control
// that was not found stays null, and the tests assert on that themselves.
struct LoadedDialog {
    TempFolder folder{"kvtlists"};
    DialogForm form;
    CheckListBox* checks = nullptr;
    TreeView* tree = nullptr;
    LoadedDialog() {
        RegisterStandardControls();
        LoadFormFromResourceFile(form, uitest::WriteDialogFile(folder.path(), "lists", DialogText(uitest::HexBytes(NodesData()))));
        checks = dynamic_cast<CheckListBox*>(form.FindComponent("CheckListBox1"));
        tree = dynamic_cast<TreeView*>(form.FindComponent("TreeView1"));
    }
};

} // namespace

TEST(CheckListBox, UserChecksAnItemByItsMarkOrTheSpaceBarAndOnlyThatFiresOnClickCheck) {
    LoadedDialog dialog;
    CheckListBox& box = *dialog.checks;
    ASSERT_TRUE(dialog.checks);
    EXPECT_FALSE(box.Is("TListBox")) << "a check list is not a list box to the dialogs";
    EXPECT_TRUE(box.Is("TCustomListBox"));
    EXPECT_EQ(1, box.ItemIndex());
    EXPECT_TRUE(dialog.form.calls.empty()) << "nothing fires while the dialog loads";
    // These marks are set before the window exists. Item 0 is used later for the space bar and
    // item 2 for the click on a disabled item.
    box.SetChecked(0, true);
    box.SetItemEnabled(2, false);
    EXPECT_TRUE(dialog.form.calls.empty()) << "marks set from code fire nothing";
    dialog.form.Show();
    HWND list = box.Handle();
    // Reading a count with [] adds a zero entry, so from here on calls is compared by number and
    // no longer tested for being empty.
    auto& calls = dialog.form.calls;

    // Five pixels from the left edge falls on the check mark, and 60, used further down, on the
    // text. The middle of the rectangle keeps the click inside the row.
    RECT help = ItemRect(list, 1);
    ClickAt(list, help.left + 5, (help.top + help.bottom) / 2);
    EXPECT_EQ(CheckState::Checked, box.State(1));
    EXPECT_EQ(1, calls["CheckListBox1ClickCheck"]);

    ClickAt(list, help.left + 5, (help.top + help.bottom) / 2);
    EXPECT_EQ(CheckState::Grayed, box.State(1)) << "with AllowGrayed the third state comes between";
    ClickAt(list, help.left + 60, (help.top + help.bottom) / 2);
    EXPECT_EQ(CheckState::Grayed, box.State(1)) << "a click on the text selects, it does not check";
    EXPECT_EQ(2, calls["CheckListBox1ClickCheck"]);

    RECT program = ItemRect(list, 0);
    // Clicking the text makes item 0 current without touching its mark. Space then moves it on
    // from Checked, and with AllowGrayed the state that follows is Grayed, for which Checked is
    // false.
    ClickAt(list, program.left + 60, (program.top + program.bottom) / 2);
    EXPECT_EQ(0, box.ItemIndex());
    EXPECT_GE(calls["CheckListBox1Click"], 1) << "selecting another item is a click";
    PressKey(list, VK_SPACE);
    EXPECT_FALSE(box.Checked(0)) << "space toggles the current item";
    EXPECT_EQ(3, calls["CheckListBox1ClickCheck"]);

    RECT samples = ItemRect(list, 2);
    ClickAt(list, samples.left + 5, (samples.top + samples.bottom) / 2);
    EXPECT_FALSE(box.Checked(2)) << "a disabled item keeps its mark";
    EXPECT_EQ(3, calls["CheckListBox1ClickCheck"]);

    // There are three items, so 3 is one past the end and -1 lies before the start. After the Add
    // below, 3 is a valid index.
    EXPECT_THROW(box.Checked(3), UiError);
    EXPECT_THROW(box.SetChecked(-1, true), UiError);
    box.Items().Add("Extras");
    EXPECT_FALSE(box.Checked(3)) << "a new item comes unchecked";
    EXPECT_FALSE(box.Checked(0));
    EXPECT_EQ(CheckState::Grayed, box.State(1)) << "items keep their marks when another is added";
}

TEST(TreeView, StoredNodesLoadAndTheUserExpandsANodeWhoseChildrenComeOnDemand) {
    LoadedDialog dialog;
    ASSERT_TRUE(dialog.tree);
    TreeView& tree = *dialog.tree;
    auto& calls = dialog.form.calls;
    ASSERT_EQ(2u, tree.Items().TopLevel().size());
    // The tree keeps the nodes and these are plain pointers into it, good until the node or a
    // parent of it is deleted.
    TreeNode* tools = tree.Items().TopLevel()[0].get();
    TreeNode* later = tree.Items().TopLevel()[1].get();
    ASSERT_EQ(1u, tools->Children().size());
    EXPECT_EQ("Editor", tools->Children()[0]->Text());
    EXPECT_EQ(1, tools->Children()[0]->ImageIndex());
    EXPECT_TRUE(tree.ReadOnly());
    EXPECT_TRUE(calls.empty());

    // Without this the stored node has nothing to open, and the right arrow key below would not
    // raise Expanding.
    later->SetHasChildren(true);
    tree.SetSelected(later);
    EXPECT_EQ(0, calls["TreeView1Change"]) << "a selection from code fires nothing";
    dialog.form.Show();
    HWND window = tree.Handle();
    EXPECT_EQ("Tools", TreeItemText(window, TreeItem(window, TVGN_ROOT)));

    PressKey(window, VK_RIGHT); // opens the selected node
    EXPECT_EQ(1, calls["TreeView1Expanding"]);
    ASSERT_EQ(2u, later->Children().size());
    EXPECT_TRUE(later->Expanded());
    // Goes from the first top-level item to its neighbour "Later" and then to that item's first
    // child, so the items are read from the window.
    HTREEITEM laterItem = TreeItem(window, TVGN_NEXT, TreeItem(window, TVGN_ROOT));
    HTREEITEM first = TreeItem(window, TVGN_CHILD, laterItem);
    EXPECT_EQ("First", TreeItemText(window, first)) << "the children made on demand are in the window";
    EXPECT_EQ(1, calls["TreeView1KeyUp"]);

    // The arrow moves from "Later" to its first child. This selection comes from the user and
    // fires OnChange, unlike SetSelected above.
    PressKey(window, VK_DOWN);
    EXPECT_EQ(1, calls["TreeView1Change"]);
    EXPECT_EQ("First", dialog.form.lastChangedNode);
    EXPECT_EQ(later->Children()[0].get(), tree.Selected());

    // A node that asks for children and gets none loses its button instead of opening.
    TreeNode* empty = tree.Items().Add(nullptr, "Nothing");
    empty->SetHasChildren(true);
    // The Expanding handler adds children just to "Later", so this node is still empty after it
    // has been asked.
    EXPECT_FALSE(tree.Expand(empty));
    EXPECT_FALSE(empty->HasChildren());

    // The nodes survive the window: shown again, the tree is the same.
    std::string before = tree.Items().Data();
    // The window goes but the node objects stay, and Show builds a new window from them. The old
    // handle is no longer valid, so the next lines ask for tree.Handle() again. The caret must be
    // back on "First".
    dialog.form.DestroyWindowTree();
    dialog.form.Show();
    EXPECT_EQ(before, tree.Items().Data());
    EXPECT_EQ("First", TreeItemText(tree.Handle(), TreeItem(tree.Handle(), TVGN_CARET)));

    // The selected node "First" goes with its parent. The pointer later must not be used after
    // this.
    tree.Items().Delete(later);
    EXPECT_EQ(nullptr, tree.Selected()) << "deleting the selected node's parent clears the selection";
}

TEST(TreeView, TheFirstClickOnAnUnselectedNodeSelectsItBeforeTheMouseUpHandlerLooks) {
    LoadedDialog dialog;
    ASSERT_TRUE(dialog.tree);
    TreeView& tree = *dialog.tree;
    // Starts with "Tools" selected, so the click on "Later" has a selection to change.
    tree.SetSelected(tree.Items().TopLevel()[0].get());
    dialog.form.Show();
    HWND window = tree.Handle();
    HTREEITEM later = TreeItem(window, TVGN_NEXT, TreeItem(window, TVGN_ROOT));
    RECT text{};
    // TVM_GETITEMRECT takes the item's handle in the first bytes of the very rectangle it then
    // fills in, hence the copy. TRUE asks for the text part alone, and the call fails for an item
    // that is not visible.
    std::memcpy(&text, &later, sizeof later);
    ASSERT_TRUE(SendMessageA(window, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&text)));
    // A click as the system delivers it: the cursor there, the button down and up queued.
    POINT at{(text.left + text.right) / 2, (text.top + text.bottom) / 2};
    // The cursor is placed in screen coordinates while the mouse messages carry client ones, so
    // the point is converted in a copy and the original kept.
    POINT screen = at;
    ClientToScreen(window, &screen);
    SetCursorPos(screen.x, screen.y);
    // A tree view handles a button press by looking for the messages that follow, to tell a click
    // from a drag. Both messages are therefore queued before any is dispatched; with ClickAt the
    // release would not exist yet during the press.
    PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    PostMessageA(window, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
    EXPECT_TRUE(kvt::test::WaitUntil(
        [&] {
            // Empties the queue on each try, as nothing else here runs a message loop, then
            // reports whether the handler has run.
            MSG message;
            while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&message);
            return dialog.form.calls["TreeView1MouseUp"] != 0;
        },
        "the tree's mouse-up handler ran"));
    EXPECT_EQ(1, dialog.form.calls["TreeView1MouseUp"]);
    // The first check uses what the handler saw, the second the selection afterwards. A tree that
    // selected too late would fail the first alone.
    EXPECT_EQ("Later", dialog.form.selectedAtMouseUp);
    EXPECT_EQ("Later", tree.Selected() ? tree.Selected()->Text() : "");
}

TEST(TreeView, MalformedNodeDataFailsTheLoadNamingControlAndProperty) {
    RegisterStandardControls();
    TempFolder folder("kvtlists");
    // Nine bytes in all, 05 00 00 00 and the letters of "short", which do not form valid node
    // data.
    std::string bad = uitest::HexBytes(Int32(5) + "short");
    std::string path = uitest::WriteDialogFile(folder.path(), "badtree", DialogText(bad));
    Form form;
    // Every handler the dialog names is published, so the load cannot fail over an unknown handler
    // before the tree's data is the cause.
    for (const char* name : {"CheckListBox1Click", "CheckListBox1ClickCheck", "TreeView1MouseUp", "TreeView1KeyUp",
                             "TreeView1Change", "TreeView1Expanding"})
        form.PublishHandler(name, [](Component*, EventArgs&) {});
    try {
        LoadFormFromResourceFile(form, path);
        FAIL() << "loaded";
    } catch (const UiError& error) {
        std::string message = error.what();
        // The message must lead a reader to the place: the control with its property, and the
        // dialog file's name.
        EXPECT_NE(std::string::npos, message.find("TreeView1.Items.Data")) << message;
        EXPECT_NE(std::string::npos, message.find("badtree")) << message;
    }
}
