// Tabbed pages: a page control shows one of its tab sheets at a time, with a tab for each sheet whose
// TabVisible is set. The user switches pages with the tabs; ActivePage set from code fires nothing.
#pragma once

#include "ui/controls/control.h"

#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

namespace ui {

class PageControl;

// Asked before the page changes; a handler that sets allowChange false keeps the current page.
struct ChangingArgs : EventArgs {
    bool allowChange = true;
};

class TabSheet : public WinControl {
public:
    explicit TabSheet(Component* owner);
    ~TabSheet() override;
    static const ClassInfo& StaticClass();
    PageControl* GetPageControl() const;
    std::string PageControlName() const;
    void SetPageControlName(const std::string& name);
    int PageIndex() const;
    void SetPageIndex(int index);
    bool TabVisible() const { return tabVisible_; }
    void SetTabVisible(bool v);
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int v);
    // The place of the sheet's tab among the shown tabs; -1 without one.
    int TabIndex() const;

protected:
    void TextChanged() override;

private:
    bool tabVisible_ = true;
    int imageIndex_ = -1;
};

enum class TabPosition { Top, Bottom, Left, Right };
enum class TabStyle { Tabs, Buttons, FlatButtons };

class PageControl : public WinControl {
public:
    explicit PageControl(Component* owner);
    static const ClassInfo& StaticClass();

    // The sheets in page order.
    const std::vector<TabSheet*>& Pages() const;
    int PageCount() const { return static_cast<int>(Pages().size()); }
    TabSheet* ActivePage() const;
    void SetActivePage(TabSheet* sheet);
    std::string ActivePageName() const;
    void SetActivePageName(const std::string& name);
    // The shown tab of the active page (-1 when it has none).
    int TabIndex() const { return ActivePage() ? ActivePage()->TabIndex() : -1; }
    // The sheet before or after the active one whose tab is shown, wrapping round.
    TabSheet* FindNextPage(bool forward) const;

    bool HotTrack() const { return hotTrack_; }
    void SetHotTrack(bool v);
    bool MultiLine() const { return multiLine_; }
    void SetMultiLine(bool v);
    TabStyle Style() const { return style_; }
    void SetStyle(TabStyle v);
    TabPosition GetTabPosition() const { return tabPosition_; }
    void SetTabPosition(TabPosition v);
    int TabHeight() const { return tabHeight_; }
    void SetTabHeight(int v);
    int TabWidth() const { return tabWidth_; }
    void SetTabWidth(int v);
    const std::string& Images() const { return images_; }
    void SetImages(const std::string& name) { images_ = name; }

    void SetBounds(int left, int top, int width, int height) override;
    void Loaded() override;
    bool HandleNotify(NMHDR* header, LRESULT& result) override;
    void ChildBoundsChanged() override;
    // The client rectangle the sheets fill.
    RECT DisplayRect() const;

    Event onChange, onChanging; // onChanging: ChangingArgs

private:
    friend class TabSheet;
    WindowParams CreationParams() const override;
    void AfterCreate() override;
    void PagesChanged();
    void RebuildTabs();
    void ShowActive();
    void LayoutSheets();

    mutable std::vector<TabSheet*> pages_;
    mutable TabSheet* active_ = nullptr; // forgotten when the sheet leaves
    std::string loadedActive_, images_;
    bool hotTrack_ = false, multiLine_ = false, layingOut_ = false;
    TabStyle style_ = TabStyle::Tabs;
    TabPosition tabPosition_ = TabPosition::Top;
    int tabHeight_ = 0, tabWidth_ = 0;
};

} // namespace ui
