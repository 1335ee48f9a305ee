/*
 * Wraps the system push button and adds a variant with a glyph beside the caption. The window
 * itself draws and tracks presses; its BN_CLICKED reaches HandleCommand, which calls Click to pass
 * the modal result to the form. BitBtn turns its bitmap into an image list in AfterCreate and
 * releases it in BeforeDestroy, and a changed glyph runs that pair again on the live window.
 */
#include "ui/controls/buttons.h"
#include "ui/form.h"
#include "ui/property_builders.h"

#include <commctrl.h>

#include <algorithm>

namespace ui {

const ClassInfo& Button::StaticClass() {
    static const ClassInfo info = [] {
        // Static because the TButton info below keeps a pointer to it.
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

// Without a window only the flag is stored; CreationParams applies it when the window is made.
void Button::SetDefault(bool v) {
    default_ = v;
    if (window_) SendMessageA(window_, BM_SETSTYLE, v ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}

// Changes the drawn border only; default_ stays, so Default() still names the form's chosen
// button.
void Button::ShowDefaultBorder(bool shown) {
    if (window_) SendMessageA(window_, BM_SETSTYLE, shown ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}

Button::WindowParams Button::CreationParams() const {
    return {"BUTTON", static_cast<DWORD>((default_ ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | (TabStop() ? WS_TABSTOP : 0)), 0};
}

void Button::TextChanged() {}

// Every notification is reported as handled, though only a click has an effect.
bool Button::HandleCommand(WORD code) {
    if (code == BN_CLICKED) Click();
    return true;
}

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
            // The old image list has to go first: AfterCreate overwrites imageList_, and the
            // previous list would be lost without being destroyed.
            BeforeDestroy();
            AfterCreate();
            Invalidate();
        }
    };
}

void BitBtn::AfterCreate() {
    const Graphic* graphic = glyph_->graphic();
    if (!graphic || !graphic->bitmap) return;
    imageList_ = GlyphImageList(*graphic, numGlyphs_);
    if (!imageList_) return;
    BUTTON_IMAGELIST images{};
    images.himl = imageList_;
    // A negative margin, such as the initial -1, becomes 0. The right margin is the gap between
    // the left-aligned glyph and the caption.
    images.margin = RECT{std::max(0, margin_), 0, spacing_, 0};
    images.uAlign = BUTTON_IMAGELIST_ALIGN_LEFT;
    SendMessageA(window_, BCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(&images));
}

// Takes the list off the button before destroying it, as the button would otherwise hold a dead
// handle. Clearing imageList_ makes a repeated call harmless, which matters because the destructor
// calls this too.
void BitBtn::BeforeDestroy() {
    if (!imageList_) return;
    BUTTON_IMAGELIST none{};
    none.himl = nullptr;
    if (window_) SendMessageA(window_, BCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(&none));
    ImageList_Destroy(imageList_);
    imageList_ = nullptr;
}

} // namespace ui
