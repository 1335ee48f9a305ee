/*
 * Checks how forms and controls are built from stored dialogs and how their properties are read
 * and set as text. DialogText composes one large dialog, which the StoredDialog fixture writes to
 * a temporary folder before each of its tests; most of them load it into a HandlerForm, which
 * counts the events that reach it. The Inspector tests need no file and work on controls made in
 * code, through FindProperty, SetPropertyText and GetPropertyText. The LoadedStep tests write
 * small dialogs of their own for values that depend on later ones and for scaling. The standard
 * classes must be registered before any dialog is loaded.
 */
#include "ui/controls/buttons.h"
#include "ui/controls/checks.h"
#include "ui/controls/containers.h"
#include "ui/controls/dialog_classes.h"
#include "ui/controls/edits.h"
#include "ui/controls/graphic_controls.h"
#include "ui/controls/item_lists.h"
#include "ui/controls/labels.h"
#include "ui/controls/range_controls.h"
#include "ui/form.h"
#include "ui/form_loader.h"
#include "ui/ui_error.h"

#include "test_support.h"
#include "ui_fixtures.h"

#include <gtest/gtest.h>

#include <map>

using namespace ui;
using kvt::test::TempFolder;

namespace {

// A form that publishes handlers by name and counts their calls, as dialog forms do.
struct HandlerForm : Form {
    // An entry appears when a handler first runs, so an empty map means that no event has fired.
    std::map<std::string, int> calls;
    // One list for all handlers, in the order of the calls, so a test can tell which component
    // fired a shared handler.
    std::vector<std::string> senders;
    HandlerForm() {
        // This list must cover each handler that DialogText names, or the load stops with a
        // "Method not found" error. The lambda may keep the plain pointer because string literals
        // outlive the form.
        for (const char* name : {"FormCreate", "FormShow", "Button1Click", "Edit1Change", "Memo1Change", "CheckBox1Click",
                                 "RadioButton1Click", "ListBox1Click", "ComboBox1Change", "Image1Click"})
            PublishHandler(name, [this, name](Component* sender, EventArgs&) {
                ++calls[name];
                // A call without a sender adds an empty name, which keeps the list as long as the
                // number of calls.
                senders.push_back(sender ? sender->Name() : "");
            });
    }
};

std::string DialogText() {
    // The picture is 4 by 3 pixels while Image1 is stored as 50 by 50 with AutoSize on. The size
    // read back after loading therefore shows whether the picture was decoded and applied.
    std::string bmp = uitest::HexBytes(uitest::BitmapPictureData(uitest::SolidBmp(4, 3, 0x00FF00)));
    std::string glyph = uitest::SolidBmp(2, 2, 0xFF0000);
    // The length 4 is needed because the prefix contains zero bytes. Built from the literal alone,
    // the string would end at the first of them and hold one byte instead of four.
    std::string glyphData = uitest::HexBytes(std::string("\x46\x00\x00\x00", 4) + glyph);
    // Edit1, Memo1, CheckBox1 and Radio1 store their event before the value that could fire it,
    // which is what the test for quiet loading depends on. Label2 carries properties its class
    // does not have: the loader skips those, whereas an unknown class is an error. A component
    // added here also needs a row in the table of expected components, at its place in the file.
    return "object Dialog: TForm\n"
           "  Left = 10\n  Top = 20\n  BorderStyle = bsDialog\n  Caption = 'Stored dialog'\n"
           "  ClientHeight = 300\n  ClientWidth = 400\n  Color = clBtnFace\n"
           "  Font.Charset = DEFAULT_CHARSET\n  Font.Color = clWindowText\n  Font.Height = -11\n"
           "  Font.Name = 'MS Sans Serif'\n  Font.Style = []\n  OldCreateOrder = False\n  Position = poScreenCenter\n"
           "  OnCreate = FormCreate\n  OnShow = FormShow\n  PixelsPerInch = 96\n  TextHeight = 13\n"
           "  object Label1: TLabel\n    Left = 8\n    Top = 8\n    Caption = 'Welcome'\n    Font.Style = [fsBold]\n"
           "    ParentFont = False\n  end\n"
           "  object Edit1: TEdit\n    Left = 8\n    Top = 32\n    Width = 200\n    Height = 21\n    Hint = 'TARGETDIR'\n"
           "    Tag = 2\n    OnChange = Edit1Change\n    Text = 'C:\\Program Files\\App'\n    MaxLength = 260\n  end\n"
           "  object Memo1: TMemo\n    Left = 8\n    Top = 60\n    Width = 200\n    Height = 60\n    OnChange = Memo1Change\n"
           "    Lines.Strings = (\n      'first'\n      'second')\n    ReadOnly = True\n    ScrollBars = ssVertical\n  end\n"
           "  object Button1: TButton\n    Left = 300\n    Top = 260\n    Width = 75\n    Height = 25\n    Caption = '&Next >'\n"
           "    Default = True\n    Tag = 1\n    OnClick = Button1Click\n  end\n"
           "  object BitBtn1: TBitBtn\n    Left = 220\n    Top = 260\n    Width = 75\n    Height = 25\n    Caption = 'OK'\n"
           "    Kind = bkOK\n    ModalResult = 1\n    Glyph.Data = {\n      " + glyphData + "}\n    OnClick = Button1Click\n  end\n"
           "  object CheckBox1: TRzCheckBox\n    Left = 220\n    Top = 8\n    Width = 150\n    Height = 17\n"
           "    OnClick = CheckBox1Click\n    Caption = 'Desktop icon'\n    Checked = True\n    State = cbChecked\n  end\n"
           "  object Radio1: TRzRadioButton\n    Left = 220\n    Top = 30\n    Width = 150\n    Height = 17\n"
           "    OnClick = RadioButton1Click\n    Checked = True\n  end\n"
           "  object Radio2: TRadioButton\n    Left = 220\n    Top = 50\n    Width = 150\n    Height = 17\n  end\n"
           "  object ListBox1: TListBox\n    Left = 8\n    Top = 130\n    Width = 100\n    Height = 60\n"
           "    Items.Strings = (\n      'a'\n      'b'\n      'c')\n    MultiSelect = True\n    OnClick = ListBox1Click\n  end\n"
           "  object ComboBox1: TComboBox\n    Left = 120\n    Top = 130\n    Width = 100\n    Height = 21\n"
           "    Style = csDropDownList\n    Items.Strings = (\n      'English'\n      'German')\n    ItemIndex = 1\n"
           "    OnChange = ComboBox1Change\n  end\n"
           "  object GroupBox1: TGroupBox\n    Left = 230\n    Top = 80\n    Width = 160\n    Height = 80\n    Caption = 'Options'\n"
           "    object CheckBox2: TCheckBox\n      Left = 8\n      Top = 20\n      Width = 100\n      Height = 17\n    end\n  end\n"
           "  object Panel1: TPanel\n    Left = 230\n    Top = 170\n    Width = 160\n    Height = 60\n    BevelOuter = bvLowered\n"
           "    object Image1: TImage\n      Left = 4\n      Top = 4\n      Width = 50\n      Height = 50\n      AutoSize = True\n"
           "      Picture.Data = {\n        " + bmp + "}\n      OnClick = Image1Click\n    end\n  end\n"
           "  object Bevel1: TBevel\n    Left = 8\n    Top = 250\n    Width = 380\n    Height = 2\n    Shape = bsTopLine\n  end\n"
           "  object StaticText1: TStaticText\n    Left = 8\n    Top = 200\n    Caption = 'Static'\n  end\n"
           "  object ProgressBar1: TProgressBar\n    Left = 8\n    Top = 225\n    Width = 200\n    Height = 16\n"
           "    Position = 30\n    Min = 0\n    Max = 50\n  end\n"
           "  object Label2: TLabel\n    UnknownProperty = 'skipped'\n    Font.Unknown = 5\n    Items.Strings = (\n      'x')\n"
           "    Constraints.MinWidth = 3\n  end\n"
           "end\n";
}

// Reads a property by name, as the object inspector would show it. An unknown name records a
// failure and gives an empty string, so the caller's table can carry on with its next row.
std::string Text(Persistent& object, const std::string& property) {
    const PropInfo* info = FindProperty(object, property);
    EXPECT_NE(nullptr, info) << object.ClassName() << "." << property;
    return info ? GetPropertyText(object, *info) : "";
}

// The framework makes a new fixture for each test, so each one gets its own folder and a freshly
// written dialog, and none can see what another has changed.
class StoredDialog : public ::testing::Test {
protected:
    void SetUp() override {
        // Runs before each test in the same process, so registering the same classes again has to
        // be harmless.
        RegisterStandardControls();
        path = uitest::WriteDialogFile(folder.path(), "dialog", DialogText());
    }
    TempFolder folder{"dlg"};
    std::string path;
};

} // namespace

