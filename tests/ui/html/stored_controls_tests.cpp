// The viewer and the masked edit as dialog files store them: read by the form loader from a file made
// by the dialog-file writer, every published property round-tripping through its text form.
#include "ui/controls/mask_edit.h"
#include "ui/form.h"
#include "ui/form_loader.h"
#include "ui/html/html_viewer.h"

#include "test_support.h"
#include "ui_fixtures.h"

#include <gtest/gtest.h>

#include <map>

using namespace ui;
using kvt::test::TempFolder;

namespace {

// The names must be published before the dialog is loaded, since the stored dialog refers to its
// handlers by them. An entry in calls appears when a handler runs, so an empty map proves that
// none did.
struct DialogForm : Form {
    std::map<std::string, int> calls;
    DialogForm() {
        for (const char* name : {"MaskEdit1Change", "MaskEdit1KeyUp", "htmlLite1HotSpotClick", "htmlLite1MetaRefresh"})
            PublishHandler(name, [this, name](Component*, EventArgs&) { ++calls[name]; });
    }
};

// The serial is stored in lower case, and the mask's > has to raise it during loading. MaxLength
// 17 matches the mask: three groups of five and two dashes, which the 1 keeps in the value.
const char* const DialogText =
    "object Dialog: TForm\n"
    "  Caption = 'Stored'\n  ClientHeight = 300\n  ClientWidth = 400\n"
    "  object MaskEdit1: TMaskEdit\n    Left = 8\n    Top = 8\n    Width = 121\n    Height = 21\n"
    "    EditMask = '>AAAAA-AAAAA-AAAAA;1;_'\n    MaxLength = 17\n    TabOrder = 0\n    Text = 'abcde-fghij-klmno'\n"
    "    Hint = 'SERIAL'\n    OnChange = MaskEdit1Change\n    OnKeyUp = MaskEdit1KeyUp\n  end\n"
    "  object htmlLite1: THTMLViewer\n    Left = 8\n    Top = 40\n    Width = 380\n    Height = 250\n    Tag = 1\n"
    "    OnHotSpotClick = htmlLite1HotSpotClick\n    OnMetaRefresh = htmlLite1MetaRefresh\n    TabOrder = 1\n"
    "    BorderStyle = htSingle\n    CharSet = DEFAULT_CHARSET\n    DefFontName = 'Tahoma'\n    DefPreFontName = 'Courier New'\n"
    "    DefFontSize = 8\n    DefFontColor = clWindowText\n    DefHotSpotColor = clBlue\n    DefBackground = clWindow\n"
    "    HistoryMaxCount = 0\n    ImageCacheCount = 5\n    NoSelect = False\n    ScrollBars = ssVertical\n"
    "    ViewImages = True\n    htOptions = [htOverLinksActive]\n    MarginHeight = 8\n    MarginWidth = 8\n"
    "    PrintMarginLeft = 2.000000000000000000\n    PrintScale = 1.000000000000000000\n  end\n"
    "end\n";

} // namespace

TEST(StoredControls, ViewerAndMaskedEditLoadFromADialogFile) {
    // Both classes are registered before the load, so that the loader can create components from
    // the class names in the file.
    RegisterComponentClass(MaskEdit::StaticClass());
    RegisterComponentClass(HTMLViewer::StaticClass());
    TempFolder folder("kvthtml");
    std::string path = uitest::WriteDialogFile(folder.path(), "stored", DialogText);
    DialogForm form;
    LoadFormFromResourceFile(form, path);
    // The cast gives null for a missing component and for one of another class, so the assertion
    // below covers both.
    auto* edit = dynamic_cast<MaskEdit*>(form.FindComponent("MaskEdit1"));
    auto* viewer = dynamic_cast<HTMLViewer*>(form.FindComponent("htmlLite1"));
    ASSERT_TRUE(edit && viewer);
    EXPECT_EQ("ABCDE-FGHIJ-KLMNO", edit->Text());
    EXPECT_EQ("SERIAL", edit->Hint());
    EXPECT_EQ("MaskEdit1KeyUp", edit->onKeyUp.handlerName);
    EXPECT_EQ("htmlLite1MetaRefresh", viewer->onMetaRefresh.handlerName);
    EXPECT_EQ("Tahoma", viewer->DefFontName());
    EXPECT_EQ(htOverLinksActive, viewer->Options());
    // The dialog's Text was set while OnChange was named, yet nothing fired. This check has to
    // come before calls is read with [], which would itself add an entry.
    EXPECT_TRUE(form.calls.empty()) << "no event while the dialog loads";

    // Both pointers are cast to Component so that the braced list has a single element type.
    for (Component* component : {static_cast<Component*>(edit), static_cast<Component*>(viewer)}) {
        for (const PropInfo* property : PublishedProperties(*component)) {
            // Object properties are left out. The others get back the very text just read from
            // them, so this checks that the text form is stable, not what the values are.
            if (property->kind == PropKind::Object) continue;
            std::string text = GetPropertyText(*component, *property);
            SetPropertyText(*component, *property, text);
            EXPECT_EQ(text, GetPropertyText(*component, *property)) << component->Name() << "." << property->name;
        }
    }
    // Checked again after the loop, because writing one property back, such as EditMask, could
    // disturb another that was already compared.
    EXPECT_EQ("ABCDE-FGHIJ-KLMNO", edit->Text());
    EXPECT_TRUE(form.calls.empty()) << "setting the values they hold changes nothing";

    form.Show();
    // The same handler fires once loading is over, which shows that the silence above was not due
    // to an unconnected event.
    viewer->LoadFromString("<meta http-equiv=refresh content=\"2;url=next.htm\"><p>Index</p>");
    EXPECT_EQ(1, form.calls["htmlLite1MetaRefresh"]);
}
