/*
 * This is the base layer of the controls: position, text, font and colours live in fields and are
 * copied to a window when one exists. GraphicControl draws on its parent's window, and WinControl
 * holds the children and creates their windows after its own. Window messages enter through one of
 * two procedures and pass through Dispatch, where a hook may take them first. Notifications from
 * child windows arrive at the parent, which hands them to the child unless that child is quiet.
 * Font and colour changes travel down to the children that follow their parent.
 */
#include "ui/controls/control.h"
#include "ui/application.h"
#include "ui/form.h"
#include "ui/property_builders.h"
#include "ui/ui_error.h"

#include <commctrl.h>

#include <algorithm>

namespace ui {

namespace {

constexpr const char* OwnClassName = "KvtControl";
// The window property that leads from a handle to its Control. It is set after the window is
// created and removed before it is destroyed, so ControlOf finds nothing outside that span.
constexpr const char* ControlProperty = "KvtControl";
// The system's original procedure is also stored on the window itself, because systemProc_ is
// cleared before the last messages of a dying window arrive.
constexpr const char* SystemProcProperty = "KvtSystemProc";
int nextControlId = 1000;

Control* ControlOf(HWND window) { return window ? static_cast<Control*>(GetPropA(window, ControlProperty)) : nullptr; }

} // namespace

// Climbs from the given window until one carries the control property. A null handle, or a chain
// without any control, gives null.
Control* Control::FromHandle(HWND window) {
    // A part of a control (the edit inside a combo box) stands for the control.
    for (HWND at = window; at; at = GetParent(at))
        if (Control* control = ControlOf(at)) return control;
    return nullptr;
}

const std::vector<std::string>& AlignmentIdents() {
    static const std::vector<std::string> idents{"taLeftJustify", "taRightJustify", "taCenter"};
    return idents;
}

UINT DrawAlignment(Alignment a) {
    return a == Alignment::Right ? DT_RIGHT : a == Alignment::Center ? DT_CENTER : DT_LEFT;
}

namespace {

// The last column the text's ink reaches when drawn from the left edge of a box `boxWidth` wide; -1 when
// nothing is drawn or the drawing surface cannot be made.
int RightmostInk(HFONT font, const std::string& text, int boxWidth, int height) {
    BITMAPINFO info{};
    // The negative height makes the rows run from top to bottom, so pixel (x, y) lies at y *
    // boxWidth + x in the scan below.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), boxWidth, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = dc ? CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    int rightmost = -1;
    if (bitmap && bits) {
        const size_t count = static_cast<size_t>(boxWidth) * static_cast<size_t>(height);
        // The surface starts out white and the text is drawn in black, so any pixel that is no
        // longer white is ink. The top byte of a pixel carries no colour, which is why the scan
        // masks it off.
        std::fill(static_cast<uint32_t*>(bits), static_cast<uint32_t*>(bits) + count, 0x00FFFFFFu);
        HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
        HGDIOBJ oldFont = SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(0, 0, 0));
        RECT box{0, 0, boxWidth, height};
        DrawTextA(dc, text.c_str(), -1, &box, DT_EXPANDTABS | DT_NOCLIP);
        SelectObject(dc, oldFont);
        // GetDIBits requires that the bitmap is not selected into a device context, so it is taken
        // out before the pixels are read.
        SelectObject(dc, oldBitmap);
        // Read back through the system, which finishes any drawing it still holds.
        std::vector<uint32_t> pixels(count);
        if (GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS)) {
            // Columns are tried from the right edge inwards, and the first one with ink ends the
            // search. A box without ink leaves -1.
            for (int x = boxWidth - 1; x >= 0 && rightmost < 0; --x)
                for (int y = 0; y < height; ++y)
                    if ((pixels[static_cast<size_t>(y) * static_cast<size_t>(boxWidth) + static_cast<size_t>(x)] & 0x00FFFFFFu) != 0x00FFFFFFu) {
                        rightmost = x;
                        break;
                    }
        }
    }
    if (bitmap) DeleteObject(bitmap);
    if (dc) DeleteDC(dc);
    return rightmost;
}

} // namespace

