/*
 * Implements the standard form controls on top of Win32 windows. Each control holds its own state,
 * which setters may change before a window exists; CreateWindowTree turns that state into a window
 * through CreationParams and AfterCreate, and later setters mostly pass changes on to it.
 * Notifications from a child window reach WinControl::WindowProc of the parent, which finds the
 * child's object and lets it read back the new state and fire its event. While quiet_ is set on a
 * control, the parent ignores its notifications, which keeps changes made by code from looking
 * like user input. The StaticClass tables publish the properties, and RegisterStandardControls
 * must run before a stored form can name these classes.
 */
#include "ui/controls.h"

#include "ui/application.h"
#include "ui/form.h"
#include "ui/property_builders.h"
#include "ui/ui_error.h"

#include <commctrl.h>

#include <algorithm>

namespace ui {

namespace {

// The window class of the controls that paint themselves, used when CreationParams names no system
// class.
constexpr const char* OwnClassName = "KvtControl";
// The key under which a window carries the pointer to its control. CreateWindowTree sets it,
// DestroyWindowTree removes it and ControlOf reads it, also for windows of system classes.
constexpr const char* ControlProperty = "KvtControl";
// The same negative form of a system colour that the colour table uses, so these defaults are
// shown as clBtnFace and clWindow.
constexpr int64_t ClBtnFace = static_cast<int32_t>(0xFF00000Fu);
constexpr int64_t ClWindow = static_cast<int32_t>(0xFF000005u);
// Ids are handed out upwards and not reused. The start keeps them clear of the small standard ids
// such as IDOK (1) and IDCANCEL (2).
int nextControlId = 1000;

// Null for windows that are not controls and for a null handle, which is what WM_COMMAND carries
// when it comes from a menu or an accelerator.
Control* ControlOf(HWND window) { return window ? static_cast<Control*>(GetPropA(window, ControlProperty)) : nullptr; }

// A name's position is the number that reaches the property's setter, so the order has to match
// the ordinals of Alignment. The class tables copy this list, so it must be built before the first
// of them is requested.
const std::vector<std::string> AlignmentIdents{"taLeftJustify", "taRightJustify", "taCenter"};

UINT DrawAlignment(Alignment a) {
    return a == Alignment::Right ? DT_RIGHT : a == Alignment::Center ? DT_CENTER : DT_LEFT;
}

// Measures on a screen device context, so it works before a control has a window. Empty text is
// measured as a blank to keep the height of one line. With wrap, width sets the line length and
// the height grows with the lines; without it, the longest line decides the width.
SIZE MeasureText(HFONT font, const std::string& text, int width, bool wrap) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    RECT rc{0, 0, wrap ? width : 0, 0};
    std::string measured = text.empty() ? " " : text;
    DrawTextA(dc, measured.c_str(), -1, &rc, DT_CALCRECT | DT_EXPANDTABS | (wrap ? DT_WORDBREAK : 0));
    // The previous font has to go back before the device context is released, because the selected
    // one belongs to the caller.
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return SIZE{rc.right - rc.left, rc.bottom - rc.top};
}

} // namespace

// ---- Control ----------------------------------------------------------------------------------------

