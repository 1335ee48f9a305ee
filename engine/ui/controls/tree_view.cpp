/*
 * Keeps a tree of nodes in memory and mirrors it into a Win32 tree-view control while a window
 * exists. The nodes outlive the window: changes made without one are just stored, and creating the
 * window inserts the whole tree again. Edits to nodes reach the control through NodeAdded,
 * NodeChanged and NodeRemoving. Notifications come back through HandleNotify, which finds the node
 * by the pointer kept in each item's lParam, updates the stored state and fires the component's
 * events.
 */
#include "ui/controls/tree_view.h"

#include "ui/controls/image_lists.h"
#include "ui/property_builders.h"
#include "ui/ui_error.h"

#include <commctrl.h>

#include <algorithm>
#include <functional>

namespace ui {

// ---- TreeNode ---------------------------------------------------------------------------------------

void TreeNode::SetText(const std::string& text) {
    text_ = text;
    tree_->NodeChanged(this);
}

void TreeNode::SetImages(int imageIndex, int selectedIndex) {
    imageIndex_ = imageIndex;
    selectedIndex_ = selectedIndex;
    tree_->NodeChanged(this);
}

void TreeNode::SetStateIndex(int stateIndex) {
    stateIndex_ = stateIndex;
    tree_->NodeChanged(this);
}

// Lets a node announce children that do not exist yet. An onExpanding handler can add them later;
// if none have come by then, the flag is cleared again.
void TreeNode::SetHasChildren(bool v) {
    hasChildren_ = v;
    tree_->NodeChanged(this);
}

// Top-level nodes have a null parent rather than the hidden root, so their level is 0 and their
// children's is 1.
int TreeNode::Level() const {
    int level = 0;
    for (TreeNode* p = parent_; p; p = p->parent_) ++level;
    return level;
}

// ---- TreeNodes --------------------------------------------------------------------------------------

namespace {

// The text accessors carry raw bytes here. Their casts hold because the property is registered in
// the class info of TreeNodes.
PropInfo NodesDataProperty() {
    PropInfo p;
    p.name = "Data";
    p.kind = PropKind::Binary;
    p.getText = [](Persistent& o) { return static_cast<TreeNodes&>(o).Data(); };
    p.setText = [](Persistent& o, const std::string& bytes) { static_cast<TreeNodes&>(o).SetData(bytes); };
    return p;
}

StoredTreeNode ToStored(const TreeNode& node) {
    StoredTreeNode stored;
    stored.text = node.Text();
    stored.data = static_cast<int32_t>(node.Data());
    stored.imageIndex = node.ImageIndex();
    stored.selectedIndex = node.SelectedIndex();
    stored.stateIndex = node.StateIndex();
    for (const auto& child : node.Children()) stored.children.push_back(ToStored(*child));
    return stored;
}

} // namespace

const ClassInfo& TreeNodes::StaticClass() {
    static const ClassInfo info{"TTreeNodes", nullptr, {NodesDataProperty()}, {}};
    return info;
}

TreeNodes::TreeNodes(TreeView& tree) : Persistent(StaticClass()), tree_(tree) {}

Component* TreeNodes::OwningComponent() { return &tree_; }

// Top-level nodes are the children of a hidden root, which the tree view's constructor creates
// after this object; this must not be called before then.
const std::vector<std::unique_ptr<TreeNode>>& TreeNodes::TopLevel() const { return tree_.root_->children_; }

// The tree owns the new node; the returned pointer is good until the node or one of its ancestors
// is deleted. A null parent is kept as null in the node although the hidden root holds it. The
// node is linked in before NodeAdded runs, because that also refreshes the parent's item.
TreeNode* TreeNodes::Add(TreeNode* parent, const std::string& text) {
    TreeNode* under = parent ? parent : tree_.root_.get();
    auto node = std::unique_ptr<TreeNode>(new TreeNode(tree_, parent));
    node->text_ = text;
    TreeNode* added = node.get();
    under->children_.push_back(std::move(node));
    tree_.NodeAdded(added);
    return added;
}

// Null and nodes of another tree are ignored. NodeRemoving must run while the node still exists,
// since it needs the parent links and the item handle. Erasing the owning pointer then destroys
// the node with its whole subtree.
void TreeNodes::Delete(TreeNode* node) {
    if (!node || &node->Tree() != &tree_) return;
    tree_.NodeRemoving(node);
    TreeNode* under = node->parent_ ? node->parent_ : tree_.root_.get();
    auto& siblings = under->children_;
    siblings.erase(std::remove_if(siblings.begin(), siblings.end(), [&](const auto& c) { return c.get() == node; }),
                   siblings.end());
    // The parent may have lost its last child, so its item is sent again.
    if (node->parent_) tree_.NodeChanged(under);
}

// Goes through Delete so that the selection and the control's items follow. Taking the last node
// each time moves no others.
void TreeNodes::Clear() {
    while (!TopLevel().empty()) Delete(TopLevel().back().get());
}

// Parents come before their children: A with children B and C, followed by D, gives A, B, C, D.
// The pointers are not owned and go stale when nodes are deleted.
std::vector<TreeNode*> TreeNodes::AllNodes() const {
    std::vector<TreeNode*> all;
    std::function<void(const TreeNode&)> walk = [&](const TreeNode& parent) {
        for (const auto& child : parent.children_) {
            all.push_back(child.get());
            walk(*child);
        }
    };
    walk(*tree_.root_);
    return all;
}

std::string TreeNodes::Data() const {
    std::vector<StoredTreeNode> stored;
    for (const auto& node : TopLevel()) stored.push_back(ToStored(*node));
    return WriteTreeNodesData(stored);
}

void TreeNodes::SetData(const std::string& bytes) {
    std::vector<StoredTreeNode> stored = ReadTreeNodesData(bytes); // nothing changes when it is malformed
    Clear();
    std::function<void(TreeNode*, const StoredTreeNode&)> add = [&](TreeNode* parent, const StoredTreeNode& s) {
        TreeNode* node = Add(parent, s.text);
        node->data_ = s.data;
        node->imageIndex_ = s.imageIndex;
        node->selectedIndex_ = s.selectedIndex;
        node->stateIndex_ = s.stateIndex;
        node->overlayIndex_ = s.overlayIndex;
        // Add has already inserted the item, before the image and state indexes were known. The
        // fields are set directly and sent here in one message instead of one for each setter.
        tree_.NodeChanged(node);
        for (const auto& child : s.children) add(node, child);
    };
    for (const auto& s : stored) add(nullptr, s);
}

// ---- TreeView ---------------------------------------------------------------------------------------

const ClassInfo& TreeView::CustomClass() {
    static const ClassInfo info{"TCustomTreeView", &WinControl::StaticClass(), {}, {}};
    return info;
}

const ClassInfo& TreeView::StaticClass() {
    static const ClassInfo info = [] {
        ClassInfo c{"TTreeView", &CustomClass(), {}, Creator<TreeView>()};
        // Images and StateImages hold component names, which are looked up when the image lists
        // are applied. Items leads to the binary Data property of TreeNodes.
        c.properties = {
            Ord("HideSelection", &TreeView::HideSelection, &TreeView::SetHideSelection, PropKind::Boolean),
            Ref("Images", &TreeView::ImagesName, &TreeView::SetImagesName, "TImageList"),
            Ord("Indent", &TreeView::Indent, &TreeView::SetIndent),
            Obj("Items", &TreeView::Items),
            Ord("ReadOnly", &TreeView::ReadOnly, &TreeView::SetReadOnly, PropKind::Boolean),
            Ord("RowSelect", &TreeView::RowSelect, &TreeView::SetRowSelect, PropKind::Boolean),
            Ord("ShowButtons", &TreeView::ShowButtons, &TreeView::SetShowButtons, PropKind::Boolean),
            Ord("ShowLines", &TreeView::ShowLines, &TreeView::SetShowLines, PropKind::Boolean),
            Ord("ShowRoot", &TreeView::ShowRoot, &TreeView::SetShowRoot, PropKind::Boolean),
            Ref("StateImages", &TreeView::StateImagesName, &TreeView::SetStateImagesName, "TImageList"),
            EventProp("OnChange", &TreeView::onChange),
            EventProp("OnClick", &TreeView::onClick),
            EventProp("OnExpanding", &TreeView::onExpanding),
            EventProp("OnKeyUp", &TreeView::onKeyUp),
            EventProp("OnMouseUp", &TreeView::onMouseUp),
        };
        return c;
    }();
    return info;
}

TreeView::TreeView(Component* owner) : TreeView(StaticClass(), owner) {}

TreeView::TreeView(const ClassInfo& info, Component* owner)
    : WinControl(info, owner), items_(std::make_unique<TreeNodes>(*this)) {
    // The root only holds the top-level nodes and gets no item in the control; its item handle
    // stays null.
    root_.reset(new TreeNode(*this, nullptr));
    SetColor(ClWindow);
    SetTabStop(true);
}

TreeView::~TreeView() {
    // The window goes first: its last notifications must not meet half-deleted nodes.
    DestroyWindowTree();
}

void TreeView::Loaded() {
    WinControl::Loaded();
    // Names set during loading were only stored, as the image list they name may not have been
    // loaded yet. Without a window, AfterCreate applies them later.
    if (window_) ApplyImageLists();
}

// Null clears the selection. Without a window the node is only remembered, and AfterCreate selects
// it once the items exist.
void TreeView::SetSelected(TreeNode* node) {
    selected_ = node;
    if (!window_) return;
    quiet_ = true;
    SendMessageA(window_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(node ? node->item_ : nullptr));
    quiet_ = false;
}

// Handlers may add children to the node during the event, so callers look at the children only
// afterwards. The node itself must survive the event, because both callers go on using it.
bool TreeView::CanExpand(TreeNode* node) {
    TreeExpandArgs args;
    args.node = node;
    onExpanding.Fire(this, args);
    return args.allow;
}

// The new selection must be in selected_ before the call, as the event's node is taken from there.
void TreeView::SelectionChangedByUser() {
    TreeNodeArgs args;
    args.node = selected_;
    onChange.Fire(this, args);
}

// Returns true when the node ends up expanded. For a node that only announced children,
// onExpanding gets the chance to add them: if it adds two, the node opens; if it adds none, the
// flag is cleared and the result is false.
bool TreeView::Expand(TreeNode* node) {
    if (!node || !node->HasChildren() || !CanExpand(node)) return false;
    if (node->children_.empty()) {
        // Nothing came on demand: the button goes.
        node->hasChildren_ = false;
        NodeChanged(node);
        return false;
    }
    // Stored also without a window, so that InsertSubtree can open the item when one is created.
    node->expanded_ = true;
    if (window_ && node->item_) {
        quiet_ = true;
        SendMessageA(window_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(node->item_));
        quiet_ = false;
    }
    return true;
}

void TreeView::Collapse(TreeNode* node) {
    if (!node) return;
    node->expanded_ = false;
    if (window_ && node->item_) {
        quiet_ = true;
        SendMessageA(window_, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(node->item_));
        quiet_ = false;
    }
}

void TreeView::FullExpand() {
    // Nodes made on demand while expanding are expanded too, so the walk goes by levels.
    std::vector<TreeNode*> level;
    for (const auto& n : root_->children_) level.push_back(n.get());
    while (!level.empty()) {
        std::vector<TreeNode*> next;
        for (TreeNode* node : level) {
            if (node->HasChildren()) Expand(node);
            // Read after Expand, so children just added by a handler join the next level. Children
            // of a node that refused to expand are visited too.
            for (const auto& c : node->children_) next.push_back(c.get());
        }
        level = std::move(next);
    }
}

// Without a window there is nothing to change: the setters store their value first, and
// CreationParams reads it when the window is made.
void TreeView::UpdateStyle(DWORD bits, bool on) {
    if (!window_) return;
    LONG_PTR style = GetWindowLongPtrA(window_, GWL_STYLE);
    style = on ? (style | static_cast<LONG_PTR>(bits)) : (style & ~static_cast<LONG_PTR>(bits));
    SetWindowLongPtrA(window_, GWL_STYLE, style);
    InvalidateRect(window_, nullptr, TRUE);
}

// The control's style has the opposite sense: hiding the selection means clearing
// TVS_SHOWSELALWAYS. ReadOnly and TVS_EDITLABELS are reversed in the same way.
void TreeView::SetHideSelection(bool v) {
    hideSelection_ = v;
    UpdateStyle(TVS_SHOWSELALWAYS, !v);
}
void TreeView::SetReadOnly(bool v) {
    readOnly_ = v;
    UpdateStyle(TVS_EDITLABELS, !v);
}
void TreeView::SetShowButtons(bool v) {
    showButtons_ = v;
    UpdateStyle(TVS_HASBUTTONS, v);
}
void TreeView::SetShowLines(bool v) {
    showLines_ = v;
    UpdateStyle(TVS_HASLINES, v);
}
void TreeView::SetShowRoot(bool v) {
    showRoot_ = v;
    UpdateStyle(TVS_LINESATROOT, v);
}
void TreeView::SetRowSelect(bool v) {
    rowSelect_ = v;
    UpdateStyle(TVS_FULLROWSELECT, v);
}

void TreeView::SetIndent(int v) {
    // Thrown before anything is stored, so the old indent stays in force.
    if (v < 0) throw UiError("Invalid property value for Indent");
    indent_ = v;
    if (window_) SendMessageA(window_, TVM_SETINDENT, static_cast<WPARAM>(v), 0);
}

void TreeView::SetImagesName(const std::string& name) {
    imagesName_ = name;
    // During loading the named component may not exist yet; Loaded applies the lists afterwards.
    if (window_ && !IsLoading()) ApplyImageLists();
}

void TreeView::SetStateImagesName(const std::string& name) {
    stateImagesName_ = name;
    if (window_ && !IsLoading()) ApplyImageLists();
}

// Handles given here take precedence over the named components. Passing null goes back to the
// names.
void TreeView::SetImageLists(HIMAGELIST images, HIMAGELIST stateImages) {
    images_ = images;
    stateImages_ = stateImages;
    if (window_) ApplyImageLists();
}

void TreeView::ApplyImageLists() {
    // With neither a handle nor a component found by name the result is null, which takes the list
    // away from the control.
    auto pick = [this](HIMAGELIST given, const std::string& name) -> HIMAGELIST {
        if (given) return given;
        auto* list = LinkedComponent<ImageList>(*this, name);
        return list ? list->Handle() : nullptr;
    };
    SendMessageA(window_, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(pick(images_, imagesName_)));
    SendMessageA(window_, TVM_SETIMAGELIST, TVSIL_STATE, reinterpret_cast<LPARAM>(pick(stateImages_, stateImagesName_)));
}

// Must agree with the setters that call UpdateStyle, including the two reversed flags, or a
// recreated window would look different from the one before.
TreeView::WindowParams TreeView::CreationParams() const {
    DWORD style = WS_VSCROLL | WS_HSCROLL | (TabStop() ? WS_TABSTOP : 0);
    if (showButtons_) style |= TVS_HASBUTTONS;
    if (showLines_) style |= TVS_HASLINES;
    if (showRoot_) style |= TVS_LINESATROOT;
    if (!hideSelection_) style |= TVS_SHOWSELALWAYS;
    if (!readOnly_) style |= TVS_EDITLABELS;
    if (rowSelect_) style |= TVS_FULLROWSELECT;
    return {WC_TREEVIEWA, style, WS_EX_CLIENTEDGE};
}

namespace {

// The text pointer refers to the node's own string, so the item has to be sent before that text
// changes. The node's address goes into lParam; it stays valid while sibling lists grow, because
// each node is allocated on its own.
void FillItem(TreeNode& node, TVITEMA& item) {
    item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN | TVIF_STATE;
    item.pszText = const_cast<char*>(node.Text().c_str());
    item.lParam = reinterpret_cast<LPARAM>(&node);
    item.iImage = node.ImageIndex();
    item.iSelectedImage = node.SelectedIndex();
    item.cChildren = node.HasChildren() ? 1 : 0;
    item.stateMask = TVIS_STATEIMAGEMASK;
    // State images count from 1, and the index sits in bits 12 to 15 of the state: index 2 becomes
    // 0x2000. Zero or less shows no state image.
    item.state = node.StateIndex() > 0 ? INDEXTOSTATEIMAGEMASK(node.StateIndex()) : 0;
}

} // namespace

// The parent's item must exist already, since the control treats a null parent handle as the top
// level. TVI_LAST keeps the items in the order of the children list.
void TreeView::InsertItem(TreeNode* node) {
    TVINSERTSTRUCTA insert{};
    insert.hParent = node->parent_ ? node->parent_->item_ : TVI_ROOT;
    insert.hInsertAfter = TVI_LAST;
    FillItem(*node, insert.item);
    node->item_ = reinterpret_cast<HTREEITEM>(SendMessageA(window_, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert)));
}

