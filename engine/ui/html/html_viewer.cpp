/*
 * Shows an HTML page in a scrolling window and reports its links. A load parses the page into
 * document_, ShowDocument drops what belonged to the old one, and EnsureLayout turns document_
 * into layout_, measuring with the same fonts and pictures that PaintPage draws with. Painting,
 * scrolling and link lookup call EnsureLayout first, so a change only has to mark the layout
 * stale. scrollY_ is the page's y at the top of the window; UpdateScrollBar keeps it in range.
 * Changes to font settings must go through FontsChanged, as the cached fonts are made from them.
 */
#include "ui/html/html_viewer.h"

#include "ui/property_builders.h"
#include "ui/ui_error.h"
#include "base/integer_text.h"
#include "base/text_compare.h"

#include <windowsx.h>

#include <algorithm>

namespace ui {

namespace {

// The cast through int32_t sign-extends the value, so the constant is -16777198, not the positive
// 4278190098.
constexpr int64_t ClBtnText = static_cast<int32_t>(0xFF000012u);
constexpr int64_t ClBlue = 0xFF0000;
constexpr int64_t ClPurple = 0x800080;
constexpr size_t MaxImageFileBytes = 32 * 1024 * 1024;

std::wstring Wide(const std::string& utf8) {
    // MultiByteToWideChar fails for a length of 0. The first call below only asks for the size; as
    // the length is passed in, no terminating NUL is counted.
    if (utf8.empty()) return {};
    int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    return wide;
}

std::string DecodePercent(const std::string& text) {
    // A "%" without two hex digits after it stays as it is, and the output is not read again:
    // "%2541" becomes "%41", not "A".
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Reads at most limit bytes of a file; false when it cannot be opened.
bool ReadFileBytes(const std::string& path, size_t limit, std::string& bytes, DWORD& error) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return false;
    }
    bytes.clear();
    char buffer[65536];
    DWORD read = 0;
    // The last block is cut to what is left, so bytes never grows beyond limit; a limit of 100000
    // takes 65536 bytes and then 34464.
    while (bytes.size() < limit && ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0)
        bytes.append(buffer, std::min<size_t>(read, limit - bytes.size()));
    CloseHandle(file);
    return true;
}

bool IsFile(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string FullPath(const std::string& path) {
    char buffer[MAX_PATH * 2];
    // Returns 0 on failure and the size it would need when the buffer is too small, so both cases
    // give the path back unchanged.
    DWORD length = GetFullPathNameA(path.c_str(), sizeof buffer, buffer, nullptr);
    return length && length < sizeof buffer ? std::string(buffer, length) : path;
}

const std::vector<std::string> OptionIdents{"htOverLinksActive", "htNoLinkUnderline", "htPrintTableBackground",
                                            "htPrintBackground", "htPrintMonochromeBlack", "htShowDummyCaret",
                                            "htShowVScroll", "htNoWheelMouse", "htNoLinkHilite"};

// Index 0 is running text, 1 to 6 are the heading levels.
const double HeadingScale[7] = {1.0, 2.0, 1.5, 1.17, 1.0, 0.83, 0.67};

} // namespace

// ---- fonts and measuring ----------------------------------------------------------------------------

// The fonts of one viewer by style, made on first use and dropped when the default fonts change.
class HTMLViewer::Fonts {
public:
    explicit Fonts(HTMLViewer& viewer) : viewer_(viewer) {}
    ~Fonts() { Clear(); }
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    void Clear() {
        // A font still selected in a device context must not be deleted; For, TextWidth and
        // PaintPage therefore put the old font back each time.
        for (auto& [key, entry] : fonts_) DeleteObject(entry.font);
        fonts_.clear();
    }

    struct Entry {
        HFONT font = nullptr;
        int ascent = 0, descent = 0, spaceWidth = 0;
    };

