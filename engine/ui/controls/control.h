// The control base: a control's state lives in the object, not in its window. The window is made from the
// state when its form is shown and can be destroyed and made again for every display without losing
// anything.
//
// Event rules the dialogs rely on: setting Checked fires OnClick when it changes, setting Text (edits,
// memos) or a track position fires OnChange when it changes, setting ItemIndex fires nothing, and no
// event fires while the control is loading from a stored form.
#pragma once

#include "ui/component.h"
#include "ui/graphics.h"

#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class WinControl;
class Form;

enum class Alignment { Left, Right, Center };

// Colours of the form library that controls start with.
constexpr int64_t ClBtnFace = static_cast<int32_t>(0xFF00000Fu);
constexpr int64_t ClWindow = static_cast<int32_t>(0xFF000005u);

// The stored names of the alignments, the DrawText flag of one, and the size text takes in a font.
const std::vector<std::string>& AlignmentIdents();
UINT DrawAlignment(Alignment a);
SIZE MeasureText(HFONT font, const std::string& text, int width, bool wrap);
// A glyph strip cut into count images of equal width, its bottom-left pixel the transparent colour
// (the form library's rule for glyphs); nullptr for an empty or unusable picture.
HIMAGELIST GlyphImageList(const Graphic& strip, int count);

// A hook on one control's window messages: true when it handled the message (result is then returned).
// It belongs to the object, so it keeps working when the window is destroyed and made again.
using WindowHook = std::function<bool(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)>;

class Control : public Component {
public:
    Control(const ClassInfo& info, Component* owner);
    ~Control() override;
    static const ClassInfo& StaticClass();

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
    void SetTop(int v) { SetBounds(left_, v, width_, height_); }
    virtual void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
    virtual void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
    virtual void SetBounds(int left, int top, int width, int height);

    bool Visible() const { return visible_; }
    virtual void SetVisible(bool visible);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& hint) { hint_ = hint; }
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool v) { showHint_ = v; }

    // Caption and Text are one value, as in the form library the dialogs were drawn with.
    const std::string& Caption() const { return text_; }
    virtual void SetCaption(const std::string& text);

    Font& GetFont() { return *font_; }
    bool ParentFont() const { return parentFont_; }
    void SetParentFont(bool v);
    int64_t Color() const { return color_; }
    void SetColor(int64_t color);
    bool ParentColor() const { return parentColor_; }
    void SetParentColor(bool v);

    WinControl* Parent() const { return parent_; }
    void SetParent(WinControl* parent);
    Form* ParentForm() const;

    HWND Handle() const { return window_; }
    // The control a window (or a window inside a control) belongs to; nullptr for others.
    static Control* FromHandle(HWND window);
    bool HandleAllocated() const { return window_ != nullptr; }
    void Repaint();
    // Controls without a window, drawn by their parent underneath its windowed children.
    virtual bool IsGraphic() const { return false; }
    // The control's rectangle in its parent's client area.
    RECT BoundsRect() const { return RECT{left_, top_, left_ + width_, top_ + height_}; }

    void SetWindowHook(WindowHook hook) { windowHook_ = std::move(hook); }

    virtual void Click();
    Event onClick;

    // Window plumbing, used by containers.
    virtual void CreateWindowTree(HWND parentWindow);
    virtual void DestroyWindowTree();
    virtual bool HandleCommand(WORD code) { (void)code; return false; }
    virtual bool HandleNotify(NMHDR* header, LRESULT& result) { (void)header; (void)result; return false; }
    // Owner-drawn system controls draw their items when their parent is asked to.
    virtual bool HandleDrawItem(const DRAWITEMSTRUCT& item) { (void)item; return false; }
    // WM_HSCROLL / WM_VSCROLL that a control (track bar, up-down) sends its parent.
    virtual bool HandleScroll(WORD code) { (void)code; return false; }
    HBRUSH BackgroundBrush();
    virtual void ParentFontChanged();
    virtual void ParentColorChanged();
    bool EffectivelyVisible() const;
    int ControlId() const { return id_; }

protected:
    struct WindowParams {
        const char* className = nullptr; // nullptr: the layer's own window class
        DWORD style = 0;
        DWORD exStyle = 0;
    };
    virtual WindowParams CreationParams() const;
    virtual void AfterCreate() {}
    virtual void BeforeDestroy() {}
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // What the window's own class does with a message: the system class's procedure, or the default one.
    LRESULT DefaultWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual void Paint(HDC dc, const RECT& client) { (void)dc; (void)client; }
    virtual void FontChanged();
    virtual void TextChanged() {}
    virtual void AdjustSize() {}
    // Also for a hidden drawn control, whose old place must be drawn over.
    void Invalidate(bool evenHidden = false);
    HFONT FontHandle() { return font_->Handle(); }
    bool Showing() const;
    // Keeps a text the window already shows (user input) without pushing it back.
    void StoreText(const std::string& text) { text_ = text; }
    virtual std::string WindowCreationText() const { return text_; }
    virtual int WindowHeight() const { return height_; }

    HWND window_ = nullptr;
    // Set while the layer itself changes a window: the notifications that follow are not user actions.
    bool quiet_ = false;

