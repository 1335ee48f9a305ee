/*
 * Forwards calls made through two abstract component-list interfaces to real controls, so the code
 * that fills the lists works without the ui classes. Both adapters hold only a reference, so the
 * control must outlive them. A node handle is the tree's own node pointer cast to another type and
 * owns nothing.
 */
#include "dialogs/component_views.h"

namespace dialogs {

namespace {
ui::TreeNode* AsNode(ComponentTreeView::Node node) { return reinterpret_cast<ui::TreeNode*>(node); }
ComponentTreeView::Node AsHandle(ui::TreeNode* node) { return reinterpret_cast<ComponentTreeView::Node>(node); }
} // namespace

void ComponentTree::Clear() { tree_.Items().Clear(); }

std::vector<ComponentTreeView::Node> ComponentTree::Children(Node parent) const {
    // A null parent stands for the invisible root, so one call serves top-level nodes and
    // branches.
    const auto& children = parent ? AsNode(parent)->Children() : tree_.Items().TopLevel();
    std::vector<Node> nodes;
    for (const auto& child : children) nodes.push_back(AsHandle(child.get()));
    return nodes;
}

std::string ComponentTree::NodeText(Node node) const { return node ? AsNode(node)->Text() : ""; }

ComponentTreeView::Node ComponentTree::AddNode(Node parent, const std::string& text) {
    return AsHandle(tree_.Items().Add(parent ? AsNode(parent) : nullptr, text));
}

void ComponentTree::SetNodeImages(Node node, int imageIndex, int selectedIndex) {
    if (node) AsNode(node)->SetImages(imageIndex, selectedIndex);
}

void ComponentTree::SetNodeData(Node node, intptr_t data) {
    if (node) AsNode(node)->SetData(data);
}

void ComponentCheckList::Clear() { box_.Items().Clear(); }

void ComponentCheckList::AddItem(const std::string& text, bool checked) {
    box_.Items().Add(text);
    // Relies on Add appending: after the third item the count is 3 and the check goes to index 2.
    box_.SetChecked(box_.Items().Count() - 1, checked);
}

int ComponentCheckList::Count() const { return box_.Items().Count(); }

std::string ComponentCheckList::ItemText(int index) const { return box_.Items()[index]; }

bool ComponentCheckList::Checked(int index) const { return box_.Checked(index); }

void ComponentCheckList::SetChecked(int index, bool checked) { box_.SetChecked(index, checked); }

} // namespace dialogs
