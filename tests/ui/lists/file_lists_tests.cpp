// The drive box, folder list, file list and filter box of one dialog, linked as a dialog file links them:
// picking a drive, a folder, a filter or a file moves the controls after it.
#include "ui/controls/dialog_classes.h"
#include "ui/controls/file_lists.h"
#include "ui/form.h"
#include "ui/form_loader.h"
#include "ui/ui_error.h"

#include "test_support.h"
#include "ui_fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

using namespace ui;
using kvt::test::TempFolder;

namespace {

// Loads a dialog from text whose controls refer to each other by name, then drives it with window
// messages and setters and checks what each step moves. A change travels from drive box to folder
// list to file list, and the filter box hands its mask to the same file list. DialogForm counts
// the change events under their handler names. It publishes the handlers in its constructor,
// before the dialog text that names them is loaded, and they hold the form's address, so the form
// must stay where it is.
struct DialogForm : Form {
    // Looking up a count with calls[name] adds a zero entry, so a test that asks whether the map
    // is empty must do so before its first lookup.
    std::map<std::string, int> calls;
    DialogForm() {
        for (const char* name : {"DriveComboBox1Change", "DirectoryListBox1Change", "FileListBox1Change", "FilterComboBox1Change"})
            PublishHandler(name, [this, name](Component*, EventArgs&) { ++calls[name]; });
    }
};

void Touch(const std::string& path) { std::ofstream(path) << "x"; }

// root\a.txt, root\b.ini, root\sub1\c.txt, root\sub2\ .
struct Tree {
    TempFolder folder{"kvtfiles"};
    // Cuts the trailing separator off the folder path, so that parts such as \sub1 can be
    // appended. It reads folder, which therefore has to be declared first.
    std::string root = folder.path().substr(0, folder.path().size() - 1);
    Tree() {
        Touch(folder / "a.txt");
        Touch(folder / "b.ini");
        CreateDirectoryA((folder / "sub1").c_str(), nullptr);
        CreateDirectoryA((folder / "sub2").c_str(), nullptr);
        Touch(folder / "sub1/c.txt");
    }
};

// DirList, DirLabel and the folder list's FileList name objects that stand further down the text,
// so these links can only be resolved once their targets have been created. storedFolder is placed
// between single quotes as it is and must not contain one.
std::string DialogText(const std::string& storedFolder) {
    return "object Dialog: TForm\n  Caption = 'Files'\n  ClientHeight = 300\n  ClientWidth = 420\n"
           "  object DriveComboBox1: TDriveComboBox\n    Left = 8\n    Top = 8\n    Width = 200\n    Height = 19\n"
           "    DirList = DirectoryListBox1\n    OnChange = DriveComboBox1Change\n    TabOrder = 0\n  end\n"
           "  object DirectoryListBox1: TDirectoryListBox\n    Left = 8\n    Top = 36\n    Width = 200\n    Height = 200\n"
           "    Directory = '" + storedFolder + "'\n    DirLabel = Label1\n    FileList = FileListBox1\n"
           "    OnChange = DirectoryListBox1Change\n    TabOrder = 1\n  end\n"
           "  object FileListBox1: TFileListBox\n    Left = 216\n    Top = 36\n    Width = 196\n    Height = 200\n"
           "    ShowGlyphs = True\n    OnChange = FileListBox1Change\n    TabOrder = 2\n  end\n"
           "  object FilterComboBox1: TFilterComboBox\n    Left = 216\n    Top = 8\n    Width = 196\n    Height = 21\n"
           "    FileList = FileListBox1\n    Filter = 'Text files (*.txt)|*.txt|All files (*.*)|*.*'\n"
           "    OnChange = FilterComboBox1Change\n    TabOrder = 3\n  end\n"
           "  object Label1: TLabel\n    Left = 8\n    Top = 250\n    Caption = 'folder'\n  end\n"
           "end\n";
}

// The four pointers are borrowed from the form. They are filled in only after the load, and one
// stays null where the object found has another class.
struct LoadedDialog {
    TempFolder dialogFolder{"kvtfiledlg"};
    DialogForm form;
    DriveComboBox* drives = nullptr;
    DirectoryListBox* dirs = nullptr;
    FileListBox* files = nullptr;
    FilterComboBox* filters = nullptr;
    explicit LoadedDialog(const std::string& storedFolder) {
        RegisterStandardControls();
        LoadFormFromResourceFile(form, uitest::WriteDialogFile(dialogFolder.path(), "files", DialogText(storedFolder)));
        drives = dynamic_cast<DriveComboBox*>(form.FindComponent("DriveComboBox1"));
        dirs = dynamic_cast<DirectoryListBox*>(form.FindComponent("DirectoryListBox1"));
        files = dynamic_cast<FileListBox*>(form.FindComponent("FileListBox1"));
        filters = dynamic_cast<FilterComboBox*>(form.FindComponent("FilterComboBox1"));
    }
};

// Sends the four messages Windows produces for a double click: press, release, double click,
// release. Sending WM_LBUTTONDBLCLK outright keeps the result independent of the system's
// double-click time.
void DoubleClickItem(HWND list, int index) {
    RECT rc{};
    SendMessageA(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&rc));
    LPARAM at = MAKELPARAM(rc.left + 30, (rc.top + rc.bottom) / 2);
    SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageA(list, WM_LBUTTONUP, 0, at);
    SendMessageA(list, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    SendMessageA(list, WM_LBUTTONUP, 0, at);
}

void ClickItem(HWND list, int index) {
    RECT rc{};
    SendMessageA(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&rc));
    LPARAM at = MAKELPARAM(rc.left + 30, (rc.top + rc.bottom) / 2);
    SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageA(list, WM_LBUTTONUP, 0, at);
}

} // namespace