TEST_F(StoredDialog, ReadsComponentsInFileOrderWithClassesAndParents) {
    HandlerForm form;
    LoadFormFromResourceFile(form, path);
    // The rows follow the file, with a nested control straight after its container: CheckBox2
    // comes after GroupBox1 and before Panel1. Components() is one flat list, and the nesting
    // shows in Parent alone.
    const struct {
        const char* name;
        const char* className;
        const char* parent;
    } expected[] = {
        {"Label1", "TLabel", "Dialog"},       {"Edit1", "TEdit", "Dialog"},         {"Memo1", "TMemo", "Dialog"},
        {"Button1", "TButton", "Dialog"},     {"BitBtn1", "TBitBtn", "Dialog"},     {"CheckBox1", "TRzCheckBox", "Dialog"},
        {"Radio1", "TRzRadioButton", "Dialog"}, {"Radio2", "TRadioButton", "Dialog"}, {"ListBox1", "TListBox", "Dialog"},
        {"ComboBox1", "TComboBox", "Dialog"}, {"GroupBox1", "TGroupBox", "Dialog"}, {"CheckBox2", "TCheckBox", "GroupBox1"},
        {"Panel1", "TPanel", "Dialog"},       {"Image1", "TImage", "Panel1"},       {"Bevel1", "TBevel", "Dialog"},
        {"StaticText1", "TStaticText", "Dialog"}, {"ProgressBar1", "TProgressBar", "Dialog"}, {"Label2", "TLabel", "Dialog"},
    };
    // Checked first and fatally, because the loop uses the table's index on the form's list.
    ASSERT_EQ(std::size(expected), form.Components().size());
    for (size_t i = 0; i < std::size(expected); ++i) {
        auto* control = dynamic_cast<Control*>(form.Components()[i]);
        ASSERT_NE(nullptr, control);
        EXPECT_EQ(expected[i].name, control->Name());
        EXPECT_EQ(expected[i].className, control->ClassName());
        ASSERT_NE(nullptr, control->Parent()) << control->Name();
        // The form's name, Dialog, comes from the file too, as the code above never sets it.
        EXPECT_EQ(expected[i].parent, control->Parent()->Name());
        // The form owns nested controls as well: Image1 has Panel1 as its parent but the form as
        // its owner.
        EXPECT_EQ(&form, control->Owner());
    }
}

