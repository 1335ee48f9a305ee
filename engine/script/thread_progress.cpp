#include "script/thread_progress.h"

#include "script/script_globals.h"
#include "script/variables.h"

#include <windows.h>

void SetThreadProgress(const std::string& text, int64_t position, int64_t max, int64_t min) {
    TVariableManager& variables = GlobalVariables();
    if (text != "$IGNORE$") variables.SetValue("QORN_thProgressText", text);
    if (position != -1) {
        variables.SetValue("QORN_thProgress", std::to_string(position));
        variables.SetValue("QORN_thMax", std::to_string(max));
        variables.SetValue("QORN_thMin", std::to_string(min));
    }
    variables.SetValue("QORN_LastDelegateTick", std::to_string(GetTickCount()));
}