SIZE MeasureText(HFONT font, const std::string& text, int width, bool wrap) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    RECT rc{0, 0, wrap ? width : 0, 0};
    // Empty text is measured as one space, so the result still has the height of a line.
    std::string measured = text.empty() ? " " : text;
    DrawTextA(dc, measured.c_str(), -1, &rc, DT_CALCRECT | DT_EXPANDTABS | (wrap ? DT_WORDBREAK : 0));
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    SIZE size{rc.right - rc.left, rc.bottom - rc.top};
    // Some fonts draw a line a pixel or two wider than their advance widths add up to (a substituted face
    // hinted at small sizes): a box of the measured width would cut the last character off. One line is
    // drawn once to see where its ink really ends.
    if (!wrap && size.cx > 0 && size.cy > 0 && measured.find_first_of("\r\n") == std::string::npos) {
        // The test box is one line height wider than the measured text, to give overhanging ink
        // room to show. If 50 by 13 was measured, the box is 63 wide; ink in column 51 raises the
        // width to 52, while ink ending at 48 leaves it at 50.
        const int ink = RightmostInk(font, measured, size.cx + size.cy, size.cy);
        if (ink >= size.cx) size.cx = ink + 1;
    }
    return size;
}

HIMAGELIST GlyphImageList(const Graphic& strip, int count) {
    if (!strip.bitmap) return nullptr;
    count = std::max(1, count);
    // The strip holds count pictures of equal width side by side: 32 pixels with a count of 2
    // gives 16 each. A count larger than the width gives 0 and so no list.
    int width = strip.width / count;
    if (width <= 0 || strip.height <= 0) return nullptr;
    // Building a masked list can alter the bitmap it is given, so a copy is used and the strip's
    // own bitmap stays as it was.
    HBITMAP copy = static_cast<HBITMAP>(CopyImage(strip.bitmap, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (!copy) return nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, copy);
    // The bottom left pixel of the strip names the transparent colour for all its pictures. The
    // copy is then deselected, since the image list needs it free.
    COLORREF transparent = GetPixel(dc, 0, strip.height - 1);
    SelectObject(dc, old);
    DeleteDC(dc);
    HIMAGELIST images = ImageList_Create(width, strip.height, ILC_COLOR32 | ILC_MASK, count, 0);
    if (images) ImageList_AddMasked(images, copy, transparent);
    DeleteObject(copy);
    // Nothing here keeps the list, so the caller has to destroy it.
    return images;
}

// ---- Control ----------------------------------------------------------------------------------------

const ClassInfo& Control::StaticClass() {
    static const ClassInfo info = [] {
        ClassInfo c{"TControl", &Component::StaticClass(), {}, {}};
        c.properties = {
            Ord("Left", &Control::Left, &Control::SetLeft),
            Ord("Top", &Control::Top, &Control::SetTop),
            Ord("Width", &Control::Width, &Control::SetWidth),
            Ord("Height", &Control::Height, &Control::SetHeight),
            Ord("Color", &Control::Color, &Control::SetColor, PropKind::Color),
            Ord("Enabled", &Control::Enabled, &Control::SetEnabled, PropKind::Boolean),
            Obj("Font", &Control::GetFont),
            Str("Hint", &Control::Hint, &Control::SetHint),
            Ord("ParentColor", &Control::ParentColor, &Control::SetParentColor, PropKind::Boolean),
            Ord("ParentFont", &Control::ParentFont, &Control::SetParentFont, PropKind::Boolean),
            Ord("ShowHint", &Control::ShowHint, &Control::SetShowHint, PropKind::Boolean),
            Ord("Visible", &Control::Visible, &Control::SetVisible, PropKind::Boolean),
        };
        return c;
    }();
    return info;
}

Control::Control(const ClassInfo& info, Component* owner)
    : Component(info, owner), font_(std::make_unique<Font>()), color_(ClBtnFace), id_(nextControlId++) {
    font_->owner = this;
    // A font change made directly on this control ends its following of the parent. A change
    // copied down by ParentFontChanged happens with syncing_ raised and leaves parentFont_ as it
    // is.
    font_->onChange = [this] {
        if (!syncing_) parentFont_ = false;
        FontChanged();
    };
}

// Derived parts are already gone here, so virtual calls reach only Control's own versions.
// WinControl's destructor has detached the children before this point.
Control::~Control() {
    DestroyWindowTree();
    SetParent(nullptr);
    if (brush_) DeleteObject(brush_);
}

void Control::SetBounds(int left, int top, int width, int height) {
    bool changed = left != left_ || top != top_ || width != width_ || height != height_;
    if (!changed) return;
    if (IsGraphic()) Invalidate(); // the old place; the new one follows below
    left_ = left, top_ = top, width_ = width, height_ = height;
    // The window gets WindowHeight(), as it does on creation, while height_ keeps the height that
    // was asked for.
    if (window_) MoveWindow(window_, left, top, width, WindowHeight(), TRUE);
    if (IsGraphic()) Invalidate();
    if (parent_) parent_->ChildBoundsChanged();
}

void Control::SetVisible(bool visible) {
    if (visible == visible_) return;
    visible_ = visible;
    if (window_) ShowWindow(window_, visible ? SW_SHOWNA : SW_HIDE);
    // When hiding, visible_ is already false, and a plain Invalidate would skip the control and
    // leave its old picture on the parent.
    if (IsGraphic()) Invalidate(true);
    if (parent_) parent_->ChildBoundsChanged();
}

void Control::SetEnabled(bool enabled) {
    enabled_ = enabled;
    if (window_) EnableWindow(window_, enabled);
    Invalidate();
}

void Control::SetCaption(const std::string& text) {
    if (text == text_) return;
    text_ = text;
    if (window_) {
        // The earlier value is restored instead of false, because this can run while the control
        // is already quiet, for instance during window creation. Setting the text of an edit
        // window sends a change notification, which must not look like user input.
        bool wasQuiet = quiet_;
        quiet_ = true;
        SetWindowTextA(window_, text_.c_str());
        quiet_ = wasQuiet;
        Invalidate();
    }
    TextChanged();
}

void Control::SetParentFont(bool v) {
    parentFont_ = v;
    if (v) ParentFontChanged();
}

void Control::SetColor(int64_t color) {
    color_ = color;
    // An explicit colour ends the following of the parent. ParentColorChanged writes color_
    // directly for that reason and does not come through here.
    parentColor_ = false;
    Invalidate();
    if (auto* self = dynamic_cast<WinControl*>(this))
        for (Control* child : self->Controls()) child->ParentColorChanged();
}

void Control::SetParentColor(bool v) {
    parentColor_ = v;
    if (v) ParentColorChanged();
}

void Control::ParentFontChanged() {
    if (!parentFont_ || !parent_) return;
    // The flag tells the font's change handler that the new value came from the parent, so
    // parentFont_ survives the copy.
    syncing_ = true;
    font_->Assign(parent_->GetFont());
    syncing_ = false;
}

void Control::ParentColorChanged() {
    if (!parentColor_ || !parent_) return;
    color_ = parent_->Color();
    Invalidate();
}

void Control::SetParent(WinControl* parent) {
    if (parent == parent_) return;
    if (parent_) {
        // Everything that needs the old parent happens while parent_ still points to it: the
        // window goes, and the area of a drawn control is marked for repainting even if it was
        // hidden.
        DestroyWindowTree();
        if (IsGraphic()) Invalidate(true);
        auto& list = parent_->controls_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        auto& tabs = parent_->tabList_;
        tabs.erase(std::remove(tabs.begin(), tabs.end(), this), tabs.end());
        // A control that leaves in the middle of a mouse press must not remain the press target,
        // or the next mouse message would go to a control that is no longer there.
        if (parent_->pressed_ == this) parent_->pressed_ = nullptr;
    }
    parent_ = parent;
    if (!parent_) return;
    parent_->controls_.push_back(this);
    if (auto* windowed = dynamic_cast<WinControl*>(this)) parent_->tabList_.push_back(windowed);
    if (IsGraphic()) Invalidate();
    // Font and colour are taken over before the window is made, so it is created with the final
    // values. If the parent has no window yet, this one is made later along with the parent's.
    ParentFontChanged();
    ParentColorChanged();
    if (parent_->HandleAllocated()) CreateWindowTree(parent_->Handle());
    parent_->ChildBoundsChanged();
}

// The topmost parent is the answer only if it is a Form; a tree that has not been placed on one
// gives null.
Form* Control::ParentForm() const {
    const Control* c = this;
    while (c->parent_) c = c->parent_;
    return dynamic_cast<Form*>(const_cast<Control*>(c));
}

bool Control::EffectivelyVisible() const {
    for (const Control* c = this; c; c = c->parent_)
        if (!c->visible_) return false;
    return true;
}

bool Control::Showing() const {
    // A drawn control has no window to ask, so it relies on its parent. IsWindowVisible already
    // takes the parent windows into account.
    if (IsGraphic()) return visible_ && parent_ && parent_->Showing();
    return window_ && IsWindowVisible(window_);
}

void Control::Invalidate(bool evenHidden) {
    if (window_) InvalidateRect(window_, nullptr, TRUE);
    // A drawn control's pixels belong to its parent's window.
    if (IsGraphic() && (visible_ || evenHidden) && parent_ && parent_->window_) {
        RECT area = BoundsRect();
        InvalidateRect(parent_->window_, &area, TRUE);
    }
}

void Control::Repaint() {
    // Unlike Invalidate, this paints before it returns, and it includes the child windows.
    if (window_) RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    if (IsGraphic() && parent_ && parent_->window_) {
        RECT area = BoundsRect();
        RedrawWindow(parent_->window_, &area, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    }
}

void Control::Click() { onClick.Fire(this); }

HBRUSH Control::BackgroundBrush() {
    COLORREF rgb = ColorToRgb(color_);
    // The brush is kept until the resolved colour changes. The control owns it: callers must not
    // delete it, nor hold it past the next call, which may replace it.
    if (!brush_ || rgb != brushColor_) {
        if (brush_) DeleteObject(brush_);
        brush_ = CreateSolidBrush(rgb);
        brushColor_ = rgb;
    }
    return brush_;
}

void Control::FontChanged() {
    if (window_) SendMessageA(window_, WM_SETFONT, reinterpret_cast<WPARAM>(font_->Handle()), TRUE);
    AdjustSize();
}

Control::WindowParams Control::CreationParams() const { return {}; }

// Makes the window from the fields, ties it to this object and lets AfterCreate copy in the
// remaining state. A control that already has a window is left alone.
void Control::CreateWindowTree(HWND parentWindow) {
    if (window_) return;
    static bool registered = [] {
        WNDCLASSA windowClass{};
        windowClass.style = CS_DBLCLKS;
        windowClass.lpfnWndProc = OwnWindowProc;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
        windowClass.lpszClassName = OwnClassName;
        return RegisterClassA(&windowClass) != 0;
    }();
    (void)registered;
    WindowParams params = CreationParams();
    DWORD style = params.style | WS_CLIPSIBLINGS;
    if (parentWindow) style |= WS_CHILD;
    // A window without a parent is created hidden, whatever visible_ says.
    if (visible_ && parentWindow) style |= WS_VISIBLE;
    if (!enabled_) style |= WS_DISABLED;
    // Creating and filling a window can send notifications to the parent; they are ignored until
    // AfterCreate is done.
    quiet_ = true;
    std::string text = WindowCreationText();
    // For a child window this argument is its id, for a top-level window it is a menu, hence null.
    HMENU id = parentWindow ? reinterpret_cast<HMENU>(static_cast<INT_PTR>(id_)) : nullptr;
    // The object is passed as creation data only to the own window class, whose procedure reads it
    // as a Control. A system class gets null.
    HWND window = CreateWindowExA(params.exStyle, params.className ? params.className : OwnClassName, text.c_str(), style,
                                  left_, top_, width_, WindowHeight(), parentWindow, id, GetModuleHandleA(nullptr),
                                  params.className ? nullptr : this);
    if (!window) {
        quiet_ = false;
        throw UiError("Error creating window for " + (Name().empty() ? ClassName() : Name()) + " (system error " +
                      std::to_string(GetLastError()) + ")");
    }
    window_ = window;
    SetPropA(window_, ControlProperty, this);
    if (params.className) {
        // System classes run under the layer's procedure too, for hooks and focus tracking.
        auto own = reinterpret_cast<LONG_PTR>(SystemClassWindowProc);
        systemProc_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(window_, GWLP_WNDPROC, own));
        SetPropA(window_, SystemProcProperty, reinterpret_cast<HANDLE>(systemProc_));
    }
    SendMessageA(window_, WM_SETFONT, reinterpret_cast<WPARAM>(font_->Handle()), FALSE);
    AfterCreate();
    quiet_ = false;
}

void Control::DestroyWindowTree() {
    if (!window_) return;
    BeforeDestroy();
    // The handle is kept locally because the links are cut before DestroyWindow.
    // SystemClassWindowProc then finds no control and sends the remaining messages straight to the
    // system procedure.
    HWND window = window_;
    RemovePropA(window, ControlProperty);
    window_ = nullptr;
    systemProc_ = nullptr;
    DestroyWindow(window);
}

LRESULT CALLBACK Control::OwnWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        // WM_NCCREATE brings the object pointer given to CreateWindowExA. Messages that come
        // before it find no pointer and get the default handling.
        auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* control = reinterpret_cast<Control*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (!control) return DefWindowProcA(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        if (control->window_ == window) control->window_ = nullptr;
        return DefWindowProcA(window, message, wParam, lParam);
    }
    // Messages arrive before CreateWindowExA has returned, and their handlers need window_. It is
    // also filled again for messages sent by DestroyWindow after DestroyWindowTree cleared it;
    // WM_NCDESTROY then clears it for good.
    if (!control->window_) control->window_ = window;
    LRESULT result = 0;
    if (!GuardedCall([&] { result = control->Dispatch(message, wParam, lParam); })) return 0;
    return result;
}

