// The popup menu of the feature trees: install a feature alone or with its sub-features, or leave it out,
// and the node state rule behind it (a node's component state and its picture follow each other).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace dialogs {

// A node of a feature tree as the menu sees it; the tree control of the dialogs provides it.
class FeatureNode {
public:
    virtual ~FeatureNode() = default;
    // The component's index + 1; 0 for a node that is only a path part.
    virtual int Data() const = 0;
    virtual void SetImageIndex(int index) = 0;
    virtual int ImageIndex() const = 0;
    virtual void SetSelectedIndex(int index) = 0;
    virtual FeatureNode* ParentNode() const = 0;
    virtual std::vector<FeatureNode*> ChildNodes() const = 0;
};

// Image 0: not selected, 1: selected.
constexpr int kNodeImageOff = 0;
constexpr int kNodeImageOn = 1;

void SetFeatureNodeState(FeatureNode& node, bool recurse, bool selected);

struct FeaturePopupItem {
    std::string name;
    std::string caption;
    int imageIndex;
    bool visible;
    // The handler's work on the popup node; empty for the separator.
    std::function<void(FeatureNode& node)> apply;
};
// The items in menu order; the first three captions are the message texts 92, 93 and 94.
std::vector<FeaturePopupItem> FeaturePopupItems();

// The node the popup was opened for (set by the tree's mouse and key handlers); null before.
FeatureNode*& PopupNode();
// What follows a change through the menu: the tree is repainted and the dialog's info texts refreshed.
std::function<void(FeatureNode& node)>& AfterFeaturePopupChange();
// Runs the named item on PopupNode; false when there is no popup node or no such item.
bool RunFeaturePopupItem(const std::string& name);

} // namespace dialogs
