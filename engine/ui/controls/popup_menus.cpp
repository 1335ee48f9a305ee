/*
 * Turns a tree of menu items into a native popup menu each time it is opened, then runs the click
 * of the item picked. Popup fires onPopup, has BuildMenu number the visible items without
 * submenus, waits in TrackPopupMenu and hands the returned number to DispatchCommand, which
 * searches the tree for it. Items link to each other by plain pointers that Add, Remove and the
 * destructor keep matched in both directions. The menu owns only its root item and the bitmaps
 * made for the current build.
 */
#include "ui/controls/popup_menus.h"
#include "ui/controls/control.h"
#include "ui/controls/image_lists.h"
#include "ui/property_builders.h"

#include <algorithm>

namespace ui {

// ---- MenuItem ---------------------------------------------------------------------------------------

const ClassInfo& MenuItem::StaticClass() {
    static const ClassInfo info = [] {
        ClassInfo c{"TMenuItem", &Component::StaticClass(), {}, Creator<MenuItem>()};
        c.properties = {
            Str("Caption", &MenuItem::Caption, &MenuItem::SetCaption),
            Ord("Checked", &MenuItem::Checked, &MenuItem::SetChecked, PropKind::Boolean),
            Ord("Default", &MenuItem::Default, &MenuItem::SetDefault, PropKind::Boolean),
            Ord("Enabled", &MenuItem::Enabled, &MenuItem::SetEnabled, PropKind::Boolean),
            Ord("GroupIndex", &MenuItem::GroupIndex, &MenuItem::SetGroupIndex),
            Str("Hint", &MenuItem::Hint, &MenuItem::SetHint),
            Ord("ImageIndex", &MenuItem::ImageIndex, &MenuItem::SetImageIndex),
            Ord("RadioItem", &MenuItem::RadioItem, &MenuItem::SetRadioItem, PropKind::Boolean),
            Ord("ShortCut", &MenuItem::ShortCut, &MenuItem::SetShortCut),
            Ord("Visible", &MenuItem::Visible, &MenuItem::SetVisible, PropKind::Boolean),
            EventProp("OnClick", &MenuItem::onClick),
        };
        // Index 4 is GroupIndex by its place in the table above; a row inserted before it would
        // move this 0 to 255 range onto another property.
        c.properties[4].minValue = 0;
        c.properties[4].maxValue = 255;
        return c;
    }();
    return info;
}

MenuItem::MenuItem(Component* owner) : Component(StaticClass(), owner) {}

MenuItem::~MenuItem() {
    // Child items are only unlinked, not deleted.
    for (MenuItem* item : items_) item->parentItem_ = nullptr;
    if (parentItem_) parentItem_->Remove(this);
}

void MenuItem::Add(MenuItem* item) {
    if (!item || item == this) return;
    // Leaving the old parent first means an item is never listed twice; adding it again to the
    // same parent moves it to the end.
    if (item->parentItem_) item->parentItem_->Remove(item);
    items_.push_back(item);
    item->parentItem_ = this;
}

void MenuItem::Remove(MenuItem* item) {
    items_.erase(std::remove(items_.begin(), items_.end(), item), items_.end());
    if (item && item->parentItem_ == this) item->parentItem_ = nullptr;
}

void MenuItem::AdoptStoredChild(Component& child) {
    if (auto* item = dynamic_cast<MenuItem*>(&child)) Add(item);
}

void MenuItem::Click() {
    if (enabled_) onClick.Fire(this);
}

// ---- PopupMenu --------------------------------------------------------------------------------------

const ClassInfo& PopupMenu::StaticClass() {
    static const ClassInfo info = [] {
        ClassInfo c{"TPopupMenu", &Component::StaticClass(), {}, Creator<PopupMenu>()};
        c.properties = {
            Ord("Alignment", &PopupMenu::Alignment, &PopupMenu::SetAlignment, PropKind::Enum, {"paLeft", "paRight", "paCenter"}),
            Ord("AutoPopup", &PopupMenu::AutoPopup, &PopupMenu::SetAutoPopup, PropKind::Boolean),
            Ref("Images", &PopupMenu::ImagesName, &PopupMenu::SetImagesName),
            EventProp("OnPopup", &PopupMenu::onPopup),
        };
        return c;
    }();
    return info;
}

// The root item belongs to the menu, not to the form: it is no component of the form's list.
PopupMenu::PopupMenu(Component* owner) : Component(StaticClass(), owner), root_(new MenuItem(nullptr)) {}

PopupMenu::~PopupMenu() {
    FreeMenuBitmaps();
    // Frees the root alone; the top-level items live on without a parent.
    delete root_;
}

ImageList* PopupMenu::Images() { return dynamic_cast<ImageList*>(ResolveReference(*this, images_)); }

void PopupMenu::AdoptStoredChild(Component& child) { root_->AdoptStoredChild(child); }

void PopupMenu::FreeMenuBitmaps() {
    for (HBITMAP bitmap : bitmaps_) DeleteObject(bitmap);
    bitmaps_.clear();
}

HMENU PopupMenu::BuildLevel(MenuItem& level) {
    HMENU menu = CreatePopupMenu();
    ImageList* images = Images();
    for (MenuItem* item : level.items_) {
        if (!item->visible_) continue;
        if (item->IsSeparator()) {
            AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        UINT flags = MF_STRING | (item->enabled_ ? 0 : MF_GRAYED) | (item->checked_ ? MF_CHECKED : 0);
        // An item opens a submenu only if some child is visible. With all children hidden it
        // becomes an ordinary command.
        std::vector<MenuItem*> visibleChildren;
        for (MenuItem* child : item->items_)
            if (child->visible_) visibleChildren.push_back(child);
        if (!visibleChildren.empty()) {
            // Once attached with MF_POPUP the submenu belongs to its parent, so destroying the top
            // menu frees it too.
            HMENU sub = BuildLevel(*item);
            AppendMenuA(menu, flags | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), item->caption_.c_str());
        } else {
            item->command_ = nextCommand_++;
            AppendMenuA(menu, flags, item->command_, item->caption_.c_str());
        }
        // The entry just appended is the last one. It is addressed by position because a submenu
        // entry has no command number.
        int position = GetMenuItemCount(menu) - 1;
        if (item->default_) SetMenuDefaultItem(menu, static_cast<UINT>(position), TRUE);
        // Pictures in menu items came with Windows 98 and 2000; older systems show the item without one.
        if (images && item->imageIndex_ >= 0)
            if (HBITMAP bitmap = images->CopyBitmap(item->imageIndex_)) {
                MENUITEMINFOA info{};
                info.cbSize = sizeof info;
                info.fMask = MIIM_BITMAP;
                info.hbmpItem = bitmap;
                SetMenuItemInfoA(menu, static_cast<UINT>(position), TRUE, &info);
                // Windows does not free hbmpItem along with the menu, so the bitmap is remembered
                // for FreeMenuBitmaps.
                bitmaps_.push_back(bitmap);
            }
    }
    return menu;
}

HMENU PopupMenu::BuildMenu() {
    // This invalidates the pictures of the previous build, so a menu from an earlier call must no
    // longer be in use.
    FreeMenuBitmaps();
    // Numbering starts at 1 because TrackPopupMenu returns 0 when nothing was picked.
    nextCommand_ = 1;
    return BuildLevel(*root_);
}

MenuItem* PopupMenu::FindCommand(MenuItem& level, UINT command) {
    for (MenuItem* item : level.items_) {
        if (item->command_ == command) return item;
        if (MenuItem* found = FindCommand(*item, command)) return found;
    }
    return nullptr;
}

bool PopupMenu::DispatchCommand(UINT command) {
    MenuItem* item = command ? FindCommand(*root_, command) : nullptr;
    if (!item) return false;
    item->Click();
    return true;
}

void PopupMenu::Popup(int x, int y, HWND owner) {
    // Fired before the menu is built, so what a handler changes in the items shows up in this
    // popup.
    onPopup.Fire(this);
    // Without a window given, the chain of owners is climbed to the first control that has a
    // handle; if there is none, no menu appears.
    if (!owner)
        for (Component* c = Owner(); c && !owner; c = c->Owner())
            if (auto* control = dynamic_cast<Control*>(c)) owner = control->Handle();
    if (!owner) return;
    HMENU menu = BuildMenu();
    // The numbers follow the order of the property's names: 1 is paRight, 2 is paCenter, and the
    // rest count as paLeft.
    UINT align = alignment_ == 1 ? TPM_RIGHTALIGN : alignment_ == 2 ? TPM_CENTERALIGN : TPM_LEFTALIGN;
    UINT command = static_cast<UINT>(TrackPopupMenu(menu, align | TPM_RIGHTBUTTON | TPM_RETURNCMD, x, y, 0, owner, nullptr));
    DestroyMenu(menu);
    FreeMenuBitmaps();
    // The click comes last, after the menu and its bitmaps are gone, so a handler that opens this
    // menu again starts from a fresh build.
    DispatchCommand(command);
}

} // namespace ui
