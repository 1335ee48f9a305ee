/*
 * Draws a list box whose rows carry a check mark, and keeps a state and an enabled flag for each
 * item beside the system list. states_ and enabled_ run parallel to Items() and are resized in
 * ItemsReset. User input comes in two ways: the message tap turns presses on a mark and the space
 * bar into ToggleByUser, while LBN_SELCHANGE reaches HandleCommand as a change of selection.
 * Changes to marks ask for a repaint of one row, which comes back through HandleDrawItem.
 */
#include "ui/controls/check_list_box.h"

#include "ui/property_builders.h"
#include "ui/ui_error.h"

#include <windowsx.h>

#include <algorithm>

namespace ui {

const ClassInfo& CheckListBox::StaticClass() {
    static const ClassInfo info = [] {
        static const ClassInfo custom{"TCustomListBox", &WinControl::StaticClass(), {}, {}};
        ClassInfo c{"TCheckListBox", &custom, {}, Creator<CheckListBox>()};
        c.properties = {
            Ord("AllowGrayed", &CheckListBox::AllowGrayed, &CheckListBox::SetAllowGrayed, PropKind::Boolean),
            Ord("Flat", &CheckListBox::Flat, &CheckListBox::SetFlat, PropKind::Boolean),
            Ord("ItemIndex", &CheckListBox::ItemIndex, &CheckListBox::SetItemIndex),
            Obj("Items", &CheckListBox::Items),
            Ord("Sorted", &CheckListBox::Sorted, &CheckListBox::SetSorted, PropKind::Boolean),
            EventProp("OnClick", &CheckListBox::onClick),
            EventProp("OnClickCheck", &CheckListBox::onClickCheck),
        };
        return c;
    }();
    return info;
}

CheckListBox::CheckListBox(Component* owner) : ItemListControl(StaticClass(), owner, LB_RESETCONTENT) {}

void CheckListBox::SetFlat(bool v) {
    flat_ = v;
    if (window_) InvalidateRect(window_, nullptr, TRUE);
}

void CheckListBox::ItemsReset() {
    // Marks stay with their positions; new items come unchecked and enabled.
    states_.resize(static_cast<size_t>(Items().Count()), CheckState::Unchecked);
    enabled_.resize(static_cast<size_t>(Items().Count()), true);
}

// Tests the size of states_ as well as the item count, because the two agree only once ItemsReset
// has run.
void CheckListBox::CheckIndex(int index) const {
    if (index < 0 || index >= Items().Count() || index >= static_cast<int>(states_.size()))
        throw UiError("List index out of bounds (" + std::to_string(index) + ")");
}

CheckState CheckListBox::State(int index) const {
    CheckIndex(index);
    return states_[static_cast<size_t>(index)];
}

// Fires no event; onClickCheck belongs to ToggleByUser alone.
void CheckListBox::SetState(int index, CheckState state) {
    CheckIndex(index);
    states_[static_cast<size_t>(index)] = state;
    RedrawItem(index);
}

bool CheckListBox::ItemEnabled(int index) const {
    CheckIndex(index);
    return enabled_[static_cast<size_t>(index)];
}

void CheckListBox::SetItemEnabled(int index, bool enabled) {
    CheckIndex(index);
    enabled_[static_cast<size_t>(index)] = enabled;
    RedrawItem(index);
}

// Asks for no erasing, since HandleDrawItem fills the whole row itself and an erase would only
// flicker.
void CheckListBox::RedrawItem(int index) {
    if (!window_) return;
    RECT rc;
    if (SendMessageA(window_, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&rc)) != LB_ERR)
        InvalidateRect(window_, &rc, FALSE);
}

