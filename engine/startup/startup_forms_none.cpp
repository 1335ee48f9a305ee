// Stand-in until the start-up forms exist: a run behaves as if they were never made.
#include "startup/startup_forms.h"

void ShowStartupForms(const std::string&) {}
void StartStartupProgress(int) {}
void AdvanceStartupProgress() {}
void HideStartupForms() {}
HWND StartupFormWindow() { return nullptr; }