    // Returned entries stay valid until Clear, because a map does not move its elements on
    // insertion. dc is needed only to measure a new font.
    const Entry& For(HDC dc, const html::InlineStyle& style) {
        bool underline = style.underline || (style.link >= 0 && !(viewer_.options_ & htNoLinkUnderline));
        // The link underline is settled before the key is built, so switching htNoLinkUnderline
        // picks another entry instead of a stale one. Bits 0 to 3 hold the style, the heading
        // starts at bit 4: a bold, underlined level 2 gives 1 + 4 + 32 = 37. Size, face and
        // character set are not in the key, hence the need for Clear when they change.
        int key = (style.bold ? 1 : 0) | (style.italic ? 2 : 0) | (underline ? 4 : 0) | (style.monospace ? 8 : 0) |
                  (std::clamp(style.heading, 0, 6) << 4);
        auto it = fonts_.find(key);
        if (it != fonts_.end()) return it->second;
        int points = std::clamp(viewer_.defFontSize_, 1, 200);
        // A negative height asks for the size of the characters without the internal leading. 12
        // points are 16 pixels at 96 dpi; level 3 gives 16 * 1.17 + 0.5 = 19.22, so -19.
        int height = -static_cast<int>(MulDiv(points, 96, 72) * HeadingScale[std::clamp(style.heading, 0, 6)] + 0.5);
        const std::string& face = style.monospace ? viewer_.defPreFontName_ : viewer_.defFontName_;
        Entry entry;
        entry.font = CreateFontA(height, 0, 0, 0, style.bold ? FW_BOLD : FW_NORMAL, style.italic, underline, FALSE,
                                 static_cast<DWORD>(viewer_.charSet_), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                 DEFAULT_QUALITY, DEFAULT_PITCH, face.substr(0, LF_FACESIZE - 1).c_str());
        HGDIOBJ old = SelectObject(dc, entry.font);
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc, &metrics);
        SIZE space{};
        GetTextExtentPoint32W(dc, L" ", 1, &space);
        SelectObject(dc, old);
        entry.ascent = metrics.tmAscent;
        entry.descent = metrics.tmDescent;
        entry.spaceWidth = space.cx;
        return fonts_.emplace(key, entry).first->second;
    }

private:
    HTMLViewer& viewer_;
    std::map<int, Entry> fonts_;
};

// Measures with the fonts PaintPage draws with, so line breaks match what is shown. The device
// context is borrowed for one layout; EnsureLayout gets and releases it.
class HTMLViewer::GdiMeasurer : public html::Measurer {
public:
    GdiMeasurer(HTMLViewer& viewer, HDC dc) : viewer_(viewer), dc_(dc) {}

    int TextWidth(const std::string& text, const html::InlineStyle& style) override {
        const Fonts::Entry& font = viewer_.fonts_->For(dc_, style);
        if (text == " ") return font.spaceWidth;
        std::wstring wide = Wide(text);
        HGDIOBJ old = SelectObject(dc_, font.font);
        SIZE size{};
        GetTextExtentPoint32W(dc_, wide.c_str(), static_cast<int>(wide.size()), &size);
        SelectObject(dc_, old);
        return size.cx;
    }
    int Ascent(const html::InlineStyle& style) override { return viewer_.fonts_->For(dc_, style).ascent; }
    int Descent(const html::InlineStyle& style) override { return viewer_.fonts_->For(dc_, style).descent; }
    bool ImageSize(int image, int& width, int& height) override {
        // Asking for the size reads and decodes the picture; painting then finds it in the cache.
        const Graphic* graphic = viewer_.ImageFor(image);
        if (!graphic) return false;
        width = graphic->width;
        height = graphic->height;
        return true;
    }

private:
    HTMLViewer& viewer_;
    HDC dc_;
};

// ---- class --------------------------------------------------------------------------------------------

