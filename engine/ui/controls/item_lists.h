// Controls that show a list of text items: list boxes and combo boxes.
#pragma once

#include "ui/controls/control.h"

#include <windows.h>

#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

namespace ui {

// What list boxes and combo boxes share: the items, the selected index and the sorting of the items.
class ItemListControl : public WinControl {
public:
    StringList& Items() { return *items_; }
    const StringList& Items() const { return *items_; }
    int ItemIndex() const { return itemIndex_; }
    bool Sorted() const { return sorted_; }
    void SetSorted(bool v);
    void Loaded() override;

protected:
    // resetMessage empties the window's list before the items are filled in again.
    ItemListControl(const ClassInfo& info, Component* owner, UINT resetMessage);
    // Runs after the items changed (sorted already), before the window gets them again.
    virtual void ItemsReset() {}
    // Sets what was stored while loading, now that the items are there.
    virtual void ApplyLoadedSelection() = 0;
    int itemIndex_ = -1;
    int loadedIndex_ = -1;

private:
    void ItemsChanged();
    std::unique_ptr<StringList> items_;
    bool sorted_ = false;
    UINT resetMessage_;
};

class ListBox : public ItemListControl {
public:
    explicit ListBox(Component* owner);
    static const ClassInfo& StaticClass();
    void SetItemIndex(int index);
    bool MultiSelect() const { return multiSelect_; }
    void SetMultiSelect(bool v) { multiSelect_ = v; }
    bool Selected(int index) const;
    void SetSelected(int index, bool selected);
    bool HandleCommand(WORD code) override;

protected:
    WindowParams CreationParams() const override;
    void AfterCreate() override;
    void ItemsReset() override;
    void ApplyLoadedSelection() override;

private:
    bool multiSelect_ = false;
    std::vector<bool> selected_;
};

enum class ComboStyle { DropDown, Simple, DropDownList, OwnerDrawFixed, OwnerDrawVariable };

class ComboBox : public ItemListControl {
public:
    explicit ComboBox(Component* owner);
    static const ClassInfo& StaticClass();
    void SetItemIndex(int index);
    std::string Text() const { return Caption(); }
    void SetText(const std::string& text);
    void SetCaption(const std::string& text) override { SetText(text); }
    ComboStyle Style() const { return style_; }
    void SetStyle(ComboStyle v) { style_ = v; }
    int DropDownCount() const { return dropDownCount_; }
    void SetDropDownCount(int v) { dropDownCount_ = v; }
    bool HandleCommand(WORD code) override;
    Event onChange;

protected:
    WindowParams CreationParams() const override;
    void AfterCreate() override;
    int WindowHeight() const override;

    void ApplyLoadedSelection() override;

private:
    void SetTextSilently(const std::string& text);
    ComboStyle style_ = ComboStyle::DropDown;
    std::string loadedText_;
    bool hasLoadedText_ = false;
    int dropDownCount_ = 8;
};

} // namespace ui