LRESULT CALLBACK Control::SystemClassWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto systemProc = reinterpret_cast<WNDPROC>(GetPropA(window, SystemProcProperty));
    if (!systemProc) return DefWindowProcA(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        // This is the last message of the window, so the property goes and the system procedure is
        // put back before it handles the message itself.
        RemovePropA(window, SystemProcProperty);
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(systemProc));
        return CallWindowProcA(systemProc, window, message, wParam, lParam);
    }
    Control* control = ControlOf(window);
    if (!control || control->window_ != window) return CallWindowProcA(systemProc, window, message, wParam, lParam);
    LRESULT result = 0;
    if (!GuardedCall([&] { result = control->Dispatch(message, wParam, lParam); })) return 0;
    return result;
}

LRESULT Control::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    // A hook that returns true has the final word: neither the normal handling nor the focus
    // report to the form takes place.
    if (windowHook_ && windowHook_(message, wParam, lParam, result)) return result;
    // Windows of a system class go straight to the system's procedure; WindowProc serves the
    // windows of the own class.
    result = systemProc_ ? DefaultWindowProc(message, wParam, lParam) : WindowProc(message, wParam, lParam);
    // Handling the message may have destroyed the window, so window_ is checked again before the
    // form hears about the focus.
    if (message == WM_SETFOCUS && window_)
        if (Form* form = ParentForm()) form->ControlFocused(this);
    return result;
}