const ClassInfo& HTMLViewer::StaticClass() {
    static const ClassInfo info = [] {
        ClassInfo c{"THTMLViewer", &WinControl::StaticClass(), {}, Creator<HTMLViewer>()};
        // The character set names are taken from the Font class, so both properties list the same
        // identifiers.
        PropInfo charSet = Ord("CharSet", &HTMLViewer::CharSet, &HTMLViewer::SetCharSet);
        for (const PropInfo& p : Font::StaticClass().properties)
            if (p.name == "Charset") charSet.namedValues = p.namedValues;
        c.properties = {
            Ord("BorderStyle", &HTMLViewer::BorderStyle, &HTMLViewer::SetBorderStyle, PropKind::Enum,
                {"htFocused", "htNone", "htSingle"}),
            charSet,
            Ord("DefBackground", &HTMLViewer::DefBackground, &HTMLViewer::SetDefBackground, PropKind::Color),
            Ord("DefFontColor", &HTMLViewer::DefFontColor, &HTMLViewer::SetDefFontColor, PropKind::Color),
            Str("DefFontName", &HTMLViewer::DefFontName, &HTMLViewer::SetDefFontName),
            Ord("DefFontSize", &HTMLViewer::DefFontSize, &HTMLViewer::SetDefFontSize),
            Ord("DefHotSpotColor", &HTMLViewer::DefHotSpotColor, &HTMLViewer::SetDefHotSpotColor, PropKind::Color),
            Ord("DefOverLinkColor", &HTMLViewer::DefOverLinkColor, &HTMLViewer::SetDefOverLinkColor, PropKind::Color),
            Str("DefPreFontName", &HTMLViewer::DefPreFontName, &HTMLViewer::SetDefPreFontName),
            Ord("DefVisitedLinkColor", &HTMLViewer::DefVisitedLinkColor, &HTMLViewer::SetDefVisitedLinkColor,
                PropKind::Color),
            Ord("HistoryMaxCount", &HTMLViewer::HistoryMaxCount, &HTMLViewer::SetHistoryMaxCount),
            Ord("htOptions", &HTMLViewer::Options, &HTMLViewer::SetOptions, PropKind::Set, OptionIdents),
            Ord("ImageCacheCount", &HTMLViewer::ImageCacheCount, &HTMLViewer::SetImageCacheCount),
            Ord("MarginHeight", &HTMLViewer::MarginHeight, &HTMLViewer::SetMarginHeight),
            Ord("MarginWidth", &HTMLViewer::MarginWidth, &HTMLViewer::SetMarginWidth),
            Ord("NoSelect", &HTMLViewer::NoSelect, &HTMLViewer::SetNoSelect, PropKind::Boolean),
            Ord("ScrollBars", &HTMLViewer::ScrollBars, &HTMLViewer::SetScrollBars, PropKind::Enum,
                {"ssNone", "ssHorizontal", "ssVertical", "ssBoth"}),
            Ord("ViewImages", &HTMLViewer::ViewImages, &HTMLViewer::SetViewImages, PropKind::Boolean),
            EventProp("OnHotSpotClick", &HTMLViewer::onHotSpotClick),
            EventProp("OnHotSpotCovered", &HTMLViewer::onHotSpotCovered),
            EventProp("OnMetaRefresh", &HTMLViewer::onMetaRefresh),
        };
        return c;
    }();
    return info;
}

HTMLViewer::HTMLViewer(Component* owner)
    : WinControl(StaticClass(), owner), fonts_(std::make_unique<Fonts>(*this)), defBackground_(ClBtnFace),
      defFontColor_(ClBtnText), defHotSpotColor_(ClBlue), defVisitedLinkColor_(ClPurple), defOverLinkColor_(ClBlue) {
    SetTabStop(true);
    SetBounds(0, 0, 150, 150);
}

HTMLViewer::~HTMLViewer() {
    // The window goes first: painting must not find the fonts gone.
    DestroyWindowTree();
}

// ---- loading ------------------------------------------------------------------------------------------

void HTMLViewer::LoadFromFile(const std::string& path) {
    std::string full = FullPath(path);
    std::string bytes;
    DWORD error = 0;
    // Reading comes before any member changes: when it throws, the page shown so far stays whole.
    // The one byte over the limit leaves an oversized page larger than maxPageBytes instead of
    // cutting it to just that size.
    if (!ReadFileBytes(full, html::ParseLimits{}.maxPageBytes + 1, bytes, error))
        throw UiError("Cannot open the page \"" + full + "\" (system error " + std::to_string(error) + ")");
    currentFile_ = full;
    size_t slash = full.find_last_of("\\/");
    // The separator is kept, so that a relative link can simply be appended: "C:\docs\a.htm" gives
    // "C:\docs\".
    baseFolder_ = slash == std::string::npos ? std::string() : full.substr(0, slash + 1);
    ShowDocument(html::ParseHtml(bytes));
}

void HTMLViewer::LoadFromString(const std::string& page, const std::string& baseFolder) {
    currentFile_.clear();
    baseFolder_ = baseFolder;
    // An empty folder stays empty, and Folder then falls back to the current directory.
    if (!baseFolder_.empty() && baseFolder_.back() != '\\' && baseFolder_.back() != '/') baseFolder_ += '\\';
    ShowDocument(html::ParseHtml(page));
}

