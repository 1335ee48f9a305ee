// The shell folder tree, list and combo over a real folder tree: folders read when opened, the selected
// folder as the value, and the change events of the dialogs.
#include "ui/controls/dialog_classes.h"
#include "ui/controls/file_lists.h"
#include "ui/controls/shell_views.h"
#include "ui/form.h"
#include "ui/ui_error.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace ui;
using kvt::test::TempFolder;

namespace {

// Builds each shell control on a bare form over a small real folder tree and checks its path, its
// entries and how often its change events fire. Paths are first set in code, and once the form is
// shown the same controls are moved with key, mouse and selection messages. Counter publishes its
// handler on the component's root and resolves it by name, so the component needs its owner before
// Bind. The handler keeps the counter's address, so a bound Counter must not be moved.
struct Counter {
    int fired = 0;
    Event Bind(Component& c, const std::string& name) {
        c.Root()->PublishHandler(name, [this](Component*, EventArgs&) { ++fired; });
        return c.ResolveEvent(name);
    }
};

// root\a.txt, root\sub1\deep\, root\sub2\ .
struct Folders {
    TempFolder folder{"kvtshell"};
    std::string root = NormalFolder(folder.path());
    Folders() {
        std::ofstream(folder / "a.txt") << "x";
        CreateDirectoryA((folder / "sub1").c_str(), nullptr);
        // CreateDirectoryA makes one level at a time, so sub1 has to come before sub1/deep.
        CreateDirectoryA((folder / "sub1/deep").c_str(), nullptr);
        CreateDirectoryA((folder / "sub2").c_str(), nullptr);
    }
};

// Asks the window itself for the selected item, not the control object, so the two can be
// compared.
HTREEITEM Caret(HWND tree) {
    return reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
}

} // namespace

TEST(ShellTree, OpensDownToAPathReadingFoldersOnlyWhenOpenedAndReportsTheUsersPick) {
    Folders folders;
    Form form;
    auto* tree = new ShellTree(&form);
    tree->SetParent(&form);
    tree->SetBounds(8, 8, 300, 300);
    Counter changed;
    tree->onChange = changed.Bind(*tree, "PTShellTree1Change");
    EXPECT_FALSE(tree->Is("TTreeView")) << "the dialogs treat a shell tree apart from a tree view";
    ASSERT_FALSE(tree->Items().TopLevel().empty()) << "the desktop, the documents and the drives";
    for (const auto& top : tree->Items().TopLevel()) EXPECT_TRUE(top->Children().empty()) << top->Text() << " read early";

    tree->SetPath(folders.root + "\\sub1");
    EXPECT_TRUE(SameText(folders.root + "\\sub1", tree->Path()));
    EXPECT_EQ(1, changed.fired);
    TreeNode* sub1 = tree->Selected();
    ASSERT_TRUE(sub1);
    // Going down to a path opens the folders above the target and stops there. sub1 therefore has
    // no child nodes yet but still reports that it has children, which lets the user open it.
    EXPECT_TRUE(sub1->Children().empty()) << "the selected folder itself is not read yet";
    EXPECT_TRUE(sub1->HasChildren());
    tree->SetPath(folders.root + "\\sub1\\");
    EXPECT_EQ(1, changed.fired) << "the same folder is no change";

    form.Show();
    HWND window = tree->Handle();
    TVITEMA shown{};
    // The lParam of a tree item holds the address of its node, which ties the window's selection
    // to the control's.
    shown.mask = TVIF_PARAM | TVIF_HANDLE;
    shown.hItem = Caret(window);
    SendMessageA(window, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&shown));
    EXPECT_EQ(reinterpret_cast<LPARAM>(sub1), shown.lParam) << "the window shows the selection made before it";
    SendMessageA(window, WM_KEYDOWN, VK_RIGHT, 1); // the user opens it
    ASSERT_EQ(1u, sub1->Children().size());
    EXPECT_EQ("deep", sub1->Children()[0]->Text());
    SendMessageA(window, WM_KEYDOWN, VK_DOWN, 1); // and moves onto its folder
    EXPECT_TRUE(SameText(folders.root + "\\sub1\\deep", tree->Path()));
    EXPECT_EQ(2, changed.fired);

    // A folder without sub-folders loses its button when opened.
    TreeNode* deep = tree->Selected();
    SendMessageA(window, WM_KEYDOWN, VK_RIGHT, 1);
    EXPECT_FALSE(deep->HasChildren());

    EXPECT_THROW(tree->SetPath(folders.root + "\\missing"), UiError);
    // A refused path leaves the earlier selection in place.
    EXPECT_TRUE(SameText(folders.root + "\\sub1\\deep", tree->Path()));
}