const ClassInfo& Control::StaticClass() {
    // There is no creator here, so a stored form can't create a bare TControl. Caption is left out
    // as well; classes that show one publish it themselves.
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

// Sets up state only. The window is made later, when the control gets a parent that has one or
// when CreateWindowTree is called.
Control::Control(const ClassInfo& info, Component* owner)
    : Component(info, owner), font_(std::make_unique<Font>()), color_(ClBtnFace), id_(nextControlId++) {
    font_->owner = this;
    // A font change made from outside ends the link to the parent's font. syncing_ marks the copy
    // made by ParentFontChanged, during which the link has to stay.
    font_->onChange = [this] {
        if (!syncing_) parentFont_ = false;
        FontChanged();
    };
}

// The window goes first, while parent_ and the brush are still valid. SetParent(nullptr) then
// takes this control out of the parent's list, which would otherwise keep a pointer to a deleted
// object.
Control::~Control() {
    DestroyWindowTree();
    SetParent(nullptr);
    if (brush_) DeleteObject(brush_);
}

// Bounds that don't change cause neither a window move nor a notice to the parent. The window gets
// WindowHeight() instead of height because the window of a drop-down combo is taller than the
// control.
void Control::SetBounds(int left, int top, int width, int height) {
    bool changed = left != left_ || top != top_ || width != width_ || height != height_;
    left_ = left, top_ = top, width_ = width, height_ = height;
    if (!changed) return;
    if (window_) MoveWindow(window_, left, top, width, WindowHeight(), TRUE);
    if (parent_) parent_->ChildBoundsChanged();
}

// SW_SHOWNA shows the window without activating it, so the focus stays where it is. The parent is
// told in the same way as for a move.
void Control::SetVisible(bool visible) {
    if (visible == visible_) return;
    visible_ = visible;
    if (window_) ShowWindow(window_, visible ? SW_SHOWNA : SW_HIDE);
    if (parent_) parent_->ChildBoundsChanged();
}

// The repaint is needed because self-drawn controls such as Label and GroupBox choose grey text by
// the enabled state.
void Control::SetEnabled(bool enabled) {
    enabled_ = enabled;
    if (window_) EnableWindow(window_, enabled);
    Invalidate();
}

// A single-line edit window answers SetWindowTextA with EN_CHANGE, so quiet_ is set to keep the
// parent from taking it for typing. The earlier value of quiet_ is restored, not plain false, so a
// nested call can't lift the guard of an outer one. TextChanged runs with or without a window.
void Control::SetCaption(const std::string& text) {
    if (text == text_) return;
    text_ = text;
    if (window_) {
        bool wasQuiet = quiet_;
        quiet_ = true;
        SetWindowTextA(window_, text_.c_str());
        quiet_ = wasQuiet;
        Invalidate();
    }
    TextChanged();
}

// Switching the link on copies the parent's font at once; switching it off keeps the current font.
void Control::SetParentFont(bool v) {
    parentFont_ = v;
    if (v) ParentFontChanged();
}

// Setting a colour of its own ends the link to the parent's colour. The children are then asked to
// update, and those with parentColor_ set take the new colour; only a WinControl has children,
// hence the cast.
void Control::SetColor(int64_t color) {
    color_ = color;
    parentColor_ = false;
    Invalidate();
    if (auto* self = dynamic_cast<WinControl*>(this))
        for (Control* child : self->Controls()) child->ParentColorChanged();
}

void Control::SetParentColor(bool v) {
    parentColor_ = v;
    if (v) ParentColorChanged();
}

// Without syncing_, a change reported by Assign would clear parentFont_ in the font's callback,
// and the control would follow its parent only once.
void Control::ParentFontChanged() {
    if (!parentFont_ || !parent_) return;
    syncing_ = true;
    font_->Assign(parent_->GetFont());
    syncing_ = false;
}

// Writes color_ directly, since SetColor would clear parentColor_ and so break the link that is
// being served here.
void Control::ParentColorChanged() {
    if (!parentColor_ || !parent_) return;
    color_ = parent_->Color();
    Invalidate();
}

// The parent holds the control in its list but doesn't own it; deletion is the owner's task. The
// window is destroyed before the old parent is left, because a window belongs to one parent, and
// is made again at once only if the new parent has a window. Otherwise the parent creates it along
// with its own.
void Control::SetParent(WinControl* parent) {
    if (parent == parent_) return;
    if (parent_) {
        DestroyWindowTree();
        auto& list = parent_->controls_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    parent_ = parent;
    if (!parent_) return;
    parent_->controls_.push_back(this);
    // Font and colour are taken over before the window is created, so it starts with the right
    // ones.
    ParentFontChanged();
    ParentColorChanged();
    if (parent_->HandleAllocated()) CreateWindowTree(parent_->Handle());
    parent_->ChildBoundsChanged();
}

// Climbs to the topmost parent. The result is null while the control has no parent or sits in a
// container that isn't on a form; a form returns itself.
Form* Control::ParentForm() const {
    const Control* c = this;
    while (c->parent_) c = c->parent_;
    return dynamic_cast<Form*>(const_cast<Control*>(c));
}

// Judges by the visible flags alone, so it also answers for controls without windows. Showing, in
// contrast, asks the system about the actual window.
bool Control::EffectivelyVisible() const {
    for (const Control* c = this; c; c = c->parent_)
        if (!c->visible_) return false;
    return true;
}

bool Control::Showing() const { return window_ && IsWindowVisible(window_); }

void Control::Invalidate() {
    if (window_) InvalidateRect(window_, nullptr, TRUE);
}

// Draws at once, children included, whereas Invalidate only marks the window for a later WM_PAINT.
void Control::Repaint() {
    if (window_) RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void Control::Click() { onClick.Fire(this); }

// The brush is kept between calls and made anew when the RGB value differs. The value compared is
// the result of ColorToRgb, not color_, so a colour that comes out differently is noticed even if
// color_ stayed the same. The control owns the brush; callers must not delete it.
HBRUSH Control::BackgroundBrush() {
    COLORREF rgb = ColorToRgb(color_);
    if (!brush_ || rgb != brushColor_) {
        if (brush_) DeleteObject(brush_);
        brush_ = CreateSolidBrush(rgb);
        brushColor_ = rgb;
    }
    return brush_;
}

// AdjustSize runs even without a window, because text is measured on the screen's device context.
void Control::FontChanged() {
    if (window_) SendMessageA(window_, WM_SETFONT, reinterpret_cast<WPARAM>(font_->Handle()), TRUE);
    AdjustSize();
}

// Empty parameters mean no class name, which makes CreateWindowTree use the own class with
// OwnWindowProc.
Control::WindowParams Control::CreationParams() const { return {}; }

// Does nothing if the window already exists, so it may be called again. Without a parent window it
// makes a top-level window that starts hidden and has no child id. A failure throws a UiError
// naming the component, or its class if it is unnamed.
void Control::CreateWindowTree(HWND parentWindow) {
    if (window_) return;
    // A window class needs registering once per process; the static initialiser makes the first
    // control do it.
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
    if (visible_ && parentWindow) style |= WS_VISIBLE;
    if (!enabled_) style |= WS_DISABLED;
    // Stays set until AfterCreate is done, because filling the new window can send notifications
    // that are not user input.
    quiet_ = true;
    std::string text = WindowCreationText();
    // This parameter holds a child id only for child windows. For a top-level window the system
    // would read it as a menu handle, so it is null there.
    HMENU id = parentWindow ? reinterpret_cast<HMENU>(static_cast<INT_PTR>(id_)) : nullptr;
    // this is passed only to the own class, whose OwnWindowProc picks it up at WM_NCCREATE. A
    // system class such as EDIT gets null and is tied to its control by the window property set
    // below.
    HWND window = CreateWindowExA(params.exStyle, params.className ? params.className : OwnClassName, text.c_str(), style,
                                  left_, top_, width_, WindowHeight(), parentWindow, id, GetModuleHandleA(nullptr),
                                  params.className ? nullptr : this);
    if (!window) {
        // Cleared before the throw, otherwise the parent would go on ignoring this control's
        // notifications after a later successful attempt.
        quiet_ = false;
        throw UiError("Error creating window for " + (Name().empty() ? ClassName() : Name()) + " (system error " +
                      std::to_string(GetLastError()) + ")");
    }
    // For the own class OwnWindowProc has already stored this handle; for system classes this is
    // the first time.
    window_ = window;
    SetPropA(window_, ControlProperty, this);
    SendMessageA(window_, WM_SETFONT, reinterpret_cast<WPARAM>(font_->Handle()), FALSE);
    // Comes last because it sends messages to window_, and derived classes expect the handle and
    // the font to be in place.
    AfterCreate();
    quiet_ = false;
}

// BeforeDestroy runs while window_ is still valid, so that derived classes can detach what they
// gave the window. The property and window_ are then cleared before DestroyWindow, so nothing sent
// during destruction leads back here through ControlOf. A second call returns at once.
void Control::DestroyWindowTree() {
    if (!window_) return;
    BeforeDestroy();
    HWND window = window_;
    RemovePropA(window, ControlProperty);
    window_ = nullptr;
    DestroyWindow(window);
}

// WM_NCCREATE delivers the control pointer, which is kept in the window's user data from then on.
// Messages that arrive before it, such as WM_GETMINMAXINFO, find no control and get the default
// treatment.
LRESULT CALLBACK Control::OwnWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* control = reinterpret_cast<Control*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (!control) return DefWindowProcA(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        // The last message for the window: the pointer is removed here, so the control may be
        // deleted afterwards without the window reaching it.
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        if (control->window_ == window) control->window_ = nullptr;
        return DefWindowProcA(window, message, wParam, lParam);
    }
    // Messages already arrive before CreateWindowExA returns, and WindowProc needs the handle for
    // them. The same happens at the end: DestroyWindowTree has cleared window_ by then, so it is
    // filled in again for WM_DESTROY and cleared at WM_NCDESTROY.
    if (!control->window_) control->window_ = window;
    LRESULT result = 0;
    // An exception must not unwind through the system code that called this procedure, so handlers
    // run inside GuardedCall. If it reports failure, the message is answered with 0.
    if (!GuardedCall([&] { result = control->WindowProc(message, wParam, lParam); })) return 0;
    return result;
}

LRESULT Control::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ERASEBKGND: {
        RECT rc;
        GetClientRect(window_, &rc);
        FillRect(reinterpret_cast<HDC>(wParam), &rc, BackgroundBrush());
        // A nonzero answer tells the system that the background is done, so it doesn't erase
        // again.
        return 1;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // BeginPaint and EndPaint are needed even if Paint draws nothing: they mark the window as
        // drawn, and without them WM_PAINT would keep coming.
        HDC dc = BeginPaint(window_, &ps);
        RECT rc;
        GetClientRect(window_, &rc);
        Paint(dc, rc);
        EndPaint(window_, &ps);
        return 0;
    }
    // Controls that paint themselves take the release of the left button as the click. System
    // controls report theirs to the parent, which calls HandleCommand.
    case WM_LBUTTONUP:
        if (enabled_) Click();
        return 0;
    }
    return DefWindowProcA(window_, message, wParam, lParam);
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
WinControl::WindowParams WinControl::CreationParams() const { return {nullptr, WS_CLIPCHILDREN, 0}; }

// Each SetParent(nullptr) removes the last entry from controls_, which ends the loop. The children
// are not deleted here; those owned by this control go later, in the Component destructor.
WinControl::~WinControl() {
    // Children that other owners keep must not point here any more.
    while (!controls_.empty()) controls_.back()->SetParent(nullptr);
}

// Graphic controls have windows here as well, but take no place in the tab order.
std::vector<Control*> WinControl::TabOrderList() const {
    std::vector<Control*> windowed;
    for (Control* c : controls_)
        if (!c->IsGraphic()) windowed.push_back(c);
    return windowed;
}

// -1 means that there is no place in a tab order, either because there is no parent or because the
// control is a graphic one.
int WinControl::TabOrder() const {
    if (!Parent()) return -1;
    auto list = Parent()->TabOrderList();
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

// Takes the control out of the list and puts it back before the windowed sibling with that number,
// stepping over graphic ones. With A, B, C, order 0 for C gives C, A, B. An order past the end
// puts it last; a negative one or a missing parent changes nothing.
void WinControl::SetTabOrder(int order) {
    WinControl* parent = Parent();
    if (!parent || order < 0) return;
    // Tab order is the order of the windowed children in the parent's list.
    auto& list = parent->controls_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    int seen = 0;
    auto it = list.begin();
    for (; it != list.end(); ++it) {
        if ((*it)->IsGraphic()) continue;
        if (seen == order) break;
        ++seen;
    }
    list.insert(it, this);
    if (window_ && parent->HandleAllocated()) {
        auto tabList = parent->TabOrderList();
        // Dialog tabbing follows the stacking order of sibling windows, so existing windows are
        // restacked: the first goes to the top and each next one directly beneath the one before.
        HWND after = HWND_TOP;
        for (Control* c : tabList) {
            if (c->Handle()) {
                SetWindowPos(c->Handle(), after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
                after = c->Handle();
            }
        }
    }
}

void WinControl::CreateChildWindows() {
    // Windowed children in tab order (first made is first in the tab cycle), then the drawn ones, which
    // the system places beneath them.
    for (Control* c : controls_)
        if (!c->IsGraphic()) c->CreateWindowTree(window_);
    // Walked backwards so that the drawn control added last is made first and lies above the
    // others: a label added after a bevel stays in front of it.
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it)
        if ((*it)->IsGraphic()) (*it)->CreateWindowTree(window_);
}

// The own window comes first because it is the parent of the others. The early return keeps a
// second call from going through the children again.
void WinControl::CreateWindowTree(HWND parentWindow) {
    if (window_) return;
    Control::CreateWindowTree(parentWindow);
    CreateChildWindows();
}

// The system would destroy child windows together with this one, but the child objects would then
// keep dead handles and miss their BeforeDestroy. So the children go first.
void WinControl::DestroyWindowTree() {
    for (Control* c : controls_) c->DestroyWindowTree();
    Control::DestroyWindowTree();
}

// This is how a font travels down: a child that takes the new font reports the change and gets its
// own FontChanged, which passes it on to the next level. That is why ParentFontChanged below has
// no loop.
void WinControl::FontChanged() {
    Control::FontChanged();
    for (Control* c : controls_) c->ParentFontChanged();
}

void WinControl::ParentFontChanged() { Control::ParentFontChanged(); }

// Colours have no change callback, so they are passed down here explicitly. The children are asked
// even if this control keeps its own colour; those that follow then copy the same value again.
void WinControl::ParentColorChanged() {
    Control::ParentColorChanged();
    for (Control* c : controls_) c->ParentColorChanged();
}

LRESULT WinControl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    // lParam is the window of the child and the high word of wParam its notification code. The
    // quiet_ test here is what silences changes made by code.
    case WM_COMMAND: {
        Control* child = ControlOf(reinterpret_cast<HWND>(lParam));
        if (child && !child->quiet_) child->HandleCommand(HIWORD(wParam));
        return 0;
    }
    case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        Control* child = ControlOf(header->hwndFrom);
        LRESULT result = 0;
        // HandleNotify returns true if it has set the answer; otherwise the message goes on to the
        // default treatment.
        if (child && !child->quiet_ && child->HandleNotify(header, result)) return result;
        break;
    }
    // The system asks the parent for the colours of a child. The text and background colours are
    // set on the device context, while the returned brush fills the rest; it stays the child's
    // property, since the system doesn't delete it. Read-only and disabled edits ask through
    // WM_CTLCOLORSTATIC.
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX: {
        Control* child = ControlOf(reinterpret_cast<HWND>(lParam));
        if (!child) break;
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, ColorToRgb(child->GetFont().Color()));
        SetBkColor(dc, ColorToRgb(child->Color()));
        return reinterpret_cast<LRESULT>(child->BackgroundBrush());
    }
    }
    return Control::WindowProc(message, wParam, lParam);
}