TEST_F(StoredDialog, PropertiesReadAsTheInspectorShowsThem) {
    HandlerForm form;
    LoadFormFromResourceFile(form, path);
    // The result is dereferenced without a check, so the name must be one that DialogText defines.
    // Returning the base type lets the table hold controls and the form side by side.
    auto c = [&](const char* name) -> Persistent& { return *form.FindComponent(name); };
    // Some rows expect a derived value, not the stored one. Image1 reads 4 by 3 instead of 50 by
    // 50 because of AutoSize. ComboBox1 stores no Text, but its ItemIndex of 1, counted from zero,
    // picks 'German'. Lines reads as a placeholder, so its content is compared further down.
    const struct {
        Persistent* object;
        const char* property;
        const char* text;
    } cases[] = {
        {&form, "Caption", "Stored dialog"},
        {&form, "ClientWidth", "400"},
        {&form, "BorderStyle", "bsDialog"},
        {&form, "Position", "poScreenCenter"},
        {&form, "OnShow", "FormShow"},
        {&c("Label1"), "ParentFont", "False"},
        {&c("Edit1"), "Text", "C:\\Program Files\\App"},
        {&c("Edit1"), "Hint", "TARGETDIR"},
        {&c("Edit1"), "Tag", "2"},
        {&c("Edit1"), "MaxLength", "260"},
        {&c("Edit1"), "OnChange", "Edit1Change"},
        {&c("Memo1"), "ReadOnly", "True"},
        {&c("Memo1"), "ScrollBars", "ssVertical"},
        {&c("Memo1"), "Lines", "(TStrings)"},
        {&c("Button1"), "Default", "True"},
        {&c("Button1"), "OnClick", "Button1Click"},
        {&c("BitBtn1"), "Kind", "bkOK"},
        {&c("BitBtn1"), "ModalResult", "1"},
        {&c("CheckBox1"), "Checked", "True"},
        {&c("CheckBox1"), "State", "cbChecked"},
        {&c("Radio1"), "Checked", "True"},
        {&c("ComboBox1"), "ItemIndex", "1"},
        {&c("ComboBox1"), "Text", "German"},
        {&c("ComboBox1"), "Style", "csDropDownList"},
        {&c("ListBox1"), "MultiSelect", "True"},
        {&c("Panel1"), "BevelOuter", "bvLowered"},
        {&c("Image1"), "Width", "4"},
        {&c("Image1"), "Height", "3"},
        {&c("Bevel1"), "Shape", "bsTopLine"},
        {&c("ProgressBar1"), "Position", "30"},
        {&c("ProgressBar1"), "Max", "50"},
        {&c("Label2"), "Caption", ""},
    };
    // The failure message casts the object to Component for its name, so each row must hold a
    // component. Fonts are not components and are checked separately below.
    for (const auto& k : cases)
        EXPECT_EQ(k.text, Text(*k.object, k.property)) << dynamic_cast<Component*>(k.object)->Name() << "." << k.property;

    auto& label = static_cast<Label&>(c("Label1"));
    EXPECT_EQ("[fsBold]", Text(label.GetFont(), "Style"));
    EXPECT_EQ("DEFAULT_CHARSET", Text(form.GetFont(), "Charset"));
    // The file gives Label1 no width, so a positive one must have been worked out from its caption
    // and font.
    EXPECT_GT(label.Width(), 0) << "auto-sized after loading";
    EXPECT_EQ((std::vector<std::string>{"first", "second"}), static_cast<Memo&>(c("Memo1")).Lines().Lines());
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), static_cast<ListBox&>(c("ListBox1")).Items().Lines());
    EXPECT_EQ(2, static_cast<BitBtn&>(c("BitBtn1")).Glyph().graphic()->width);
    // The stored Left still stands although Position is poScreenCenter: loading alone does not
    // centre the form.
    EXPECT_EQ(10, form.Left());
    EXPECT_EQ(400, form.ClientWidth());
    EXPECT_EQ(300, form.ClientHeight());
}