void HTMLViewer::ShowDocument(html::Document document) {
    document_ = std::move(document);
    // Pictures and links are known by their index in the document, so the old ones must go before
    // LayoutChanged measures the new page.
    images_.clear();
    scrollY_ = 0;
    coveredLink_ = pressedLink_ = -1;
    LayoutChanged();
    if (document_.refresh.present) {
        MetaRefreshArgs args;
        args.delay = document_.refresh.delay;
        args.url = document_.refresh.url;
        // Fired last, because the handler may load another page, which runs through this method
        // again and replaces document_.
        onMetaRefresh.Fire(this, args);
    }
}

std::string HTMLViewer::DocumentTitle() const {
    std::wstring wide = Wide(document_.title);
    if (wide.empty()) return {};
    int length = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string ansi(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), ansi.data(), length, nullptr, nullptr);
    return ansi;
}

std::string HTMLViewer::Folder() const {
    if (!baseFolder_.empty()) return baseFolder_;
    char buffer[MAX_PATH];
    DWORD length = GetCurrentDirectoryA(sizeof buffer, buffer);
    std::string folder = length && length < sizeof buffer ? std::string(buffer, length) : std::string();
    if (!folder.empty() && folder.back() != '\\') folder += '\\';
    return folder;
}

std::string HTMLViewer::ExpandFileName(const std::string& link) const {
    std::string path = link;
    size_t cut = path.find_first_of("#?");
    if (cut != std::string::npos) path.erase(cut);
    if (StartsWithTextAscii(path, "file:///")) path.erase(0, 8);
    else if (StartsWithTextAscii(path, "file://")) path.erase(0, 7);
    else if (StartsWithTextAscii(path, "file:")) path.erase(0, 5);
    size_t colon = path.find(':');
    // A scheme (two letters or more before the colon) is not a local file; "C:" is a drive.
    if (colon != std::string::npos && colon != 1) return {};
    path = DecodePercent(path);
    // Decoding and turning the slashes come before the test for another machine, so "//server/x"
    // and "%5C%5Cserver" are caught by it too.
    std::replace(path.begin(), path.end(), '/', '\\');
    std::replace(path.begin(), path.end(), '|', ':');
    // Nothing, another machine, or an escaped NUL that would cut the name the system sees.
    if (path.empty() || path.compare(0, 2, "\\\\") == 0 || path.find('\0') != std::string::npos) return {};
    // A path with a drive or a leading backslash stands by itself; any other is taken from the
    // page's folder.
    bool absolute = (path.size() >= 2 && path[1] == ':') || path[0] == '\\';
    return FullPath(absolute ? path : Folder() + path);
}

const Graphic* HTMLViewer::ImageFor(int image) {
    auto it = images_.find(image);
    // A null entry counts as found: a picture that failed once is not read again until the cache
    // is cleared.
    if (it != images_.end()) return it->second.get();
    std::unique_ptr<Graphic> graphic;
    if (viewImages_ && image >= 0 && static_cast<size_t>(image) < document_.images.size()) {
        const std::string& source = document_.images[static_cast<size_t>(image)].source;
        // The same picture shown twice is read once.
        for (size_t i = 0; i < static_cast<size_t>(image); ++i) {
            if (document_.images[i].source != source) continue;
            // Only the first image with this source is looked at. If it has no picture yet, this
            // one is read for itself; otherwise the pointer returned belongs to the earlier entry
            // and no second one is stored.
            auto seen = images_.find(static_cast<int>(i));
            if (seen == images_.end() || !seen->second) break;
            return seen->second.get();
        }
        std::string path = ExpandFileName(source);
        std::string bytes;
        DWORD error = 0;
        // ExpandFileName gives an empty path for a link with a web scheme, so such a picture is
        // not fetched and gets a null entry.
        if (!path.empty() && IsFile(path) && ReadFileBytes(path, MaxImageFileBytes, bytes, error)) {
            try {
                graphic = DecodePicture(bytes);
            } catch (const std::exception&) {
                graphic.reset(); // a picture that does not decode shows its alternative text
            }
        }
    }
    return images_.emplace(image, std::move(graphic)).first->second.get();
}

