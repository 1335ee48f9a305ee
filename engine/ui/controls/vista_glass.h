// The glass component a dialog file may place on a wizard dialog: it switches its form's glass frame and,
// with it, double buffering of the form and of the controls that glass needs to draw correctly.
#pragma once

#include "ui/component.h"

#include <string>
#include <vector>

namespace ui {

class Form;

// The classes whose double buffering follows the glass (and the classes descending from them).
const std::vector<std::string>& GlassBufferedClasses();

class VistaGlass : public Component {
public:
    explicit VistaGlass(Component* owner);
    static const ClassInfo& StaticClass();

    // The extents and the sheet read from the form's glass frame; while the dialog file is read they
    // are only remembered, and applied once it has been read.
    int GlassBottom() const;
    void SetGlassBottom(int v);
    int GlassTop() const;
    void SetGlassTop(int v);
    int GlassLeft() const;
    void SetGlassLeft(int v);
    int GlassRight() const;
    void SetGlassRight(int v);
    bool SheetOfGlass() const;
    void SetSheetOfGlass(bool v);
    // A form with Tag 1 never gets glass; the flag still reads back as set.
    bool GlassEnabled() const { return enabled_; }
    void SetGlassEnabled(bool v);

    void Loaded() override;

private:
    Form* OwnerForm() const;
    void SwitchGlass();
    int bottom_ = 0, top_ = 0, left_ = 0, right_ = 0;
    bool sheet_ = false, enabled_ = false;
};

} // namespace ui