// Ignores a bad index instead of throwing, as the window's answers come here unchecked:
// LB_GETCURSEL gives -1 when nothing is selected.
void CheckListBox::ToggleByUser(int index) {
    if (index < 0 || index >= Items().Count() || !Enabled() || !enabled_[static_cast<size_t>(index)]) return;
    CheckState& state = states_[static_cast<size_t>(index)];
    switch (state) {
    case CheckState::Unchecked: state = CheckState::Checked; break;
    // With allowGrayed_ the cycle is unchecked, checked, grayed, unchecked. Without it grayed is
    // skipped, but an item set to Grayed from code still moves on to unchecked.
    case CheckState::Checked: state = allowGrayed_ ? CheckState::Grayed : CheckState::Unchecked; break;
    case CheckState::Grayed: state = CheckState::Unchecked; break;
    }
    RedrawItem(index);
    // Last, so a handler reads the new state and may change the items without upsetting this
    // method.
    onClickCheck.Fire(this);
}

// While the form is loading, the index is only remembered, as the items it refers to may not be
// there yet; ApplyLoadedSelection sets it later. Otherwise an index outside the items means no
// selection: 7 with 7 items becomes -1.
void CheckListBox::SetItemIndex(int index) {
    if (IsLoading()) {
        loadedIndex_ = index;
        return;
    }
    if (index < -1 || index >= Items().Count()) index = -1;
    itemIndex_ = index;
    if (window_) {
        quiet_ = true;
        SendMessageA(window_, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
        quiet_ = false;
    }
}

void CheckListBox::ApplyLoadedSelection() {
    if (loadedIndex_ >= 0) SetItemIndex(loadedIndex_);
}

// The box plus 2 pixels on either side. Drawing and the hit test both use this width, so a click
// counts exactly where the mark's column is painted.
int CheckListBox::MarkWidth() const { return GetSystemMetrics(SM_CXMENUCHECK) + 4; }

CheckListBox::WindowParams CheckListBox::CreationParams() const {
    // LBS_HASSTRINGS makes the owner-drawn list store the text itself; without it LB_ADDSTRING
    // would keep only the pointer. LBS_NOTIFY is what brings LBN_SELCHANGE to HandleCommand.
    DWORD style = LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | WS_VSCROLL |
                  (TabStop() ? WS_TABSTOP : 0);
    return {"LISTBOX", style, WS_EX_CLIENTEDGE};
}

void CheckListBox::FontChanged() {
    ItemListControl::FontChanged();
    if (!window_) return;
    SIZE text = MeasureText(FontHandle(), "Wg", 0, false);
    // A row has to fit the taller of text and check box: text of 13 and a box of 15 give 17.
    int height = std::max<int>(text.cy + 2, GetSystemMetrics(SM_CYMENUCHECK) + 2);
    SendMessageA(window_, LB_SETITEMHEIGHT, 0, height);
    InvalidateRect(window_, nullptr, TRUE);
}

// The strings go in before the selection, because LB_SETCURSEL fails for an item the list does not
// hold yet. FontChanged is called again here since it sets the row height only when a window
// exists.
void CheckListBox::AfterCreate() {
    for (const auto& line : Items().Lines()) SendMessageA(window_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    SendMessageA(window_, LB_SETCURSEL, static_cast<WPARAM>(itemIndex_), 0);
    FontChanged();
    tap_.Attach(window_, [this](UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
        return OnMessage(message, wParam, lParam, result);
    });
}

// The tap's callback holds this object's pointer, so it is taken off before the window goes.
void CheckListBox::BeforeDestroy() { tap_.Detach(); }

// Returns true when the message is dealt with and result holds the answer; false lets it go on to
// the list.
bool CheckListBox::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        // The list selects the item first; a press on the mark then also toggles it.
        result = tap_.CallNext(message, wParam, lParam);
        int x = GET_X_LPARAM(lParam);
        LRESULT hit = SendMessageA(window_, LB_ITEMFROMPOINT, 0, lParam);
        int index = LOWORD(hit);
        // The high word is zero for a point inside the list. Double clicks come here too, so two
        // fast presses toggle twice. In an empty list the index names no item and ToggleByUser
        // drops it.
        if (HIWORD(hit) == 0 && x < MarkWidth()) ToggleByUser(index);
        return true;
    }
    case WM_CHAR:
        // Swallowed so that the list does not also take the space as a search for an item by its
        // first letter.
        if (wParam == VK_SPACE) {
            ToggleByUser(static_cast<int>(SendMessageA(window_, LB_GETCURSEL, 0, 0)));
            result = 0;
            return true;
        }
        break;
    }
    return false;
}

