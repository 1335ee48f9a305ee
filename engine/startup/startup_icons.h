// The icon pair of the start-up and language forms: one look for Windows XP and later, one for earlier
// systems; exactly one of the two images is visible.
#pragma once

#include "ui/controls/graphic_controls.h"

// True on Windows XP and later: major version above 5, or 5 with a minor version other than 0.
bool IsWindowsXPOrLaterVersion(uint32_t major, uint32_t minor);

// Loads both icons and shows the one that fits the running system (the OS identity in force).
void ShowVersionIcon(ui::Image& xpAndLater, ui::Image& earlier);