TEST_F(StoredDialog, EventsResolveToPublishedHandlersAndStayQuietWhileLoading) {
    HandlerForm form;
    LoadFormFromResourceFile(form, path);
    // Must come before the clicks and before any lookup with [], both of which add entries to the
    // map.
    EXPECT_TRUE(form.calls.empty()) << "events set before Checked or Text fired while loading";
    // Click runs the handler directly, so the form needs no window for this.
    static_cast<Button*>(form.FindComponent("Button1"))->Click();
    static_cast<Button*>(form.FindComponent("BitBtn1"))->Click();
    static_cast<Image*>(form.FindComponent("Image1"))->Click();
    // Button1 and BitBtn1 share one handler, hence two calls under one name. The list of senders
    // tells them apart.
    EXPECT_EQ(2, form.calls["Button1Click"]);
    EXPECT_EQ(1, form.calls["Image1Click"]);
    EXPECT_EQ((std::vector<std::string>{"Button1", "BitBtn1", "Image1"}), form.senders);
    // The value is BitBtn1's stored ModalResult of 1. Button1 stores none, and the later click on
    // the image leaves the result alone.
    EXPECT_EQ(mrOk, form.ModalResult()) << "a button with a modal result sets the form's";
}

TEST_F(StoredDialog, ClassesKnowTheirAncestors) {
    HandlerForm form;
    LoadFormFromResourceFile(form, path);
    // Names match regardless of case, as the twincontrol row shows. TRzCheckBox and TCheckBox both
    // descend from TCustomCheckBox without being each other's ancestor, even though one C++ class,
    // CheckBox, serves for both. Is must therefore go by the stored class and not by the C++ type.
    const struct {
        const char* component;
        const char* ancestor;
        bool is;
    } cases[] = {
        {"BitBtn1", "TButton", true},          {"BitBtn1", "TButtonControl", true}, {"BitBtn1", "twincontrol", true},
        {"CheckBox1", "TCustomCheckBox", true}, {"CheckBox1", "TCheckBox", false},  {"Radio1", "TRadioButton", false},
        {"Memo1", "TCustomEdit", true},        {"Memo1", "TEdit", false},           {"Label1", "TGraphicControl", true},
        {"Label1", "TWinControl", false},      {"Image1", "TControl", true},        {"Panel1", "TCustomPanel", true},
        {"ComboBox1", "TComponent", true},     {"ProgressBar1", "TPersistent", true},
    };
    for (const auto& k : cases) EXPECT_EQ(k.is, form.FindComponent(k.component)->Is(k.ancestor)) << k.component << " is " << k.ancestor;
    EXPECT_TRUE(form.Is("TCustomForm"));
}

