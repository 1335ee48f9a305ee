/*
 * Group boxes and panels draw their frame and caption themselves, in Paint, from the current
 * fields. WinControl fills the background before Paint runs and draws the windowless children
 * after it. The property setters only store a value and invalidate, so the next paint shows it.
 */
#include "ui/controls/containers.h"
#include "ui/property_builders.h"

#include <commctrl.h>

#include <algorithm>

namespace ui {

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

void GroupBox::Paint(HDC dc, const RECT& client) {
    // The font has to be selected before the metrics are read, because the frame's position
    // depends on its height. The previous object goes back in at the end.
    HGDIOBJ old = SelectObject(dc, FontHandle());
    TEXTMETRICA metrics;
    GetTextMetricsA(dc, &metrics);
    RECT frame = client;
    // The frame starts half a text line down, so its top edge runs through the middle of the
    // caption. With a 16 pixel font it starts at 8.
    frame.top += metrics.tmHeight / 2;
    DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
    if (!Caption().empty()) {
        RECT text{8, 0, client.right - 8, metrics.tmHeight};
        // DT_CALCRECT draws nothing: it shrinks the rectangle to the size of the caption.
        DrawTextA(dc, Caption().c_str(), -1, &text, DT_CALCRECT | DT_SINGLELINE);
        text.left -= 2;
        text.right += 2;
        // The measured box, widened by 2 pixels on each side, is filled to cut a gap in the etched
        // line. Without it the line would show through the transparent text drawn next.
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
        // The names follow the declaration order of BevelCut.
        const std::vector<std::string> cuts{"bvNone", "bvLowered", "bvRaised", "bvSpace"};
        ClassInfo c{"TPanel", &custom, {}, Creator<Panel>()};
        c.properties = {
            Ord("Alignment", &Panel::GetAlignment, &Panel::SetAlignment, PropKind::Enum, AlignmentIdents()),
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

Panel::Panel(Component* owner) : Panel(StaticClass(), owner) {}
Panel::Panel(const ClassInfo& info, Component* owner) : WinControl(info, owner) {}

void Panel::Paint(HDC dc, const RECT& client) {
    RECT rc = client;
    if (borderStyle_) {
        FrameRect(dc, &rc, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        // Moving in by the border's one pixel keeps the bevels from drawing over it.
        InflateRect(&rc, -1, -1);
    }
    auto edge = [&](BevelCut cut) {
        if (cut == BevelCut::None) return;
        // Each pass uses one pixel on every side and leaves the rest in rc; BF_ADJUST does this
        // for drawn edges. A width of 0 or less still gives one pass. A 100 by 40 panel with a
        // border, a raised outer bevel and a lowered inner one, width 2, goes to 98 by 38, 94 by
        // 34 and then 90 by 30.
        for (int i = 0; i < std::max(1, bevelWidth_); ++i) {
            if (cut == BevelCut::Space) InflateRect(&rc, -1, -1);
            else DrawEdge(dc, &rc, cut == BevelCut::Raised ? BDR_RAISEDINNER : BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
        }
    };
    // The outer bevel must come first, since the inner one starts from what it leaves of rc.
    edge(bevelOuter_);
    edge(bevelInner_);
    if (!Caption().empty()) {
        HGDIOBJ old = SelectObject(dc, FontHandle());
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, ColorToRgb(GetFont().Color()));
        // The text is placed in what the border and bevels left over, so it is aligned inside them
        // rather than in the whole client area.
        DrawTextA(dc, Caption().c_str(), -1, &rc, DT_SINGLELINE | DT_VCENTER | DrawAlignment(alignment_));
        SelectObject(dc, old);
    }
}

} // namespace ui
