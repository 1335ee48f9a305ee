/*
 * Keeps a list of text items in memory and mirrors it into a Windows list box or combo box. Items,
 * index and selection flags live in the object, so they can be set before a window exists; once
 * there is one, a new selection is sent to it too. A change to the items runs ItemsChanged, which
 * sorts them, resets the state kept per item and refills the window through AfterCreate. The
 * user's choices come back through HandleCommand, which updates the fields before events fire.
 * While loading, SetItemIndex and the combo's SetText only store their value, and Loaded applies
 * it.
 */
#include "ui/controls/item_lists.h"
#include "ui/property_builders.h"
#include "ui/ui_error.h"
#include "base/text_compare.h"

#include <commctrl.h>

#include <algorithm>

namespace ui {

// ---- ItemListControl --------------------------------------------------------------------------------

ItemListControl::ItemListControl(const ClassInfo& info, Component* owner, UINT resetMessage)
    : WinControl(info, owner), items_(std::make_unique<StringList>()), resetMessage_(resetMessage) {
    Items().owner = this;
    // The callback captures this; items_ is owned by the control, so the list does not outlive it.
    Items().onChange = [this] { ItemsChanged(); };
    SetColor(ClWindow);
    SetTabStop(true);
}

void ItemListControl::ItemsChanged() {
    if (sorted_) {
        auto lines = Items().Lines();
        auto less = [](const std::string& a, const std::string& b) { return CompareTextLocale(a, b) < 0; };
        // This test ends the recursion: the nested call finds the lines in order and goes on to
        // the reset below, and the outer call then has nothing left to do.
        if (!std::is_sorted(lines.begin(), lines.end(), less)) {
            // Stable, so items that compare equal keep the order they were added in.
            std::stable_sort(lines.begin(), lines.end(), less);
            Items().SetLines(lines); // comes back here once, sorted
            return;
        }
    }
    ItemsReset();
    // An index past the new end means no selection: index 4 with the list cut to 3 items becomes
    // -1.
    if (itemIndex_ >= Items().Count()) itemIndex_ = -1;
    if (window_) {
        quiet_ = true;
        // The refill uses the same AfterCreate that fills a new window, so the list must be
        // emptied first or the items would appear twice.
        SendMessageA(window_, resetMessage_, 0, 0);
        AfterCreate();
        quiet_ = false;
    }
}

void ItemListControl::Loaded() {
    // The base class goes first: as long as IsLoading() holds, the setters called next would only
    // store their values again.
    WinControl::Loaded();
    // The stored index (and a combo box's text) come before the items they refer to.
    ApplyLoadedSelection();
    loadedIndex_ = -1;
}

void ListBox::ApplyLoadedSelection() {
    if (loadedIndex_ >= 0) SetItemIndex(loadedIndex_);
}

void ComboBox::ApplyLoadedSelection() {
    // A stored index wins over a stored text, since selecting an item sets the text as well.
    if (loadedIndex_ >= 0) SetItemIndex(loadedIndex_);
    else if (hasLoadedText_) SetText(loadedText_);
    hasLoadedText_ = false;
    loadedText_.clear();
}

// Switching sorting on orders the present items at once; switching it off leaves them in the order
// they have.
void ItemListControl::SetSorted(bool v) {
    sorted_ = v;
    if (v) ItemsChanged();
}

// ---- ListBox ----------------------------------------------------------------------------------------

const ClassInfo& ListBox::StaticClass() {
    static const ClassInfo info = [] {
        // Static because the class information below keeps its address as the parent.
        static const ClassInfo custom{"TCustomListBox", &WinControl::StaticClass(), {}, {}};
        ClassInfo c{"TListBox", &custom, {}, Creator<ListBox>()};
        c.properties = {
            Ord("ItemIndex", &ListBox::ItemIndex, &ListBox::SetItemIndex),
            Obj("Items", &ListBox::Items),
            Ord("MultiSelect", &ListBox::MultiSelect, &ListBox::SetMultiSelect, PropKind::Boolean),
            Ord("Sorted", &ListBox::Sorted, &ListBox::SetSorted, PropKind::Boolean),
            EventProp("OnClick", &ListBox::onClick),
        };
        return c;
    }();
    return info;
}

ListBox::ListBox(Component* owner) : ItemListControl(StaticClass(), owner, LB_RESETCONTENT) {}

// Keeps one flag for each item, which SetItemIndex and SetSelected rely on when they write to
// selected_ after checking against Items().Count().
void ListBox::ItemsReset() { selected_.assign(static_cast<size_t>(Items().Count()), false); }

void ListBox::SetItemIndex(int index) {
    if (IsLoading()) {
        loadedIndex_ = index;
        return;
    }
    // Out of range counts as no selection rather than an error: with 3 items, both 3 and -5 become
    // -1.
    if (index < -1 || index >= Items().Count()) index = -1;
    itemIndex_ = index;
    // With single selection the earlier flag has to go; with multiple selection the other flags
    // stay.
    if (!multiSelect_) selected_.assign(static_cast<size_t>(Items().Count()), false);
    if (index >= 0) selected_[static_cast<size_t>(index)] = true;
    if (window_) {
        quiet_ = true;
        if (multiSelect_) SendMessageA(window_, LB_SETCARETINDEX, static_cast<WPARAM>(index), FALSE);
        else SendMessageA(window_, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
        quiet_ = false;
    }
}

bool ListBox::Selected(int index) const {
    if (index < 0 || index >= static_cast<int>(selected_.size())) return false;
    return selected_[static_cast<size_t>(index)];
}

void ListBox::SetSelected(int index, bool selected) {
    if (index < 0 || index >= Items().Count()) throw UiError("List index out of bounds (" + std::to_string(index) + ")");
    if (!multiSelect_) {
        // Going through SetItemIndex keeps at most one flag set and itemIndex_ in step with it.
        SetItemIndex(selected ? index : -1);
        return;
    }
    selected_[static_cast<size_t>(index)] = selected;
    // LB_SETSEL works only on multiple-selection list boxes, which the branch above makes certain.
    if (window_) SendMessageA(window_, LB_SETSEL, selected, static_cast<LPARAM>(index));
}

ListBox::WindowParams ListBox::CreationParams() const {
    // Without LBS_NOTIFY the window would not report LBN_SELCHANGE, and HandleCommand would miss
    // the user's choices. LBS_SORT is left out because ItemsChanged does the sorting; window and
    // Items() must share the same indexes.
    DWORD style = LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | (multiSelect_ ? LBS_EXTENDEDSEL : 0) | (TabStop() ? WS_TABSTOP : 0);
    return {"LISTBOX", style, WS_EX_CLIENTEDGE};
}

void ListBox::AfterCreate() {
    for (const auto& line : Items().Lines()) SendMessageA(window_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    if (multiSelect_) {
        for (size_t i = 0; i < selected_.size(); ++i)
            if (selected_[i]) SendMessageA(window_, LB_SETSEL, TRUE, static_cast<LPARAM>(i));
        if (itemIndex_ >= 0) SendMessageA(window_, LB_SETCARETINDEX, static_cast<WPARAM>(itemIndex_), FALSE);
    } else {
        // An index of -1 clears the selection.
        SendMessageA(window_, LB_SETCURSEL, static_cast<WPARAM>(itemIndex_), 0);
    }
}

bool ListBox::HandleCommand(WORD code) {
    if (code != LBN_SELCHANGE) return false;
    if (multiSelect_) {
        for (size_t i = 0; i < selected_.size(); ++i)
            selected_[i] = SendMessageA(window_, LB_GETSEL, i, 0) > 0;
        itemIndex_ = static_cast<int>(SendMessageA(window_, LB_GETCARETINDEX, 0, 0));
    } else {
        // LB_GETCURSEL returns LB_ERR, which is -1, when nothing is selected, and that is also the
        // value itemIndex_ uses for it.
        itemIndex_ = static_cast<int>(SendMessageA(window_, LB_GETCURSEL, 0, 0));
        selected_.assign(selected_.size(), false);
        if (itemIndex_ >= 0 && itemIndex_ < static_cast<int>(selected_.size())) selected_[static_cast<size_t>(itemIndex_)] = true;
    }
    // Last, so that a handler reading ItemIndex or Selected sees the new state.
    Click();
    return true;
}

// ---- ComboBox ---------------------------------------------------------------------------------------

const ClassInfo& ComboBox::StaticClass() {
    static const ClassInfo info = [] {
        static const ClassInfo custom{"TCustomComboBox", &WinControl::StaticClass(), {}, {}};
        ClassInfo c{"TComboBox", &custom, {}, Creator<ComboBox>()};
        c.properties = {
            Ord("DropDownCount", &ComboBox::DropDownCount, &ComboBox::SetDropDownCount),
            Ord("ItemIndex", &ComboBox::ItemIndex, &ComboBox::SetItemIndex),
            Obj("Items", &ComboBox::Items),
            Ord("Sorted", &ComboBox::Sorted, &ComboBox::SetSorted, PropKind::Boolean),
            Ord("Style", &ComboBox::Style, &ComboBox::SetStyle, PropKind::Enum,
                {"csDropDown", "csSimple", "csDropDownList", "csOwnerDrawFixed", "csOwnerDrawVariable"}),
            Str("Text", &ComboBox::Text, &ComboBox::SetText),
            EventProp("OnChange", &ComboBox::onChange),
            EventProp("OnClick", &ComboBox::onClick),
        };
        return c;
    }();
    return info;
}

ComboBox::ComboBox(Component* owner) : ItemListControl(StaticClass(), owner, CB_RESETCONTENT) {}

// Changes the text without firing onChange. A drop-down list has no edit field to write to, so
// there the text is only stored.
void ComboBox::SetTextSilently(const std::string& text) {
    StoreText(text);
    if (window_ && style_ != ComboStyle::DropDownList) {
        quiet_ = true;
        SetWindowTextA(window_, text.c_str());
        quiet_ = false;
    }
}

void ComboBox::SetItemIndex(int index) {
    if (IsLoading()) {
        loadedIndex_ = index;
        return;
    }
    if (index < -1 || index >= Items().Count()) index = -1;
    itemIndex_ = index;
    if (index >= 0) SetTextSilently(Items()[index]);
    else if (style_ == ComboStyle::DropDownList) SetTextSilently("");
    if (window_) {
        quiet_ = true;
        SendMessageA(window_, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        quiet_ = false;
    }
}

void ComboBox::SetText(const std::string& text) {
    if (IsLoading()) {
        loadedText_ = text;
        // A separate flag, because a stored empty text must still be applied while an absent one
        // must not.
        hasLoadedText_ = true;
        return;
    }
    if (style_ == ComboStyle::DropDownList) {
        // A list without free text can only show one of its items.
        int index = Items().IndexOf(text);
        if (index >= 0) SetItemIndex(index);
        return;
    }
    // The comparison is exact: with the items Red and Blue, the text Blue selects index 1, while
    // blue selects nothing and stays as free text.
    int exact = -1;
    for (int i = 0; i < Items().Count(); ++i)
        if (Items()[i] == text) exact = i;
    itemIndex_ = exact;
    SetTextSilently(text);
    if (window_) {
        quiet_ = true;
        // Sent only for a match, since CB_SETCURSEL with -1 would clear the edit field that has
        // just been written.
        if (exact >= 0) SendMessageA(window_, CB_SETCURSEL, static_cast<WPARAM>(exact), 0);
        quiet_ = false;
    }
}

ComboBox::WindowParams ComboBox::CreationParams() const {
    // Both owner-draw styles fall through to CBS_DROPDOWNLIST.
    DWORD kind = style_ == ComboStyle::Simple ? CBS_SIMPLE : style_ == ComboStyle::DropDown ? CBS_DROPDOWN : CBS_DROPDOWNLIST;
    return {"COMBOBOX", kind | CBS_AUTOHSCROLL | WS_VSCROLL | (TabStop() ? WS_TABSTOP : 0), 0};
}

// A row counts as 16 pixels: Height() 24 with 8 rows gives 24 + 128 + 4 = 156. A count of 0 or
// less is taken as one row.
int ComboBox::WindowHeight() const {
    // The window of a drop-down combo includes its open list.
    return style_ == ComboStyle::Simple ? Height() : Height() + std::max(1, dropDownCount_) * 16 + 4;
}

void ComboBox::AfterCreate() {
    for (const auto& line : Items().Lines()) SendMessageA(window_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    SendMessageA(window_, CB_SETCURSEL, static_cast<WPARAM>(itemIndex_), 0);
    // Free text matches no item, and selecting -1 above has cleared the edit field, so the text is
    // put back afterwards.
    if (style_ != ComboStyle::DropDownList && itemIndex_ < 0) SetWindowTextA(window_, Caption().c_str());
}

bool ComboBox::HandleCommand(WORD code) {
    if (code == CBN_SELCHANGE) {
        int index = static_cast<int>(SendMessageA(window_, CB_GETCURSEL, 0, 0));
        itemIndex_ = index >= 0 && index < Items().Count() ? index : -1;
        // Taken from the items, because the edit field still shows the old text when CBN_SELCHANGE
        // arrives.
        StoreText(itemIndex_ >= 0 ? Items()[itemIndex_] : "");
        Click();
        onChange.Fire(this);
        return true;
    }
    if (code == CBN_EDITCHANGE) {
        int length = GetWindowTextLengthA(window_);
        // One character more for the terminating zero, cut off again below: 5 characters need a
        // buffer of 6.
        std::string text(static_cast<size_t>(length) + 1, '\0');
        GetWindowTextA(window_, text.data(), length + 1);
        text.resize(static_cast<size_t>(length));
        StoreText(text);
        // Typed text ends the selection, even when it spells out an item.
        itemIndex_ = -1;
        onChange.Fire(this);
        return true;
    }
    return false;
}

} // namespace ui