TEST_F(StoredDialog, FailuresNameTheirCause) {
    // Each message is matched as a part of the whole text, so a row may stop at the property path
    // where the exact cause does not matter. A bad value, an unknown handler and a bad picture are
    // reported with component and property; an unknown class or a repeated name is reported by
    // that name.
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"object D: TForm\n  object X: TFooBar\n  end\nend\n", "Class TFooBar not found"},
        {"object D: TForm\n  object B: TButton\n    OnClick = NoSuchHandler\n  end\nend\n",
         "Error reading B.OnClick: Method 'NoSuchHandler' not found"},
        {"object D: TForm\n  object B: TButton\n    Width = 'wide'\n  end\nend\n", "Error reading B.Width: Invalid property value"},
        {"object D: TForm\n  object B: TButton\n    Default = 1\n  end\nend\n", "Error reading B.Default"},
        {"object D: TForm\n  object C: TComboBox\n    Style = csBogus\n  end\nend\n", "Error reading C.Style: Invalid property value 'csBogus'"},
        {"object D: TForm\n  object B: TButton\n  end\n  object B: TButton\n  end\nend\n", "A component named B already exists"},
        {"object D: TForm\n  object I: TImage\n    Picture.Data = {0754426974}\n  end\nend\n", "Error reading I.Picture.Data"},
    };
    int n = 0;
    for (const auto& k : cases) {
        std::string file = uitest::WriteDialogFile(folder.path(), "bad" + std::to_string(n++), k.text);
        // The form must be new for each case: the name B recurs in several of them, and in a
        // shared form the second B would fail as a duplicate before its own error was reached.
        HandlerForm form;
        try {
            LoadFormFromResourceFile(form, file);
            // Does not end the test, so one wrongly accepted dialog does not hide the results of
            // the others.
            ADD_FAILURE() << k.text << " was accepted";
        } catch (const UiError& error) {
            EXPECT_NE(std::string::npos, std::string(error.what()).find(k.message)) << error.what();
        }
    }
}

