/*
 * Builds the modal language form in code and runs it for a single choice. The constructor creates
 * the controls and binds the create and show handlers before it calls DoCreate, so the icon is
 * picked during construction while the captions are read from the message table when the form is
 * shown. ShowSetLanguage owns the form for one call: it fills the list, preselects an item, waits
 * for the modal result and hands back the picked text.
 */
#include "startup/set_language_form.h"

#include "base/message_table.h"
#include "startup/startup_forms.h"
#include "startup/startup_icons.h"

#include <memory>

const ui::ClassInfo& TSetLanguage::StaticClass() {
    static const ui::ClassInfo info{"TSetLanguage", &ui::Form::StaticClass(), {}, {}};
    return info;
}

TSetLanguage::TSetLanguage() : ui::Form(StaticClass(), nullptr) {
    SetName("SetLanguage");
    SetBorderStyle(ui::FormBorderStyle::Dialog);
    SetClientWidth(241);
    SetClientHeight(127);
    SetPosition(ui::FormPosition::ScreenCenter);
    GetFont().SetName("Tahoma");
    GetFont().SetHeight(-11);

    Label1 = new ui::Label(this);
    Label1->SetName("Label1");
    Label1->SetParent(this);
    Label1->SetAutoSize(false);
    Label1->SetWordWrap(true);
    Label1->SetBounds(56, 16, 169, 33);

    Image1 = new ui::Image(this);
    Image1->SetName("Image1");
    Image1->SetParent(this);
    Image1->SetBounds(16, 16, 32, 32);
    Image1->SetAutoSize(true);

    // Takes the same rectangle as Image1, which works because ShowVersionIcon leaves just one of
    // the two visible.
    Image2 = new ui::Image(this);
    Image2->SetName("Image2");
    Image2->SetParent(this);
    Image2->SetBounds(16, 16, 32, 32);
    Image2->SetAutoSize(true);

    LangCombo = new ui::ComboBox(this);
    LangCombo->SetName("LangCombo");
    LangCombo->SetParent(this);
    LangCombo->SetStyle(ui::ComboStyle::DropDownList);
    LangCombo->SetBounds(56, 56, 169, 21);

    BitBtn1 = new ui::BitBtn(this);
    BitBtn1->SetName("BitBtn1");
    BitBtn1->SetParent(this);
    BitBtn1->SetBounds(72, 88, 75, 25);
    BitBtn1->SetDefault(true);
    BitBtn1->SetModalResult(ui::mrOk);

    BitBtn2 = new ui::BitBtn(this);
    BitBtn2->SetName("BitBtn2");
    BitBtn2->SetParent(this);
    BitBtn2->SetBounds(152, 88, 75, 25);
    BitBtn2->SetCancel(true);
    BitBtn2->SetModalResult(ui::mrCancel);

    LangCombo->SetTabOrder(0);
    BitBtn1->SetTabOrder(1);
    BitBtn2->SetTabOrder(2);

    // Handlers are published first because ResolveEvent finds them by name, and DoCreate comes
    // last because FormCreate needs both images to exist.
    PublishHandler("FormCreate", [this](ui::Component*, ui::EventArgs&) { FormCreate(); });
    PublishHandler("FormShow", [this](ui::Component*, ui::EventArgs&) { FormShow(); });
    onCreate = ResolveEvent("FormCreate");
    onShow = ResolveEvent("FormShow");
    DoCreate();
}

void TSetLanguage::FormCreate() { ShowVersionIcon(*Image1, *Image2); }

void TSetLanguage::FormShow() {
    SetCaption(SetupMessages[90]);
    Label1->SetCaption(SetupMessages[91]);
    BitBtn1->SetCaption(SetupMessages[81]);
    BitBtn2->SetCaption(SetupMessages[82]);
}

int ShowSetLanguage(const std::vector<std::string>& languages, int selected, std::string& chosen) {
    auto form = std::make_unique<TSetLanguage>();
    form->LangCombo->Items().SetLines(languages);
    form->LangCombo->SetItemIndex(selected);
    int result = form->ShowModal();
    // Any result other than mrOk empties the text, so a cancelled choice cannot be taken for a
    // selection.
    chosen = result == ui::mrOk ? form->LangCombo->Text() : "";
    return result;
}