LRESULT Control::DefaultWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return systemProc_ ? CallWindowProcA(systemProc_, window_, message, wParam, lParam)
                       : DefWindowProcA(window_, message, wParam, lParam);
}

LRESULT Control::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ERASEBKGND: {
        RECT rc;
        GetClientRect(window_, &rc);
        FillRect(reinterpret_cast<HDC>(wParam), &rc, BackgroundBrush());
        // A result of 1 tells the system that the background is done.
        return 1;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window_, &ps);
        RECT rc;
        GetClientRect(window_, &rc);
        Paint(dc, rc);
        EndPaint(window_, &ps);
        return 0;
    }
    case WM_LBUTTONUP:
        if (enabled_) Click();
        return 0;
    }
    return DefaultWindowProc(message, wParam, lParam);
}

// ---- GraphicControl -------------------------------------------------------------------------------

const ClassInfo& GraphicControl::StaticClass() {
    static const ClassInfo info{"TGraphicControl", &Control::StaticClass(), {}, {}};
    return info;
}

GraphicControl::GraphicControl(const ClassInfo& info, Component* owner) : Control(info, owner) {}

void GraphicControl::PaintOnParent(HDC dc) {
    RECT client{0, 0, Width(), Height()};
    int saved = SaveDC(dc);
    // The origin moves to the control's corner, so Paint can draw from 0, 0: in a control at 20,
    // 30 that point lands on 20, 30 of the parent. The clip keeps drawing inside the bounds, and
    // RestoreDC undoes both for the next child.
    OffsetViewportOrgEx(dc, Left(), Top(), nullptr);
    IntersectClipRect(dc, 0, 0, Width(), Height());
    if (Opaque()) FillRect(dc, &client, BackgroundBrush());
    Paint(dc, client);
    RestoreDC(dc, saved);
}