TEST(Inspector, PropertyTextsRoundTrip) {
    // Nothing is registered here, because the controls come from their constructors and are not
    // looked up by class name.
    Form form;
    auto* edit = new Edit(&form);
    auto* label = new Label(&form);
    // The class passed in makes this a TRzCheckBox, although the C++ type is CheckBox.
    auto* check = new CheckBox(CheckBox::RzCheckBoxClass(), &form);
    // The in text may be loose, but the out text has one fixed form. "$10" is hexadecimal and
    // reads back as 16, spaces around a number or a set member are dropped, and names regain their
    // usual case. A number with a known name reads as that name: 255 is clRed, since a Windows
    // colour keeps red in its lowest byte, and charset 0 is ANSI_CHARSET.
    const struct {
        Persistent* object;
        const char* property;
        const char* in;
        const char* out;
    } cases[] = {
        {edit, "MaxLength", "2147483647", "2147483647"},
        {edit, "MaxLength", "$10", "16"},
        {edit, "MaxLength", " -3 ", "-3"},
        {edit, "Enabled", "false", "False"},
        {edit, "Enabled", "TRUE", "True"},
        {edit, "PasswordChar", "*", "*"},
        {edit, "PasswordChar", "#0", "#0"},
        {edit, "Color", "clRed", "clRed"},
        {edit, "Color", "255", "clRed"},
        {edit, "Color", "$00123456", "$00123456"},
        {edit, "Color", "clbtnface", "clBtnFace"},
        {edit, "Text", "1.2.3", "1.2.3"},
        {edit, "Hint", "", ""},
        {label, "Alignment", "taCenter", "taCenter"},
        {label, "WordWrap", "True", "True"},
        {&label->GetFont(), "Style", "[fsBold,fsUnderline]", "[fsBold,fsUnderline]"},
        {&label->GetFont(), "Style", "[ fsItalic ]", "[fsItalic]"},
        {&label->GetFont(), "Style", "[]", "[]"},
        {&label->GetFont(), "Charset", "RUSSIAN_CHARSET", "RUSSIAN_CHARSET"},
        {&label->GetFont(), "Charset", "0", "ANSI_CHARSET"},
        {&label->GetFont(), "Size", "10", "10"},
        {check, "State", "cbGrayed", "cbGrayed"},
        {check, "Checked", "True", "True"},
    };
    // The rows run in order on the same three objects, so each property keeps the value of its
    // last row. The height check after the loop relies on this.
    for (const auto& k : cases) {
        const PropInfo* info = FindProperty(*k.object, k.property);
        ASSERT_NE(nullptr, info) << k.property;
        SetPropertyText(*k.object, *info, k.in);
        EXPECT_EQ(k.out, GetPropertyText(*k.object, *info)) << k.property << " = " << k.in;
    }
    // Size 10 was set last: 10 * 96 / 72 is 13.3, rounded to 13. The minus sign is the Windows
    // convention for a height measured on the characters and not on the whole line.
    EXPECT_EQ(-13, label->GetFont().Height()) << "10 points at 96 pixels per inch";
}

