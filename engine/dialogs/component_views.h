// The dialog controls as the component lists see them: a tree view as the feature tree, a check list box
// as the feature check list.
#pragma once

#include "script/components.h"
#include "ui/controls/check_list_box.h"
#include "ui/controls/tree_view.h"

namespace dialogs {

class ComponentTree : public ComponentTreeView {
public:
    explicit ComponentTree(ui::TreeView& tree) : tree_(tree) {}
    void Clear() override;
    std::vector<Node> Children(Node parent) const override;
    std::string NodeText(Node node) const override;
    Node AddNode(Node parent, const std::string& text) override;
    void SetNodeImages(Node node, int imageIndex, int selectedIndex) override;
    void SetNodeData(Node node, intptr_t data) override;

private:
    ui::TreeView& tree_;
};

class ComponentCheckList : public ComponentCheckListView {
public:
    explicit ComponentCheckList(ui::CheckListBox& box) : box_(box) {}
    void Clear() override;
    void AddItem(const std::string& text, bool checked) override;
    int Count() const override;
    std::string ItemText(int index) const override;
    bool Checked(int index) const override;
    void SetChecked(int index, bool checked) override;

private:
    ui::CheckListBox& box_;
};

} // namespace dialogs
