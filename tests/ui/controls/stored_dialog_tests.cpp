// The new classes as dialog files store them: written by the dialog-file writer, read by the form loader,
// every published value round-tripping through its text form, no event while loading, bad values named.
#include "ui/controls/animate.h"
#include "ui/controls/bitmap_button.h"
#include "ui/controls/dialog_classes.h"
#include "ui/controls/drawn_controls.h"
#include "ui/controls/edits.h"
#include "ui/controls/form_shape.h"
#include "ui/controls/image_lists.h"
#include "ui/controls/page_controls.h"
#include "ui/controls/flash_frame.h"
#include "ui/controls/vista_glass.h"
#include "ui/controls/popup_menus.h"
#include "ui/controls/range_controls.h"
#include "ui/controls/rich_edit.h"
#include "ui/form_loader.h"
#include "ui/ui_error.h"

#include "control_fixtures.h"
#include "test_support.h"
#include "ui_fixtures.h"

#include <gtest/gtest.h>

#include <map>

using namespace ui;
using kvt::test::TempFolder;

namespace {

// Each event in the dialog text below needs its handler name here, because the loader refuses a
// name the form has not published.
const char* const Handlers[] = {"SpeedButton1Click", "Shape1MouseUp", "TrackBar1Change", "RichEdit1Change",
                                "Button1Click",      "PageControl1Change", "UpDown1Click", "Item1Click"};

// An entry in calls appears when its handler first runs, so an empty map proves that none has.
// Reading a name with [] adds a zero entry, so the checks for emptiness have to come before the
// checks of single counts.
struct DialogForm : Form {
    std::map<std::string, int> calls;
    DialogForm() {
        RegisterStandardControls();
        // The lambda copies the pointer to a string literal, which lives as long as the program,
        // and keeps this, so the form must stay where it was built.
        for (const char* name : Handlers) PublishHandler(name, [this, name](Component*, EventArgs&) { ++calls[name]; });
    }
};

// Several values depend on something read later: Progress 300 comes before MaxValue 400, and
// ActivePage names TabSheet2 before that page exists. Associate and Images refer to components by
// name. Keep this order when editing, since the tests below rely on the loader coping with it.
const char* const Dialog = R"(object Dialog: TForm
  Caption = 'Stored controls'
  ClientHeight = 400
  ClientWidth = 500
  object SpeedButton1: TSpeedButton
    Left = 8
    Top = 8
    Width = 23
    Height = 22
    GroupIndex = 1
    Down = True
    Caption = 'B'
    Flat = True
    OnClick = SpeedButton1Click
  end
  object Shape1: TShape
    Left = 40
    Top = 8
    Width = 30
    Height = 22
    Brush.Color = clYellow
    Pen.Width = 2
    Shape = stRoundRect
    OnMouseUp = Shape1MouseUp
  end
  object Gauge1: TGauge
    Left = 80
    Top = 8
    Width = 100
    Height = 20
    Progress = 300
    MaxValue = 400
    ForeColor = clNavy
    Kind = gkPie
  end
  object PageControl1: TPageControl
    Left = 8
    Top = 40
    Width = 300
    Height = 200
    ActivePage = TabSheet2
    TabOrder = 0
    OnChange = PageControl1Change
    object TabSheet1: TTabSheet
      Caption = 'First'
      object RichEdit1: TRichEdit
        Left = 4
        Top = 4
        Width = 200
        Height = 100
        Lines.Strings = (
          'Readme line one'
          'Readme line two')
        ScrollBars = ssBoth
        Hint = 'README'
        Tag = 1
        OnChange = RichEdit1Change
      end
    end
    object TabSheet2: TTabSheet
      Caption = 'Second'
      ImageIndex = 1
      object TrackBar1: TTrackBar
        Left = 4
        Top = 4
        Width = 150
        Height = 30
        Max = 50
        Position = 40
        TickStyle = tsManual
        OnChange = TrackBar1Change
      end
      object Edit1: TEdit
        Left = 4
        Top = 40
        Width = 60
        Height = 21
        Text = '0'
      end
      object UpDown1: TUpDown
        Left = 64
        Top = 40
        Width = 16
        Height = 21
        Associate = Edit1
        Max = 5000
        Position = 2500
        OnClick = UpDown1Click
      end
    end
  end
  object Animate1: TAnimate
    Left = 320
    Top = 40
    Width = 80
    Height = 50
    CommonAVI = aviCopyFiles
    StopFrame = 20
  end
  object FlashFrame1: TFlashFrame
    Left = 320
    Top = 100
    Width = 100
    Height = 80
    Tag = 1
    Loop = True
    AutoRegisterFlash = False
  end
  object RzFormShape1: TRzFormShape
    Left = 320
    Top = 190
    Width = 40
    Height = 40
    Center = True
  end
  object RzBmpButton1: TRzBmpButton
    Left = 320
    Top = 240
    Width = 80
    Height = 25
    Caption = 'Next'
    Tag = 1
    ModalResult = 1
    OnClick = Button1Click
  end
  object VistaGlass1: TVistaGlass
    GlassBottom = 40
    GlassTop = 2
    GlassEnabled = True
    SheetofGlass = False
    Left = 400
    Top = 8
  end
  object ImageList1: TImageList
    Width = 32
    Height = 32
    Left = 440
    Top = 8
  end
  object Popup: TPopupMenu
    Images = ImageList1
    Left = 470
    Top = 8
    object Item1: TMenuItem
      Caption = 'Install'
      ImageIndex = 4
      OnClick = Item1Click
    end
    object N1: TMenuItem
      Caption = '-'
    end
    object Item2: TMenuItem
      Caption = 'More'
      object Item3: TMenuItem
        Caption = 'Hidden'
        Visible = False
      end
    end
  end
end
)";

