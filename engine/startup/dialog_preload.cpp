// The start-up hands the dialog preloading to the dialog runtime.
#include "startup/dialog_preload.h"

#include "dialogs/dialog_runtime.h"

void PreloadInitDialogs(const std::string& supportFolder) { dialogs::InitDialogs(supportFolder); }

void PreloadDialog(const std::string& key, const std::string& dialogFile) { dialogs::LoadDialog(key, dialogFile); }