TEST(Inspector, ValuesAPropertyCannotTakeRaiseItsConversionError) {
    Form form;
    auto* button = new Button(&form);
    auto* label = new Label(&form);
    // "99999999999" is made of digits but does not fit in 32 bits, and empty text is an error
    // rather than zero. One unknown member spoils a whole set, even beside a valid fsBold. Font
    // refuses any plain name because it holds an object, and the form publishes no handlers, so
    // 'Missing' cannot be resolved.
    const struct {
        Persistent* object;
        const char* property;
        const char* text;
        const char* message;
    } cases[] = {
        {button, "Width", "abc", "'abc' is not a valid integer value"},
        {button, "Width", "99999999999", "not a valid integer value"},
        {button, "Width", "", "not a valid integer value"},
        {button, "Enabled", "yes", "Invalid property value"},
        {label, "Alignment", "taMiddle", "Invalid property value"},
        {&label->GetFont(), "Style", "[fsBold,fsBogus]", "Invalid property value"},
        {button, "Font", "Arial", "Invalid property value"},
        {button, "OnClick", "Missing", "Method 'Missing' not found"},
    };
    for (const auto& k : cases) {
        const PropInfo* info = FindProperty(*k.object, k.property);
        ASSERT_NE(nullptr, info);
        try {
            SetPropertyText(*k.object, *info, k.text);
            ADD_FAILURE() << k.property << " took " << k.text;
        } catch (const UiError& error) {
            // Messages that quote the value and those that do not are both matched by a part of
            // their text.
            EXPECT_NE(std::string::npos, std::string(error.what()).find(k.message)) << error.what();
        }
    }
}

TEST(Inspector, PublishedPropertiesComeInAFixedOrderAndMatchIgnoringCase) {
    Form form;
    // Declared after the form, so it is destroyed first, while its owner still exists.
    Button button(&form);
    std::vector<std::string> names;
    for (const PropInfo* p : PublishedProperties(button)) names.push_back(p->name);
    // The whole list is compared, so publishing another property for buttons, or for anything they
    // inherit from, means adding it here in its place. Inherited properties come first and the
    // button's own, from Cancel on, come last.
    EXPECT_EQ((std::vector<std::string>{"Name", "Tag", "Left", "Top", "Width", "Height", "Color", "Enabled", "Font", "Hint",
                                        "ParentColor", "ParentFont", "ShowHint", "Visible", "TabOrder", "TabStop", "Cancel",
                                        "Caption", "Default", "ModalResult", "OnClick"}),
              names);
    // The pointers are compared, so both spellings must find the very same entry and not just an
    // equal one.
    EXPECT_EQ(FindProperty(button, "Caption"), FindProperty(button, "cAPTION"));
    // An unknown name gives null and no exception, which is why callers check the result before
    // using it.
    EXPECT_EQ(nullptr, FindProperty(button, "Items"));
}

TEST(LoadedStep, ValuesThatDependOnOthersKeepTheirDesignedMeaning) {
    RegisterStandardControls();
    TempFolder folder{"order"};
    // The authoring tool writes ItemIndex and Text before the items they refer to.
    std::string path = uitest::WriteDialogFile(
        folder.path(), "order",
        "object D: TForm\n"
        "  object Picked: TComboBox\n    Style = csDropDownList\n    ItemIndex = 2\n    Text = 'Gamma'\n"
        "    Items.Strings = (\n      'Alpha'\n      'Beta'\n      'Gamma')\n  end\n"
        "  object Typed: TComboBox\n    Text = 'Beta'\n    Items.Strings = (\n      'Alpha'\n      'Beta')\n  end\n"
        "  object Free: TComboBox\n    Text = 'Something else'\n    Items.Strings = (\n      'Alpha')\n  end\n"
        "  object List: TListBox\n    ItemIndex = 1\n    Items.Strings = (\n      'a'\n      'b')\n  end\n"
        "end\n");
    // A plain form will do, as this dialog names no events.
    Form form;
    LoadFormFromResourceFile(form, path);
    auto& picked = *static_cast<ComboBox*>(form.FindComponent("Picked"));
    auto& typed = *static_cast<ComboBox*>(form.FindComponent("Typed"));
    auto& free = *static_cast<ComboBox*>(form.FindComponent("Free"));
    // When ItemIndex 2 is read the list is still empty. The index has to be kept until the items
    // arrive, or the selection would be lost.
    EXPECT_EQ(2, picked.ItemIndex());
    EXPECT_EQ("Gamma", picked.Text());
    // Typed stores no index. Its text 'Beta' equals the second item, so the index becomes 1.
    EXPECT_EQ(1, typed.ItemIndex());
    EXPECT_EQ("Beta", typed.Text());
    // No item matches this text, so nothing is selected, and the text must survive the matching.
    EXPECT_EQ(-1, free.ItemIndex());
    EXPECT_EQ("Something else", free.Text());
    EXPECT_EQ(1, static_cast<ListBox*>(form.FindComponent("List"))->ItemIndex());
    form.Show();
    // Asks the combo box window itself and not the object, so it fails if the selection was kept
    // in the object but not passed on when the window was made. That is why the form is shown
    // first.
    EXPECT_EQ(2, SendMessageA(picked.Handle(), CB_GETCURSEL, 0, 0)) << "the window shows the designed selection";
}

