/*
 * Passes progress from workers to the main thread through named variables in the global store,
 * with numbers kept as decimal text. A report stamps the tick count first, then resolves the
 * markers and writes only the parts it does not keep.
 */
#include "script/thread_progress.h"

#include "base/integer_text.h"
#include "script/script_globals.h"
#include "script/variables.h"

#include <windows.h>

namespace {

int64_t StoredNumber(TVariableManager& variables, const char* name) {
    return TextToInt64(variables.GetValue(name)).value_or(0);
}

} // namespace

StoredProgress ReadStoredProgress() {
    TVariableManager& variables = GlobalVariables();
    StoredProgress stored;
    stored.text = variables.GetValue("QORN_thProgressText");
    stored.position = StoredNumber(variables, "QORN_thProgress");
    stored.max = StoredNumber(variables, "QORN_thMax");
    stored.min = StoredNumber(variables, "QORN_thMin");
    return stored;
}

void SetThreadProgress(const std::string& text, int64_t position, int64_t max, int64_t min) {
    TVariableManager& variables = GlobalVariables();
    // First, so that a report proves the worker alive even when what follows fails.
    variables.SetValue("QORN_LastDelegateTick", std::to_string(static_cast<unsigned long>(GetTickCount())));
    std::string reportText = text;
    // The caller's numbers are dropped here: with 40 of 100 stored, a call passing position 0
    // still writes 40 and 100.
    if (text == kProgressStoredMarker) {
        StoredProgress stored = ReadStoredProgress();
        reportText = stored.text;
        position = stored.position;
        max = stored.max;
        min = stored.min;
    }
    // Tested after the stored values are loaded, so a stored -1 also skips the three writes, max
    // and min included.
    if (position != -1) {
        variables.SetValue("QORN_thMax", std::to_string(max));
        variables.SetValue("QORN_thMin", std::to_string(min));
        variables.SetValue("QORN_thProgress", std::to_string(position));
    }
    if (reportText != kProgressKeepTextMarker) variables.SetValue("QORN_thProgressText", reportText);
}