void TreeView::InsertSubtree(TreeNode* node) {
    InsertItem(node);
    // Children go in before the expand message, because the control cannot expand an item that has
    // none.
    for (const auto& child : node->children_) InsertSubtree(child.get());
    if (node->expanded_ && node->item_)
        SendMessageA(window_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(node->item_));
}

// Brings a new window up to the stored state. The items must be inserted before the selection is
// set, since selecting needs the handle that insertion returns.
void TreeView::AfterCreate() {
    SendMessageA(window_, TVM_SETINDENT, static_cast<WPARAM>(indent_), 0);
    ApplyImageLists();
    for (const auto& node : root_->children_) InsertSubtree(node.get());
    if (selected_ && selected_->item_)
        SendMessageA(window_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(selected_->item_));
    // The callback captures this object; BeforeDestroy detaches it before the window goes.
    tap_.Attach(window_, [this](UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
        return OnMessage(message, wParam, lParam, result);
    });
}

void TreeView::BeforeDestroy() {
    tap_.Detach();
    // Item handles die with the window. Clearing them makes later changes to the nodes touch
    // memory alone until AfterCreate inserts the items again.
    std::function<void(TreeNode&)> forget = [&](TreeNode& n) {
        n.item_ = nullptr;
        for (const auto& c : n.children_) forget(*c);
    };
    forget(*root_);
    // The window's own deleting of its items is not the user's doing.
    quiet_ = true;
}