// ---- links --------------------------------------------------------------------------------------------

void HTMLViewer::HotSpotClick(const std::string& link) {
    HotSpotArgs args;
    args.url = link;
    onHotSpotClick.Fire(this, args);
    if (!args.handled) FollowLocalLink(link);
}

void HTMLViewer::FollowLocalLink(const std::string& link) {
    // A link of only "#part" has an empty target and scrolls in the page shown; "b.htm#part" loads
    // first and then scrolls. A target that is no existing local page returns without doing
    // anything.
    std::string target = link;
    std::string anchor;
    size_t hash = target.find('#');
    if (hash != std::string::npos) {
        anchor = target.substr(hash + 1);
        target.erase(hash);
    }
    if (!target.empty()) {
        std::string path = ExpandFileName(target);
        // Without a dot find_last_of gives npos, which min turns into the end of the path, so the
        // extension is empty and the link is ignored.
        std::string extension = AsciiLowerCase(path.substr(std::min(path.size(), path.find_last_of('.'))));
        if (path.empty() || (extension != ".htm" && extension != ".html") || !IsFile(path)) return;
        LoadFromFile(path);
    }
    if (anchor.empty()) return;
    // While there is no window, loading only marks the layout stale, so it must be made before the
    // anchor is looked up.
    EnsureLayout();
    int top = layout_.AnchorTop(document_, anchor);
    if (top >= 0) SetScrollPosition(top);
}

// ---- layout and scrolling ---------------------------------------------------------------------------

void HTMLViewer::FontsChanged() {
    fonts_->Clear();
    LayoutChanged();
}

void HTMLViewer::LayoutChanged() {
    // Without a window the work waits for AfterCreate or the first caller that needs the layout.
    layoutValid_ = false;
    if (window_) {
        EnsureLayout();
        Invalidate();
    }
}

void HTMLViewer::EnsureLayout() {
    // Showing the scroll bar sends WM_SIZE, which lands here again: the outer pass finishes the work.
    if (layingOut_) return;
    RECT client{0, 0, Width(), Height()};
    if (window_) GetClientRect(window_, &client);
    if (layoutValid_ && layoutWidth_ == client.right) return;
    struct Guard {
        bool& flag;
        explicit Guard(bool& f) : flag(f) { flag = true; }
        ~Guard() { flag = false; }
    } guard(layingOut_);
    auto layOut = [this](int width, bool keepScrollBar) {
        // GetDC with a null window gives the screen's context, so text can be measured before the
        // window exists.
        HDC dc = GetDC(window_);
        GdiMeasurer measurer(*this, dc);
        html::LayoutOptions options;
        options.marginWidth = std::clamp(marginWidth_, 0, 1000);
        options.marginHeight = std::clamp(marginHeight_, 0, 1000);
        // Leaves at least one pixel between the margins, even for a client area of width 0.
        options.width = std::max(width, 2 * options.marginWidth + 1);
        layout_ = html::LayOut(document_, measurer, options);
        ReleaseDC(window_, dc);
        layoutValid_ = true;
        // The client width is kept, not options.width, which may have been raised; the test at the
        // top of EnsureLayout compares with the client width.
        layoutWidth_ = width;
        UpdateScrollBar(keepScrollBar);
    };
    layOut(client.right, false);
    // Showing or hiding the scroll bar changes the width: lay out once more for the new one. The bar
    // then stays (greyed when not needed): pictures shrunk to a narrower page could otherwise make it
    // come and go for ever.
    if (window_) {
        GetClientRect(window_, &client);
        if (client.right != layoutWidth_) layOut(client.right, true);
    }
}

int HTMLViewer::LineStep() {
    HDC dc = GetDC(window_);
    // The default style is running text, so a step is one line of it; the minimum of 1 keeps
    // scrolling from standing still.
    const Fonts::Entry& font = fonts_->For(dc, {});
    ReleaseDC(window_, dc);
    return std::max(font.ascent + font.descent, 1);
}

int HTMLViewer::ContentHeight() {
    EnsureLayout();
    return layout_.height;
}

