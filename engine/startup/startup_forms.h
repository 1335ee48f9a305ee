// The start-up forms shown while the engine prepares a run: the progress form and, when "setup.bmp" lies
// beside the executable, the splash picture. The program block drives them through these calls only.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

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

// The language choice (never in a silent run): shows the language form modally with one item per offered
// language and the item `selected` preselected. Returns 1 (OK or Enter) with `chosen` set to the selected
// item's text, or 2 (Cancel, Escape or closing the window), which ends the run.
int ShowSetLanguage(const std::vector<std::string>& languages, int selected, std::string& chosen);
