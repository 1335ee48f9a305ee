// The tree view: nodes with text, data, images and a state image, shown by the common tree control.
// Nodes live in the object, so the window can be made again from them; a node may announce children it
// does not have yet, which are made when it is first expanded (the shell tree fills folders that way).
#pragma once

#include "ui/controls/control.h"
#include "ui/controls/message_tap.h"
#include "ui/controls/tree_nodes_data.h"

#include <memory>
#include <string>
#include <vector>

namespace ui {

class TreeView;

class TreeNode {
public:
    const std::string& Text() const { return text_; }
    void SetText(const std::string& text);
    intptr_t Data() const { return data_; }
    void SetData(intptr_t data) { data_ = data; }
    int ImageIndex() const { return imageIndex_; }
    int SelectedIndex() const { return selectedIndex_; }
    int StateIndex() const { return stateIndex_; }
    void SetImages(int imageIndex, int selectedIndex);
    void SetStateIndex(int stateIndex);

    TreeNode* Parent() const { return parent_; } // nullptr for a top-level node
    const std::vector<std::unique_ptr<TreeNode>>& Children() const { return children_; }
    int Level() const;
    // Shows an expand button before the children exist; they are made when the node is expanded.
    bool HasChildren() const { return hasChildren_ || !children_.empty(); }
    void SetHasChildren(bool v);
    bool Expanded() const { return expanded_; }
    TreeView& Tree() const { return *tree_; }

private:
    friend class TreeView;
    friend class TreeNodes;
    TreeNode(TreeView& tree, TreeNode* parent) : tree_(&tree), parent_(parent) {}
    TreeView* tree_;
    TreeNode* parent_;
    std::vector<std::unique_ptr<TreeNode>> children_;
    std::string text_;
    intptr_t data_ = 0;
    int imageIndex_ = -1, selectedIndex_ = -1, stateIndex_ = -1, overlayIndex_ = -1;
    bool hasChildren_ = false, expanded_ = false;
    HTREEITEM item_ = nullptr;
};

// The nodes of one tree as a stored property ("Items"): their stored form is its "Data".
class TreeNodes : public Persistent {
public:
    explicit TreeNodes(TreeView& tree);
    static const ClassInfo& StaticClass();
    Component* OwningComponent() override;

    // parent nullptr: a top-level node, added last.
    TreeNode* Add(TreeNode* parent, const std::string& text);
    void Delete(TreeNode* node);
    void Clear();
    const std::vector<std::unique_ptr<TreeNode>>& TopLevel() const;
    // Every node, parents before their children, in the order the tree shows them.
    std::vector<TreeNode*> AllNodes() const;
    int Count() const { return static_cast<int>(AllNodes().size()); }

    std::string Data() const;
    void SetData(const std::string& bytes); // UiError on malformed data

private:
    TreeView& tree_;
};

struct TreeNodeArgs : EventArgs {
    TreeNode* node = nullptr;
};
// Expanding: a handler may add the node's children, or refuse (allow false).
struct TreeExpandArgs : EventArgs {
    TreeNode* node = nullptr;
    bool allow = true;
};

class TreeView : public WinControl {
public:
    explicit TreeView(Component* owner);
    ~TreeView() override;
    static const ClassInfo& StaticClass();
    static const ClassInfo& CustomClass(); // what the tree view and the shell tree share

    TreeNodes& Items() { return *items_; }
    TreeNode* Selected() const { return selected_; }
    // From code: fires nothing; nullptr clears the selection.
    void SetSelected(TreeNode* node);
    // Expanding makes on-demand children first; refused when the expanding event says so.
    bool Expand(TreeNode* node);
    void Collapse(TreeNode* node);
    void FullExpand();

    bool HideSelection() const { return hideSelection_; }
    void SetHideSelection(bool v);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool v);
    bool ShowButtons() const { return showButtons_; }
    void SetShowButtons(bool v);
    bool ShowLines() const { return showLines_; }
    void SetShowLines(bool v);
    bool ShowRoot() const { return showRoot_; }
    void SetShowRoot(bool v);
    bool RowSelect() const { return rowSelect_; }
    void SetRowSelect(bool v);
    int Indent() const { return indent_; }
    void SetIndent(int v);
    const std::string& ImagesName() const { return imagesName_; }
    void SetImagesName(const std::string& name);
    const std::string& StateImagesName() const { return stateImagesName_; }
    void SetStateImagesName(const std::string& name);
    // Image lists given from code (a shared list of the program) come before the linked components.
    void SetImageLists(HIMAGELIST images, HIMAGELIST stateImages);

    // The node at a point of the client area; onIcon tells whether the point is on its image.
    TreeNode* NodeAt(int x, int y, bool* onIcon = nullptr) const;
    // The rectangle of the node's text in the client area; false while the node is not shown.
    bool NodeTextRect(TreeNode* node, RECT& rect) const;

    bool HandleNotify(NMHDR* header, LRESULT& result) override;
    Event onChange, onExpanding, onMouseUp, onKeyUp;

    // Node plumbing, used by the nodes.
    void NodeAdded(TreeNode* node);
    void NodeChanged(TreeNode* node);
    void NodeRemoving(TreeNode* node);

protected:
    TreeView(const ClassInfo& info, Component* owner);
    // Whether the node may expand; makes children that exist only on demand. Fires the expanding event.
    virtual bool CanExpand(TreeNode* node);
    // The user picked another node.
    virtual void SelectionChangedByUser();
    WindowParams CreationParams() const override;
    void AfterCreate() override;
    void BeforeDestroy() override;
    void Loaded() override;

    std::unique_ptr<TreeNode> root_; // holds the top-level nodes
    TreeNode* selected_ = nullptr;

private:
    friend class TreeNodes;
    void InsertItem(TreeNode* node);
    void InsertSubtree(TreeNode* node);
    void ApplyImageLists();
    void UpdateStyle(DWORD bits, bool on);
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    void FireMouseUp(int button);
    void SelectClickedNode();
    std::unique_ptr<TreeNodes> items_;
    bool hideSelection_ = true, readOnly_ = false, showButtons_ = true, showLines_ = true, showRoot_ = true;
    bool rowSelect_ = false;
    int indent_ = 19;
    std::string imagesName_, stateImagesName_;
    HIMAGELIST images_ = nullptr, stateImages_ = nullptr;
    MessageTap tap_;
};

} // namespace ui
