#include "ui/controls/dialog_classes.h"

#include "ui/controls/buttons.h"
#include "ui/controls/check_list_box.h"
#include "ui/controls/checks.h"
#include "ui/controls/containers.h"
#include "ui/controls/edits.h"
#include "ui/controls/file_lists.h"
#include "ui/controls/graphic_controls.h"
#include "ui/controls/item_lists.h"
#include "ui/controls/labels.h"
#include "ui/controls/mask_edit.h"
#include "ui/controls/range_controls.h"
#include "ui/controls/shell_views.h"
#include "ui/controls/tree_view.h"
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
              &MaskEdit::StaticClass(), &CheckListBox::StaticClass(), &TreeView::StaticClass(),
              &HTMLViewer::StaticClass(), &FileListBox::StaticClass(), &DirectoryListBox::StaticClass(),
              &DriveComboBox::StaticClass(), &FilterComboBox::StaticClass(), &ShellTree::StaticClass(),
              &ShellList::StaticClass(), &ShellCombo::StaticClass()})
            RegisterComponentClass(*info);
        return true;
    }();
    (void)done;
}

} // namespace ui
