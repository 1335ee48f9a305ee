// A form's glass frame: the window frame drawn into the client area by the desktop's composition, by
// extents or as one sheet. Below Windows Vista, or without composition, the settings are kept and nothing
// shows.
#pragma once

#include <windows.h>

namespace ui {

class GlassFrame {
public:
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool v) { enabled_ = v; Apply(); }
    int Left() const { return left_; }
    void SetLeft(int v) { left_ = v; Apply(); }
    int Top() const { return top_; }
    void SetTop(int v) { top_ = v; Apply(); }
    int Right() const { return right_; }
    void SetRight(int v) { right_ = v; Apply(); }
    int Bottom() const { return bottom_; }
    void SetBottom(int v) { bottom_ = v; Apply(); }
    bool SheetOfGlass() const { return sheet_; }
    void SetSheetOfGlass(bool v) { sheet_ = v; Apply(); }

    // The form's window, once it exists (nullptr when it goes): the settings are applied to it.
    void Attach(HWND window) { window_ = window; Apply(); }
    // Whether the system took the glass for the window (false while off, and below Windows Vista).
    bool Applied() const { return applied_; }

private:
    void Apply();
    HWND window_ = nullptr;
    bool enabled_ = false, sheet_ = false, applied_ = false;
    int left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
};

} // namespace ui
