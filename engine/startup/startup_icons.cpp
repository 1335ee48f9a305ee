/*
 * Loads two stock Windows icons into the image pair and shows just the one that matches the
 * reported system version.
 */
#include "startup/startup_icons.h"

#include "base/os_identity.h"

void ShowVersionIcon(ui::Image& xpAndLater, ui::Image& earlier) {
    xpAndLater.GetPicture().SetGraphic(ui::GraphicFromIcon(LoadIcon(nullptr, IDI_WINLOGO)));
    earlier.GetPicture().SetGraphic(ui::GraphicFromIcon(LoadIcon(nullptr, IDI_APPLICATION)));
    const bool modern = IsWindowsXPOrLater();
    xpAndLater.SetVisible(modern);
    earlier.SetVisible(!modern);
}