// ---- WinControl -------------------------------------------------------------------------------------

const ClassInfo& WinControl::StaticClass() {
    static const ClassInfo info = [] {
        ClassInfo c{"TWinControl", &Control::StaticClass(), {}, {}};
        c.properties = {
            Ord("TabOrder", &WinControl::TabOrder, &WinControl::SetTabOrder),
            Ord("TabStop", &WinControl::TabStop, &WinControl::SetTabStop, PropKind::Boolean),
        };
        return c;
    }();
    return info;
}

WinControl::WinControl(const ClassInfo& info, Component* owner) : Control(info, owner) {}

// A container draws only around its children, so its painting never covers theirs.
// Tab and the dialog keys reach into containers as into the form itself.
WinControl::WindowParams WinControl::CreationParams() const { return {nullptr, WS_CLIPCHILDREN, WS_EX_CONTROLPARENT}; }

// SetParent removes the child from controls_, so the loop gets shorter on each pass. Working from
// the back also avoids an iterator that would become invalid.
WinControl::~WinControl() {
    // Children that other owners keep must not point here any more.
    while (!controls_.empty()) controls_.back()->SetParent(nullptr);
}

std::vector<Control*> WinControl::TabOrderList() const { return {tabList_.begin(), tabList_.end()}; }

int WinControl::TabOrder() const {
    if (!Parent()) return -1;
    const auto& list = Parent()->tabList_;
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void WinControl::SetTabOrder(int order) {
    WinControl* parent = Parent();
    if (!parent || order < 0) return;
    // A stored value may name a place that only exists once the later siblings are read.
    if (IsLoading()) {
        storedTabOrder_ = order;
        return;
    }
    auto& list = parent->tabList_;
    // The control is removed before the position is applied, so the order counts only its
    // siblings. Moving A to 2 in A B C D gives B C A D; a number past the end puts it last.
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    list.insert(list.begin() + std::min<size_t>(static_cast<size_t>(order), list.size()), this);
}

void WinControl::SettleTabOrder() {
    std::vector<std::pair<int, WinControl*>> keyed;
    for (size_t i = 0; i < tabList_.size(); ++i) {
        WinControl* c = tabList_[i];
        // The sort key is the stored order if one was read, otherwise the present position. A, B,
        // C with stored 2, 0, 1 become B, C, A, and equal keys keep their present order. Resetting
        // to -1 stops the value from being applied a second time.
        keyed.emplace_back(c->storedTabOrder_ >= 0 ? c->storedTabOrder_ : static_cast<int>(i), c);
        c->storedTabOrder_ = -1;
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < keyed.size(); ++i) tabList_[i] = keyed[i].second;
}

void WinControl::Loaded() {
    Control::Loaded();
    SettleTabOrder();
}

bool WinControl::CanFocus() const { return window_ && IsWindowVisible(window_) && IsWindowEnabled(window_); }

// Collects in tab order and in depth, a container ahead of its contents. A hidden or disabled
// container is skipped together with everything inside it.
void WinControl::CollectTabStops(std::vector<WinControl*>& stops) const {
    for (WinControl* c : tabList_) {
        if (!c->CanFocus()) continue;
        if (c->tabStop_) stops.push_back(c);
        c->CollectTabStops(stops);
    }
}

// Creation styles come from CreationParams, so the window is built anew to apply them. Without a
// window, or without a parent window to build it in, nothing happens.
void WinControl::RecreateWindowHandle() {
    if (!window_ || !Parent() || !Parent()->Handle()) return;
    DestroyWindowTree();
    CreateWindowTree(Parent()->Handle());
}

void WinControl::CreateChildWindows() {
    // In tab order, so that the system's own walks over sibling windows (arrow keys in a group) agree.
    for (WinControl* c : tabList_) c->CreateWindowTree(window_);
    for (Control* c : controls_)
        if (c->IsGraphic()) static_cast<GraphicControl*>(c)->ParentWindowCreated();
}

void WinControl::CreateWindowTree(HWND parentWindow) {
    // Control's version has the same check, but without this one the step for the children would
    // run again.
    if (window_) return;
    Control::CreateWindowTree(parentWindow);
    CreateChildWindows();
}

void WinControl::DestroyWindowTree() {
    // Children go first so that each clears its own handle and properties. DestroyWindow on the
    // parent alone would remove their windows without going through that.
    for (Control* c : controls_) c->DestroyWindowTree();
    Control::DestroyWindowTree();
}

void WinControl::FontChanged() {
    Control::FontChanged();
    for (Control* c : controls_) c->ParentFontChanged();
}

// Unlike the colour, the font needs no walk over the children here: when font_ reports a change,
// FontChanged passes it on.
void WinControl::ParentFontChanged() { Control::ParentFontChanged(); }

void WinControl::ParentColorChanged() {
    Control::ParentColorChanged();
    // The walk happens even if this control keeps its own colour; each child decides by its own
    // flag and reads its direct parent's colour.
    for (Control* c : controls_) c->ParentColorChanged();
}

GraphicControl* WinControl::GraphicAt(POINT at) const {
    // Children are painted from the front of the list, so the last one lies on top and is tested
    // first. The first visible hit decides: if it does not want the mouse, nothing beneath it is
    // asked.
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
        RECT bounds = (*it)->BoundsRect();
        auto* graphic = dynamic_cast<GraphicControl*>(*it);
        if (graphic && graphic->Visible() && PtInRect(&bounds, at)) return graphic->WantsMouse() ? graphic : nullptr;
    }
    return nullptr;
}

