// The command line with which the host starts its chart program, and the data file it writes for it.
#pragma once

#include "export_settings.h"

#include <windows.h>

namespace qvx {

// Reserves an unused temporary file name for the host to create; a name with blanks is handed in its
// short form so that it stays one token of the command line. False, with the name empty, when the
// temporary folder gives no name (missing, or its names used up).
bool ReserveDataFileName(ExportSettingsRecord& record);
// Sets DataFileName and CommandLine from the record and the dialog's place on the screen. False, with
// both empty, when no data file name could be reserved.
bool BuildExportCommandLine(HWND dialog, ExportSettingsRecord& record);

} // namespace qvx
