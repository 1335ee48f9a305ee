/*
 * Draws the state pictures of the feature nodes pixel by pixel, builds the popup menu from the
 * item table, and wraps tree nodes in the FeatureNode interface that the menu's rules work on. A
 * popup starts in OpenFeaturePopup, which checks the selected node's component, stores the node's
 * view in PopupNode() and then shows the menu held by the image list pool. A click on an item
 * reads PopupNode() again through RunFeaturePopupItem, so the node must be stored before the menu
 * opens.
 */
#include "dialogs/feature_tree.h"

#include "dialogs/shared_resource_form.h"
#include "script/components.h"
#include "ui/controls/image_lists.h"
#include "ui/controls/popup_menus.h"
#include "ui/controls/tree_view.h"
#include "ui/graphics.h"

#include <map>

namespace dialogs {

namespace {

constexpr int kImageSize = 16;
constexpr uint32_t kWhite = 0xFFFFFFFF, kFrame = 0xFF808080, kGreen = 0xFF108010, kRed = 0xFFC01010,
                   kGrey = 0xFFB0B0B0;

class Canvas {
public:
    explicit Canvas(uint32_t* pixels) : pixels_(pixels) {}
    void Put(int x, int y, uint32_t colour) {
        // Pixels lie row by row, so x 3, y 2 is element 2 * 16 + 3 = 35. The range test drops
        // points outside the picture, which keeps a misplaced shape from writing past the buffer.
        if (x >= 0 && y >= 0 && x < kImageSize && y < kImageSize) pixels_[y * kImageSize + x] = colour;
    }
    void Box(int left, int top, int right, int bottom, uint32_t frame, uint32_t fill) {
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x)
                Put(x, y, (x == left || x == right || y == top || y == bottom) ? frame : fill);
    }
    // Two strokes, each two pixels thick. With left 3 and top 5 the short one falls from (3,7) to
    // (5,9) and the long one rises from (6,8) to (10,4).
    void Check(int left, int top, uint32_t colour) {
        for (int i = 0; i < 3; ++i) {
            Put(left + i, top + 2 + i, colour);
            Put(left + i, top + 3 + i, colour);
        }
        for (int i = 0; i < 5; ++i) {
            Put(left + 3 + i, top + 3 - i, colour);
            Put(left + 3 + i, top + 4 - i, colour);
        }
    }
    void Cross(int left, int top, int size, uint32_t colour) {
        for (int i = 0; i < size; ++i) {
            Put(left + i, top + i, colour);
            Put(left + size - 1 - i, top + i, colour);
        }
    }

private:
    uint32_t* pixels_;
};

std::unique_ptr<ui::Graphic> DrawImage(int kind) {
    uint32_t* pixels = nullptr;
    auto graphic = ui::NewDibGraphic(kImageSize, kImageSize, &pixels);
    if (!graphic || !pixels) return graphic;
    Canvas canvas(pixels);
    for (int i = 0; i < kImageSize * kImageSize; ++i) pixels[i] = kWhite;
    // The empty box is the base of each kind, and kind 0 adds nothing to it. Kinds 3 and 5 draw
    // their small corner box last because it covers part of this frame.
    canvas.Box(1, 2, 12, 13, kFrame, kWhite);
    switch (kind) {
    case 1: canvas.Check(3, 5, kGreen); break;
    case 2: canvas.Cross(3, 4, 8, kRed); break;
    case 3:
        canvas.Cross(3, 4, 8, kRed);
        canvas.Box(11, 10, 15, 15, kFrame, kGrey);
        break;
    case 4: canvas.Check(3, 5, kGreen); break;
    case 5:
        canvas.Check(3, 5, kGreen);
        canvas.Box(11, 10, 15, 15, kFrame, kGreen);
        break;
    default: break;
    }
    return graphic;
}

class TreeFeatureNode : public FeatureNode {
public:
    explicit TreeFeatureNode(ui::TreeNode* node) : node_(node) {}
    int Data() const override { return static_cast<int>(node_->Data()); }
    // SetImages takes both indexes at once, so each setter passes the other one's current value
    // back in.
    void SetImageIndex(int index) override { node_->SetImages(index, node_->SelectedIndex()); }
    int ImageIndex() const override { return node_->ImageIndex(); }
    void SetSelectedIndex(int index) override { node_->SetImages(node_->ImageIndex(), index); }
    // A root node gives null, which ends the walk through the ancestors.
    FeatureNode* ParentNode() const override { return node_->Parent() ? FeatureNodeOf(node_->Parent()) : nullptr; }
    std::vector<FeatureNode*> ChildNodes() const override {
        std::vector<FeatureNode*> children;
        for (const auto& child : node_->Children()) children.push_back(FeatureNodeOf(child.get()));
        return children;
    }

private:
    ui::TreeNode* node_;
};

} // namespace

std::vector<std::unique_ptr<ui::Graphic>> FeatureImageSet() {
    std::vector<std::unique_ptr<ui::Graphic>> images;
    // The position in the list is the image index, so a picture that could not be made is still
    // pushed and the later ones keep their places.
    for (int kind = 0; kind < 6; ++kind) images.push_back(DrawImage(kind));
    return images;
}

ui::PopupMenu* NewFeaturePopup(ui::Component* owner, const std::string& imagesName) {
    auto* popup = new ui::PopupMenu(owner);
    popup->SetName("Popup");
    popup->SetImagesName(imagesName);
    for (const FeaturePopupItem& spec : FeaturePopupItems()) {
        auto* item = new ui::MenuItem(owner);
        item->SetName(spec.name);
        item->SetCaption(spec.caption);
        item->SetImageIndex(spec.imageIndex);
        item->SetVisible(spec.visible);
        // The handler runs long after the item table is gone, so it holds its own copy of the
        // name. The separator has no action and gets no handler.
        const std::string name = spec.name;
        if (spec.apply) item->onClick.handler = [name](ui::Component*, ui::EventArgs&) { RunFeaturePopupItem(name); };
        popup->Items().Add(item);
    }
    return popup;
}

FeatureNode* FeatureNodeOf(ui::TreeNode* node) {
    // A view holds nothing but the node's address, so a view made for a node that is gone and whose
    // address a new node took serves the new node just as well.
    static std::map<ui::TreeNode*, std::unique_ptr<TreeFeatureNode>> views;
    auto& view = views[node];
    if (!view) view = std::make_unique<TreeFeatureNode>(node);
    return view.get();
}

std::string FeaturePath(const ui::TreeNode* node) {
    std::string path;
    // Each step puts the parent's text in front: "C", then "B\C", then "A\B\C". The empty test
    // avoids a trailing backslash.
    for (; node; node = node->Parent()) path = path.empty() ? node->Text() : node->Text() + "\\" + path;
    return path;
}

bool OpenFeaturePopup(ui::TreeView& tree, POINT screen) {
    ui::TreeNode* node = tree.Selected();
    // Data is the component index plus one, so 0 marks a path part without a component and gets no
    // menu.
    if (!node || node->Data() <= 0) return false;
    const StringList& names = Components().ComponentNames;
    const int index = static_cast<int>(node->Data()) - 1;
    if (index >= names.Count() || IsComponentLocked(names.At(index))) return false;
    TImageListPool* pool = ImageListPool();
    if (!pool || !pool->Popup) return false;
    PopupNode() = FeatureNodeOf(node);
    pool->Popup->Popup(screen.x, screen.y, tree.Handle());
    return true;
}

} // namespace dialogs
