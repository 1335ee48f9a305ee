#include "ui/controls/dialog_classes.h"

#include "ui/controls/buttons.h"
#include "ui/controls/checks.h"
#include "ui/controls/containers.h"
#include "ui/controls/edits.h"
#include "ui/controls/graphic_controls.h"
#include "ui/controls/item_lists.h"
#include "ui/controls/labels.h"
#include "ui/controls/mask_edit.h"
#include "ui/controls/range_controls.h"
#include "ui/html/html_viewer.h"

namespace ui {

void RegisterStandardControls() {
    static bool done = [] {
        for (const ClassInfo* info :
             {&Label::StaticClass(), &Edit::StaticClass(), &Memo::StaticClass(), &Button::StaticClass(),
              &CheckBox::CheckBoxClass(), &CheckBox::RzCheckBoxClass(), &RadioButton::StaticClass(),
              &RadioButton::RzRadioButtonClass(), &ListBox::StaticClass(), &ComboBox::StaticClass(),
              &GroupBox::StaticClass(), &Panel::StaticClass(), &BitBtn::StaticClass(), &Image::StaticClass(),
              &Bevel::StaticClass(), &StaticText::StaticClass(), &ProgressBar::StaticClass(),
              &MaskEdit::StaticClass(), &HTMLViewer::StaticClass()})
            RegisterComponentClass(*info);
        return true;
    }();
    (void)done;
}

} // namespace ui
