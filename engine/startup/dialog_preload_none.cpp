// Stand-in until the dialog runtime exists: nothing is loaded ahead of the run.
#include "startup/dialog_preload.h"

void PreloadInitDialogs(const std::string&) {}
void PreloadDialog(const std::string&, const std::string&) {}