// The cast gives null both for a missing name and for a component of another class. The failure
// recorded here does not stop the test, so callers must check the pointer before using it.
template <class T>
T* Find(Form& form, const char* name) {
    auto* c = dynamic_cast<T*>(form.FindComponent(name));
    EXPECT_NE(nullptr, c) << name;
    return c;
}

} // namespace

TEST(StoredDialogs, EveryNewClassLoadsKeepsItsValuesAndStaysQuiet) {
    TempFolder folder("kvtstored");
    std::string path = uitest::WriteDialogFile(folder.path(), "controls", Dialog);
    DialogForm form;
    LoadFormFromResourceFile(form, path);
    EXPECT_TRUE(form.calls.empty()) << "no event while the dialog loads";

    auto* speed = Find<SpeedButton>(form, "SpeedButton1");
    auto* gauge = Find<Gauge>(form, "Gauge1");
    auto* pages = Find<PageControl>(form, "PageControl1");
    auto* sheet2 = Find<TabSheet>(form, "TabSheet2");
    auto* rich = Find<RichEdit>(form, "RichEdit1");
    auto* track = Find<TrackBar>(form, "TrackBar1");
    auto* edit = Find<Edit>(form, "Edit1");
    auto* glass = Find<VistaGlass>(form, "VistaGlass1");
    auto* popup = Find<PopupMenu>(form, "Popup");
    auto* flash = Find<FlashFrame>(form, "FlashFrame1");
    // Ends the test here if a lookup failed, before the pointers are used.
    ASSERT_TRUE(speed && gauge && pages && sheet2 && rich && track && edit && glass && popup && flash);
    EXPECT_TRUE(speed->Down());
    EXPECT_EQ(300, gauge->Progress()) << "the progress stored before its maximum";
    EXPECT_EQ(sheet2, pages->ActivePage());
    EXPECT_EQ(pages, sheet2->Parent());
    EXPECT_EQ(sheet2, track->Parent());
    EXPECT_EQ("Readme line two", rich->Lines()[1]);
    EXPECT_EQ(40, track->Position());
    // The stored Text is '0', so this value can come only from the up-down's Position of 2500,
    // written with a thousands separator.
    EXPECT_EQ("2,500", edit->Text()) << "the up-down fills its associate once loaded";
    EXPECT_EQ(40, glass->GlassBottom());
    EXPECT_TRUE(glass->GlassEnabled());
    EXPECT_TRUE(flash->Loop());
    EXPECT_FALSE(flash->AutoRegisterFlash());
    // Item1, the separator N1 and Item2 make three. Item3 belongs to Item2 and is counted there
    // even though it is not visible.
    ASSERT_EQ(3u, popup->Items().Items().size()) << "items read into their menu";
    EXPECT_EQ(1u, popup->Items().Items()[2]->Items().size()) << "and sub-items into their item";
    EXPECT_EQ("ImageList1", popup->ImagesName());
    EXPECT_NE(nullptr, popup->Images());

    // Is answers by the stored class names and their ancestors. A rich edit is therefore no TMemo
    // and a TRzBmpButton no TButton, however alike they behave.
    const struct {
        const char* name;
        const char* isA;
        bool expected;
    } kinds[] = {{"FlashFrame1", "TPanel", true}, {"RzFormShape1", "TImage", true}, {"RichEdit1", "TMemo", false},
                 {"RzBmpButton1", "TButton", false}, {"SpeedButton1", "TGraphicControl", true}, {"TabSheet2", "TWinControl", true}};
    for (const auto& k : kinds) EXPECT_EQ(k.expected, form.FindComponent(k.name)->Is(k.isA)) << k.name << " is a " << k.isA;

    for (Component* component : form.Components()) {
        for (const PropInfo* property : PublishedProperties(*component)) {
            // Properties that hold an object or binary data have no text that could be set back: a
            // string list, for one, reads as a fixed placeholder.
            if (property->kind == PropKind::Object || property->kind == PropKind::Binary) continue;
            // The text is read, set and read again, so whatever a getter writes its setter must
            // accept. That includes component references, handler names and the component's own
            // Name, which must not be taken for a duplicate.
            std::string text = GetPropertyText(*component, *property);
            SetPropertyText(*component, *property, text);
            EXPECT_EQ(text, GetPropertyText(*component, *property)) << component->Name() << "." << property->name;
        }
    }
    EXPECT_TRUE(form.calls.empty()) << "setting the values they hold changes nothing";
    // The lower-case name finds the property too, and a reference reads as the name of the
    // component it points to.
    EXPECT_EQ("TabSheet2", GetPropertyText(*pages, *FindProperty(*pages, "activepage")));
    EXPECT_EQ("Edit1", GetPropertyText(*form.FindComponent("UpDown1"), *FindProperty(*form.FindComponent("UpDown1"), "Associate")));

    // A real move, from the stored 40 to 10, so exactly one change is due.
    track->SetPosition(10);
    EXPECT_EQ(1, form.calls["TrackBar1Change"]) << "once loaded, the events are the form's handlers";
    form.Show();
    // The point (20, 20) lies in SpeedButton1, which spans 8 to 31 across and 8 to 30 down. The
    // later point (55, 20) lies in Shape1, which spans 40 to 70 across. The form has to be shown
    // first so that there is a window to click.
    ctltest::ClickAt(form.Handle(), 20, 20);
    EXPECT_EQ(1, form.calls["SpeedButton1Click"]);
    ctltest::ClickAt(form.Handle(), 55, 20);
    EXPECT_EQ(1, form.calls["Shape1MouseUp"]);
    form.Hide();
}

