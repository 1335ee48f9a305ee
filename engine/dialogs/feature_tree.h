// The feature tree of the wizard pages: the pictures of its nodes, its popup menu on the shared form, and
// its nodes as the menu's rules see them.
#pragma once

#include "dialogs/feature_tree_popup.h"

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace ui {
class Component;
class Graphic;
class ImageList;
class PopupMenu;
class TreeNode;
class TreeView;
} // namespace ui

namespace dialogs {

// Six 16 x 16 pictures: 0 left out, 1 installed, 2 unavailable, 3 left out with its sub-features,
// 4 installed alone, 5 installed with its sub-features.
std::vector<std::unique_ptr<ui::Graphic>> FeatureImageSet();

// The popup menu with the items of FeaturePopupItems(); each item runs its rule on PopupNode().
ui::PopupMenu* NewFeaturePopup(ui::Component* owner, const std::string& imagesName);

// The menu's view of a tree node; one per node, kept while the node may be asked for again.
FeatureNode* FeatureNodeOf(ui::TreeNode* node);

// The feature a node stands for: the node's text and its parents', from the root down, joined by "\".
std::string FeaturePath(const ui::TreeNode* node);

// Opens the feature popup for the tree's selected node at a screen point, when that node carries a
// component that is not locked; true when the menu was shown.
bool OpenFeaturePopup(ui::TreeView& tree, POINT screen);

} // namespace dialogs