TEST(ShellList, ShowsAFolderReportsTheSelectedFileAndOpensFoldersOnDoubleClick) {
    Folders folders;
    Form form;
    auto* list = new ShellList(&form);
    list->SetParent(&form);
    list->SetBounds(8, 8, 300, 200);
    Counter changed, folderChanged;
    list->onChange = changed.Bind(*list, "PTShellList1Change");
    list->onFolderChanged = folderChanged.Bind(*list, "PTShellList1FolderChanged");
    list->SetPath(folders.root);
    EXPECT_EQ(1, folderChanged.fired);
    EXPECT_EQ((std::vector<std::string>{"sub1", "sub2", "a.txt"}), list->Entries()) << "folders first, then files";

    form.Show();
    HWND window = list->Handle();
    LVITEMA state{};
    state.stateMask = state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(window, LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&state)); // what a click on a.txt does
    // This is the count for SetPath and the selection together, so showing a folder does not count
    // as picking an entry.
    EXPECT_EQ(1, changed.fired);
    EXPECT_TRUE(SameText(folders.root + "\\a.txt", list->SelectedPath()));
    EXPECT_FALSE(list->IsFolderEntry(2));

    RECT item{};
    // LVM_GETITEMRECT reads from left which part of the item is wanted, then overwrites the
    // rectangle with the result.
    item.left = LVIR_BOUNDS;
    SendMessageA(window, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
    LPARAM at = MAKELPARAM(item.left + 20, (item.top + item.bottom) / 2);
    // Item 0 is sub1, as folders come first; the four messages make up a full double click.
    SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageA(window, WM_LBUTTONUP, 0, at);
    SendMessageA(window, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    SendMessageA(window, WM_LBUTTONUP, 0, at);
    EXPECT_TRUE(SameText(folders.root + "\\sub1", list->Path())) << "a double click opens the folder";
    EXPECT_EQ(2, folderChanged.fired);
    EXPECT_EQ(std::vector<std::string>{"deep"}, list->Entries());
    EXPECT_EQ("", list->SelectedPath());

    EXPECT_THROW(list->SetPath(folders.root + "\\missing"), UiError);
}

TEST(ShellCombo, ShowsThePathBelowItsPlaceAndTheUserMovesUpTheChain) {
    Folders folders;
    Form form;
    auto* combo = new ShellCombo(&form);
    combo->SetParent(&form);
    combo->SetBounds(8, 8, 300, 22);
    Counter changed;
    combo->onChange = changed.Bind(*combo, "PTShellCombo1Change");
    combo->SetPath(folders.root + "\\sub1\\deep");
    EXPECT_EQ(1, changed.fired);
    // The row above the selected one is its parent folder, so the row before deep is sub1. The
    // assertion guards the index arithmetic below.
    ASSERT_GE(combo->ItemIndex(), 2);
    EXPECT_EQ("deep", combo->Items()[combo->ItemIndex()]);
    EXPECT_TRUE(SameText(folders.root + "\\sub1", combo->ItemPath(combo->ItemIndex() - 1)));

    form.Show();
    // In the closed box the up key picks the row above, so the path moves from deep to sub1 and
    // the event fires a second time.
    SendMessageA(combo->Handle(), WM_KEYDOWN, VK_UP, 1);
    EXPECT_TRUE(SameText(folders.root + "\\sub1", combo->Path()));
    EXPECT_EQ(2, changed.fired);
    EXPECT_THROW(combo->SetPath(folders.root + "\\missing"), UiError);
}
