/*
 * Holds the feature menu's items and carries out the chosen one. RunFeaturePopupItem finds the
 * item by name, runs its action on the node stored in PopupNode() and then calls the follow-up
 * hook. The actions end in SetFeatureNodeState, which changes a component's state and the node's
 * pictures together so that they cannot drift apart.
 */
#include "dialogs/feature_tree_popup.h"

#include "base/message_table.h"
#include "script/components.h"
#include "ui/component.h"

namespace dialogs {

namespace {

void SelectWithAncestors(FeatureNode& node, bool recurse) {
    SetFeatureNodeState(node, recurse, true);
    // The ancestors are selected without recursion, so the node's siblings keep the state they
    // had.
    for (FeatureNode* ancestor = node.ParentNode(); ancestor; ancestor = ancestor->ParentNode())
        SetFeatureNodeState(*ancestor, false, true);
}

bool IsLockedNode(const FeatureNode& node) {
    // A path part has Data 0, which gives index -1 and counts as not locked.
    const int index = node.Data() - 1;
    const StringList& names = Components().ComponentNames;
    return index >= 0 && index < names.Count() && IsComponentLocked(names.At(index));
}

} // namespace

// Applies the state to the node itself, then, with recurse, to its children. The lock is tested
// before going down, so a locked child keeps its state and its whole subtree is skipped.
void SetFeatureNodeState(FeatureNode& node, bool recurse, bool selected) {
    if (node.Data() > 0) {
        SetComponentStateAt(node.Data() - 1, selected);
        node.SetImageIndex(selected ? kNodeImageOn : kNodeImageOff);
        node.SetSelectedIndex(node.ImageIndex());
    }
    if (!recurse) return;
    // A node that is only a path part holds no lock of its own: the walk goes on into its children.
    for (FeatureNode* child : node.ChildNodes())
        if (!IsLockedNode(*child)) SetFeatureNodeState(*child, true, selected);
}

std::vector<FeaturePopupItem> FeaturePopupItems() {
    return {
        {"InstallComponentOnly1", SetupMessages[92], 4, true,
         [](FeatureNode& node) { SelectWithAncestors(node, false); }},
        {"InstallComponentwithSubComponents1", SetupMessages[93], 5, true,
         [](FeatureNode& node) { SelectWithAncestors(node, true); }},
        {"N1", "-", -1, true, {}},
        {"Entirefeaturewillbeunavailable1", SetupMessages[94], 2, true,
         [](FeatureNode& node) { SetFeatureNodeState(node, true, false); }},
        {"DoNotInstallComponentOnly1", "Do Not Install Component &Only", 2, false,
         [](FeatureNode& node) { SetFeatureNodeState(node, false, false); }},
        {"DoNotInstallComponentorSubComponents1", "Do &Not Install Component or Sub Components", 3, false,
         [](FeatureNode& node) { SetFeatureNodeState(node, true, false); }},
    };
}

FeatureNode*& PopupNode() {
    static FeatureNode* node = nullptr;
    return node;
}

std::function<void(FeatureNode& node)>& AfterFeaturePopupChange() {
    static std::function<void(FeatureNode& node)> after;
    return after;
}

bool RunFeaturePopupItem(const std::string& name) {
    FeatureNode* node = PopupNode();
    if (!node) return false;
    for (const FeaturePopupItem& item : FeaturePopupItems()) {
        // The separator has no action and is passed over even when its name is asked for.
        if (!item.apply || !ui::SameText(item.name, name)) continue;
        item.apply(*node);
        // The hook may be unset, and calling an empty std::function would throw.
        if (AfterFeaturePopupChange()) AfterFeaturePopupChange()(*node);
        return true;
    }
    return false;
}

} // namespace dialogs
