// The start-up forms shown while the engine prepares a run: the progress form and, when "setup.bmp" lies
// beside the executable, the splash picture. The program block drives them through these calls only.
#pragma once

#include <windows.h>

#include <string>

// Creates and shows the forms (the splash only when exeFolder holds "setup.bmp").
void ShowStartupForms(const std::string& exeFolder);
// Progress bar range 0..count at position 1, for the dialog preloading.
void StartStartupProgress(int count);
// One more dialog loaded: the bar moves on and the forms repaint.
void AdvanceStartupProgress();
// Hides and releases both forms.
void HideStartupForms();
// The progress form's window as owner of the start-up error boxes; none when it was not made.
HWND StartupFormWindow();