void HTMLViewer::UpdateScrollBar(bool keepScrollBar) {
    if (!window_) return;
    RECT client;
    GetClientRect(window_, &client);
    int maxScroll = std::max<int>(0, layout_.height - client.bottom);
    // Clamped before the return below, so the keys and the wheel keep to the page even without a
    // scroll bar.
    scrollY_ = std::clamp(scrollY_, 0, maxScroll);
    if (scrollBars_ != ScrollStyle::Vertical && scrollBars_ != ScrollStyle::Both) return;
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    bool keep = (options_ & htShowVScroll) || (keepScrollBar && (GetWindowLongA(window_, GWL_STYLE) & WS_VSCROLL));
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | (keep ? SIF_DISABLENOSCROLL : 0);
    info.nMin = 0;
    // The range is inclusive, and Windows stops the thumb at nMax - nPage + 1. A page of 1000 in a
    // window of 300 gives 999 - 300 + 1 = 700, the same as maxScroll.
    info.nMax = std::max(layout_.height - 1, 0);
    info.nPage = static_cast<UINT>(std::max<LONG>(client.bottom, 0));
    info.nPos = scrollY_;
    SetScrollInfo(window_, SB_VERT, &info, TRUE);
}

void HTMLViewer::SetScrollPosition(int y) {
    EnsureLayout();
    int old = scrollY_;
    // Callers may pass a value far out of range; UpdateScrollBar clamps it once there is a window,
    // and only a real change repaints.
    scrollY_ = y;
    UpdateScrollBar();
    if (window_ && scrollY_ != old) Invalidate();
}

int HTMLViewer::LinkAtClient(int x, int y) {
    EnsureLayout();
    // The layout counts from the top of the page, the window from the scrolled position.
    return layout_.LinkAt(x, y + scrollY_);
}

// ---- window -------------------------------------------------------------------------------------------

HTMLViewer::WindowParams HTMLViewer::CreationParams() const {
    DWORD style = WS_CLIPCHILDREN | (TabStop() ? WS_TABSTOP : 0);
    if (scrollBars_ == ScrollStyle::Vertical || scrollBars_ == ScrollStyle::Both) style |= WS_VSCROLL;
    // Border style 1 is htNone, the second name in the property list; the other two get the sunken
    // edge.
    return {nullptr, style, borderStyle_ == 1 ? 0u : static_cast<DWORD>(WS_EX_CLIENTEDGE)};
}

void HTMLViewer::AfterCreate() {
    // A layout made before the window used Width(), which takes in the border and scroll bar; the
    // client area can be narrower.
    layoutValid_ = false;
    EnsureLayout();
}

void HTMLViewer::PaintPage(HDC dc, const RECT& client) {
    EnsureLayout();
    // A brush of its own: the stock DC brush is missing before Windows 2000.
    HBRUSH background = CreateSolidBrush(ColorToRgb(defBackground_));
    FillRect(dc, &client, background);
    DeleteObject(background);
    SetBkMode(dc, TRANSPARENT);
    for (const html::Fragment& f : layout_.fragments) {
        int y = f.y - scrollY_;
        // Fragments wholly above or below the window are passed over.
        if (y + f.height < client.top || y > client.bottom) continue;
        switch (f.kind) {
        case html::FragmentKind::Text:
        case html::FragmentKind::Marker: {
            const Fonts::Entry& font = fonts_->For(dc, f.style);
            HGDIOBJ old = SelectObject(dc, font.font);
            SetTextColor(dc, ColorToRgb(f.style.link >= 0 ? defHotSpotColor_ : defFontColor_));
            std::wstring wide = Wide(f.text);
            ExtTextOutW(dc, f.x, y, 0, nullptr, wide.c_str(), static_cast<UINT>(wide.size()), nullptr);
            SelectObject(dc, old);
            break;
        }
        case html::FragmentKind::Image:
            if (const Graphic* graphic = ImageFor(f.image)) graphic->Draw(dc, f.x, y, f.width, f.height);
            break;
        case html::FragmentKind::Rule: {
            RECT line{f.x, y, f.x + f.width, y + 2};
            DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
            break;
        }
        }
    }
}

