/*
 * Keeps a page control's list of sheets, its native tabs and the sheets' visibility in step.
 * Pages() matches the list against the child controls on each call, and most changes then run
 * through PagesChanged, which picks an active sheet if there is none, rebuilds the tabs and shows
 * only the active sheet. A tab picked by the user arrives in HandleNotify and is translated back
 * to a sheet. Tab numbers count only sheets with a shown tab, so they differ from page numbers
 * once a tab is hidden. While layingOut_ is set, changes made to the sheets do not start another
 * round.
 */
#include "ui/controls/page_controls.h"
#include "ui/controls/image_lists.h"
#include "ui/property_builders.h"
#include "ui/ui_error.h"

#include <algorithm>

namespace ui {

// ---- TabSheet ---------------------------------------------------------------------------------------

const ClassInfo& TabSheet::StaticClass() {
    static const ClassInfo info = [] {
        ClassInfo c{"TTabSheet", &WinControl::StaticClass(), {}, Creator<TabSheet>()};
        c.properties = {
            Str("Caption", &TabSheet::Caption, &TabSheet::SetCaption),
            Ord("ImageIndex", &TabSheet::ImageIndex, &TabSheet::SetImageIndex),
            Ref("PageControl", &TabSheet::PageControlName, &TabSheet::SetPageControlName),
            Ord("PageIndex", &TabSheet::PageIndex, &TabSheet::SetPageIndex),
            Ord("TabVisible", &TabSheet::TabVisible, &TabSheet::SetTabVisible, PropKind::Boolean),
        };
        return c;
    }();
    return info;
}

TabSheet::TabSheet(Component* owner) : WinControl(StaticClass(), owner) {
    SetParentColor(true);
    // A sheet starts hidden; ShowActive makes it visible when it becomes the active page.
    SetVisible(false);
}

// A sheet that goes takes its tab along; its page control shows another page.
TabSheet::~TabSheet() {
    if (PageControl* pages = GetPageControl()) {
        // Leaving the parent first lets Pages() drop this sheet and clear active_ if it pointed
        // here, so that PagesChanged can choose a replacement.
        SetParent(nullptr);
        pages->PagesChanged();
    }
}

PageControl* TabSheet::GetPageControl() const { return dynamic_cast<PageControl*>(Parent()); }

std::string TabSheet::PageControlName() const { return GetPageControl() ? GetPageControl()->Name() : ""; }

void TabSheet::SetPageControlName(const std::string& name) {
    if (name.empty()) {
        SetParent(nullptr);
        return;
    }
    auto* pages = dynamic_cast<PageControl*>(ResolveReference(*this, name));
    // A name that leads to no page control is an error, while an empty name just takes the sheet
    // out of its page control.
    if (!pages) throw UiError("'" + name + "' is not a page control");
    SetParent(pages);
}

int TabSheet::PageIndex() const {
    PageControl* pages = GetPageControl();
    if (!pages) return -1;
    const auto& list = pages->Pages();
    return static_cast<int>(std::find(list.begin(), list.end(), this) - list.begin());
}

void TabSheet::SetPageIndex(int index) {
    PageControl* pages = GetPageControl();
    if (!pages) return;
    // Called for its side effect: pages_ has to match the children before it is edited directly.
    pages->Pages();
    auto& list = pages->pages_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // The limit is the size after the sheet was taken out. With three sheets, index 5 becomes 2
    // (last) and -1 becomes 0 (first).
    list.insert(list.begin() + std::clamp<ptrdiff_t>(index, 0, static_cast<ptrdiff_t>(list.size())), this);
    pages->PagesChanged();
}

void TabSheet::SetTabVisible(bool v) {
    tabVisible_ = v;
    // Hiding the tab of the active sheet does not switch pages: the sheet stays active and
    // visible, and no tab is selected because its TabIndex is -1.
    if (PageControl* pages = GetPageControl()) pages->PagesChanged();
}

void TabSheet::SetImageIndex(int v) {
    imageIndex_ = v;
    if (PageControl* pages = GetPageControl()) pages->RebuildTabs();
}

// With sheets A, B and C where B's tab is hidden, C has tab index 1 although its page index is 2.
int TabSheet::TabIndex() const {
    PageControl* pages = GetPageControl();
    if (!pages || !tabVisible_) return -1;
    int index = 0;
    for (TabSheet* sheet : pages->Pages()) {
        if (sheet == this) return index;
        if (sheet->tabVisible_) ++index;
    }
    return -1;
}

void TabSheet::TextChanged() {
    if (PageControl* pages = GetPageControl()) pages->RebuildTabs();
}

// ---- PageControl ------------------------------------------------------------------------------------

const ClassInfo& PageControl::StaticClass() {
    static const ClassInfo info = [] {
        ClassInfo c{"TPageControl", &WinControl::StaticClass(), {}, Creator<PageControl>()};
        c.properties = {
            Ref("ActivePage", &PageControl::ActivePageName, &PageControl::SetActivePageName),
            Ord("HotTrack", &PageControl::HotTrack, &PageControl::SetHotTrack, PropKind::Boolean),
            Ref("Images", &PageControl::Images, &PageControl::SetImages),
            Ord("MultiLine", &PageControl::MultiLine, &PageControl::SetMultiLine, PropKind::Boolean),
            Ord("Style", &PageControl::Style, &PageControl::SetStyle, PropKind::Enum, {"tsTabs", "tsButtons", "tsFlatButtons"}),
            Ord("TabHeight", &PageControl::TabHeight, &PageControl::SetTabHeight),
            Ord("TabPosition", &PageControl::GetTabPosition, &PageControl::SetTabPosition, PropKind::Enum,
                {"tpTop", "tpBottom", "tpLeft", "tpRight"}),
            Ord("TabWidth", &PageControl::TabWidth, &PageControl::SetTabWidth),
            EventProp("OnChange", &PageControl::onChange),
            EventProp("OnChanging", &PageControl::onChanging),
        };
        return c;
    }();
    return info;
}

PageControl::PageControl(Component* owner) : WinControl(StaticClass(), owner) { SetTabStop(true); }

// Brings the list up to date before returning it: sheets that are no longer children are dropped,
// new ones go to the end, and the order of the rest is kept. The result is the live list, so a
// later call may change it under a loop that still runs over it.
const std::vector<TabSheet*>& PageControl::Pages() const {
    const auto& children = Controls();
    pages_.erase(std::remove_if(pages_.begin(), pages_.end(),
                                [&](TabSheet* sheet) { return std::find(children.begin(), children.end(), sheet) == children.end(); }),
                 pages_.end());
    for (Control* child : children)
        if (auto* sheet = dynamic_cast<TabSheet*>(child); sheet && std::find(pages_.begin(), pages_.end(), sheet) == pages_.end())
            pages_.push_back(sheet);
    // Only the pointer is compared, so this works even when the sheet it pointed to no longer
    // exists.
    if (active_ && std::find(pages_.begin(), pages_.end(), active_) == pages_.end()) active_ = nullptr;
    return pages_;
}

TabSheet* PageControl::ActivePage() const {
    Pages();
    return active_;
}

std::string PageControl::ActivePageName() const {
    if (TabSheet* sheet = ActivePage()) return sheet->Name();
    // During loading the sheet may not exist yet, so the stored name stands in for it.
    return IsLoading() ? loadedActive_ : std::string();
}

void PageControl::SetActivePageName(const std::string& name) {
    // The sheet named is read after its page control: settled once everything is there.
    if (IsLoading()) {
        loadedActive_ = name;
        return;
    }
    if (name.empty()) {
        SetActivePage(nullptr);
        return;
    }
    auto* sheet = dynamic_cast<TabSheet*>(ResolveReference(*this, name));
    if (!sheet || sheet->GetPageControl() != this) throw UiError("'" + name + "' is not a page of " + Name());
    SetActivePage(sheet);
}

void PageControl::SetActivePage(TabSheet* sheet) {
    // A sheet of another page control is ignored without an error. A null sheet is accepted and
    // hides all pages, until the next PagesChanged picks one again.
    if (sheet && sheet->GetPageControl() != this) return;
    Pages();
    active_ = sheet;
    ShowActive();
}

void PageControl::Loaded() {
    WinControl::Loaded();
    if (!loadedActive_.empty()) {
        auto* sheet = dynamic_cast<TabSheet*>(ResolveReference(*this, loadedActive_));
        // Unlike SetActivePageName, a stored name that does not fit is dropped quietly, and
        // PagesChanged falls back to the first sheet with a shown tab.
        if (sheet && sheet->GetPageControl() == this) active_ = sheet;
        loadedActive_.clear();
    }
    PagesChanged();
}

TabSheet* PageControl::FindNextPage(bool forward) const {
    const auto& pages = Pages();
    if (pages.empty()) return nullptr;
    int count = static_cast<int>(pages.size());
    // With no active page the start lies just outside the list, so the first step lands on page 0
    // going forward or on the last page going back.
    int start = active_ ? static_cast<int>(std::find(pages.begin(), pages.end(), active_) - pages.begin()) : (forward ? -1 : count);
    for (int step = 1; step <= count; ++step) {
        // The extra + count is needed because % keeps the minus sign in C++: with 4 pages, going
        // back from 0 gives -1, then 3. The last step returns to the start, so an active page with
        // the only shown tab is its own next page.
        int at = ((start + (forward ? step : -step)) % count + count) % count;
        if (pages[static_cast<size_t>(at)]->TabVisible()) return pages[static_cast<size_t>(at)];
    }
    return nullptr;
}

void PageControl::SetHotTrack(bool v) {
    hotTrack_ = v;
    // CreationParams and AfterCreate read this setting only when a window is made, so a change
    // needs a new window. The same holds for the setters below.
    RecreateWindowHandle();
}
void PageControl::SetMultiLine(bool v) {
    multiLine_ = v;
    RecreateWindowHandle();
}
void PageControl::SetStyle(TabStyle v) {
    style_ = v;
    RecreateWindowHandle();
}
void PageControl::SetTabPosition(TabPosition v) {
    tabPosition_ = v;
    RecreateWindowHandle();
}
void PageControl::SetTabHeight(int v) {
    tabHeight_ = v;
    RecreateWindowHandle();
}
void PageControl::SetTabWidth(int v) {
    tabWidth_ = v;
    RecreateWindowHandle();
}

void PageControl::SetBounds(int left, int top, int width, int height) {
    WinControl::SetBounds(left, top, width, height);
    LayoutSheets();
}

void PageControl::ChildBoundsChanged() {
    // Sheets arriving, leaving or being moved: they are put back in place.
    if (!layingOut_) PagesChanged();
}

void PageControl::PagesChanged() {
    // Nothing is built from a half-read dialog; Loaded calls this again.
    if (IsLoading()) return;
    const auto& pages = Pages();
    // An active page is kept whatever its tab does; only a missing one is replaced.
    if (!active_)
        for (TabSheet* sheet : pages)
            if (sheet->TabVisible()) {
                active_ = sheet;
                break;
            }
    RebuildTabs();
    ShowActive();
}

RECT PageControl::DisplayRect() const {
    RECT rc{0, 0, Width(), Height()};
    if (window_) {
        GetClientRect(window_, &rc);
        // With FALSE the message turns the control's whole rectangle into the area left beside the
        // tabs.
        SendMessageA(window_, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&rc));
        return rc;
    }
    // Before there is a window: the usual tab height of the font and the frame the control draws.
    int tab = tabHeight_ > 0 ? tabHeight_ : 18;
    // For a control of 200 by 100 with tabs on top and no TabHeight, the result is 4, 22, 196, 96.
    InflateRect(&rc, -4, -4);
    switch (tabPosition_) {
    case TabPosition::Top: rc.top += tab; break;
    case TabPosition::Bottom: rc.bottom -= tab; break;
    case TabPosition::Left: rc.left += tab; break;
    case TabPosition::Right: rc.right -= tab; break;
    }
    return rc;
}

