// The About box of the wizard (the system menu's About item and the taskbar thumbnail's button) and the
// dedication form that follows it.
#pragma once

#include "ui/form.h"

#include <windows.h>

namespace ui {
class Image;
class Label;
} // namespace ui

namespace dialogs {

// The dedication: two pictures and two labels, nothing to do but read it and close it.
class TTaviro : public ui::Form {
public:
    TTaviro();
    ui::Image *Image1, *Image2;
    ui::Label *Label1, *Label2;
};

// The information box owned by `owner`, then the dedication form, modal; the taskbar button shows the
// paused state while they are up.
void ShowAboutBox(HWND owner);

} // namespace dialogs