TEST(LoadedStep, FormsStoredAtAnotherDpiAreScaledToTheScreen) {
    RegisterStandardControls();
    TempFolder folder{"dpi"};
    // A null window stands for the whole screen. Each GetDC needs its ReleaseDC, done here as soon
    // as the value is read.
    HDC screen = GetDC(nullptr);
    int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    // Stored at one and a half times the screen's DPI: everything shrinks to two thirds.
    int stored = dpi * 3 / 2;
    // Both runs store the same numbers and differ in Scaled alone, so the second shows that a form
    // may keep its stored size despite the other DPI.
    for (bool scaled : {true, false}) {
        std::string path = uitest::WriteDialogFile(
            folder.path(), scaled ? "scaled" : "fixed",
            "object D: TForm\n  ClientHeight = 300\n  ClientWidth = 600\n  Font.Height = -18\n"
            "  PixelsPerInch = " + std::to_string(stored) + "\n  Scaled = " + (scaled ? "True" : "False") + "\n"
            "  object P: TPanel\n    Left = 30\n    Top = 60\n    Width = 300\n    Height = 150\n"
            "    object E: TEdit\n      Left = 15\n      Top = 9\n      Width = 150\n      Height = 24\n"
            "      ParentFont = False\n      Font.Height = -24\n    end\n  end\nend\n");
        Form form;
        LoadFormFromResourceFile(form, path);
        auto& panel = *static_cast<Control*>(form.FindComponent("P"));
        auto& edit = *static_cast<Control*>(form.FindComponent("E"));
        // The expected value: two thirds when scaled, unchanged otherwise. On a 96 DPI screen the
        // form is stored at 144, so 600 becomes 400 and 15 becomes 10. The lengths in the dialog
        // are multiples of 3, which makes the division exact; keep to that when changing them, or
        // rounding will decide the result.
        auto at = [&](int v) { return scaled ? v * 2 / 3 : v; };
        EXPECT_EQ(at(600), form.ClientWidth()) << scaled;
        EXPECT_EQ(at(300), form.ClientHeight()) << scaled;
        EXPECT_EQ((std::vector<int>{at(30), at(60), at(300), at(150)}),
                  (std::vector<int>{panel.Left(), panel.Top(), panel.Width(), panel.Height()})) << scaled;
        // The edit's position is relative to the panel, so it shrinks by the same factor, once,
        // and not again because its parent shrank.
        EXPECT_EQ((std::vector<int>{at(15), at(9), at(150), at(24)}),
                  (std::vector<int>{edit.Left(), edit.Top(), edit.Width(), edit.Height()})) << scaled;
        EXPECT_EQ(at(-18), form.GetFont().Height()) << scaled;
        // With ParentFont off the edit has a font of its own, which has to be scaled separately:
        // -24 becomes -16.
        EXPECT_EQ(at(-24), edit.GetFont().Height()) << scaled;
        // The panel stores no font and takes the form's. Scaled once, -18 gives -12; scaling the
        // inherited font a second time would give -8.
        EXPECT_EQ(at(-18), panel.GetFont().Height()) << "a parent font follows its parent";
        // After scaling the form reports the screen's DPI, which its sizes now match. Unscaled, it
        // keeps the stored number.
        EXPECT_EQ(scaled ? dpi : stored, form.PixelsPerInch()) << scaled;
    }
}