void TreeView::NodeAdded(TreeNode* node) {
    if (!window_) return;
    // A parent without an item gives the new node no place in the control.
    if (node->parent_ && !node->parent_->item_) return;
    quiet_ = true;
    InsertItem(node);
    if (node->parent_) NodeChanged(node->parent_); // its button now shows
    quiet_ = false;
}

// Sends all displayed fields, whichever one changed. A node without an item is left alone, as its
// current values are read when it is inserted.
void TreeView::NodeChanged(TreeNode* node) {
    if (!window_ || !node->item_) return;
    TVITEMA item{};
    FillItem(*node, item);
    // FillItem assigns the mask, so the handle flag can only be added after it.
    item.mask |= TVIF_HANDLE;
    item.hItem = node->item_;
    quiet_ = true;
    SendMessageA(window_, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    quiet_ = false;
}

void TreeView::NodeRemoving(TreeNode* node) {
    // Walks up from the selected node, so deleting an ancestor counts too: with C selected under B
    // under A, deleting A clears the selection, which would otherwise point at a destroyed node.
    for (TreeNode* n = selected_; n; n = n->parent_)
        if (n == node) {
            selected_ = nullptr;
            break;
        }
    if (window_ && node->item_) {
        quiet_ = true;
        // The control removes the items below this one as well, so one message covers the subtree.
        SendMessageA(window_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(node->item_));
        quiet_ = false;
    }
}

// Takes client coordinates. The control also reports an item for points beside its label, such as
// the indent or the space to the right, so a node is returned there too. The icon flag is cleared
// first and is therefore set on every return.
TreeNode* TreeView::NodeAt(int x, int y, bool* onIcon) const {
    if (onIcon) *onIcon = false;
    if (!window_) return nullptr;
    TVHITTESTINFO hit{};
    hit.pt = POINT{x, y};
    auto item = reinterpret_cast<HTREEITEM>(SendMessageA(window_, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    if (!item) return nullptr;
    if (onIcon) *onIcon = (hit.flags & TVHT_ONITEMICON) != 0;
    TVITEMA tv{};
    tv.mask = TVIF_PARAM | TVIF_HANDLE;
    tv.hItem = item;
    SendMessageA(window_, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&tv));
    return reinterpret_cast<TreeNode*>(tv.lParam);
}

// The message expects the item handle in the first bytes of the rectangle it is going to fill.
// TRUE asks for the text alone instead of the whole row. The result is false when the item is not
// visible, for instance under a collapsed parent.
bool TreeView::NodeTextRect(TreeNode* node, RECT& rect) const {
    if (!window_ || !node || !node->item_) return false;
    *reinterpret_cast<HTREEITEM*>(&rect) = node->item_;
    return SendMessageA(window_, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&rect)) != FALSE;
}

namespace {

POINT ClickPoint(HWND window) {
    const DWORD at = GetMessagePos();
    // The click notifications carry no position, so the message's screen position is used. It is
    // signed: on a monitor left of the primary one the low word 0xFFF6 means -10, which an
    // unsigned reading would turn into 65526.
    POINT pt{static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))};
    ScreenToClient(window, &pt);
    return pt;
}

} // namespace

