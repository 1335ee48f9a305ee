// GDI for the picture decoders: a DIB section is a block of pixels, reading bits into one touches every
// source byte the system may read (all rows; an RLE stream's whole declared size), and whatever is only drawn is dropped.
#include "windows.h"

#include <cstring>
#include <vector>

struct StandinGdiObject {
    LONG width = 0, height = 0;
    std::vector<uint32_t> pixels;
};
struct StandinDeviceContext {};

namespace {

StandinDeviceContext theScreen;

} // namespace

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT, void** bits, HANDLE, DWORD) {
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biBitCount != 32 || h.biWidth <= 0 || h.biHeight == 0) return nullptr;
    // Sections beyond 16M pixels fail as they may on a real 32-bit process; the decoders' own limit is
    // higher, and filling such a section would cost a fuzz run seconds.
    int64_t rows = h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
    if (h.biWidth * rows > (int64_t{16} << 20)) return nullptr;
    auto* bitmap = new StandinGdiObject;
    bitmap->width = h.biWidth;
    bitmap->height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    bitmap->pixels.assign(static_cast<size_t>(bitmap->width) * static_cast<size_t>(bitmap->height), 0);
    *bits = bitmap->pixels.data();
    return bitmap;
}

int SetDIBits(HDC, HBITMAP bitmap, UINT, UINT lines, const void* bits, const BITMAPINFO* info, UINT) {
    if (!bitmap || !bits) return 0;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    bool core = h.biSize == 12;
    LONG width = core ? *reinterpret_cast<const WORD*>(reinterpret_cast<const BYTE*>(info) + 4) : h.biWidth;
    WORD bitCount = core ? *reinterpret_cast<const WORD*>(reinterpret_cast<const BYTE*>(info) + 10) : h.biBitCount;
    DWORD compression = core ? BI_RGB : h.biCompression;
    auto* source = static_cast<const uint8_t*>(bits);
    size_t length;
    if (compression == BI_RLE8 || compression == BI_RLE4)
        length = h.biSizeImage;
    else
        length = (static_cast<size_t>(width) * bitCount + 31) / 32 * 4 * lines;
    // A sum the compiler cannot drop, so that a read past the caller's buffer shows.
    uint32_t sum = 0;
    for (size_t i = 0; i < length; ++i) sum += source[i];
    if (!bitmap->pixels.empty()) bitmap->pixels[0] = sum;
    return static_cast<int>(lines);
}

int GetDIBits(HDC, HBITMAP bitmap, UINT, UINT lines, void* bits, BITMAPINFO*, UINT) {
    if (!bitmap || !bits) return 0;
    std::memcpy(bits, bitmap->pixels.data(), bitmap->pixels.size() * 4);
    return static_cast<int>(lines);
}

BOOL DeleteObject(HGDIOBJ object) {
    delete object;
    return TRUE;
}
HGDIOBJ SelectObject(HDC, HGDIOBJ object) { return object; }
HDC GetDC(HWND) { return &theScreen; }
int ReleaseDC(HWND, HDC) { return 1; }
HDC CreateCompatibleDC(HDC) { return new StandinDeviceContext; }
BOOL DeleteDC(HDC dc) {
    if (dc != &theScreen) delete dc;
    return TRUE;
}
BOOL BitBlt(HDC, int, int, int, int, HDC, int, int, DWORD) { return TRUE; }
BOOL StretchBlt(HDC, int, int, int, int, HDC, int, int, int, int, DWORD) { return TRUE; }
BOOL AlphaBlend(HDC, int, int, int, int, HDC, int, int, int, int, BLENDFUNCTION) { return TRUE; }
int SetStretchBltMode(HDC, int) { return 1; }
DWORD GetSysColor(int) { return 0x00C0C0C0; }
HFONT CreateFontIndirectA(const LOGFONTA*) { return new StandinGdiObject; }
BOOL GetIconInfo(HICON, ICONINFO*) { return FALSE; }
int GetObjectA(HGDIOBJ, int, void*) { return 0; }
int MulDiv(int number, int numerator, int denominator) {
    if (denominator == 0) return -1;
    return static_cast<int>(static_cast<int64_t>(number) * numerator / denominator);
}
char* lstrcpynA(char* target, const char* source, int size) {
    if (size <= 0) return target;
    std::strncpy(target, source, static_cast<size_t>(size - 1));
    target[size - 1] = 0;
    return target;
}
