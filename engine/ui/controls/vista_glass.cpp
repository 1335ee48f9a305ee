/*
 * Publishes a form's glass frame as properties that a dialog file can set. While the component is
 * loading, or has no owning form, its own fields hold the extents and the sheet flag; afterwards
 * the getters ask the form's frame, so changes made there directly show up too. Loaded hands the
 * stored values over. Switching glass on or off runs through SwitchGlass, which also sets double
 * buffering on the form and on the listed controls.
 */
#include "ui/controls/vista_glass.h"

#include "ui/form.h"
#include "ui/property_builders.h"

namespace ui {

const std::vector<std::string>& GlassBufferedClasses() {
    static const std::vector<std::string> classes = {
        "TEdit",          "TMemo",          "TButton",        "TRzCheckBox",       "TRzRadioButton",
        "TListBox",       "TComboBox",      "TGroupBox",      "TPanel",            "TBitBtn",
        "TRzBmpButton",   "TMaskEdit",      "TStaticText",    "TPageControl",      "TRichEdit",
        "TTrackBar",      "TProgressBar",   "TUpDown",        "TAnimate",          "TCheckListBox",
        "TTreeView",      "THTMLViewer",    "TFlashFrame",    "TFileListBox",      "TDirectoryListBox",
        "TDriveComboBox", "TFilterComboBox", "TPTShellTree",  "TPTShellList",      "TPTShellCombo"};
    return classes;
}

const ClassInfo& VistaGlass::StaticClass() {
    static const ClassInfo info = [] {
        ClassInfo c{"TVistaGlass", &Component::StaticClass(), {}, Creator<VistaGlass>()};
        c.properties = {
            Ord("GlassBottom", &VistaGlass::GlassBottom, &VistaGlass::SetGlassBottom),
            Ord("GlassTop", &VistaGlass::GlassTop, &VistaGlass::SetGlassTop),
            Ord("GlassLeft", &VistaGlass::GlassLeft, &VistaGlass::SetGlassLeft),
            Ord("GlassRight", &VistaGlass::GlassRight, &VistaGlass::SetGlassRight),
            Ord("GlassEnabled", &VistaGlass::GlassEnabled, &VistaGlass::SetGlassEnabled, PropKind::Boolean),
            Ord("SheetofGlass", &VistaGlass::SheetOfGlass, &VistaGlass::SetSheetOfGlass, PropKind::Boolean),
        };
        return c;
    }();
    return info;
}

VistaGlass::VistaGlass(Component* owner) : Component(StaticClass(), owner) {}

// Null without an owner or when the owner is not a form; callers test for it before touching the
// glass frame.
Form* VistaGlass::OwnerForm() const { return dynamic_cast<Form*>(Owner()); }

int VistaGlass::GlassBottom() const { return OwnerForm() && !IsLoading() ? OwnerForm()->Glass().Bottom() : bottom_; }
int VistaGlass::GlassTop() const { return OwnerForm() && !IsLoading() ? OwnerForm()->Glass().Top() : top_; }
int VistaGlass::GlassLeft() const { return OwnerForm() && !IsLoading() ? OwnerForm()->Glass().Left() : left_; }
int VistaGlass::GlassRight() const { return OwnerForm() && !IsLoading() ? OwnerForm()->Glass().Right() : right_; }
bool VistaGlass::SheetOfGlass() const {
    return OwnerForm() && !IsLoading() ? OwnerForm()->Glass().SheetOfGlass() : sheet_;
}

void VistaGlass::SetGlassBottom(int v) {
    bottom_ = v;
    if (OwnerForm() && !IsLoading()) OwnerForm()->Glass().SetBottom(v);
}
// A GlassTop of 30 in the dialog file is stored here and goes no further, because IsLoading holds;
// Loaded later passes that 30 to the frame.
void VistaGlass::SetGlassTop(int v) {
    top_ = v;
    if (OwnerForm() && !IsLoading()) OwnerForm()->Glass().SetTop(v);
}
void VistaGlass::SetGlassLeft(int v) {
    left_ = v;
    if (OwnerForm() && !IsLoading()) OwnerForm()->Glass().SetLeft(v);
}
void VistaGlass::SetGlassRight(int v) {
    right_ = v;
    if (OwnerForm() && !IsLoading()) OwnerForm()->Glass().SetRight(v);
}
void VistaGlass::SetSheetOfGlass(bool v) {
    sheet_ = v;
    if (OwnerForm() && !IsLoading()) OwnerForm()->Glass().SetSheetOfGlass(v);
}

// Unlike the extents, the switch is not put off while loading, so it reaches just those controls
// the form already has.
void VistaGlass::SetGlassEnabled(bool v) {
    enabled_ = v;
    SwitchGlass();
}

void VistaGlass::SwitchGlass() {
    Form* form = OwnerForm();
    // The tag is tested after enabled_ was stored, and leaving here keeps both the frame and
    // double buffering as they were.
    if (!form || form->Tag() == 1) return;
    form->Glass().SetEnabled(enabled_);
    form->SetDoubleBuffered(enabled_);
    for (Component* c : form->Components()) {
        auto* control = dynamic_cast<WinControl*>(c);
        if (!control) continue;
        // Is also matches descendants, so one control may fit several names; the first match
        // settles it.
        for (const std::string& name : GlassBufferedClasses())
            if (c->Is(name.c_str())) {
                control->SetDoubleBuffered(enabled_);
                break;
            }
    }
}

void VistaGlass::Loaded() {
    Component::Loaded();
    Form* form = OwnerForm();
    if (!form) return;
    // The extents the dialog file gives are the form's from now on.
    GlassFrame& glass = form->Glass();
    // The frame is written directly, and before the switch below, so glass comes on with its final
    // extents.
    glass.SetLeft(left_);
    glass.SetTop(top_);
    glass.SetRight(right_);
    glass.SetBottom(bottom_);
    glass.SetSheetOfGlass(sheet_);
    // Controls read after this component missed the switch made while reading.
    if (enabled_) SwitchGlass();
}

} // namespace ui
