// A list box with a check mark per item, each item with its own state and its own enabled flag. It is a
// list box of the form library's family, yet not a TListBox: it has no multiple selection, and its
// clicks on a mark are a check, not a selection.
#pragma once

#include "ui/controls/checks.h"
#include "ui/controls/item_lists.h"
#include "ui/controls/message_tap.h"

#include <vector>

namespace ui {

class CheckListBox : public ItemListControl {
public:
    explicit CheckListBox(Component* owner);
    static const ClassInfo& StaticClass();

    void SetItemIndex(int index);
    bool AllowGrayed() const { return allowGrayed_; }
    void SetAllowGrayed(bool v) { allowGrayed_ = v; }
    bool Flat() const { return flat_; }
    void SetFlat(bool v);

    // Per item; an index outside the items raises UiError. Setting them from code fires nothing.
    bool Checked(int index) const { return State(index) == CheckState::Checked; }
    void SetChecked(int index, bool checked) { SetState(index, checked ? CheckState::Checked : CheckState::Unchecked); }
    CheckState State(int index) const;
    void SetState(int index, CheckState state);
    bool ItemEnabled(int index) const;
    void SetItemEnabled(int index, bool enabled);

    // What the user does: a click on an item's mark or the space bar on the current item.
    void ToggleByUser(int index);

    bool HandleCommand(WORD code) override;
    bool HandleDrawItem(const DRAWITEMSTRUCT& item) override;
    Event onClickCheck;

protected:
    WindowParams CreationParams() const override;
    void AfterCreate() override;
    void BeforeDestroy() override;
    void ItemsReset() override;
    void ApplyLoadedSelection() override;
    void FontChanged() override;

private:
    void CheckIndex(int index) const;
    void RedrawItem(int index);
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    int MarkWidth() const;
    std::vector<CheckState> states_;
    std::vector<bool> enabled_;
    bool allowGrayed_ = false, flat_ = true;
    MessageTap tap_;
};

} // namespace ui