private:
    static LRESULT CALLBACK OwnWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK SystemClassWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Dispatch(UINT message, WPARAM wParam, LPARAM lParam);
    friend class WinControl;
    friend class GraphicControl;
    WindowHook windowHook_;
    WNDPROC systemProc_ = nullptr; // the procedure of a system window class, under the layer's
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    bool visible_ = true, enabled_ = true, showHint_ = false;
    std::string hint_, text_;
    std::unique_ptr<Font> font_;
    bool parentFont_ = true, parentColor_ = false, syncing_ = false;
    int64_t color_;
    WinControl* parent_ = nullptr;
    HBRUSH brush_ = nullptr;
    COLORREF brushColor_ = 0;
    int id_;
};

// Controls without a window of their own (labels, images, bevels): their parent draws them.
class GraphicControl : public Control {
public:
    GraphicControl(const ClassInfo& info, Component* owner);
    static const ClassInfo& StaticClass();
    bool IsGraphic() const override { return true; }
    void CreateWindowTree(HWND) override {}
    void DestroyWindowTree() override {}
    // Draws the control onto its parent's device context, at its place and clipped to it.
    void PaintOnParent(HDC dc);
    // Runs once the parent's window (and the windows of its windowed children) exist.
    virtual void ParentWindowCreated() {}
    // Whether a click at this place is the control's (only controls with a click handler take clicks).
    virtual bool TakesClicks() const { return Enabled() && static_cast<bool>(onClick); }
    // Whether the control follows the left mouse button at this place: from the press on, the parent
    // captures the mouse for it until the release, in the control's own coordinates.
    virtual bool WantsMouse() const { return TakesClicks(); }
    virtual void MouseDown(int x, int y) { (void)x; (void)y; }
    virtual void MouseMove(int x, int y) { (void)x; (void)y; }
    // inside: released over the control; a press that the system took away ends outside.
    virtual void MouseUp(int x, int y, bool inside) {
        (void)x;
        (void)y;
        if (inside) Click();
    }

protected:
    // An opaque control fills its rectangle with its colour before drawing; others let what lies beneath
    // show around their drawing.
    virtual bool Opaque() const { return false; }
};

class WinControl : public Control {
public:
    WinControl(const ClassInfo& info, Component* owner);
    ~WinControl() override;
    static const ClassInfo& StaticClass();

    // The children in z-order (first is lowest); tab order is kept apart from it.
    const std::vector<Control*>& Controls() const { return controls_; }
    int TabOrder() const;
    // While loading, the stored value is kept and settled once every sibling has its own (Loaded).
    void SetTabOrder(int order);
    void Loaded() override;
    bool TabStop() const { return tabStop_; }
    void SetTabStop(bool v) { tabStop_ = v; }
    // Painting through an off-screen copy, which glass needs to draw controls right (the layer's own
    // drawing; the system's control classes draw themselves).
    bool DoubleBuffered() const { return doubleBuffered_; }
    virtual void SetDoubleBuffered(bool v) { doubleBuffered_ = v; }

    void CreateWindowTree(HWND parentWindow) override;
    void DestroyWindowTree() override;
    void ParentFontChanged() override;
    void ParentColorChanged() override;
    virtual void ChildBoundsChanged() {}
    // The windowed children in tab order.
    std::vector<Control*> TabOrderList() const;
    // The controls Tab visits in this container and the ones inside it, in order.
    void CollectTabStops(std::vector<WinControl*>& stops) const;
    bool CanFocus() const;

protected:
    WindowParams CreationParams() const override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void FontChanged() override;
    void CreateChildWindows();
    // For settings that live in the window's style: a window that exists is made again.
    void RecreateWindowHandle();
    void PaintGraphicChildren(HDC dc, const RECT& area);
    void PaintBuffered(HDC dc, const RECT& client, const RECT& area);

private:
    void SettleTabOrder();
    GraphicControl* GraphicAt(POINT at) const;
    bool DrawnMouse(UINT message, LPARAM lParam);
    std::vector<WinControl*> tabList_;
    GraphicControl* pressed_ = nullptr; // the drawn child that holds the mouse
    int storedTabOrder_ = -1;
    friend class Control;
    std::vector<Control*> controls_;
    bool tabStop_ = false, doubleBuffered_ = false;
};

} // namespace ui