TEST(FileLists, PickingAFolderAFilterAndAFileMovesTheLinkedControlsAndFiresTheirChanges) {
    Tree tree;
    LoadedDialog dialog(tree.root);
    ASSERT_TRUE(dialog.drives && dialog.dirs && dialog.files && dialog.filters);
    auto& calls = dialog.form.calls;
    EXPECT_TRUE(calls.empty()) << "nothing fires while the dialog loads";
    EXPECT_FALSE(dialog.files->Is("TListBox"));
    EXPECT_TRUE(SameText(tree.root, dialog.dirs->Directory()));
    EXPECT_TRUE(SameText(tree.root, dialog.files->Directory())) << "the folder list hands its folder on";
    EXPECT_EQ(std::vector<std::string>{"a.txt"}, dialog.files->Items().Lines()) << "the filter's first mask applies";
    // The stored caption is 'folder', so a match shows that the load linked and updated the label.
    // An absent label compares as empty text instead of being dereferenced.
    EXPECT_TRUE(SameText(tree.root, dialog.form.FindComponent("Label1") ? static_cast<Control*>(dialog.form.FindComponent("Label1"))->Caption() : ""));

    dialog.form.Show();
    // The filter box: the user moves to "All files".
    SendMessageA(dialog.filters->Handle(), WM_KEYDOWN, VK_DOWN, 1);
    SendMessageA(dialog.filters->Handle(), WM_KEYUP, VK_DOWN, 0xC0000001);
    EXPECT_EQ("*.*", dialog.filters->Mask());
    EXPECT_EQ(1, calls["FilterComboBox1Change"]);
    EXPECT_EQ((std::vector<std::string>{"a.txt", "b.ini"}), dialog.files->Items().Lines());

    // The folder list: the path comes first, then the sub-folders; a double click opens one.
    const auto& lines = dialog.dirs->Items().Lines();
    // The row is looked up by name because the number of path rows above it depends on how deep
    // the temporary folder lies.
    auto sub1 = std::find(lines.begin(), lines.end(), "sub1");
    ASSERT_NE(lines.end(), sub1);
    DoubleClickItem(dialog.dirs->Handle(), static_cast<int>(sub1 - lines.begin()));
    EXPECT_TRUE(SameText(tree.root + "\\sub1", dialog.dirs->Directory()));
    EXPECT_EQ(1, calls["DirectoryListBox1Change"]);
    EXPECT_EQ(std::vector<std::string>{"c.txt"}, dialog.files->Items().Lines());
    EXPECT_EQ("", dialog.files->FileName());

    ClickItem(dialog.files->Handle(), 0);
    EXPECT_TRUE(SameText(tree.root + "\\sub1\\c.txt", dialog.files->FileName()));
    EXPECT_EQ(1, calls["FileListBox1Change"]);

    // The item of the parent folder leads back up.
    int parent = static_cast<int>(dialog.dirs->Items().Lines().size()) - 2;
    // sub1 has no sub-folders, so the last row is sub1 itself and the one before it is its parent.
    // With four rows, for example, the parent is row 2. A sub-folder added to sub1 in Tree would
    // shift this.
    EXPECT_TRUE(SameText(tree.root, dialog.dirs->ItemPath(parent)));
    DoubleClickItem(dialog.dirs->Handle(), parent);
    EXPECT_TRUE(SameText(tree.root, dialog.files->Directory()));
    EXPECT_EQ(2, calls["FileListBox1Change"]) << "leaving the folder drops the selected file";

    // A file name in another folder moves the lists there and selects it.
    dialog.files->SetFileName(tree.root + "\\sub1\\c.txt");
    EXPECT_TRUE(SameText(tree.root + "\\sub1", dialog.files->Directory()));
    // The filter still stands at *.* and sub1 holds only c.txt, so the file ends up in row 0.
    EXPECT_EQ(0, dialog.files->ItemIndex());
}