TEST(StoredDialogs, BadValuesAreRefusedNamingFileAndProperty) {
    // Each object text holds one bad value and leaves out its closing end, which the loop adds.
    // The property is the full path expected in the message, down to nested parts such as
    // Pen.Width.
    const struct {
        const char* object;
        const char* property;
    } cases[] = {
        {"object TrackBar1: TTrackBar\n    Position = 'many'\n", "TrackBar1.Position"},
        {"object Gauge2: TGauge\n    Kind = gkCircle\n", "Gauge2.Kind"},
        {"object Sheet: TTabSheet\n    PageControl = Gauge1\n", "Sheet.PageControl"},
        {"object Shape1: TShape\n    Pen.Width = -3\n", "Shape1.Pen.Width"},
        {"object SpeedButton1: TSpeedButton\n    NumGlyphs = 9\n", "SpeedButton1.NumGlyphs"},
        {"object Animate1: TAnimate\n    StartFrame = 70000\n", "Animate1.StartFrame"},
        {"object ImageList1: TImageList\n    Bitmap = {494C0101}\n", "ImageList1.Bitmap"},
        {"object ImageList2: TImageList\n    Width = 0\n", "ImageList2.Width"},
        {"object RichEdit1: TRichEdit\n    ScrollBars = 3\n", "RichEdit1.ScrollBars"},
    };
    TempFolder folder("kvtbadctl");
    int n = 0;
    for (const auto& c : cases) {
        // Gauge1 comes first in each dialog so that Sheet.PageControl = Gauge1 names a component
        // that exists but has the wrong class. That case then tests the class check and not a
        // failed lookup.
        std::string text = std::string("object Dialog: TForm\n  object Gauge1: TGauge\n  end\n  ") + c.object + "  end\nend\n";
        // A file name of its own for each case, bad0, bad1 and so on, ties the message to the file
        // that was being read.
        std::string name = "bad" + std::to_string(n++);
        std::string path = uitest::WriteDialogFile(folder.path(), name, text);
        // A new form for each case, so nothing left by a failed load can affect the next one.
        DialogForm form;
        try {
            LoadFormFromResourceFile(form, path);
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << c.property << " was accepted";
        } catch (const UiError& error) {
            std::string message = error.what();
            EXPECT_NE(std::string::npos, message.find(c.property)) << message;
            EXPECT_NE(std::string::npos, message.find(name + ".dfm")) << message;
        }
    }
}
