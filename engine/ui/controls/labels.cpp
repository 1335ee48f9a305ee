/*
 * Shows text in two ways: a label that paints itself and a static text that leaves the drawing to
 * a system window. Both measure their caption in AdjustSize and fit their bounds to it when
 * auto-sizing is on. Changes to the text or the auto-size flag lead there, but it does nothing
 * while loading, so each Loaded calls it once more after the base class. The label repaints after
 * changes to its look, while the static text turns alignment and border into window styles.
 */
#include "ui/controls/labels.h"
#include "ui/property_builders.h"

#include <commctrl.h>

#include <algorithm>

namespace ui {

// ---- Label ------------------------------------------------------------------------------------------

const ClassInfo& Label::StaticClass() {
    static const ClassInfo info = [] {
        // Static because the class information below points to it as its parent.
        static const ClassInfo custom{"TCustomLabel", &GraphicControl::StaticClass(), {}, {}};
        ClassInfo c{"TLabel", &custom, {}, Creator<Label>()};
        c.properties = {
            Ord("Alignment", &Label::GetAlignment, &Label::SetAlignment, PropKind::Enum, AlignmentIdents()),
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
Label::Label(const ClassInfo& info, Component* owner) : GraphicControl(info, owner) { SetParentColor(true); }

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
void Label::FontChanged() {
    Control::FontChanged();
    Invalidate();
}
void Label::Loaded() {
    GraphicControl::Loaded();
    // Sizing was held back during loading, when caption, font and width could still change.
    AdjustSize();
}
void Label::AdjustSize() {
    if (!autoSize_ || IsLoading()) return;
    SIZE size = MeasureText(FontHandle(), Caption(), Width(), wordWrap_);
    // Wrapped text keeps its width and only the height follows. If 180 by 13 is measured without
    // wrapping, the label becomes exactly that; with wrapping at width 100 it stays 100 wide and
    // takes the measured height.
    SetBounds(Left(), Top(), wordWrap_ ? Width() : size.cx, size.cy);
}

void Label::Paint(HDC dc, const RECT& client) {
    RECT rc = client;
    // The previous font is selected again at the end, so the device context does not keep a font
    // that belongs to this control.
    HGDIOBJ old = SelectObject(dc, FontHandle());
    // Applies to the gaps around the letters only; whether the label's background is filled
    // depends on Opaque().
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, Enabled() ? ColorToRgb(GetFont().Color()) : GetSysColor(COLOR_GRAYTEXT));
    // DT_NOPREFIX is not set, so an ampersand in the caption underlines the next character instead
    // of being shown.
    DrawTextA(dc, Caption().c_str(), -1, &rc, DT_EXPANDTABS | DrawAlignment(alignment_) | (wordWrap_ ? DT_WORDBREAK : 0));
    SelectObject(dc, old);
}

// ---- StaticText -------------------------------------------------------------------------------------

const ClassInfo& StaticText::StaticClass() {
    static const ClassInfo info = [] {
        static const ClassInfo custom{"TCustomStaticText", &WinControl::StaticClass(), {}, {}};
        ClassInfo c{"TStaticText", &custom, {}, Creator<StaticText>()};
        c.properties = {
            Ord("Alignment", &StaticText::GetAlignment, &StaticText::SetAlignment, PropKind::Enum, AlignmentIdents()),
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
void StaticText::SetAlignment(Alignment a) { alignment_ = a; }
// Stored only: CreationParams reads it when a window is made, and AdjustSize when it next runs.
void StaticText::SetBorderStyle(int v) { borderStyle_ = v; }
void StaticText::TextChanged() { AdjustSize(); }
void StaticText::Loaded() {
    // Must be read before AdjustSize changes the width. Boxes that are never loaded keep 0 and so
    // grow without limit.
    designedWidth_ = Width();
    WinControl::Loaded();
    AdjustSize();
}
void StaticText::AdjustSize() {
    if (!autoSize_ || IsLoading()) return;
    // Pixels on each side, so a bordered box is 4 wider and higher than its text.
    const int border = borderStyle_ ? 2 : 0;
    SIZE size = MeasureText(FontHandle(), Caption(), 0, false);
    // A stored text box keeps the width it was drawn with: a longer text (a feature's description) wraps
    // inside it and the box grows downwards, instead of running past its neighbours to the form's edge.
    if (designedWidth_ > 2 * border && size.cx + 2 * border > designedWidth_) {
        size = MeasureText(FontHandle(), Caption(), designedWidth_ - 2 * border, true);
        size.cx = designedWidth_ - 2 * border;
    }
    SetBounds(Left(), Top(), size.cx + 2 * border, size.cy + 2 * border);
}
StaticText::WindowParams StaticText::CreationParams() const {
    DWORD align = alignment_ == Alignment::Right ? SS_RIGHT : alignment_ == Alignment::Center ? SS_CENTER : SS_LEFT;
    DWORD border = borderStyle_ == 1 ? WS_BORDER : borderStyle_ == 2 ? SS_SUNKEN : 0;
    // Without SS_NOTIFY the window would send no STN_CLICKED and HandleCommand could raise no
    // click.
    return {"STATIC", SS_NOTIFY | align | border, 0};
}
bool StaticText::HandleCommand(WORD code) {
    if (code == STN_CLICKED) Click();
    return true;
}

} // namespace ui
