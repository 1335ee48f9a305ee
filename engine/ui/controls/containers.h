// Containers that draw a frame around their children: group boxes and panels.
#pragma once

#include "ui/controls/control.h"

#include <windows.h>

#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

namespace ui {

// A frame with its caption set into the top edge. Children are not laid out here; only the frame
// is drawn.
class GroupBox : public WinControl {
public:
    explicit GroupBox(Component* owner);
    static const ClassInfo& StaticClass();

protected:
    void Paint(HDC dc, const RECT& client) override;
    // The caption is part of what Paint draws, so a new text needs a new paint.
    void TextChanged() override { Invalidate(); }
};

// Space takes up the bevel width without drawing, leaving a plain gap. The order must stay in step
// with the list of names in the class table.
enum class BevelCut { None, Lowered, Raised, Space };

// A container with an optional border, then an outer and an inner bevel, and a caption in the
// middle of what remains.
class Panel : public WinControl {
public:
    explicit Panel(Component* owner);
    static const ClassInfo& StaticClass();
    BevelCut BevelInner() const { return bevelInner_; }
    void SetBevelInner(BevelCut v) { bevelInner_ = v; Invalidate(); }
    BevelCut BevelOuter() const { return bevelOuter_; }
    void SetBevelOuter(BevelCut v) { bevelOuter_ = v; Invalidate(); }
    int BevelWidth() const { return bevelWidth_; }
    void SetBevelWidth(int v) { bevelWidth_ = v; Invalidate(); }
    int BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(int v) { borderStyle_ = v; Invalidate(); }
    Alignment GetAlignment() const { return alignment_; }
    void SetAlignment(Alignment a) { alignment_ = a; Invalidate(); }

protected:
    // Lets a derived class pass its own class table while keeping the panel's drawing.
    Panel(const ClassInfo& info, Component* owner);
    void Paint(HDC dc, const RECT& client) override;
    void TextChanged() override { Invalidate(); }

private:
    BevelCut bevelInner_ = BevelCut::None, bevelOuter_ = BevelCut::Raised;
    // The bevel width is in pixels and applies to both bevels. Any border style other than 0 draws
    // a one pixel black frame.
    int bevelWidth_ = 1, borderStyle_ = 0;
    Alignment alignment_ = Alignment::Center;
};

} // namespace ui
