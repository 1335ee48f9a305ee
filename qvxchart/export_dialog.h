// The chart export dialog (template 102): the user assigns report fields to the
// Categories and Values lists and ends with Export, Close or Cancel.
#pragma once

#include "export_settings.h"

#include <windows.h>

#include <string>

namespace qvx {

struct ExportDialogGlobals {
    ExportSettings* ActiveExportSettings = nullptr;
    std::string HelpFilePath;
};
ExportDialogGlobals& ExportDialog();

// Runs the dialog modally; with RuntimeFlag set it exports by itself once it is set up.
INT_PTR RunExportDialog(HWND parent, ExportSettings& settings);

// Adds the selected row of the Fields list to Categories, Values or Rows, keeping the list rules.
void AddSelectedFieldToList(HWND dialog, int targetId);

} // namespace qvx