void PageControl::LayoutSheets() {
    if (layingOut_) return;
    layingOut_ = true;
    RECT rc = DisplayRect();
    // Hidden sheets are placed too, so each already has the right size when it is shown.
    for (TabSheet* sheet : Pages()) sheet->SetBounds(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
    layingOut_ = false;
}

void PageControl::ShowActive() {
    if (layingOut_) return;
    LayoutSheets();
    // LayoutSheets cleared the flag when it finished, so it is set again for the visibility
    // changes.
    layingOut_ = true;
    for (TabSheet* sheet : Pages()) sheet->SetVisible(sheet == active_);
    layingOut_ = false;
    if (window_) {
        // The earlier value is put back rather than false, so a caller that was already quiet
        // stays quiet.
        bool wasQuiet = quiet_;
        quiet_ = true;
        // An index of -1 leaves no tab selected.
        SendMessageA(window_, TCM_SETCURSEL, static_cast<WPARAM>(active_ ? active_->TabIndex() : -1), 0);
        quiet_ = wasQuiet;
    }
}

void PageControl::RebuildTabs() {
    if (!window_) return;
    bool wasQuiet = quiet_;
    quiet_ = true;
    SendMessageA(window_, TCM_DELETEALLITEMS, 0, 0);
    int index = 0;
    for (TabSheet* sheet : Pages()) {
        if (!sheet->TabVisible()) continue;
        // A named copy, because pszText wants a writable pointer that stays valid during the call.
        std::string text = sheet->Caption();
        TCITEMA item{};
        item.mask = TCIF_TEXT | TCIF_IMAGE;
        item.pszText = text.data();
        item.iImage = sheet->ImageIndex();
        // The index advances only for shown tabs, which keeps the native numbering equal to
        // TabSheet::TabIndex.
        SendMessageA(window_, TCM_INSERTITEMA, static_cast<WPARAM>(index++), reinterpret_cast<LPARAM>(&item));
    }
    SendMessageA(window_, TCM_SETCURSEL, static_cast<WPARAM>(active_ ? active_->TabIndex() : -1), 0);
    quiet_ = wasQuiet;
    // More or fewer rows of tabs change the room for the sheets.
    LayoutSheets();
}

PageControl::WindowParams PageControl::CreationParams() const {
    // Tabs at the left or right work only in multi-line mode, so those positions force
    // TCS_MULTILINE whatever MultiLine says.
    DWORD style = WS_CLIPCHILDREN | (TabStop() ? WS_TABSTOP : 0) | (hotTrack_ ? TCS_HOTTRACK : 0) |
                  (multiLine_ || tabPosition_ == TabPosition::Left || tabPosition_ == TabPosition::Right ? TCS_MULTILINE : 0);
    if (style_ == TabStyle::Buttons) style |= TCS_BUTTONS;
    // TCS_FLATBUTTONS has an effect only together with TCS_BUTTONS.
    if (style_ == TabStyle::FlatButtons) style |= TCS_BUTTONS | TCS_FLATBUTTONS;
    if (tabPosition_ == TabPosition::Bottom) style |= TCS_BOTTOM;
    if (tabPosition_ == TabPosition::Left) style |= TCS_VERTICAL;
    if (tabPosition_ == TabPosition::Right) style |= TCS_VERTICAL | TCS_RIGHT;
    if (tabWidth_ > 0) style |= TCS_FIXEDWIDTH;
    // WS_EX_CONTROLPARENT lets the dialog's Tab key reach the controls inside the sheets.
    return {WC_TABCONTROLA, style, WS_EX_CONTROLPARENT};
}

void PageControl::AfterCreate() {
    if (auto* images = dynamic_cast<ImageList*>(ResolveReference(*this, images_)))
        SendMessageA(window_, TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images->Handle()));
    // Set before the tabs are filled in, so the layout that follows already measures the final tab
    // height.
    if (tabWidth_ > 0 || tabHeight_ > 0) SendMessageA(window_, TCM_SETITEMSIZE, 0, MAKELPARAM(tabWidth_, tabHeight_));
    RebuildTabs();
    ShowActive();
}

bool PageControl::HandleNotify(NMHDR* header, LRESULT& result) {
    if (header->code == static_cast<UINT>(TCN_SELCHANGING)) {
        ChangingArgs args;
        onChanging.Fire(this, args);
        // The answer is inverted: TRUE tells the tab control to refuse the change.
        result = args.allowChange ? FALSE : TRUE;
        return true;
    }
    if (header->code == static_cast<UINT>(TCN_SELCHANGE)) {
        // The native index is counted down over shown tabs only. With A, B and C, B's tab hidden
        // and index 1, A lowers it to 0, B is skipped and C matches.
        int tab = static_cast<int>(SendMessageA(window_, TCM_GETCURSEL, 0, 0));
        for (TabSheet* sheet : Pages())
            if (sheet->TabVisible() && tab-- == 0) {
                SetActivePage(sheet);
                break;
            }
        // Fired after the switch, so a handler that asks for ActivePage gets the new page.
        onChange.Fire(this);
        result = 0;
        return true;
    }
    return false;
}

} // namespace ui