// The topmost drawn child under the mouse gets the button: a press captures the mouse for it, and a
// release without a press (a click sent as one message) still reaches it.
bool WinControl::DrawnMouse(UINT message, LPARAM lParam) {
    // With the mouse captured, positions left of or above the window are negative. The cast to
    // short restores the sign: 65531 becomes -5.
    POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        pressed_ = GraphicAt(at);
        if (!pressed_) return false;
        SetCapture(window_);
        pressed_->MouseDown(at.x - pressed_->Left(), at.y - pressed_->Top());
        return true;
    case WM_MOUSEMOVE:
        if (!pressed_) return false;
        pressed_->MouseMove(at.x - pressed_->Left(), at.y - pressed_->Top());
        return true;
    case WM_LBUTTONUP: {
        GraphicControl* target = pressed_ ? pressed_ : GraphicAt(at);
        if (!target) return false;
        bool captured = pressed_ != nullptr;
        // The press is cleared before the capture is released, because ReleaseCapture sends
        // WM_CAPTURECHANGED at once. With pressed_ still set, that case would end the press as
        // cancelled before the real MouseUp.
        pressed_ = nullptr;
        if (captured && GetCapture() == window_) ReleaseCapture();
        RECT bounds = target->BoundsRect();
        target->MouseUp(at.x - target->Left(), at.y - target->Top(), PtInRect(&bounds, at) != FALSE);
        return true;
    }
    case WM_CAPTURECHANGED:
        // Losing the capture in the middle of a press counts as a release outside the control.
        if (GraphicControl* target = pressed_) {
            pressed_ = nullptr;
            target->MouseUp(-1, -1, false);
        }
        return false;
    }
    return false;
}

