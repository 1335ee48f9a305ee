// The glass component on a form read from a dialog file: what it switches on the form and on the controls
// that glass needs double-buffered. The composition itself does nothing under Wine: these are states.
#include "ui/controls/dialog_classes.h"
#include "ui/controls/vista_glass.h"
#include "ui/form.h"
#include "ui/form_loader.h"
#include "ui/form_stream.h"

#include <gtest/gtest.h>

#include <memory>

using namespace ui;

namespace {

// Loads small dialogs from text and checks which states a glass component switches on the form and
// on its windowed controls. GlassDialog writes the text, Loaded turns it into a form and Windowed
// picks controls out of it by name; the tests then compare the component's flag with the form's
// glass frame and the double-buffered flags. A last test, on its own form, compares a
// double-buffered panel with a plain one pixel by pixel.
std::string GlassDialog(int formTag) {
    std::string text = "object Glassy: TForm\n  Tag = ";
    text.append(std::to_string(formTag));
    return text + "\n"
           "  object Glass: TVistaGlass\n    GlassTop = 30\n    GlassBottom = 40\n    GlassLeft = 2\n"
           "    GlassRight = 3\n    GlassEnabled = True\n  end\n"
           // Read after the glass component, so the switch made while reading did not reach them.
           "  object Name1: TEdit\n  end\n  object Tree1: TTreeView\n  end\n  object Frame1: TFlashFrame\n  end\n"
           "  object Check1: TRzCheckBox\n  end\n  object Label1: TLabel\n  end\nend\n";
}

std::unique_ptr<Form> Loaded(int formTag) {
    RegisterStandardControls();
    auto form = std::make_unique<Form>();
    LoadForm(*form, ParseFormText(GlassDialog(formTag)));
    return form;
}

// Gives null for a component that is not a WinControl, so a caller that cannot be sure of the
// class has to check, as the test over the listed classes does.
WinControl* Windowed(Form& form, const char* name) { return dynamic_cast<WinControl*>(form.FindComponent(name)); }

TEST(Glass, TheFormAndItsBufferedClassesFollowGlassEnabled) {
    auto form = Loaded(0);
    auto* glass = dynamic_cast<VistaGlass*>(form->FindComponent("Glass"));
    ASSERT_TRUE(glass);
    EXPECT_TRUE(glass->GlassEnabled());
    EXPECT_TRUE(form->Glass().Enabled());
    EXPECT_TRUE(form->DoubleBuffered());
    // The extents of the dialog file are the frame's once it has been read.
    EXPECT_EQ(30, form->Glass().Top());
    EXPECT_EQ(40, form->Glass().Bottom());
    EXPECT_EQ(2, form->Glass().Left());
    EXPECT_EQ(3, form->Glass().Right());
    EXPECT_EQ(40, glass->GlassBottom());
    for (const char* name : {"Name1", "Tree1", "Frame1", "Check1"}) EXPECT_TRUE(Windowed(*form, name)->DoubleBuffered()) << name;

    glass->SetGlassEnabled(false);
    EXPECT_FALSE(form->Glass().Enabled());
    EXPECT_FALSE(form->DoubleBuffered());
    for (const char* name : {"Name1", "Tree1", "Frame1", "Check1"}) EXPECT_FALSE(Windowed(*form, name)->DoubleBuffered()) << name;

    // Set after loading, an extent goes to the form at once.
    glass->SetGlassTop(12);
    glass->SetSheetOfGlass(true);
    EXPECT_EQ(12, form->Glass().Top());
    EXPECT_TRUE(form->Glass().SheetOfGlass());
    EXPECT_TRUE(glass->SheetOfGlass());
}

TEST(Glass, AFormWithTag1NeverGetsGlass) {
    // Tag 1 is the only difference from the dialog of the test above, so it alone accounts for the
    // missing glass. The component's own flag stays true; whether glass is really on has to be
    // asked of the form.
    auto form = Loaded(1);
    auto* glass = dynamic_cast<VistaGlass*>(form->FindComponent("Glass"));
    ASSERT_TRUE(glass);
    EXPECT_TRUE(glass->GlassEnabled()) << "the flag reads back as set";
    EXPECT_FALSE(form->Glass().Enabled());
    EXPECT_FALSE(form->DoubleBuffered());
    EXPECT_FALSE(Windowed(*form, "Name1")->DoubleBuffered());
    form->Show();
    EXPECT_FALSE(form->Glass().Applied());
}

TEST(Glass, EveryListedClassIsSwitchedAndNoOther) {
    // Pins the length of the list: adding or dropping a class means changing this number too.
    EXPECT_EQ(30u, GlassBufferedClasses().size());
    RegisterStandardControls();
    auto form = std::make_unique<Form>();
    std::string text = "object Glassy: TForm\n";
    int n = 0;
    for (const std::string& cls : GlassBufferedClasses()) {
        // The glass component comes after the controls here, the reverse of GlassDialog, so the
        // switch has to reach controls that have already been read. The names run C0, C1 and so on
        // in list order, which lets the loop below match C7 with entry 7.
        text.append("  object C").append(std::to_string(n++)).append(": ").append(cls).append("\n  end\n");
    }
    text += "  object Glass: TVistaGlass\n    GlassEnabled = True\n  end\nend\n";
    LoadForm(*form, ParseFormText(text));
    for (int i = 0; i < n; ++i) {
        std::string name = "C";
        name.append(std::to_string(i));
        auto* control = Windowed(*form, name.c_str());
        ASSERT_TRUE(control) << name << " has a window";
        EXPECT_TRUE(control->DoubleBuffered()) << GlassBufferedClasses()[static_cast<size_t>(i)];
    }
}

} // namespace

#include "control_fixtures.h"
#include "ui/controls/containers.h"

namespace {

TEST(DoubleBuffering, ABufferedPanelShowsWhatAPlainOneShows) {
    ctltest::ShownForm form(220, 100);
    auto* plain = new Panel(&form);
    auto* buffered = new Panel(&form);
    int left = 10;
    for (Panel* panel : {plain, buffered}) {
        panel->SetParent(&form);
        panel->SetBounds(left, 10, 90, 80);
        // The colour has red in its low byte, so 0x0000FF is the RGB(255, 0, 0) expected at the
        // end.
        panel->SetColor(0x0000FF);
        panel->SetCaption("Aa");
        left += 100;
    }
    buffered->SetDoubleBuffered(true);
    form.ShowNow();
    for (int y : {5, 40, 70})
        for (int x : {5, 30, 45, 60, 85})
            EXPECT_EQ(ctltest::ScreenPixel(plain->Handle(), x, y), ctltest::ScreenPixel(buffered->Handle(), x, y)) << x << "," << y;
    // Equality alone would also hold if neither panel had painted; this ties the buffered one to a
    // known colour.
    EXPECT_EQ(RGB(255, 0, 0), ctltest::ScreenPixel(buffered->Handle(), 5, 5));
}

} // namespace
