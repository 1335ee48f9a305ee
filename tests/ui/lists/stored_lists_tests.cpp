// Every list, tree and folder class as a dialog file stores it: read by the form loader from a file made
// by the dialog-file writer, each published property round-tripping through its text form.
#include "ui/controls/dialog_classes.h"
#include "ui/controls/tree_view.h"
#include "ui/form.h"
#include "ui/form_loader.h"

#include "test_support.h"
#include "ui_fixtures.h"

#include <gtest/gtest.h>

using namespace ui;
using kvt::test::TempFolder;

// Writes one dialog file that holds the list, tree and folder controls together, loads it and sets
// each non-object property to the text it already has. The folder and file on disk are created
// first, so the paths in the dialog text lead to real entries. The handler is published before the
// load because the text refers to it by name. One counter watches the load, the showing of the
// form and the round trip, and it must stay at zero throughout.
TEST(StoredLists, EveryClassLoadsAndItsPropertiesRoundTripThroughText) {
    RegisterStandardControls();
    TempFolder folder("kvtstored");
    CreateDirectoryA((folder / "sub").c_str(), nullptr);
    CloseHandle(CreateFileA((folder / "sub/x.ini").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    // The folder path ends in a separator, which the text below adds itself where needed, so it is
    // cut off here.
    std::string root = folder.path().substr(0, folder.path().size() - 1);
    // The third value is the state index and the fifth the data, so Parent gets state 2 and Child
    // gets data 7; both are checked after the load.
    StoredTreeNode child{1, 1, -1, -1, 7, "Child", {}};
    // The nodes are written in their binary form and go into the dialog text as hexadecimal
    // digits.
    std::string nodes = uitest::HexBytes(WriteTreeNodesData({StoredTreeNode{0, 0, 2, -1, 0, "Parent", {child}}}));
    std::string text =
        "object Dialog: TForm\n  Caption = 'All'\n  ClientHeight = 300\n  ClientWidth = 600\n"
        "  object CheckListBox1: TCheckListBox\n    Left = 8\n    Top = 8\n    Width = 120\n    Height = 60\n"
        "    Flat = False\n    Items.Strings = (\n      'one'\n      'two')\n    Sorted = True\n    OnClickCheck = Handler\n  end\n"
        "  object TreeView1: TTreeView\n    Left = 8\n    Top = 80\n    Width = 120\n    Height = 100\n    ShowLines = False\n"
        "    RowSelect = True\n    OnMouseUp = Handler\n    Items.Data = {" + nodes + "}\n  end\n"
        "  object FileListBox1: TFileListBox\n    Left = 270\n    Top = 30\n    Width = 120\n    Height = 100\n"
        "    FileName = '" + root + "\\sub\\x.ini'\n    Mask = '*.txt;*.ini'\n    OnChange = Handler\n  end\n"
        "  object DirectoryListBox1: TDirectoryListBox\n    Left = 140\n    Top = 30\n    Width = 120\n    Height = 100\n"
        "    Directory = '" + root + "'\n    FileList = FileListBox1\n    OnChange = Handler\n  end\n"
        "  object DriveComboBox1: TDriveComboBox\n    Left = 140\n    Top = 8\n    Width = 120\n    Height = 19\n"
        "    DirList = DirectoryListBox1\n    TextCase = tcUpperCase\n    OnChange = Handler\n  end\n"
        "  object FilterComboBox1: TFilterComboBox\n    Left = 270\n    Top = 8\n    Width = 120\n    Height = 21\n"
        "    FileList = FileListBox1\n    Filter = 'Ini (*.ini)|*.ini|All|*.*'\n  end\n"
        "  object PTShellTree1: TPTShellTree\n    Left = 400\n    Top = 8\n    Width = 180\n    Height = 100\n"
        "    HideSelection = False\n    Path = '" + root + "\\sub'\n  end\n"
        "  object PTShellList1: TPTShellList\n    Left = 400\n    Top = 120\n    Width = 180\n    Height = 80\n"
        "    Path = '" + root + "'\n    OnFolderChanged = Handler\n  end\n"
        "  object PTShellCombo1: TPTShellCombo\n    Left = 400\n    Top = 210\n    Width = 180\n    Height = 22\n"
        "    Path = '" + root + "\\sub'\n  end\nend\n";
    std::string path = uitest::WriteDialogFile(folder.path(), "all", text);
    Form form;
    int fired = 0;
    form.PublishHandler("Handler", [&](Component*, EventArgs&) { ++fired; });
    LoadFormFromResourceFile(form, path);
    EXPECT_EQ(0, fired) << "no event while the dialog loads";

    auto* tree = dynamic_cast<TreeView*>(form.FindComponent("TreeView1"));
    ASSERT_TRUE(tree);
    ASSERT_EQ(1u, tree->Items().TopLevel().size());
    EXPECT_EQ(2, tree->Items().TopLevel()[0]->StateIndex());
    EXPECT_EQ(7, tree->Items().TopLevel()[0]->Children()[0]->Data());
    // The file list was stored with *.txt;*.ini, but the linked filter box stands on its first
    // entry and replaces that with *.ini.
    EXPECT_EQ("*.ini", GetPropertyText(*form.FindComponent("FileListBox1"), *FindProperty(*form.FindComponent("FileListBox1"), "Mask")))
        << "the filter box hands its first mask to the file list";
    EXPECT_EQ(root + "\\sub", GetPropertyText(*form.FindComponent("PTShellTree1"), *FindProperty(*form.FindComponent("PTShellTree1"), "Path")));

    form.Show();
    for (Component* component : form.Components()) {
        for (const PropInfo* property : PublishedProperties(*component)) {
            if (property->kind == PropKind::Object) continue;
            // Comparing with the text read just before, not with the dialog text, allows for a
            // value that the load itself has changed, such as the file list's mask.
            std::string before = GetPropertyText(*component, *property);
            SetPropertyText(*component, *property, before);
            EXPECT_EQ(before, GetPropertyText(*component, *property)) << component->Name() << "." << property->name;
        }
    }
    EXPECT_EQ(0, fired) << "setting the values they hold changes nothing";
    // The copy is taken first, since SetData replaces the nodes that Data is written from. Node
    // pointers fetched earlier should not be used after this.
    std::string data = tree->Items().Data();
    tree->Items().SetData(data);
    EXPECT_EQ(data, tree->Items().Data()) << "the nodes round-trip through their stored form";
}