// ---- Label ------------------------------------------------------------------------------------------

const ClassInfo& Label::StaticClass() {
    static const ClassInfo info = [] {
        // Static because the class chain keeps the addresses. Image and Bevel reach this entry
        // through Label's parent->parent, so a level added or removed between TLabel and
        // TGraphicControl would change their ancestor too.
        static const ClassInfo graphic{"TGraphicControl", &Control::StaticClass(), {}, {}};
        static const ClassInfo custom{"TCustomLabel", &graphic, {}, {}};
        ClassInfo c{"TLabel", &custom, {}, Creator<Label>()};
        c.properties = {
            Ord("Alignment", &Label::GetAlignment, &Label::SetAlignment, PropKind::Enum, AlignmentIdents),
            Ord("AutoSize", &Label::AutoSize, &Label::SetAutoSize, PropKind::Boolean),
            Str("Caption", &Label::Caption, &Label::SetCaption),
            Ord("Transparent", &Label::Transparent, &Label::SetTransparent, PropKind::Boolean),
            Ord("WordWrap", &Label::WordWrap, &Label::SetWordWrap, PropKind::Boolean),
            EventProp("OnClick", &Label::onClick),
        };
        return c;
    }();
    return info;
}

Label::Label(Component* owner) : Label(StaticClass(), owner) {}
// There is no parent yet, so this only sets the flag; the colour is copied when SetParent runs.
Label::Label(const ClassInfo& info, Component* owner) : Control(info, owner) { SetParentColor(true); }

void Label::SetAutoSize(bool v) {
    autoSize_ = v;
    AdjustSize();
}
void Label::SetWordWrap(bool v) {
    wordWrap_ = v;
    AdjustSize();
    Invalidate();
}
void Label::SetAlignment(Alignment a) {
    alignment_ = a;
    Invalidate();
}
void Label::TextChanged() {
    AdjustSize();
    Invalidate();
}
// The base call has resized the label if needed. The redraw is requested here because a window
// that paints itself doesn't react to WM_SETFONT.
void Label::FontChanged() {
    Control::FontChanged();
    Invalidate();
}
// The base call must come first: it clears the loading state, and AdjustSize does nothing while
// that is set.
void Label::Loaded() {
    Control::Loaded();
    AdjustSize();
}
// During loading the caption, font and width are still incomplete, so the fitting waits for
// Loaded. A wrapped label keeps its width and only its height follows the text; otherwise both do.
void Label::AdjustSize() {
    if (!autoSize_ || IsLoading()) return;
    SIZE size = MeasureText(FontHandle(), Caption(), Width(), wordWrap_);
    SetBounds(Left(), Top(), wordWrap_ ? Width() : size.cx, size.cy);
}

// Draws text only, since the background was filled at WM_ERASEBKGND. A disabled label uses the
// system's grey in place of its font colour.
void Label::Paint(HDC dc, const RECT& client) {
    RECT rc = client;
    HGDIOBJ old = SelectObject(dc, FontHandle());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, Enabled() ? ColorToRgb(GetFont().Color()) : GetSysColor(COLOR_GRAYTEXT));
    DrawTextA(dc, Caption().c_str(), -1, &rc, DT_EXPANDTABS | DrawAlignment(alignment_) | (wordWrap_ ? DT_WORDBREAK : 0));
    SelectObject(dc, old);
}

// HTTRANSPARENT makes the system look for the window beneath, so clicks on an unbound label reach
// the form. Binding OnClick is what makes the label take the mouse.
LRESULT Label::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // A label is drawn, not a place to take the focus or the mouse away from its form.
    if (message == WM_NCHITTEST && !onClick) return HTTRANSPARENT;
    return Control::WindowProc(message, wParam, lParam);
}

// ---- StaticText -------------------------------------------------------------------------------------

const ClassInfo& StaticText::StaticClass() {
    static const ClassInfo info = [] {
        static const ClassInfo custom{"TCustomStaticText", &WinControl::StaticClass(), {}, {}};
        ClassInfo c{"TStaticText", &custom, {}, Creator<StaticText>()};
        c.properties = {
            Ord("Alignment", &StaticText::GetAlignment, &StaticText::SetAlignment, PropKind::Enum, AlignmentIdents),
            Ord("AutoSize", &StaticText::AutoSize, &StaticText::SetAutoSize, PropKind::Boolean),
            Ord("BorderStyle", &StaticText::BorderStyle, &StaticText::SetBorderStyle, PropKind::Enum,
                {"sbsNone", "sbsSingle", "sbsSunken"}),
            Str("Caption", &StaticText::Caption, &StaticText::SetCaption),
            EventProp("OnClick", &StaticText::onClick),
        };
        return c;
    }();
    return info;
}

StaticText::StaticText(Component* owner) : WinControl(StaticClass(), owner) { SetParentColor(true); }

void StaticText::SetAutoSize(bool v) {
    autoSize_ = v;
    AdjustSize();
}
// Alignment and border become window styles in CreationParams, so these setters take effect when
// the window is created.
void StaticText::SetAlignment(Alignment a) { alignment_ = a; }
void StaticText::SetBorderStyle(int v) { borderStyle_ = v; }
void StaticText::TextChanged() { AdjustSize(); }
void StaticText::Loaded() {
    WinControl::Loaded();
    AdjustSize();
}
// A border takes two pixels on each side: text of 50 by 13 gives 54 by 17 with a border and 50 by
// 13 without. This control doesn't wrap, so the width always follows the text when AutoSize is on.
void StaticText::AdjustSize() {
    if (!autoSize_ || IsLoading()) return;
    SIZE size = MeasureText(FontHandle(), Caption(), 0, false);
    int border = borderStyle_ ? 2 : 0;
    SetBounds(Left(), Top(), size.cx + 2 * border, size.cy + 2 * border);
}
StaticText::WindowParams StaticText::CreationParams() const {
    DWORD align = alignment_ == Alignment::Right ? SS_RIGHT : alignment_ == Alignment::Center ? SS_CENTER : SS_LEFT;
    DWORD border = borderStyle_ == 1 ? WS_BORDER : borderStyle_ == 2 ? SS_SUNKEN : 0;
    // Without SS_NOTIFY a static window doesn't report clicks, and HandleCommand would never see
    // STN_CLICKED.
    return {"STATIC", SS_NOTIFY | align | border, 0};
}
bool StaticText::HandleCommand(WORD code) {
    if (code == STN_CLICKED) Click();
    return true;
}

