// Push buttons and buttons with a glyph.
#pragma once

#include "ui/controls/control.h"

#include <windows.h>

#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

namespace ui {

// A system push button. A nonzero ModalResult is given to the parent form on each click, before
// the click itself is handled.
class Button : public WinControl {
public:
    explicit Button(Component* owner);
    static const ClassInfo& StaticClass();
    bool Default() const { return default_; }
    void SetDefault(bool v);
    // The border of the button Enter presses: the focused button's, else the default button's.
    void ShowDefaultBorder(bool shown);
    bool Cancel() const { return cancel_; }
    void SetCancel(bool v) { cancel_ = v; }
    int ModalResult() const { return modalResult_; }
    void SetModalResult(int v) { modalResult_ = v; }
    bool HandleCommand(WORD code) override;
    void Click() override;

protected:
    // For descendants, which pass their own class info so that the object is registered under
    // their class and not as TButton.
    Button(const ClassInfo& info, Component* owner);
    WindowParams CreationParams() const override;
    void TextChanged() override;

private:
    bool default_ = false, cancel_ = false;
    int modalResult_ = 0;
};

// A button that owns its glyph and the image list made from it. The list exists only between
// AfterCreate and BeforeDestroy.
class BitBtn : public Button {
public:
    explicit BitBtn(Component* owner);
    // Called here because once this destructor is done, a base destructor can no longer reach the
    // override, and the image list would leak.
    ~BitBtn() override { BeforeDestroy(); }
    static const ClassInfo& StaticClass();
    Bitmap& Glyph() { return *glyph_; }
    int Kind() const { return kind_; }
    void SetKind(int v) { kind_ = v; }
    int NumGlyphs() const { return numGlyphs_; }
    // Only stores the count, like the spacing and margin setters; AfterCreate reads it when it
    // next builds the image list.
    void SetNumGlyphs(int v) { numGlyphs_ = v; }
    int Spacing() const { return spacing_; }
    void SetSpacing(int v) { spacing_ = v; }
    int Margin() const { return margin_; }
    void SetMargin(int v) { margin_ = v; }

protected:
    void AfterCreate() override;
    void BeforeDestroy() override;

private:
    std::unique_ptr<Bitmap> glyph_;
    // Owned; null while no glyph is attached to the window.
    HIMAGELIST imageList_ = nullptr;
    int kind_ = 0, numGlyphs_ = 1, spacing_ = 4, margin_ = -1;
};

} // namespace ui
