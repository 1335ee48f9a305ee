// Text that is shown, not edited: the drawn label and the windowed static text.
#pragma once

#include "ui/controls/control.h"

#include <windows.h>

#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

namespace ui {

// Text drawn by Paint into the device context it is given, with no system control behind it.
// Setters that change the look call Invalidate, and those that change the space needed call
// AdjustSize.
class Label : public GraphicControl {
public:
    explicit Label(Component* owner);
    static const ClassInfo& StaticClass();
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool v);
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool v);
    Alignment GetAlignment() const { return alignment_; }
    void SetAlignment(Alignment a);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool v) { transparent_ = v; Invalidate(); }
    void Loaded() override;

protected:
    // Lets a derived class pass its own class information; the public constructor uses it with the
    // label's.
    Label(const ClassInfo& info, Component* owner);
    void Paint(HDC dc, const RECT& client) override;
    // Follows transparent_, so SetTransparent has to ask for a repaint.
    bool Opaque() const override { return !transparent_; }
    void TextChanged() override;
    void FontChanged() override;
    void AdjustSize() override;

private:
    bool autoSize_ = true, wordWrap_ = false, transparent_ = false;
    Alignment alignment_ = Alignment::Left;
};

// Text shown by a STATIC system window. Alignment and border are window styles taken from these
// fields in CreationParams, so they must be set before the window is made to show in it.
class StaticText : public WinControl {
public:
    explicit StaticText(Component* owner);
    static const ClassInfo& StaticClass();
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool v);
    Alignment GetAlignment() const { return alignment_; }
    void SetAlignment(Alignment a);
    int BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(int v);
    bool HandleCommand(WORD code) override;
    void Loaded() override;

protected:
    WindowParams CreationParams() const override;
    void TextChanged() override;
    void AdjustSize() override;

private:
    bool autoSize_ = true;
    Alignment alignment_ = Alignment::Left;
    int borderStyle_ = 0; // sbsNone, sbsSingle, sbsSunken
    // The width a stored text box was drawn with (0: made in code, no limit).
    int designedWidth_ = 0;
};

} // namespace ui