// ---- Edit -------------------------------------------------------------------------------------------

const ClassInfo& Edit::StaticClass() {
    static const ClassInfo info = [] {
        static const ClassInfo custom{"TCustomEdit", &WinControl::StaticClass(), {}, {}};
        ClassInfo c{"TEdit", &custom, {}, Creator<Edit>()};
        c.properties = {
            Ord("MaxLength", &Edit::MaxLength, &Edit::SetMaxLength),
            Ord("PasswordChar", &Edit::PasswordChar, &Edit::SetPasswordChar, PropKind::Char),
            Ord("ReadOnly", &Edit::ReadOnly, &Edit::SetReadOnly, PropKind::Boolean),
            Str("Text", &Edit::Text, &Edit::SetText),
            EventProp("OnChange", &Edit::onChange),
            EventProp("OnClick", &Edit::onClick),
        };
        return c;
    }();
    return info;
}

Edit::Edit(Component* owner) : Edit(StaticClass(), owner) {}
Edit::Edit(const ClassInfo& info, Component* owner) : WinControl(info, owner) {
    // Going through SetColor also clears parentColor_, so an edit field keeps its window colour
    // when it is put on a coloured panel.
    SetColor(ClWindow);
    SetTabStop(true);
}

// Control::SetCaption silences the window's own EN_CHANGE, so OnChange is fired here exactly once,
// and also when there is no window yet. Equal text fires nothing.
void Edit::SetText(const std::string& text) {
    if (text == Caption()) return;
    Control::SetCaption(text);
    Change();
}

void Edit::Change() { onChange.Fire(this); }

// The limit applies to what the user types; text set by code may be longer.
void Edit::SetMaxLength(int v) {
    maxLength_ = v;
    if (window_) SendMessageA(window_, EM_LIMITTEXT, static_cast<WPARAM>(v), 0);
}
void Edit::SetReadOnly(bool v) {
    readOnly_ = v;
    if (window_) SendMessageA(window_, EM_SETREADONLY, v, 0);
}
// A character code of 0 turns masking off and shows the text.
void Edit::SetPasswordChar(int c) {
    passwordChar_ = c;
    if (window_) {
        SendMessageA(window_, EM_SETPASSWORDCHAR, static_cast<WPARAM>(c), 0);
        Invalidate();
    }
}

Edit::WindowParams Edit::CreationParams() const {
    DWORD style = ES_AUTOHSCROLL | (TabStop() ? WS_TABSTOP : 0) | (readOnly_ ? ES_READONLY : 0);
    return {"EDIT", style, WS_EX_CLIENTEDGE};
}

// The length limit and the password character are values that no style bit can carry, so they are
// sent once the window exists.
void Edit::AfterCreate() {
    SendMessageA(window_, EM_LIMITTEXT, static_cast<WPARAM>(maxLength_), 0);
    if (passwordChar_) SendMessageA(window_, EM_SETPASSWORDCHAR, static_cast<WPARAM>(passwordChar_), 0);
}

// Takes over text that the window already shows, without sending it back. Memo overrides this to
// fill its lines instead.
void Edit::StoreWindowText(const std::string& text) { Control::StoreText(text); }

bool Edit::HandleCommand(WORD code) {
    if (code != EN_CHANGE) return false;
    int length = GetWindowTextLengthA(window_);
    // One character more than the text, because GetWindowTextA writes a terminator; for three
    // characters the buffer has four and is cut back to three afterwards.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    GetWindowTextA(window_, text.data(), length + 1);
    text.resize(static_cast<size_t>(length));
    // WindowText is the text known so far, so a notification that brings nothing new fires no
    // event.
    if (text == WindowText()) return true;
    StoreWindowText(text);
    Change();
    return true;
}

// ---- Memo -------------------------------------------------------------------------------------------

const ClassInfo& Memo::StaticClass() {
    static const ClassInfo info = [] {
        // TCustomMemo hangs below TCustomEdit, although the C++ class derives from Edit, so
        // Is("TEdit") is false for a memo. For the same reason MaxLength, ReadOnly and the events
        // have to be listed again: they belong to TEdit's table.
        static const ClassInfo custom{"TCustomMemo", Edit::StaticClass().parent, {}, {}};
        ClassInfo c{"TMemo", &custom, {}, Creator<Memo>()};
        c.properties = {
            Obj("Lines", &Memo::Lines),
            Ord("MaxLength", &Memo::MaxLength, &Memo::SetMaxLength),
            Ord("ReadOnly", &Memo::ReadOnly, &Memo::SetReadOnly, PropKind::Boolean),
            Ord("ScrollBars", &Memo::ScrollBars, &Memo::SetScrollBars, PropKind::Enum,
                {"ssNone", "ssHorizontal", "ssVertical", "ssBoth"}),
            Ord("WordWrap", &Memo::WordWrap, &Memo::SetWordWrap, PropKind::Boolean),
            EventProp("OnChange", &Memo::onChange),
            EventProp("OnClick", &Memo::onClick),
        };
        return c;
    }();
    return info;
}

namespace {

// A memo's window text: its lines joined by line breaks, without one after the last line.
std::string JoinLines(const StringList& lines) {
    std::string text = lines.Text();
    // Cuts the two characters of the line break after the last line. An empty list gives text
    // shorter than that and is left alone.
    if (text.size() >= 2) text.resize(text.size() - 2);
    return text;
}

} // namespace

Memo::Memo(Component* owner) : Edit(StaticClass(), owner), lines_(std::make_unique<StringList>()) {
    lines_->owner = this;
    lines_->onChange = [this] {
        // Lines that were just read from the window must not be written back, because that would
        // put the caret at the start on each keystroke. Edit::HandleCommand fires the change event
        // in that case.
        if (pushing_) return;
        if (window_) {
            bool wasQuiet = quiet_;
            quiet_ = true;
            SetWindowTextA(window_, JoinLines(*lines_).c_str());
            quiet_ = wasQuiet;
        }
        Change();
    };
}

std::string Memo::Text() const { return JoinLines(*lines_); }

// Setting the lines triggers lines_->onChange, which updates the window and fires OnChange, so
// neither is done here.
void Memo::SetText(const std::string& text) {
    if (text == Text()) return;
    lines_->SetText(text);
}

void Memo::StoreWindowText(const std::string& text) {
    pushing_ = true;
    lines_->SetText(text);
    pushing_ = false;
}

// The lines are the memo's real text. This override supplies them when the window is created, and
// WindowText supplies them for the comparison in Edit::HandleCommand.
std::string Memo::WindowCreationText() const { return JoinLines(*lines_); }
std::string Memo::WindowText() const { return JoinLines(*lines_); }

Memo::WindowParams Memo::CreationParams() const {
    WindowParams params = Edit::CreationParams();
    // In a multi-line edit ES_AUTOHSCROLL switches word wrap off, so the style inherited from Edit
    // is removed and put back only for a memo without wrapping.
    params.style &= ~static_cast<DWORD>(ES_AUTOHSCROLL);
    // ES_WANTRETURN makes Enter start a new line in the memo instead of pressing the form's
    // default button.
    params.style |= ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL;
    if (!wordWrap_) params.style |= ES_AUTOHSCROLL;
    if (scrollBars_ == ScrollStyle::Vertical || scrollBars_ == ScrollStyle::Both) params.style |= WS_VSCROLL;
    if (scrollBars_ == ScrollStyle::Horizontal || scrollBars_ == ScrollStyle::Both) params.style |= WS_HSCROLL;
    return params;
}

// ---- Button and BitBtn ------------------------------------------------------------------------------

const ClassInfo& Button::StaticClass() {
    static const ClassInfo info = [] {
        static const ClassInfo control{"TButtonControl", &WinControl::StaticClass(), {}, {}};
        ClassInfo c{"TButton", &control, {}, Creator<Button>()};
        c.properties = {
            Ord("Cancel", &Button::Cancel, &Button::SetCancel, PropKind::Boolean),
            Str("Caption", &Button::Caption, &Button::SetCaption),
            Ord("Default", &Button::Default, &Button::SetDefault, PropKind::Boolean),
            Ord("ModalResult", &Button::ModalResult, &Button::SetModalResult),
            EventProp("OnClick", &Button::onClick),
        };
        return c;
    }();
    return info;
}

Button::Button(Component* owner) : Button(StaticClass(), owner) {}
Button::Button(const ClassInfo& info, Component* owner) : WinControl(info, owner) { SetTabStop(true); }

