/*
 * Shows a form and draws it at once, reads back a pixel, and plays a mouse click.
 */
#include "control_fixtures.h"

#include "ui/application.h"

namespace ctltest {

ShownForm::ShownForm(int width, int height) {
    SetClientWidth(width);
    SetClientHeight(height);
    SetCaption("Controls");
}

void ShownForm::ShowNow() {
    Show();
    ui::ProcessMessages();
    RepaintNow();
}

COLORREF ScreenPixel(HWND window, int x, int y) {
    // GetPixel reads only what is already drawn, so a pending paint has to be done first.
    UpdateWindow(window);
    HDC dc = GetDC(window);
    COLORREF color = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    return color;
}

void ClickAt(HWND window, int x, int y) {
    LPARAM at = MAKELPARAM(x, y);
    // Sent, not posted: each message is handled before the call returns, so a test can check the
    // outcome at once.
    SendMessageA(window, WM_MOUSEMOVE, 0, at);
    SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageA(window, WM_LBUTTONUP, 0, at);
}

} // namespace ctltest