LRESULT HTMLViewer::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ERASEBKGND:
        return 1; // painted whole, off screen
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window_, &ps);
        RECT client;
        GetClientRect(window_, &client);
        HDC memory = CreateCompatibleDC(dc);
        HBITMAP bitmap = CreateCompatibleBitmap(dc, std::max<LONG>(client.right, 1), std::max<LONG>(client.bottom, 1));
        HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
        PaintPage(memory, client);
        BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
        // The bitmap must leave the memory context before it can be deleted.
        SelectObject(memory, oldBitmap);
        DeleteObject(bitmap);
        DeleteDC(memory);
        EndPaint(window_, &ps);
        return 0;
    }
    case WM_SIZE:
        EnsureLayout();
        Invalidate();
        return 0;
    case WM_VSCROLL: {
        RECT client;
        GetClientRect(window_, &client);
        int line = LineStep();
        int y = scrollY_;
        switch (LOWORD(wParam)) {
        case SB_LINEUP: y -= line; break;
        case SB_LINEDOWN: y += line; break;
        case SB_PAGEUP: y -= client.bottom; break;
        case SB_PAGEDOWN: y += client.bottom; break;
        case SB_TOP: y = 0; break;
        case SB_BOTTOM: y = layout_.height; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: {
            SCROLLINFO info{};
            info.cbSize = sizeof info;
            // The position in wParam has only 16 bits, so a page taller than 65535 pixels could
            // not be dragged to its end; the tracking position has 32.
            info.fMask = SIF_TRACKPOS;
            GetScrollInfo(window_, SB_VERT, &info);
            y = info.nTrackPos;
            break;
        }
        }
        SetScrollPosition(y);
        return 0;
    }
    case WM_MOUSEWHEEL:
        // One notch is a delta of 120 and moves three lines: with a step of 16, 120 * 3 * 16 / 120
        // = 48 pixels. Multiplying first lets the smaller deltas of fine wheels count.
        if (!(options_ & htNoWheelMouse))
            SetScrollPosition(scrollY_ - GET_WHEEL_DELTA_WPARAM(wParam) * 3 * LineStep() / WHEEL_DELTA);
        return 0;
    case WM_GETDLGCODE:
        // Without this a dialog would take the arrow keys to move the focus.
        return DLGC_WANTARROWS;
    case WM_KEYDOWN: {
        RECT client;
        GetClientRect(window_, &client);
        switch (wParam) {
        case VK_UP: SetScrollPosition(scrollY_ - LineStep()); return 0;
        case VK_DOWN: SetScrollPosition(scrollY_ + LineStep()); return 0;
        case VK_PRIOR: SetScrollPosition(scrollY_ - client.bottom); return 0;
        case VK_NEXT: SetScrollPosition(scrollY_ + client.bottom); return 0;
        case VK_HOME: SetScrollPosition(0); return 0;
        case VK_END: SetScrollPosition(ContentHeight()); return 0;
        }
        break;
    }
    case WM_SETCURSOR: {
        POINT at;
        GetCursorPos(&at);
        ScreenToClient(window_, &at);
        // Over the scroll bar or border the default cursor stays; TRUE stops further handling,
        // which would set the cursor back.
        if (LOWORD(lParam) == HTCLIENT && LinkAtClient(at.x, at.y) >= 0) {
            SetCursor(LoadCursor(nullptr, IDC_HAND));
            return TRUE;
        }
        break;
    }
    case WM_MOUSEMOVE: {
        int link = LinkAtClient(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        // The event fires when the link under the mouse changes, not on each move; leaving a link
        // fires it too, with no url filled in.
        if (link != coveredLink_) {
            coveredLink_ = link;
            HotSpotArgs args;
            if (link >= 0) args.url = document_.links[static_cast<size_t>(link)];
            onHotSpotCovered.Fire(this, args);
        }
        return 0;
    }
    case WM_LBUTTONDOWN:
        if (TabStop()) SetFocus(window_);
        pressedLink_ = LinkAtClient(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return 0;
    case WM_LBUTTONUP: {
        int link = LinkAtClient(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        bool clicked = link >= 0 && link == pressedLink_;
        // Reset before the click is reported, since HotSpotClick may load another page, where the
        // old index means nothing. A click counts only when pressed and released on the same link.
        pressedLink_ = -1;
        if (clicked && Enabled()) HotSpotClick(document_.links[static_cast<size_t>(link)]);
        return 0;
    }
    }
    return WinControl::WindowProc(message, wParam, lParam);
}

} // namespace ui
