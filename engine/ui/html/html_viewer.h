// THTMLViewer: shows a local HTML page (an index page and the pages it links to) in a dialog. It reads
// files only, never runs scripts and never fetches anything from a network. A click on a link fires
// OnHotSpotClick with the link; when no handler takes it, the viewer itself opens only a local page
// (".htm", ".html") or jumps to an anchor of the page shown. A meta refresh is only reported
// (OnMetaRefresh with delay and target): acting on it is the dialog's decision.
#pragma once

#include "ui/controls/edits.h"
#include "ui/html/html_document.h"
#include "ui/html/html_layout.h"

#include <map>
#include <memory>
#include <string>

namespace ui {

class HTMLViewer : public WinControl {
public:
    explicit HTMLViewer(Component* owner);
    ~HTMLViewer() override;
    static const ClassInfo& StaticClass();

    // Shows a page file; raises UiError naming the file when it cannot be read.
    void LoadFromFile(const std::string& path);
    // Shows a page given as text; its relative links and images resolve against baseFolder (or the
    // current directory when empty).
    void LoadFromString(const std::string& html, const std::string& baseFolder = "");
    // The full path of the page shown ("" for a page given as text).
    const std::string& CurrentFile() const { return currentFile_; }
    // The page's title in the program's code page.
    std::string DocumentTitle() const;
    const html::Document& Document() const { return document_; }
    // A link's file part as a full path, relative to the page shown (file: prefixes and escapes undone);
    // "" for a link to another machine or of another scheme.
    std::string ExpandFileName(const std::string& link) const;

    // Vertical scrolling in pixels.
    int ScrollPosition() const { return scrollY_; }
    void SetScrollPosition(int y);
    int ContentHeight();
    // The page as laid out for the window's width, in page coordinates (scroll position not applied).
    const html::Layout& PageLayout() {
        EnsureLayout();
        return layout_;
    }

    // Published.
    int BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(int v) { borderStyle_ = v; }
    int64_t DefBackground() const { return defBackground_; }
    void SetDefBackground(int64_t v) { defBackground_ = v; Invalidate(); }
    int64_t DefFontColor() const { return defFontColor_; }
    void SetDefFontColor(int64_t v) { defFontColor_ = v; Invalidate(); }
    const std::string& DefFontName() const { return defFontName_; }
    void SetDefFontName(const std::string& v) { defFontName_ = v; FontsChanged(); }
    int DefFontSize() const { return defFontSize_; }
    void SetDefFontSize(int v) { defFontSize_ = v; FontsChanged(); }
    const std::string& DefPreFontName() const { return defPreFontName_; }
    void SetDefPreFontName(const std::string& v) { defPreFontName_ = v; FontsChanged(); }
    int64_t DefHotSpotColor() const { return defHotSpotColor_; }
    void SetDefHotSpotColor(int64_t v) { defHotSpotColor_ = v; Invalidate(); }
    int64_t DefVisitedLinkColor() const { return defVisitedLinkColor_; }
    void SetDefVisitedLinkColor(int64_t v) { defVisitedLinkColor_ = v; }
    int64_t DefOverLinkColor() const { return defOverLinkColor_; }
    void SetDefOverLinkColor(int64_t v) { defOverLinkColor_ = v; }
    int CharSet() const { return charSet_; }
    void SetCharSet(int v) { charSet_ = v; FontsChanged(); }
    int HistoryMaxCount() const { return historyMaxCount_; }
    void SetHistoryMaxCount(int v) { historyMaxCount_ = v; }
    int ImageCacheCount() const { return imageCacheCount_; }
    void SetImageCacheCount(int v) { imageCacheCount_ = v; }
    int MarginHeight() const { return marginHeight_; }
    void SetMarginHeight(int v) { marginHeight_ = v; LayoutChanged(); }
    int MarginWidth() const { return marginWidth_; }
    void SetMarginWidth(int v) { marginWidth_ = v; LayoutChanged(); }
    bool NoSelect() const { return noSelect_; }
    void SetNoSelect(bool v) { noSelect_ = v; }
    ScrollStyle ScrollBars() const { return scrollBars_; }
    void SetScrollBars(ScrollStyle v) { scrollBars_ = v; LayoutChanged(); }
    bool ViewImages() const { return viewImages_; }
    void SetViewImages(bool v) { viewImages_ = v; images_.clear(); LayoutChanged(); }
    int Options() const { return options_; }
    void SetOptions(int v) { options_ = v; LayoutChanged(); }

    Event onHotSpotClick;   // HotSpotArgs: the link; set handled to keep the viewer from acting
    Event onHotSpotCovered; // HotSpotArgs: the link under the mouse, "" when it left a link
    Event onMetaRefresh;    // MetaRefreshArgs: the page's refresh request

    // What a click on a link does: the event, then (not handled) the viewer's own local action.
    void HotSpotClick(const std::string& link);

protected:
    WindowParams CreationParams() const override;
    void AfterCreate() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    class Fonts;
    class GdiMeasurer;
    void ShowDocument(html::Document document);
    void FontsChanged();
    void LayoutChanged();
    void EnsureLayout();
    int LineStep();
    void UpdateScrollBar(bool keepScrollBar = false);
    void PaintPage(HDC dc, const RECT& client);
    int LinkAtClient(int x, int y);
    const Graphic* ImageFor(int image);
    std::string Folder() const;
    void FollowLocalLink(const std::string& link);

    html::Document document_;
    html::Layout layout_;
    bool layoutValid_ = false, layingOut_ = false;
    int layoutWidth_ = -1;
    std::unique_ptr<Fonts> fonts_;
    std::map<int, std::unique_ptr<Graphic>> images_; // by document image; null when it cannot be shown
    std::string currentFile_, baseFolder_;
    int scrollY_ = 0;
    int pressedLink_ = -1, coveredLink_ = -1;

    int borderStyle_ = 0; // htFocused, htNone, htSingle
    int64_t defBackground_, defFontColor_, defHotSpotColor_, defVisitedLinkColor_, defOverLinkColor_;
    std::string defFontName_ = "Times New Roman", defPreFontName_ = "Courier New";
    int defFontSize_ = 12, charSet_ = 1, historyMaxCount_ = 0, imageCacheCount_ = 5;
    int marginHeight_ = 5, marginWidth_ = 10;
    bool noSelect_ = false, viewImages_ = true;
    ScrollStyle scrollBars_ = ScrollStyle::Both;
    int options_ = 0;
};

// Bits of the Options set ("htOptions").
enum HtmlViewerOption { htOverLinksActive = 1, htNoLinkUnderline = 2, htShowVScroll = 64, htNoWheelMouse = 128 };

} // namespace ui
