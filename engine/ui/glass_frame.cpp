#include "ui/glass_frame.h"
#include "base/system_libraries.h"

namespace ui {

namespace {

// The extents record of the composition call: left, right, top, bottom; -1 everywhere is one sheet.
struct FrameExtents {
    int left, right, top, bottom;
};
using ExtendFrame = HRESULT(WINAPI*)(HWND, const FrameExtents*);

// Looked up at run time: the composition library exists from Windows Vista on.
ExtendFrame ExtendFrameCall() {
    static ExtendFrame call = [] {
        HMODULE library = LoadSystemLibrary("dwmapi.dll");
        return library ? reinterpret_cast<ExtendFrame>(
                             reinterpret_cast<void*>(GetProcAddress(library, "DwmExtendFrameIntoClientArea")))
                       : nullptr;
    }();
    return call;
}

} // namespace

void GlassFrame::Apply() {
    applied_ = false;
    if (!window_) return;
    ExtendFrame extend = ExtendFrameCall();
    if (!extend) return;
    FrameExtents extents{0, 0, 0, 0};
    if (enabled_) extents = sheet_ ? FrameExtents{-1, -1, -1, -1} : FrameExtents{left_, right_, top_, bottom_};
    applied_ = SUCCEEDED(extend(window_, &extents)) && enabled_;
}

} // namespace ui
