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
    bool HandleAllocated() const { return window_ != nullptr; }
    void Repaint();
    // Windows that draw underneath all windowed siblings (labels, images, bevels).
    virtual bool IsGraphic() const { return false; }
    virtual bool IsWindowedTabStop() const { return false; }

    virtual void Click();
    Event onClick;

    // Window plumbing, used by containers.
    virtual void CreateWindowTree(HWND parentWindow);
    virtual void DestroyWindowTree();
    virtual bool HandleCommand(WORD code) { (void)code; return false; }
    virtual bool HandleNotify(NMHDR* header, LRESULT& result) { (void)header; (void)result; return false; }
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
    virtual void Paint(HDC dc, const RECT& client) { (void)dc; (void)client; }
    virtual void FontChanged();
    virtual void TextChanged() {}
    virtual void AdjustSize() {}
    void Invalidate();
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
    friend class WinControl;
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
};

class WinControl : public Control {
public:
    WinControl(const ClassInfo& info, Component* owner);
    ~WinControl() override;
    static const ClassInfo& StaticClass();

    const std::vector<Control*>& Controls() const { return controls_; }
    int TabOrder() const;
    void SetTabOrder(int order);
    bool TabStop() const { return tabStop_; }
    void SetTabStop(bool v) { tabStop_ = v; }

    void CreateWindowTree(HWND parentWindow) override;
    void DestroyWindowTree() override;
    void ParentFontChanged() override;
    void ParentColorChanged() override;
    virtual void ChildBoundsChanged() {}
    bool IsWindowedTabStop() const override { return tabStop_; }
    // The windowed children in tab order.
    std::vector<Control*> TabOrderList() const;

protected:
    WindowParams CreationParams() const override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void FontChanged() override;
    void CreateChildWindows();

private:
    friend class Control;
    std::vector<Control*> controls_;
    bool tabStop_ = false;
};

} // namespace ui
