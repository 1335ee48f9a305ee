/*
 * Hands the class record of every control in its list, along with the image list and menu classes,
 * to the component registry, so that a stored form can name them. Each StaticClass call returns a
 * reference to a record, and the loop passes these on one by one in the listed order. The
 * registration has to run before a stored form that names one of these classes is loaded. A new
 * control class needs its header included here and its record added to the list.
 */
#include "ui/controls/dialog_classes.h"

#include "ui/controls/animate.h"
#include "ui/controls/bitmap_button.h"
#include "ui/controls/buttons.h"
#include "ui/controls/check_list_box.h"
#include "ui/controls/checks.h"
#include "ui/controls/containers.h"
#include "ui/controls/drawn_controls.h"
#include "ui/controls/edits.h"
#include "ui/controls/file_lists.h"
#include "ui/controls/form_shape.h"
#include "ui/controls/graphic_controls.h"
#include "ui/controls/image_lists.h"
#include "ui/controls/item_lists.h"
#include "ui/controls/labels.h"
#include "ui/controls/mask_edit.h"
#include "ui/controls/page_controls.h"
#include "ui/controls/flash_frame.h"
#include "ui/controls/vista_glass.h"
#include "ui/controls/popup_menus.h"
#include "ui/controls/range_controls.h"
#include "ui/controls/rich_edit.h"
#include "ui/controls/shell_views.h"
#include "ui/controls/tree_view.h"
#include "ui/html/html_viewer.h"

namespace ui {

// CheckBox and RadioButton each appear twice, because each has two class records to register: the
// Rz one among the form's own controls and the plain one after them.
void RegisterStandardControls() {
    // The initialiser of a function's static variable runs on the first call only, even if several
    // threads arrive together, so repeated calls register nothing twice.
    static bool done = [] {
        // In the order of the dialog form's own list; the plain check box and radio button and the
        // shared components (image lists, menus) follow it.
        for (const ClassInfo* info :
             {&Label::StaticClass(), &Edit::StaticClass(), &Memo::StaticClass(), &Button::StaticClass(),
              &CheckBox::RzCheckBoxClass(), &RadioButton::RzRadioButtonClass(), &ListBox::StaticClass(),
              &ComboBox::StaticClass(), &GroupBox::StaticClass(), &Panel::StaticClass(), &BitBtn::StaticClass(),
              &SpeedButton::StaticClass(), &MaskEdit::StaticClass(), &Image::StaticClass(), &Shape::StaticClass(),
              &Bevel::StaticClass(), &StaticText::StaticClass(), &Gauge::StaticClass(), &PageControl::StaticClass(),
              &TabSheet::StaticClass(), &RichEdit::StaticClass(), &TrackBar::StaticClass(), &ProgressBar::StaticClass(),
              &UpDown::StaticClass(), &Animate::StaticClass(), &CheckListBox::StaticClass(), &TreeView::StaticClass(),
              &HTMLViewer::StaticClass(), &FileListBox::StaticClass(), &DirectoryListBox::StaticClass(),
              &DriveComboBox::StaticClass(), &FilterComboBox::StaticClass(), &ShellTree::StaticClass(),
              &ShellList::StaticClass(), &ShellCombo::StaticClass(), &FlashFrame::StaticClass(),
              &RzFormShape::StaticClass(), &RzBmpButton::StaticClass(), &VistaGlass::StaticClass(),
              &CheckBox::CheckBoxClass(), &RadioButton::StaticClass(), &ImageList::StaticClass(),
              &PopupMenu::StaticClass(), &MenuItem::StaticClass()})
            RegisterComponentClass(*info);
        return true;
    }();
    (void)done;
}

} // namespace ui
