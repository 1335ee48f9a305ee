// The movie frame and the glass component as dialogs store them. For now they keep their published
// values and hand them back; playing movies and switching the glass frame come with their own work.
#pragma once

#include "ui/controls/containers.h"

namespace ui {

// A panel without bevels that will hold a movie.
class FlashFrame : public Panel {
public:
    explicit FlashFrame(Component* owner);
    static const ClassInfo& StaticClass();
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool v) { autoSize_ = v; }
    bool AutoRegisterFlash() const { return autoRegisterFlash_; }
    void SetAutoRegisterFlash(bool v) { autoRegisterFlash_ = v; }
    bool AutoScale() const { return autoScale_; }
    void SetAutoScale(bool v) { autoScale_ = v; }
    bool Loop() const { return loop_; }
    void SetLoop(bool v) { loop_ = v; }

private:
    bool autoSize_ = false, autoRegisterFlash_ = true, autoScale_ = true, loop_ = false;
};

// A component without a window: the glass extents of its form and whether glass is on.
class VistaGlass : public Component {
public:
    explicit VistaGlass(Component* owner);
    static const ClassInfo& StaticClass();
    int GlassBottom() const { return bottom_; }
    void SetGlassBottom(int v) { bottom_ = v; }
    int GlassTop() const { return top_; }
    void SetGlassTop(int v) { top_ = v; }
    int GlassLeft() const { return left_; }
    void SetGlassLeft(int v) { left_ = v; }
    int GlassRight() const { return right_; }
    void SetGlassRight(int v) { right_ = v; }
    bool GlassEnabled() const { return enabled_; }
    void SetGlassEnabled(bool v) { enabled_ = v; }
    bool SheetOfGlass() const { return sheet_; }
    void SetSheetOfGlass(bool v) { sheet_ = v; }

private:
    int bottom_ = 0, top_ = 0, left_ = 0, right_ = 0;
    bool enabled_ = false, sheet_ = false;
};

} // namespace ui