void WinControl::PaintGraphicChildren(HDC dc, const RECT& area) {
    for (Control* c : controls_) {
        if (!c->IsGraphic() || !c->Visible()) continue;
        RECT bounds = c->BoundsRect(), overlap;
        // Only children that touch the area to be repainted are drawn, in list order, so later
        // ones cover earlier ones.
        if (IntersectRect(&overlap, &bounds, &area)) static_cast<GraphicControl*>(c)->PaintOnParent(dc);
    }
}

void WinControl::PaintBuffered(HDC dc, const RECT& client, const RECT& area) {
    // Background, own drawing and drawn children go to an off-screen copy first: the screen gets the
    // finished picture in one step, without the erased background showing in between.
    HDC memory = CreateCompatibleDC(dc);
    // The bitmap is made from the window's context, since a new memory context holds a one-colour
    // bitmap and would give no colours. It covers the whole client area, so drawing uses the same
    // coordinates as on the screen.
    HBITMAP bitmap = CreateCompatibleBitmap(dc, client.right - client.left, client.bottom - client.top);
    // If either object cannot be made, the same three steps draw straight to the window.
    if (!memory || !bitmap) {
        if (bitmap) DeleteObject(bitmap);
        if (memory) DeleteDC(memory);
        FillRect(dc, &client, BackgroundBrush());
        Paint(dc, client);
        PaintGraphicChildren(dc, area);
        return;
    }
    HGDIOBJ old = SelectObject(memory, bitmap);
    FillRect(memory, &client, BackgroundBrush());
    Paint(memory, client);
    PaintGraphicChildren(memory, area);
    // Only the area that needs repainting is copied to the screen. The bitmap must then be
    // deselected before it can be deleted.
    BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, memory, area.left, area.top, SRCCOPY);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
}

