// The icon pair of the start-up and language forms: one look for Windows XP and later, one for earlier
// systems; exactly one of the two images is visible.
#pragma once

#include "ui/controls/graphic_controls.h"

// Loads both icons and shows the one that fits the running system (the OS identity in force).
void ShowVersionIcon(ui::Image& xpAndLater, ui::Image& earlier);
