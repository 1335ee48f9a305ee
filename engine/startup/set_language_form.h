// The language choice: a small modal form with the English names of the offered languages.
#pragma once

#include "ui/controls/graphic_controls.h"
#include "ui/controls/item_lists.h"
#include "ui/controls/labels.h"
#include "ui/form.h"

class TSetLanguage : public ui::Form {
public:
    TSetLanguage();
    static const ui::ClassInfo& StaticClass();

    ui::Label* Label1;
    ui::Image* Image1; // Windows XP and later
    ui::Image* Image2; // earlier systems
    ui::ComboBox* LangCombo;
    ui::BitBtn* BitBtn1; // OK
    ui::BitBtn* BitBtn2; // Cancel

private:
    void FormCreate();
    void FormShow();
};