void Button::SetDefault(bool v) {
    default_ = v;
    if (window_) SendMessageA(window_, BM_SETSTYLE, v ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}

Button::WindowParams Button::CreationParams() const {
    return {"BUTTON", static_cast<DWORD>((default_ ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | (TabStop() ? WS_TABSTOP : 0)), 0};
}

// A button keeps its size whatever its caption says, and SetCaption has already passed the text to
// the window.
void Button::TextChanged() {}

bool Button::HandleCommand(WORD code) {
    if (code == BN_CLICKED) Click();
    return true;
}

// The form's modal result is set before the handler runs, so an OnClick handler sees it and can
// still change it. A result of 0 leaves the form alone.
void Button::Click() {
    if (Form* form = ParentForm(); form && modalResult_ != 0) form->SetModalResult(modalResult_);
    Control::Click();
}

const ClassInfo& BitBtn::StaticClass() {
    static const ClassInfo info = [] {
        ClassInfo c{"TBitBtn", &Button::StaticClass(), {}, Creator<BitBtn>()};
        c.properties = {
            Obj("Glyph", &BitBtn::Glyph),
            Ord("Kind", &BitBtn::Kind, &BitBtn::SetKind, PropKind::Enum,
                {"bkCustom", "bkOK", "bkCancel", "bkHelp", "bkYes", "bkNo", "bkClose", "bkAbort", "bkRetry", "bkIgnore", "bkAll"}),
            Ord("Margin", &BitBtn::Margin, &BitBtn::SetMargin),
            Ord("NumGlyphs", &BitBtn::NumGlyphs, &BitBtn::SetNumGlyphs),
            Ord("Spacing", &BitBtn::Spacing, &BitBtn::SetSpacing),
        };
        return c;
    }();
    return info;
}

BitBtn::BitBtn(Component* owner) : Button(StaticClass(), owner), glyph_(std::make_unique<Bitmap>()) {
    glyph_->owner = this;
    glyph_->onChange = [this] {
        if (window_) {
            // BeforeDestroy and AfterCreate serve here as a pair that releases the old image list
            // and attaches a new one; the window itself stays. Without a window nothing is needed,
            // as AfterCreate runs when it is made.
            BeforeDestroy();
            AfterCreate();
            Invalidate();
        }
    };
}

void BitBtn::AfterCreate() {
    const Graphic* graphic = glyph_->graphic();
    if (!graphic || !graphic->bitmap) return;
    // The bitmap holds its pictures side by side: 64 pixels with 4 glyphs make pictures of 16. The
    // lower bound of 1 avoids a division by zero, and a bitmap narrower than its glyph count ends
    // at the width test below.
    int glyphs = std::max(1, numGlyphs_);
    int width = graphic->width / glyphs;
    if (width <= 0) return;
    // ImageList_AddMasked blackens the transparent pixels in the bitmap it is given, so it gets a
    // copy and the glyph stays unchanged.
    HBITMAP copy = static_cast<HBITMAP>(CopyImage(graphic->bitmap, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (!copy) return;
    // The glyph's bottom-left pixel is its transparent colour.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, copy);
    COLORREF transparent = GetPixel(dc, 0, graphic->height - 1);
    // The copy must be out of the device context before the image list can use it.
    SelectObject(dc, old);
    DeleteDC(dc);
    imageList_ = ImageList_Create(width, graphic->height, ILC_COLOR32 | ILC_MASK, glyphs, 0);
    ImageList_AddMasked(imageList_, copy, transparent);
    // The image list has taken over the pixels, so the copy is no longer needed.
    DeleteObject(copy);
    BUTTON_IMAGELIST images{};
    images.himl = imageList_;
    // A negative margin counts as 0. Since the glyph stands at the left, its right-hand margin,
    // spacing_, is the gap to the caption.
    images.margin = RECT{std::max(0, margin_), 0, spacing_, 0};
    images.uAlign = BUTTON_IMAGELIST_ALIGN_LEFT;
    SendMessageA(window_, BCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(&images));
}

// The button is told to drop the list before it is destroyed, so it never draws from a dead
// handle. Clearing imageList_ makes a repeated call do nothing.
void BitBtn::BeforeDestroy() {
    if (!imageList_) return;
    BUTTON_IMAGELIST none{};
    none.himl = nullptr;
    if (window_) SendMessageA(window_, BCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(&none));
    ImageList_Destroy(imageList_);
    imageList_ = nullptr;
}

// ---- CheckBox ---------------------------------------------------------------------------------------

const ClassInfo& CheckBox::StaticClass() {
    static const ClassInfo info = [] {
        static const ClassInfo control{"TButtonControl", &WinControl::StaticClass(), {}, {}};
        // This class has no creator; TCheckBox and TRzCheckBox below are the ones a form can name,
        // and both create the same C++ type.
        ClassInfo c{"TCustomCheckBox", &control, {}, {}};
        c.properties = {
            Ord("AllowGrayed", &CheckBox::AllowGrayed, &CheckBox::SetAllowGrayed, PropKind::Boolean),
            Str("Caption", &CheckBox::Caption, &CheckBox::SetCaption),
            Ord("Checked", &CheckBox::Checked, &CheckBox::SetChecked, PropKind::Boolean),
            Ord("State", &CheckBox::State, &CheckBox::SetState, PropKind::Enum, {"cbUnchecked", "cbChecked", "cbGrayed"}),
            EventProp("OnClick", &CheckBox::onClick),
        };
        return c;
    }();
    return info;
}

// The creator passes this very class description, so a loaded object reports the class name that
// the form named.
const ClassInfo& CheckBox::CheckBoxClass() {
    static const ClassInfo info{"TCheckBox", &StaticClass(), {}, [](Component* owner) -> Component* {
                                    return new CheckBox(CheckBoxClass(), owner);
                                }};
    return info;
}

const ClassInfo& CheckBox::RzCheckBoxClass() {
    static const ClassInfo info{"TRzCheckBox", &StaticClass(), {}, [](Component* owner) -> Component* {
                                    return new CheckBox(RzCheckBoxClass(), owner);
                                }};
    return info;
}

CheckBox::CheckBox(const ClassInfo& info, Component* owner) : WinControl(info, owner) {
    SetTabStop(true);
    SetParentColor(true);
}

// Called by code and, through HandleCommand, after a user's click; in both cases OnClick fires
// once per real change. After a click the window already has the new state, and BM_SETCHECK merely
// repeats it.
void CheckBox::SetState(CheckState state) {
    if (state == state_) return;
    state_ = state;
    if (window_) {
        quiet_ = true;
        SendMessageA(window_, BM_SETCHECK, static_cast<WPARAM>(state_), 0);
        quiet_ = false;
    }
    Click();
}

CheckBox::WindowParams CheckBox::CreationParams() const {
    // Both are automatic styles: the window switches its own state on a click and then reports it,
    // and HandleCommand reads the result.
    return {"BUTTON", static_cast<DWORD>((allowGrayed_ ? BS_AUTO3STATE : BS_AUTOCHECKBOX) | (TabStop() ? WS_TABSTOP : 0)), 0};
}

void CheckBox::AfterCreate() { SendMessageA(window_, BM_SETCHECK, static_cast<WPARAM>(state_), 0); }

bool CheckBox::HandleCommand(WORD code) {
    if (code != BN_CLICKED) return false;
    // The cast needs the CheckState ordinals to equal BST_UNCHECKED (0), BST_CHECKED (1) and
    // BST_INDETERMINATE (2); AfterCreate and SetState send them the other way.
    auto state = static_cast<CheckState>(SendMessageA(window_, BM_GETCHECK, 0, 0));
    SetState(state);
    return true;
}

// ---- RadioButton ------------------------------------------------------------------------------------

const ClassInfo& RadioButton::StaticClass() {
    static const ClassInfo info = [] {
        static const ClassInfo control{"TButtonControl", &WinControl::StaticClass(), {}, {}};
        ClassInfo c{"TRadioButton", &control, {}, [](Component* owner) -> Component* {
                        return new RadioButton(RadioButton::StaticClass(), owner);
                    }};
        c.properties = {
            Str("Caption", &RadioButton::Caption, &RadioButton::SetCaption),
            Ord("Checked", &RadioButton::Checked, &RadioButton::SetChecked, PropKind::Boolean),
            EventProp("OnClick", &RadioButton::onClick),
        };
        return c;
    }();
    return info;
}

const ClassInfo& RadioButton::RzRadioButtonClass() {
    static const ClassInfo info = [] {
        // Copies the whole description, properties included, and then changes the name and the
        // creator. The result is a sibling of TRadioButton, not a descendant, so
        // Is("TRadioButton") is false for it.
        ClassInfo c = StaticClass();
        c.name = "TRzRadioButton";
        c.parent = StaticClass().parent;
        c.create = [](Component* owner) -> Component* { return new RadioButton(RzRadioButtonClass(), owner); };
        return c;
    }();
    return info;
}

RadioButton::RadioButton(const ClassInfo& info, Component* owner) : WinControl(info, owner) {
    SetTabStop(true);
    SetParentColor(true);
}

// The siblings are cleared before Click, so a handler finds just this button checked in its
// container. Unchecking fires no event. Only direct children of the same parent are compared, so
// buttons in two group boxes form two separate groups.
void RadioButton::SetChecked(bool v) {
    if (v == checked_) return;
    checked_ = v;
    if (window_) {
        quiet_ = true;
        SendMessageA(window_, BM_SETCHECK, v ? BST_CHECKED : BST_UNCHECKED, 0);
        quiet_ = false;
    }
    if (!v) return;
    // One choice per container: the others of the same parent are cleared without events.
    if (Parent())
        for (Control* sibling : Parent()->Controls())
            if (auto* radio = dynamic_cast<RadioButton*>(sibling); radio && radio != this && radio->checked_) {
                radio->checked_ = false;
                if (radio->window_) {
                    radio->quiet_ = true;
                    SendMessageA(radio->window_, BM_SETCHECK, BST_UNCHECKED, 0);
                    radio->quiet_ = false;
                }
            }
    Click();
}

RadioButton::WindowParams RadioButton::CreationParams() const {
    // BS_RADIOBUTTON is the style that doesn't check itself. A click is only reported, and
    // SetChecked then sets the mark and clears the others, so the grouping is decided here and not
    // by the system.
    return {"BUTTON", static_cast<DWORD>(BS_RADIOBUTTON | (TabStop() ? WS_TABSTOP : 0)), 0};
}

void RadioButton::AfterCreate() { SendMessageA(window_, BM_SETCHECK, checked_ ? BST_CHECKED : BST_UNCHECKED, 0); }

bool RadioButton::HandleCommand(WORD code) {
    if (code == BN_CLICKED) SetChecked(true);
    return true;
}

// ---- ListBox ----------------------------------------------------------------------------------------

const ClassInfo& ListBox::StaticClass() {
    static const ClassInfo info = [] {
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

ListBox::ListBox(Component* owner) : WinControl(StaticClass(), owner), items_(std::make_unique<StringList>()) {
    items_->owner = this;
    items_->onChange = [this] { ItemsChanged(); };
    SetColor(ClWindow);
    SetTabStop(true);
}

// Sorting is done on items_ and not by the window, so that an index means the same item in both.
// SetLines triggers this method again; the test for sorted order is what ends that recursion. The
// comparison ignores letter case, and equal items keep their order.
void ListBox::ItemsChanged() {
    if (sorted_) {
        auto lines = items_->Lines();
        if (!std::is_sorted(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
                return lstrcmpiA(a.c_str(), b.c_str()) < 0;
            })) {
            std::stable_sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
                return lstrcmpiA(a.c_str(), b.c_str()) < 0;
            });
            items_->SetLines(lines); // comes back here once, sorted
            return;
        }
    }
    // The flags are used with item indices, so their number must follow the item count; earlier
    // selections are dropped with them. The item index survives only if it still lies within the
    // list.
    selected_.assign(static_cast<size_t>(items_->Count()), false);
    if (itemIndex_ >= items_->Count()) itemIndex_ = -1;
    if (window_) {
        quiet_ = true;
        // Empties the window and lets AfterCreate fill it again, the same way as for a new window.
        SendMessageA(window_, LB_RESETCONTENT, 0, 0);
        AfterCreate();
        quiet_ = false;
    }
}

void ListBox::SetSorted(bool v) {
    sorted_ = v;
    if (v) ItemsChanged();
}

// An index out of range becomes -1, meaning no item. In single mode the old flag is cleared first,
// so at most one is set; in multiple mode the others stay and the caret moves. No event fires for
// a change made here.
void ListBox::SetItemIndex(int index) {
    if (index < -1 || index >= items_->Count()) index = -1;
    itemIndex_ = index;
    if (!multiSelect_) selected_.assign(static_cast<size_t>(items_->Count()), false);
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

// A bad index throws, whereas Selected just returns false for one. In single mode the call moves
// the item index; in multiple mode it touches only the one item.
void ListBox::SetSelected(int index, bool selected) {
    if (index < 0 || index >= items_->Count()) throw UiError("List index out of bounds (" + std::to_string(index) + ")");
    if (!multiSelect_) {
        SetItemIndex(selected ? index : -1);
        return;
    }
    selected_[static_cast<size_t>(index)] = selected;
    if (window_) SendMessageA(window_, LB_SETSEL, selected, static_cast<LPARAM>(index));
}

ListBox::WindowParams ListBox::CreationParams() const {
    // LBS_NOTIFY is needed for LBN_SELCHANGE to be sent, and LBS_NOINTEGRALHEIGHT keeps the height
    // as set instead of rounding it to whole rows. LBS_SORT is left out on purpose of the index
    // rule in ItemsChanged.
    DWORD style = LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | (multiSelect_ ? LBS_EXTENDEDSEL : 0) | (TabStop() ? WS_TABSTOP : 0);
    return {"LISTBOX", style, WS_EX_CLIENTEDGE};
}

// Also used by ItemsChanged after the window has been emptied. The items must be added before a
// selection can refer to them, and the two modes need different messages: LB_SETSEL works in
// multiple mode, LB_SETCURSEL in single mode.
void ListBox::AfterCreate() {
    for (const auto& line : items_->Lines()) SendMessageA(window_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    if (multiSelect_) {
        for (size_t i = 0; i < selected_.size(); ++i)
            if (selected_[i]) SendMessageA(window_, LB_SETSEL, TRUE, static_cast<LPARAM>(i));
        if (itemIndex_ >= 0) SendMessageA(window_, LB_SETCARETINDEX, static_cast<WPARAM>(itemIndex_), FALSE);
    } else {
        SendMessageA(window_, LB_SETCURSEL, static_cast<WPARAM>(itemIndex_), 0);
    }
}

bool ListBox::HandleCommand(WORD code) {
    if (code != LBN_SELCHANGE) return false;
    if (multiSelect_) {
        // LB_GETSEL gives a positive number for a selected item, 0 for one that isn't and -1 on
        // error, so the comparison counts an error as not selected.
        for (size_t i = 0; i < selected_.size(); ++i)
            selected_[i] = SendMessageA(window_, LB_GETSEL, i, 0) > 0;
        itemIndex_ = static_cast<int>(SendMessageA(window_, LB_GETCARETINDEX, 0, 0));
    } else {
        // With no selection the system returns LB_ERR, which is -1 and so already the value that
        // itemIndex_ uses for none.
        itemIndex_ = static_cast<int>(SendMessageA(window_, LB_GETCURSEL, 0, 0));
        selected_.assign(selected_.size(), false);
        if (itemIndex_ >= 0 && itemIndex_ < static_cast<int>(selected_.size())) selected_[static_cast<size_t>(itemIndex_)] = true;
    }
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

ComboBox::ComboBox(Component* owner) : WinControl(StaticClass(), owner), items_(std::make_unique<StringList>()) {
    items_->owner = this;
    items_->onChange = [this] { ItemsChanged(); };
    SetColor(ClWindow);
    SetTabStop(true);
}

// Works like ListBox::ItemsChanged: the list is sorted in items_, SetLines comes back here once,
// and the window is then emptied and refilled. The combo box has no selection flags to keep in
// step.
void ComboBox::ItemsChanged() {
    if (sorted_) {
        auto lines = items_->Lines();
        auto less = [](const std::string& a, const std::string& b) { return lstrcmpiA(a.c_str(), b.c_str()) < 0; };
        if (!std::is_sorted(lines.begin(), lines.end(), less)) {
            std::stable_sort(lines.begin(), lines.end(), less);
            items_->SetLines(lines);
            return;
        }
    }
    if (itemIndex_ >= items_->Count()) itemIndex_ = -1;
    if (window_) {
        quiet_ = true;
        SendMessageA(window_, CB_RESETCONTENT, 0, 0);
        AfterCreate();
        quiet_ = false;
    }
}

void ComboBox::SetSorted(bool v) {
    sorted_ = v;
    if (v) ItemsChanged();
}

// A drop-down list has no edit field and shows its selected item, so only the stored text is
// changed for it. In the other styles quiet_ keeps the parent from taking the new window text for
// typing.
void ComboBox::SetTextSilently(const std::string& text) {
    StoreText(text);
    if (window_ && style_ != ComboStyle::DropDownList) {
        quiet_ = true;
        SetWindowTextA(window_, text.c_str());
        quiet_ = false;
    }
}

// Choosing an item also makes it the text. Neither OnClick nor OnChange fires, unlike a choice
// made by the user.
void ComboBox::SetItemIndex(int index) {
    if (index < -1 || index >= items_->Count()) index = -1;
    itemIndex_ = index;
    if (index >= 0) SetTextSilently((*items_)[index]);
    else if (style_ == ComboStyle::DropDownList) SetTextSilently("");
    if (window_) {
        quiet_ = true;
        SendMessageA(window_, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        quiet_ = false;
    }
}

void ComboBox::SetText(const std::string& text) {
    if (style_ == ComboStyle::DropDownList) {
        // A list without free text can only show one of its items.
        int index = items_->IndexOf(text);
        if (index >= 0) SetItemIndex(index);
        return;
    }
    // The comparison is exact, letter case included, and the last match counts: with the items a,
    // b, a the text "a" gives index 2. Text that matches no item is kept as free text with index
    // -1.
    int exact = -1;
    for (int i = 0; i < items_->Count(); ++i)
        if ((*items_)[i] == text) exact = i;
    itemIndex_ = exact;
    SetTextSilently(text);
    if (window_) {
        quiet_ = true;
        // Sent only for a match, because CB_SETCURSEL with -1 would empty the edit field that was
        // just filled.
        if (exact >= 0) SendMessageA(window_, CB_SETCURSEL, static_cast<WPARAM>(exact), 0);
        quiet_ = false;
    }
}

ComboBox::WindowParams ComboBox::CreationParams() const {
    DWORD kind = style_ == ComboStyle::Simple ? CBS_SIMPLE : style_ == ComboStyle::DropDown ? CBS_DROPDOWN : CBS_DROPDOWNLIST;
    return {"COMBOBOX", kind | CBS_AUTOHSCROLL | WS_VSCROLL | (TabStop() ? WS_TABSTOP : 0), 0};
}

// With a height of 21 and 8 rows, the window gets 21 + 8 * 16 + 4 = 153. A row count below 1 is
// treated as 1. CreateWindowTree and SetBounds use this value, while Height() remains that of the
// closed box.
int ComboBox::WindowHeight() const {
    // The window of a drop-down combo includes its open list.
    return style_ == ComboStyle::Simple ? Height() : Height() + std::max(1, dropDownCount_) * 16 + 4;
}

void ComboBox::AfterCreate() {
    for (const auto& line : items_->Lines()) SendMessageA(window_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    SendMessageA(window_, CB_SETCURSEL, static_cast<WPARAM>(itemIndex_), 0);
    // Has to follow CB_SETCURSEL, which clears the edit field when the index is -1; the free text
    // is put back here.
    if (style_ != ComboStyle::DropDownList && itemIndex_ < 0) SetWindowTextA(window_, Caption().c_str());
}

bool ComboBox::HandleCommand(WORD code) {
    if (code == CBN_SELCHANGE) {
        int index = static_cast<int>(SendMessageA(window_, CB_GETCURSEL, 0, 0));
        itemIndex_ = index >= 0 && index < items_->Count() ? index : -1;
        // The text is taken from the items because the edit field still shows the old text when
        // CBN_SELCHANGE arrives.
        StoreText(itemIndex_ >= 0 ? (*items_)[itemIndex_] : "");
        Click();
        onChange.Fire(this);
        return true;
    }
    if (code == CBN_EDITCHANGE) {
        int length = GetWindowTextLengthA(window_);
        std::string text(static_cast<size_t>(length) + 1, '\0');
        GetWindowTextA(window_, text.data(), length + 1);
        text.resize(static_cast<size_t>(length));
        StoreText(text);
        // Typed text is no longer tied to an item, even if it happens to equal one, so the index
        // is reset before OnChange runs.
        itemIndex_ = -1;
        onChange.Fire(this);
        return true;
    }
    return false;
}

// ---- GroupBox and Panel -----------------------------------------------------------------------------

const ClassInfo& GroupBox::StaticClass() {
    static const ClassInfo info = [] {
        static const ClassInfo custom{"TCustomGroupBox", &WinControl::StaticClass(), {}, {}};
        ClassInfo c{"TGroupBox", &custom, {}, Creator<GroupBox>()};
        c.properties = {
            Str("Caption", &GroupBox::Caption, &GroupBox::SetCaption),
            EventProp("OnClick", &GroupBox::onClick),
        };
        return c;
    }();
    return info;
}

GroupBox::GroupBox(Component* owner) : WinControl(StaticClass(), owner) { SetParentColor(true); }

// The frame starts half a text height down so that the caption sits on its top line: with a text
// height of 16 the line is drawn at 8. The caption is drawn after the frame, because it has to
// interrupt it.
void GroupBox::Paint(HDC dc, const RECT& client) {
    HGDIOBJ old = SelectObject(dc, FontHandle());
    TEXTMETRICA metrics;
    GetTextMetricsA(dc, &metrics);
    RECT frame = client;
    frame.top += metrics.tmHeight / 2;
    DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
    if (!Caption().empty()) {
        RECT text{8, 0, client.right - 8, metrics.tmHeight};
        // With DT_CALCRECT nothing is drawn; the rectangle is fitted to the text. A caption 40
        // wide gives 8 to 48, the fill below then covers 6 to 50, and the text starts at 8 again.
        DrawTextA(dc, Caption().c_str(), -1, &text, DT_CALCRECT | DT_SINGLELINE);
        text.left -= 2;
        text.right += 2;
        FillRect(dc, &text, BackgroundBrush());
        text.left += 2;
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, Enabled() ? ColorToRgb(GetFont().Color()) : GetSysColor(COLOR_GRAYTEXT));
        DrawTextA(dc, Caption().c_str(), -1, &text, DT_SINGLELINE);
    }
    SelectObject(dc, old);
}

const ClassInfo& Panel::StaticClass() {
    static const ClassInfo info = [] {
        static const ClassInfo custom{"TCustomPanel", &WinControl::StaticClass(), {}, {}};
        // The order gives the ordinals that the bevel setters receive, so it must match that of
        // BevelCut.
        const std::vector<std::string> cuts{"bvNone", "bvLowered", "bvRaised", "bvSpace"};
        ClassInfo c{"TPanel", &custom, {}, Creator<Panel>()};
        c.properties = {
            Ord("Alignment", &Panel::GetAlignment, &Panel::SetAlignment, PropKind::Enum, AlignmentIdents),
            Ord("BevelInner", &Panel::BevelInner, &Panel::SetBevelInner, PropKind::Enum, cuts),
            Ord("BevelOuter", &Panel::BevelOuter, &Panel::SetBevelOuter, PropKind::Enum, cuts),
            Ord("BevelWidth", &Panel::BevelWidth, &Panel::SetBevelWidth),
            Ord("BorderStyle", &Panel::BorderStyle, &Panel::SetBorderStyle, PropKind::Enum, {"bsNone", "bsSingle"}),
            Str("Caption", &Panel::Caption, &Panel::SetCaption),
            EventProp("OnClick", &Panel::onClick),
        };
        return c;
    }();
    return info;
}

Panel::Panel(Component* owner) : WinControl(StaticClass(), owner) {}

// Works from the outside in, with rc always holding the area still free: border, outer bevel,
// inner bevel, then the caption in what is left. A border with a raised outer bevel of width 2
// leaves the caption 3 pixels less on each side.
void Panel::Paint(HDC dc, const RECT& client) {
    RECT rc = client;
    if (borderStyle_) {
        FrameRect(dc, &rc, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        InflateRect(&rc, -1, -1);
    }
    // Draws one-pixel edges as often as the width says, at least once. BF_ADJUST shrinks rc after
    // each, so the next edge lies inside the last; Space shrinks it without drawing.
    auto edge = [&](BevelCut cut) {
        if (cut == BevelCut::None) return;
        for (int i = 0; i < std::max(1, bevelWidth_); ++i) {
            if (cut == BevelCut::Space) InflateRect(&rc, -1, -1);
            else DrawEdge(dc, &rc, cut == BevelCut::Raised ? BDR_RAISEDINNER : BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
        }
    };
    edge(bevelOuter_);
    edge(bevelInner_);
    if (!Caption().empty()) {
        HGDIOBJ old = SelectObject(dc, FontHandle());
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, ColorToRgb(GetFont().Color()));
        DrawTextA(dc, Caption().c_str(), -1, &rc, DT_SINGLELINE | DT_VCENTER | DrawAlignment(alignment_));
        SelectObject(dc, old);
    }
}

// ---- Image and Bevel --------------------------------------------------------------------------------

const ClassInfo& Image::StaticClass() {
    static const ClassInfo info = [] {
        ClassInfo c{"TImage", Label::StaticClass().parent->parent, {}, Creator<Image>()};
        c.properties = {
            Ord("AutoSize", &Image::AutoSize, &Image::SetAutoSize, PropKind::Boolean),
            Ord("Center", &Image::Center, &Image::SetCenter, PropKind::Boolean),
            Obj("Picture", &Image::GetPicture),
            Ord("Stretch", &Image::Stretch, &Image::SetStretch, PropKind::Boolean),
            Ord("Transparent", &Image::Transparent, &Image::SetTransparent, PropKind::Boolean),
            EventProp("OnClick", &Image::onClick),
        };
        return c;
    }();
    return info;
}

Image::Image(Component* owner) : Control(StaticClass(), owner), picture_(std::make_unique<Picture>()) {
    picture_->owner = this;
    // A new picture may have another size, so the control is fitted first and then redrawn.
    picture_->onChange = [this] {
        AdjustSize();
        Invalidate();
    };
    SetParentColor(true);
}

void Image::SetAutoSize(bool v) {
    autoSize_ = v;
    AdjustSize();
}

// Without a picture the control keeps its size instead of shrinking to nothing.
void Image::AdjustSize() {
    if (autoSize_ && picture_->graphic()) SetBounds(Left(), Top(), picture_->Width(), picture_->Height());
}

// Stretch takes precedence over Center. A picture 40 wide in an area of 100 is drawn at 30; one
// 160 wide starts at -30 and is cut equally on both sides. The client rectangle starts at 0, so
// right and bottom serve as width and height.
void Image::Paint(HDC dc, const RECT& client) {
    const Graphic* graphic = picture_->graphic();
    if (!graphic) return;
    int w = graphic->width, h = graphic->height, x = 0, y = 0;
    if (stretch_) {
        w = client.right;
        h = client.bottom;
    } else if (center_) {
        x = (client.right - w) / 2;
        y = (client.bottom - h) / 2;
    }
    graphic->Draw(dc, x, y, w, h);
}

// As with Label, a picture without a click handler lets the mouse through to the window beneath.
LRESULT Image::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCHITTEST && !onClick) return HTTRANSPARENT;
    return Control::WindowProc(message, wParam, lParam);
}

const ClassInfo& Bevel::StaticClass() {
    static const ClassInfo info = [] {
        ClassInfo c{"TBevel", Label::StaticClass().parent->parent, {}, Creator<Bevel>()};
        // Style is an enumeration over a flag: bsLowered is 0 and bsRaised 1, so the two names
        // must stay in this order.
        c.properties = {
            Ord("Shape", &Bevel::Shape, &Bevel::SetShape, PropKind::Enum,
                {"bsBox", "bsFrame", "bsTopLine", "bsBottomLine", "bsLeftLine", "bsRightLine", "bsSpacer"}),
            Ord("Style", &Bevel::Raised, &Bevel::SetRaised, PropKind::Enum, {"bsLowered", "bsRaised"}),
        };
        return c;
    }();
    return info;
}

Bevel::Bevel(Component* owner) : Control(StaticClass(), owner) { SetParentColor(true); }

void Bevel::Paint(HDC dc, const RECT& client) {
    RECT rc = client;
    UINT line = raised_ ? EDGE_BUMP : EDGE_ETCHED;
    switch (shape_) {
    case BevelShape::Box: DrawEdge(dc, &rc, raised_ ? BDR_RAISEDINNER : BDR_SUNKENOUTER, BF_RECT); break;
    case BevelShape::Frame: DrawEdge(dc, &rc, line, BF_RECT); break;
    case BevelShape::TopLine: DrawEdge(dc, &rc, line, BF_TOP); break;
    case BevelShape::BottomLine:
        // An etched or bump edge is two pixels thick, so a strip of that height is cut from the
        // bottom and its top edge drawn: in a control 20 high the line starts at 18. RightLine
        // does the same sideways, so opposite lines look alike.
        rc.top = rc.bottom - 2;
        DrawEdge(dc, &rc, line, BF_TOP);
        break;
    case BevelShape::LeftLine: DrawEdge(dc, &rc, line, BF_LEFT); break;
    case BevelShape::RightLine:
        rc.left = rc.right - 2;
        DrawEdge(dc, &rc, line, BF_LEFT);
        break;
    case BevelShape::Spacer: break;
    }
}

// ---- ProgressBar ------------------------------------------------------------------------------------

const ClassInfo& ProgressBar::StaticClass() {
    static const ClassInfo info = [] {
        ClassInfo c{"TProgressBar", &WinControl::StaticClass(), {}, Creator<ProgressBar>()};
        // Orientation, like the bevel's Style, maps a flag to two names: 0 is pbHorizontal and 1
        // pbVertical.
        c.properties = {
            Ord("Max", &ProgressBar::Max, &ProgressBar::SetMax),
            Ord("Min", &ProgressBar::Min, &ProgressBar::SetMin),
            Ord("Orientation", &ProgressBar::Vertical, &ProgressBar::SetVertical, PropKind::Enum, {"pbHorizontal", "pbVertical"}),
            Ord("Position", &ProgressBar::Position, &ProgressBar::SetPosition),
            Ord("Smooth", &ProgressBar::Smooth, &ProgressBar::SetSmooth, PropKind::Boolean),
            Ord("Step", &ProgressBar::Step, &ProgressBar::SetStep),
        };
        return c;
    }();
    return info;
}

ProgressBar::ProgressBar(Component* owner) : WinControl(StaticClass(), owner) {}

// The range goes first because the window holds the position within its current range: a position
// of 300 sent while the range is still 0 to 100 would end up as 100.
void ProgressBar::PushRange() {
    if (!window_) return;
    SendMessageA(window_, PBM_SETRANGE32, static_cast<WPARAM>(min_), static_cast<LPARAM>(max_));
    SendMessageA(window_, PBM_SETPOS, static_cast<WPARAM>(position_), 0);
}

// While loading, the position is left alone, because the other bound may not have been read yet.
// Later, a position below the new minimum is moved up to it; SetMax does the same at the other
// end.
void ProgressBar::SetMin(int v) {
    min_ = v;
    if (!IsLoading() && position_ < min_) position_ = min_;
    PushRange();
}
void ProgressBar::SetMax(int v) {
    max_ = v;
    if (!IsLoading() && position_ > max_) position_ = max_;
    PushRange();
}
void ProgressBar::SetPosition(int v) {
    // While loading the range may still come after the position.
    position_ = IsLoading() ? v : std::clamp(v, std::min(min_, max_), std::max(min_, max_));
    if (window_) SendMessageA(window_, PBM_SETPOS, static_cast<WPARAM>(position_), 0);
}

ProgressBar::WindowParams ProgressBar::CreationParams() const {
    return {PROGRESS_CLASSA, static_cast<DWORD>((smooth_ ? PBS_SMOOTH : 0) | (vertical_ ? PBS_VERTICAL : 0)), 0};
}

// A new window starts with the system's default step and range, so the stored values are sent once
// it exists.
void ProgressBar::AfterCreate() {
    SendMessageA(window_, PBM_SETSTEP, static_cast<WPARAM>(step_), 0);
    PushRange();
}

// ---- registration -----------------------------------------------------------------------------------

void RegisterStandardControls() {
    // The static initialiser runs the list once, however often this is called. The list names only
    // classes that have a creator; ancestors such as TControl or TCustomCheckBox are reached
    // through the parent pointers. A new control class has to be added here before a stored form
    // can use it.
    static bool done = [] {
        for (const ClassInfo* info :
             {&Label::StaticClass(), &Edit::StaticClass(), &Memo::StaticClass(), &Button::StaticClass(),
              &CheckBox::CheckBoxClass(), &CheckBox::RzCheckBoxClass(), &RadioButton::StaticClass(),
              &RadioButton::RzRadioButtonClass(), &ListBox::StaticClass(), &ComboBox::StaticClass(),
              &GroupBox::StaticClass(), &Panel::StaticClass(), &BitBtn::StaticClass(), &Image::StaticClass(),
              &Bevel::StaticClass(), &StaticText::StaticClass(), &ProgressBar::StaticClass()})
            RegisterComponentClass(*info);
        return true;
    }();
    (void)done;
}

} // namespace ui
