// Popup menus with images: a TPopupMenu holds TMenuItem components (items may hold items of their own),
// shows them at a point and fires the chosen item's OnClick. Items show the image of their ImageIndex
// from the menu's Images list.
#pragma once

#include "ui/component.h"

#include <windows.h>

#include <string>
#include <vector>

namespace ui {

class ImageList;

class MenuItem : public Component {
public:
    explicit MenuItem(Component* owner);
    ~MenuItem() override;
    static const ClassInfo& StaticClass();

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& v) { caption_ = v; }
    bool Checked() const { return checked_; }
    void SetChecked(bool v) { checked_ = v; }
    bool Default() const { return default_; }
    void SetDefault(bool v) { default_ = v; }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool v) { enabled_ = v; }
    int GroupIndex() const { return groupIndex_; }
    void SetGroupIndex(int v) { groupIndex_ = v; }
    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& v) { hint_ = v; }
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int v) { imageIndex_ = v; }
    bool RadioItem() const { return radioItem_; }
    void SetRadioItem(bool v) { radioItem_ = v; }
    int ShortCut() const { return shortCut_; }
    void SetShortCut(int v) { shortCut_ = v; }
    bool Visible() const { return visible_; }
    void SetVisible(bool v) { visible_ = v; }
    bool IsSeparator() const { return caption_ == "-"; }

    const std::vector<MenuItem*>& Items() const { return items_; }
    void Add(MenuItem* item);
    void Remove(MenuItem* item);
    MenuItem* ParentItem() const { return parentItem_; }
    void AdoptStoredChild(Component& child) override;
    void Click();

    Event onClick;

private:
    friend class PopupMenu;
    std::string caption_, hint_;
    bool checked_ = false, default_ = false, enabled_ = true, radioItem_ = false, visible_ = true;
    int groupIndex_ = 0, imageIndex_ = -1, shortCut_ = 0;
    std::vector<MenuItem*> items_;
    MenuItem* parentItem_ = nullptr;
    UINT command_ = 0;
};

class PopupMenu : public Component {
public:
    explicit PopupMenu(Component* owner);
    ~PopupMenu() override;
    static const ClassInfo& StaticClass();

    // The top items; the menu's own root item holds them.
    MenuItem& Items() { return *root_; }
    int Alignment() const { return alignment_; }
    void SetAlignment(int v) { alignment_ = v; }
    bool AutoPopup() const { return autoPopup_; }
    void SetAutoPopup(bool v) { autoPopup_ = v; }
    const std::string& ImagesName() const { return images_; }
    void SetImagesName(const std::string& name) { images_ = name; }
    ImageList* Images();
    void AdoptStoredChild(Component& child) override;

    // The system menu of the visible items as they stand now; the caller destroys it (DestroyMenu),
    // after FreeMenuBitmaps. Item bitmaps stay alive until then.
    HMENU BuildMenu();
    void FreeMenuBitmaps();
    // Fires OnClick of the item with this command of the last built menu; false when there is none.
    bool DispatchCommand(UINT command);
    // Fires OnPopup, shows the menu at a screen point over owner (the menu's form when null) and fires
    // the chosen item's OnClick.
    void Popup(int x, int y, HWND owner = nullptr);

    Event onPopup;

private:
    HMENU BuildLevel(MenuItem& level);
    MenuItem* FindCommand(MenuItem& level, UINT command);
    MenuItem* root_;
    std::string images_;
    int alignment_ = 0; // paLeft, paRight, paCenter
    bool autoPopup_ = true;
    UINT nextCommand_ = 1;
    std::vector<HBITMAP> bitmaps_;
};

} // namespace ui
