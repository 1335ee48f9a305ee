// The control classes that stored dialogs may name.
#pragma once

namespace ui {

// Registers the classes for stored forms to name; done once.
void RegisterStandardControls();

} // namespace ui
