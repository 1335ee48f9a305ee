// The shell folder controls: a folder tree, a folder's contents and a folder combo, over the file system
// and the folders the shell offers at the top (the desktop, the documents, the drives), with the shell's
// own icons. Folders are read when first opened, not before. Each control's value is its folder path;
// changing it fires the change event, from code as from the user, except while the form loads.
#pragma once

#include "ui/controls/item_lists.h"
#include "ui/controls/message_tap.h"
#include "ui/controls/tree_view.h"

#include <string>
#include <vector>

namespace ui {

// The starting points the shell controls show: special folders first, then every drive.
struct ShellPlace {
    std::string name;
    std::string path;
};
std::vector<ShellPlace> ShellRootPlaces();

class ShellTree : public TreeView {
public:
    explicit ShellTree(Component* owner);
    static const ClassInfo& StaticClass();

    // The selected folder, "" when nothing is selected.
    std::string Path() const;
    // Opens the tree down to an existing folder and selects it.
    void SetPath(const std::string& folder);
    std::string NodePath(const TreeNode* node) const;

protected:
    bool CanExpand(TreeNode* node) override;
    void Loaded() override;

private:
    // Selects the folder's node, making the nodes on the way; true when the selection moved.
    bool SelectFolder(const std::string& normalFolder);
    TreeNode* AddFolderNode(TreeNode* parent, const std::string& name, const std::string& path);
    void Fill(TreeNode* node);
    std::vector<std::string> paths_; // node data - 1 indexes it
    std::vector<bool> filled_;
    std::string loadedPath_;
};

class ShellList : public WinControl {
public:
    explicit ShellList(Component* owner);
    static const ClassInfo& StaticClass();

    const std::string& Path() const { return folder_; }
    void SetPath(const std::string& folder);
    bool HideSelection() const { return hideSelection_; }
    void SetHideSelection(bool v);
    // The entries shown: sub-folders first, then files.
    const std::vector<std::string>& Entries() const { return names_; }
    int SelectedIndex() const { return selected_; }
    void SetSelectedIndex(int index); // from code: fires nothing
    // The full path of the selected entry, "" when none.
    std::string SelectedPath() const;
    bool IsFolderEntry(int index) const { return index >= 0 && index < folderCount_; }
    // What a double click or Enter on an entry does: a folder opens.
    void OpenEntry(int index);

    bool HandleNotify(NMHDR* header, LRESULT& result) override;
    Event onChange, onFolderChanged;

protected:
    WindowParams CreationParams() const override;
    void AfterCreate() override;
    void Loaded() override;

private:
    void Reload();
    void FillWindow();
    std::string folder_;
    std::vector<std::string> names_;
    int folderCount_ = 0;
    int selected_ = -1;
    bool hideSelection_ = true;
};

class ShellCombo : public ItemListControl {
public:
    explicit ShellCombo(Component* owner);
    static const ClassInfo& StaticClass();

    const std::string& Path() const { return path_; }
    void SetPath(const std::string& folder);
    // The folder an item stands for.
    std::string ItemPath(int index) const;

    bool HandleCommand(WORD code) override;
    bool HandleDrawItem(const DRAWITEMSTRUCT& item) override;
    Event onChange;

protected:
    WindowParams CreationParams() const override;
    void AfterCreate() override;
    int WindowHeight() const override;
    void ApplyLoadedSelection() override {}
    void Loaded() override;

private:
    void Rebuild();
    std::string path_;
    std::vector<std::string> paths_;
    std::vector<int> levels_;
};

} // namespace ui