// The control selects a clicked node only after it told of the click: selected first, the node under the
// mouse is the selected one when the mouse-up handlers look, also at the first click on it.
void TreeView::SelectClickedNode() {
    TVHITTESTINFO hit{};
    hit.pt = ClickPoint(window_);
    auto item = reinterpret_cast<HTREEITEM>(SendMessageA(window_, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    // Counts only the icon, the label and the state image. A click on the button or the indent
    // leaves the selection alone.
    if (!item || !(hit.flags & TVHT_ONITEM)) return;
    if (item != reinterpret_cast<HTREEITEM>(SendMessageA(window_, TVM_GETNEXTITEM, TVGN_CARET, 0)))
        SendMessageA(window_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
}

// The button is 0 for a left click and 1 for a right click, and the position is in client
// coordinates.
void TreeView::FireMouseUp(int button) {
    const POINT pt = ClickPoint(window_);
    MouseArgs args;
    args.x = pt.x;
    args.y = pt.y;
    args.button = button;
    onMouseUp.Fire(this, args);
}

bool TreeView::OnMessage(UINT message, WPARAM wParam, LPARAM, LRESULT&) {
    if (message == WM_KEYUP) {
        KeyArgs args;
        args.key = static_cast<int>(wParam);
        onKeyUp.Fire(this, args);
    }
    // False lets the control handle the key itself as well.
    return false;
}

// Returning true means the notification was dealt with and result goes back to the control; false
// leaves it to the default handling.
bool TreeView::HandleNotify(NMHDR* header, LRESULT& result) {
    switch (header->code) {
    case TVN_ITEMEXPANDINGA: {
        auto* nm = reinterpret_cast<NMTREEVIEWA*>(header);
        auto* node = reinterpret_cast<TreeNode*>(nm->itemNew.lParam);
        // Collapsing is not asked about; only an expand goes to the handlers.
        if (!node || !(nm->action & TVE_EXPAND)) return false;
        bool allow = CanExpand(node);
        // The same rule as in Expand: a node whose announced children did not come loses its
        // button and stays closed.
        if (allow && node->children_.empty()) {
            node->hasChildren_ = false;
            NodeChanged(node);
            allow = false;
        }
        // For this notification TRUE forbids the expansion.
        result = allow ? FALSE : TRUE;
        return true;
    }
    case TVN_ITEMEXPANDEDA: {
        auto* nm = reinterpret_cast<NMTREEVIEWA*>(header);
        // TVE_COLLAPSE is 1 and TVE_EXPAND is 2, so a collapse masks to 0 and stores false.
        if (auto* node = reinterpret_cast<TreeNode*>(nm->itemNew.lParam)) node->expanded_ = (nm->action & TVE_EXPAND) != 0;
        return true;
    }
    case TVN_SELCHANGEDA: {
        auto* nm = reinterpret_cast<NMTREEVIEWA*>(header);
        // Stored before the event fires, so handlers asking for the selection see the new node. A
        // zero lParam leaves nothing selected.
        selected_ = reinterpret_cast<TreeNode*>(nm->itemNew.lParam);
        SelectionChangedByUser();
        return true;
    }
    case TVN_BEGINLABELEDITA:
        // TRUE cancels the edit before it starts.
        result = readOnly_ ? TRUE : FALSE;
        return true;
    case TVN_ENDLABELEDITA: {
        auto* info = reinterpret_cast<NMTVDISPINFOA*>(header);
        auto* node = reinterpret_cast<TreeNode*>(info->item.lParam);
        // The text is null when the user cancelled the edit. It is stored without NodeChanged,
        // because answering TRUE makes the control keep the new label itself.
        if (node && info->item.pszText && !readOnly_) node->text_ = info->item.pszText;
        result = node && info->item.pszText && !readOnly_ ? TRUE : FALSE;
        return true;
    }
    case NM_CLICK:
        // The order matters: the selection, with its change event, comes first, then the click,
        // then the mouse-up, so both later events see the clicked node as selected.
        SelectClickedNode();
        Click();
        FireMouseUp(0);
        return true;
    case NM_RCLICK:
        // A right click reports the mouse-up without moving the selection.
        FireMouseUp(1);
        return true;
    }
    return false;
}

} // namespace ui