LRESULT WinControl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const bool buffered = DoubleBuffered() && !systemProc_;
    switch (message) {
    case WM_ERASEBKGND:
        // Reports the background as erased without touching the screen; PaintBuffered fills it
        // off-screen.
        if (buffered) return 1;
        break;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window_, &ps);
        RECT client;
        GetClientRect(window_, &client);
        if (buffered) {
            PaintBuffered(dc, client, ps.rcPaint);
        } else {
            Paint(dc, client);
            // Drawn children come after the container's own painting, so they appear on top of it.
            PaintGraphicChildren(dc, ps.rcPaint);
        }
        EndPaint(window_, &ps);
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
        if (DrawnMouse(message, lParam)) return 0;
        break;
    case WM_COMMAND: {
        Control* child = ControlOf(reinterpret_cast<HWND>(lParam));
        if (child) {
            // A notification from a quiet child is dropped here but still counts as handled, so
            // changes made by code do not come back as user input.
            if (!child->quiet_) child->HandleCommand(HIWORD(wParam));
            return 0;
        }
        // IDOK, IDCANCEL and the ids of the dialog keys, from the system's dialog handling in a container.
        if (Form* form = ParentForm()) form->DialogCommand(wParam);
        return 0;
    }
    case WM_HSCROLL:
    case WM_VSCROLL: {
        // Scroll bar controls pass their window here. A window's own scroll bars pass null and get
        // the default handling.
        Control* child = ControlOf(reinterpret_cast<HWND>(lParam));
        if (child) {
            if (!child->quiet_) child->HandleScroll(LOWORD(wParam));
            return 0;
        }
        break;
    }
    case WM_NEXTDLGCTL:
        // Sent by controls (a memo's Tab) to their parent, which may be a container.
        if (Form* form = ParentForm()) form->NextDialogControl(wParam, lParam);
        return 0;
    case DM_GETDEFID:
        // The form itself is excluded, since forwarding to its own window would bring the same
        // message back here without end.
        if (Form* form = ParentForm(); form && form != this && form->Handle()) return SendMessageA(form->Handle(), message, wParam, lParam);
        break;
    case WM_CLOSE:
        // A memo in dialog mode sends its Escape to its parent this way: it cancels, it never closes a container.
        if (Form* form = ParentForm(); form && form != this) {
            form->PressCancel();
            return 0;
        }
        break;
    case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        Control* child = ControlOf(header->hwndFrom);
        LRESULT result = 0;
        // Only when the child says it handled the notification does its result count; otherwise
        // the default handling runs.
        if (child && !child->quiet_ && child->HandleNotify(header, result)) return result;
        break;
    }
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        Control* child = item ? ControlOf(item->hwndItem) : nullptr;
        if (child && child->HandleDrawItem(*item)) return TRUE;
        break;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX: {
        Control* child = ControlOf(reinterpret_cast<HWND>(lParam));
        if (!child) break;
        HDC dc = reinterpret_cast<HDC>(wParam);
        // System controls ask their parent for colours before drawing. The answer is the child's
        // own text and background colour, with a brush that the child keeps, as the system uses it
        // after this returns.
        SetTextColor(dc, ColorToRgb(child->GetFont().Color()));
        SetBkColor(dc, ColorToRgb(child->Color()));
        return reinterpret_cast<LRESULT>(child->BackgroundBrush());
    }
    }
    return Control::WindowProc(message, wParam, lParam);
}

} // namespace ui
