/*
 * Registers two component classes with their published properties, so that dialogs naming them can
 * be read. The property tables tie each stored name to a getter and setter that do no more than
 * hold the value.
 */
#include "ui/controls/placeholder_controls.h"
#include "ui/property_builders.h"

namespace ui {

const ClassInfo& FlashFrame::StaticClass() {
    // Built on the first call and then shared, so every later call returns the same object.
    static const ClassInfo info = [] {
        ClassInfo c{"TFlashFrame", &Panel::StaticClass(), {}, Creator<FlashFrame>()};
        c.properties = {
            Ord("AutoRegisterFlash", &FlashFrame::AutoRegisterFlash, &FlashFrame::SetAutoRegisterFlash, PropKind::Boolean),
            Ord("AutoScale", &FlashFrame::AutoScale, &FlashFrame::SetAutoScale, PropKind::Boolean),
            Ord("AutoSize", &FlashFrame::AutoSize, &FlashFrame::SetAutoSize, PropKind::Boolean),
            Ord("Loop", &FlashFrame::Loop, &FlashFrame::SetLoop, PropKind::Boolean),
        };
        return c;
    }();
    return info;
}

FlashFrame::FlashFrame(Component* owner) : Panel(StaticClass(), owner) {
    // Runs after the Panel constructor, so it replaces whatever bevels that one set.
    SetBevelInner(BevelCut::None);
    SetBevelOuter(BevelCut::None);
}

const ClassInfo& VistaGlass::StaticClass() {
    static const ClassInfo info = [] {
        ClassInfo c{"TVistaGlass", &Component::StaticClass(), {}, Creator<VistaGlass>()};
        // The names are the ones dialogs store, which is why "SheetofGlass" keeps its small "of"
        // although the accessors are spelled SheetOfGlass.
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

} // namespace ui
