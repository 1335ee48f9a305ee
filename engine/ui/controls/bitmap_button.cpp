/*
 * Runs a button that paints itself and tracks its own mouse and keyboard presses. WindowProc keeps
 * a mouse press in tracking_ and a held space bar in spaceDown_; both drive pressed_ through
 * SetPressed, which asks for a repaint. Paint then takes the bitmap from FaceGraphic, which
 * follows Face. A press completed on the button ends in Click, while one that loses the capture or
 * the focus is dropped without a click.
 */
#include "ui/controls/bitmap_button.h"
#include "ui/form.h"
#include "ui/property_builders.h"

namespace ui {

const ClassInfo& ButtonBitmaps::StaticClass() {
    static const ClassInfo info = [] {
        ClassInfo c{"TRzButtonBitmaps", nullptr, {}, {}};
        c.properties = {
            Obj("Disabled", &ButtonBitmaps::Disabled),
            Obj("Down", &ButtonBitmaps::Down),
            Obj("Up", &ButtonBitmaps::Up),
        };
        return c;
    }();
    return info;
}

ButtonBitmaps::ButtonBitmaps()
    : Persistent(StaticClass()), up_(std::make_unique<Bitmap>()), down_(std::make_unique<Bitmap>()),
      disabled_(std::make_unique<Bitmap>()) {}

// Copies the current owner into each bitmap, so owner must be set before this call.
void ButtonBitmaps::SetOnChange(const std::function<void()>& onChange) {
    for (Bitmap* bitmap : {up_.get(), down_.get(), disabled_.get()}) {
        bitmap->owner = owner;
        bitmap->onChange = onChange;
    }
}

const ClassInfo& RzBmpButton::StaticClass() {
    // Built on the first call, which also builds the parent's info first, so the order in which
    // source files are initialised does not matter.
    static const ClassInfo info = [] {
        ClassInfo c{"TRzBmpButton", &WinControl::StaticClass(), {}, Creator<RzBmpButton>()};
        c.properties = {
            Obj("Bitmaps", &RzBmpButton::Bitmaps),
            Ord("Cancel", &RzBmpButton::Cancel, &RzBmpButton::SetCancel, PropKind::Boolean),
            Str("Caption", &RzBmpButton::Caption, &RzBmpButton::SetCaption),
            Ord("Default", &RzBmpButton::Default, &RzBmpButton::SetDefault, PropKind::Boolean),
            Ord("ModalResult", &RzBmpButton::ModalResult, &RzBmpButton::SetModalResult),
            EventProp("OnClick", &RzBmpButton::onClick),
        };
        return c;
    }();
    return info;
}

RzBmpButton::RzBmpButton(Component* owner) : WinControl(StaticClass(), owner), bitmaps_(std::make_unique<ButtonBitmaps>()) {
    bitmaps_->owner = this;
    bitmaps_->SetOnChange([this] { Invalidate(); });
    SetTabStop(true);
}

// Disabled wins over pressed_, so a button disabled in mid-press shows its disabled face at once.
ButtonFace RzBmpButton::Face() const {
    if (!Enabled()) return ButtonFace::Disabled;
    return pressed_ ? ButtonFace::Down : ButtonFace::Up;
}

// Can still return null when Up has no graphic either; Paint then draws only the caption and the
// focus.
const Graphic* RzBmpButton::FaceGraphic() const {
    ButtonBitmaps& bitmaps = *bitmaps_;
    const Graphic* face = Face() == ButtonFace::Disabled ? bitmaps.Disabled().graphic()
                          : Face() == ButtonFace::Down   ? bitmaps.Down().graphic()
                                                         : nullptr;
    return face ? face : bitmaps.Up().graphic();
}

// The form's result is set before Control::Click runs, so code called from there finds it in
// place. A result of 0 leaves the form alone.
void RzBmpButton::Click() {
    if (Form* form = ParentForm(); form && modalResult_ != 0) form->SetModalResult(modalResult_);
    Control::Click();
}

void RzBmpButton::SetPressed(bool v) {
    // Mouse moves call this repeatedly during a press; without the test each one would repaint.
    if (v == pressed_) return;
    pressed_ = v;
    Invalidate();
}

RzBmpButton::WindowParams RzBmpButton::CreationParams() const {
    return {nullptr, static_cast<DWORD>(TabStop() ? WS_TABSTOP : 0), 0};
}

LRESULT RzBmpButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The casts to short keep the sign: under capture a point left of or above the button is
    // negative, and 65535 must be read as -1 for the hit test to fail.
    POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    RECT client{0, 0, Width(), Height()};
    switch (message) {
    case WM_LBUTTONDOWN:
    // The second press of a fast pair arrives as a double click and has to count as a press of its
    // own.
    case WM_LBUTTONDBLCLK:
        if (!Enabled()) return 0;
        if (TabStop()) SetFocus(window_);
        // Capture keeps the moves and the release coming here when the pointer leaves the button.
        SetCapture(window_);
        tracking_ = true;
        SetPressed(true);
        return 0;
    case WM_MOUSEMOVE:
        if (tracking_) SetPressed(PtInRect(&client, at) != FALSE);
        return 0;
    case WM_LBUTTONUP: {
        if (!tracking_) return 0;
        // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED back into this procedure
        // before it returns. Click comes last, after all press state is settled, since its handler
        // can run any code.
        tracking_ = false;
        bool inside = PtInRect(&client, at) != FALSE;
        SetPressed(false);
        if (GetCapture() == window_) ReleaseCapture();
        if (inside) Click();
        return 0;
    }
    case WM_CAPTURECHANGED:
        tracking_ = false;
        SetPressed(false);
        return 0;
    case WM_KEYDOWN:
        // A held key repeats WM_KEYDOWN; spaceDown_ lets only the first one through.
        if (wParam == VK_SPACE && !spaceDown_) {
            spaceDown_ = true;
            SetPressed(true);
        }
        return 0;
    case WM_KEYUP:
        if (wParam == VK_SPACE && spaceDown_) {
            spaceDown_ = false;
            SetPressed(false);
            Click();
        }
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // Losing the focus abandons a space press without a click, but a mouse press in progress
        // keeps its look.
        if (message == WM_KILLFOCUS) spaceDown_ = false, SetPressed(tracking_ && pressed_);
        Invalidate();
        break;
    case WM_ENABLE: Invalidate(); break;
    }
    return WinControl::WindowProc(message, wParam, lParam);
}

void RzBmpButton::Paint(HDC dc, const RECT& client) {
    if (const Graphic* face = FaceGraphic()) face->Draw(dc, 0, 0, face->width, face->height);
    if (!Caption().empty()) {
        HGDIOBJ old = SelectObject(dc, FontHandle());
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, Enabled() ? ColorToRgb(GetFont().Color()) : GetSysColor(COLOR_GRAYTEXT));
        RECT text = client;
        if (pressed_) OffsetRect(&text, 1, 1);
        DrawTextA(dc, Caption().c_str(), -1, &text, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
        // The old font goes back so that the control's font is not left selected in the caller's
        // device context.
        SelectObject(dc, old);
    }
    if (window_ && GetFocus() == window_) {
        RECT focus = client;
        InflateRect(&focus, -3, -3);
        DrawFocusRect(dc, &focus);
    }
}

} // namespace ui
