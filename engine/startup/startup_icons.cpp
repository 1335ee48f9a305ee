#include "startup/startup_icons.h"

#include "base/os_identity.h"

bool IsWindowsXPOrLaterVersion(uint32_t major, uint32_t minor) { return major > 5 || (major == 5 && minor != 0); }

void ShowVersionIcon(ui::Image& xpAndLater, ui::Image& earlier) {
    xpAndLater.GetPicture().SetGraphic(ui::GraphicFromIcon(LoadIcon(nullptr, IDI_WINLOGO)));
    earlier.GetPicture().SetGraphic(ui::GraphicFromIcon(LoadIcon(nullptr, IDI_APPLICATION)));
    bool modern = IsWindowsXPOrLaterVersion(CurrentOs().major, CurrentOs().minor);
    xpAndLater.SetVisible(modern);
    earlier.SetVisible(!modern);
}