bool CheckListBox::HandleCommand(WORD code) {
    if (code != LBN_SELCHANGE) return false;
    int index = static_cast<int>(SendMessageA(window_, LB_GETCURSEL, 0, 0));
    // Stored before Click, so a handler that asks for ItemIndex gets the new selection.
    itemIndex_ = index >= 0 && index < Items().Count() ? index : -1;
    Click();
    return true;
}

bool CheckListBox::HandleDrawItem(const DRAWITEMSTRUCT& item) {
    if (item.CtlType != ODT_LISTBOX) return false;
    HDC dc = item.hDC;
    RECT rc = item.rcItem;
    int index = static_cast<int>(item.itemID);
    // An empty list with the focus is drawn with an itemID of -1; such a row gets only its
    // background and focus frame.
    bool valid = index >= 0 && index < Items().Count() && index < static_cast<int>(states_.size());
    bool selected = (item.itemState & ODS_SELECTED) != 0;
    FillRect(dc, &rc, selected ? GetSysColorBrush(COLOR_HIGHLIGHT) : BackgroundBrush());
    if (valid) {
        size_t i = static_cast<size_t>(index);
        bool usable = Enabled() && enabled_[i];
        int box = GetSystemMetrics(SM_CXMENUCHECK);
        // Centres the box in the row: a row of 17 and a box of 15 leave 1 pixel above.
        int top = rc.top + (rc.bottom - rc.top - box) / 2;
        RECT mark{rc.left + 2, top, rc.left + 2 + box, top + box};
        UINT flags = DFCS_BUTTONCHECK | (flat_ ? DFCS_FLAT : 0) | (usable ? 0 : DFCS_INACTIVE);
        if (states_[i] == CheckState::Checked) flags |= DFCS_CHECKED;
        // The three-state box is a different kind of button, so the flags are built anew instead
        // of added to.
        if (states_[i] == CheckState::Grayed) flags = DFCS_BUTTON3STATE | DFCS_CHECKED | (flat_ ? DFCS_FLAT : 0) |
                                                      (usable ? 0 : DFCS_INACTIVE);
        RECT whole{rc.left, rc.top, rc.left + MarkWidth(), rc.bottom};
        // Paints over the highlight under the mark, so a selected row is highlighted only from the
        // text on.
        FillRect(dc, &whole, BackgroundBrush());
        DrawFrameControl(dc, &mark, DFC_BUTTON, flags);
        RECT text = rc;
        text.left += MarkWidth() + 1;
        SetBkMode(dc, TRANSPARENT);
        // Gray comes first: an unusable item stays gray even when selected.
        COLORREF color = !usable ? GetSysColor(COLOR_GRAYTEXT)
                         : selected ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                    : ColorToRgb(GetFont().Color());
        SetTextColor(dc, color);
        HGDIOBJ old = SelectObject(dc, FontHandle());
        const std::string& line = Items()[index];
        // DT_NOPREFIX shows an ampersand in an item as it is, instead of underlining the next
        // letter.
        DrawTextA(dc, line.c_str(), static_cast<int>(line.size()), &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        SelectObject(dc, old);
    }
    // Drawn last over a freshly filled row: DrawFocusRect inverts pixels, so a second call on the
    // same pixels would remove the frame.
    if (item.itemState & ODS_FOCUS) DrawFocusRect(dc, &rc);
    return true;
}

} // namespace ui