TEST(FileLists, TheDriveBoxMovesTheFolderListToTheDrivesRoot) {
    Tree tree;
    LoadedDialog dialog(tree.root);
    auto& calls = dialog.form.calls;
    // Drive reports a lower-case letter. The cast keeps tolower away from negative char values,
    // for which it is undefined.
    EXPECT_EQ(std::tolower(static_cast<unsigned char>(tree.root[0])), dialog.drives->Drive());
    dialog.form.Show();
    // No drive Z is set up here, so the test also relies on the box taking a letter whose root may
    // not be readable.
    dialog.drives->SetDrive('z');
    EXPECT_EQ('z', dialog.drives->Drive());
    EXPECT_EQ(1, calls["DriveComboBox1Change"]);
    EXPECT_TRUE(SameText("Z:\\", dialog.dirs->Directory()));
    EXPECT_TRUE(SameText("Z:\\", dialog.files->Directory()));
    EXPECT_EQ(1, calls["DirectoryListBox1Change"]);
    dialog.drives->SetDrive('Z');
    EXPECT_EQ(1, calls["DriveComboBox1Change"]) << "the same drive is no change";
}

TEST(FileLists, MissingFoldersAndBadValuesAreRefusedByNameOrShownAsTheCurrentFolder) {
    Tree tree;
    // A dialog drawn on another machine: its folder is not here. It loads, showing the current folder.
    LoadedDialog dialog("Q:\\nowhere\\at\\all");
    char current[MAX_PATH] = {0};
    GetCurrentDirectoryA(MAX_PATH, current);
    EXPECT_TRUE(SameText(NormalFolder(current), dialog.dirs->Directory()));

    // Each value is set through its text form and must raise an error containing the expected
    // words. A file name in a missing folder is refused under Directory, since the folder is what
    // fails. Label1 exists but is no file list, and 7 lies beyond the filter box's two entries.
    // The values are strings, not pointers, because some are put together from the tree's root.
    const struct {
        Component* target;
        const char* property;
        std::string value;
        const char* expected;
    } cases[] = {
        {dialog.dirs, "Directory", tree.root + "\\missing", "Directory"},
        {dialog.files, "Directory", "", "Directory"},
        {dialog.files, "FileName", tree.root + "\\missing\\x.txt", "Directory"},
        {dialog.dirs, "FileList", "Label1", "FileList"},
        {dialog.dirs, "FileList", "NoSuchControl", "FileList"},
        {dialog.drives, "Drive", "#1", "Drive"},
        {dialog.filters, "ItemIndex", "7", "out of bounds"},
    };
    for (const auto& c : cases) {
        const PropInfo* property = FindProperty(*c.target, c.property);
        ASSERT_TRUE(property) << c.property;
        try {
            SetPropertyText(*c.target, *property, c.value);
            ADD_FAILURE() << c.property << " took " << c.value;
        } catch (const UiError& error) {
            EXPECT_NE(std::string::npos, std::string(error.what()).find(c.expected)) << error.what();
        }
    }
    EXPECT_TRUE(dialog.form.calls.empty()) << "a refused value changes nothing";
}

TEST(FileMasks, MasksAndFiltersReadAsTheFormLibraryWritesThem) {
    // A mask has to cover the whole name, ignoring case, and semicolons separate alternatives. A
    // question mark takes one character, not two, so setup?.exe matches setup1.exe but not
    // setup12.exe. *.* takes even a name without a dot, while an empty mask takes nothing.
    const struct {
        const char* name;
        const char* masks;
        bool matches;
    } masks[] = {
        {"readme.TXT", "*.txt", true},   {"readme.txt", "*.ini;*.txt", true}, {"readme", "*.*", true},
        {"readme", "*.txt", false},      {"a.txt.bak", "*.txt", false},       {"setup1.exe", "setup?.exe", true},
        {"setup12.exe", "setup?.exe", false}, {"x", "", false},
    };
    for (const auto& m : masks) EXPECT_EQ(m.matches, MatchesFileMask(m.name, m.masks)) << m.name << " " << m.masks;

    // The text splits at each bar into description and mask in turn: three parts give two filters,
    // the second lacking its mask.
    auto filters = ParseFileFilter("Text (*.txt)|*.txt|Everything");
    ASSERT_EQ(2u, filters.size());
    EXPECT_EQ("*.txt", filters[0].second);
    EXPECT_EQ("Everything", filters[1].first);
    EXPECT_EQ("*.*", filters[1].second) << "a description without a mask lists everything";
    EXPECT_TRUE(ParseFileFilter("").empty());
}
