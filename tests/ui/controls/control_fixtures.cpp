#include "control_fixtures.h"

#include "ui/application.h"

namespace ctltest {

std::string PatternBmp(int width, int height, const std::function<unsigned(int x, int y)>& pixel) {
    int stride = (width * 3 + 3) & ~3;
    std::string pixels(static_cast<size_t>(stride * height), '\0');
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned rgb = pixel(x, y);
            size_t at = static_cast<size_t>((height - 1 - y) * stride + x * 3);
            pixels[at] = static_cast<char>(rgb & 0xFF);
            pixels[at + 1] = static_cast<char>((rgb >> 8) & 0xFF);
            pixels[at + 2] = static_cast<char>((rgb >> 16) & 0xFF);
        }
    auto le32 = [](uint32_t v) {
        std::string s(4, '\0');
        for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
        return s;
    };
    auto le16 = [](uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; };
    std::string info = le32(40) + le32(static_cast<uint32_t>(width)) + le32(static_cast<uint32_t>(height)) + le16(1) +
                       le16(24) + le32(0) + le32(static_cast<uint32_t>(pixels.size())) + le32(2835) + le32(2835) +
                       le32(0) + le32(0);
    std::string header = "BM" + le32(static_cast<uint32_t>(14 + info.size() + pixels.size())) + le32(0) + le32(54);
    return header + info + pixels;
}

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
    UpdateWindow(window);
    HDC dc = GetDC(window);
    COLORREF color = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    return color;
}

void ClickAt(HWND window, int x, int y) {
    LPARAM at = MAKELPARAM(x, y);
    SendMessageA(window, WM_MOUSEMOVE, 0, at);
    SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageA(window, WM_LBUTTONUP, 0, at);
}

} // namespace ctltest
