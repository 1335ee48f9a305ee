// The dialog runtime owns every wizard dialog of a run: one form per "Display Dialog" statement, loaded at
// start-up under the statement's index, shown and hidden as the script decides, freed at the end. It keeps
// the window position from one dialog to the next, so a sequence of dialogs of one size looks like a
// single wizard window, and a cache of the design text and translation of every control.
// Main thread only.
#pragma once

#include "base/string_hash_table.h"
#include "base/string_list.h"

#include <windows.h>

#include <string>

namespace ui {
class Form;
}

namespace dialogs {

class TPoolTemplate;

struct DialogRuntimeGlobals {
    DialogRuntimeGlobals();
    // Upper-cased key -> form (owned; freed by FreeDialogs).
    std::vector<std::pair<std::string, TPoolTemplate*>> LoadedDialogs;
    std::string DialogFolder, HtmlBaseFolder;
    std::string CurrentDialogKey;
    bool RecenterNextDialog = false;
    int LastDialogLeft = 0, LastDialogTop = 0, LastDialogWidth = 0, LastDialogHeight = 0;
    TPoolTemplate* LastShownDialog = nullptr;
    HWND LastShownDialogHandle = nullptr;
    HWND ReleasedDialogHandle = nullptr;
    TPoolTemplate* DeferredDialog = nullptr;
    TStringHashTable DialogTextCache;
};
DialogRuntimeGlobals& DialogRuntime();

void InitDialogs(const std::string& folder);
// Raises (naming the file) when the dialog file cannot be read or its rule file is missing.
HWND LoadDialog(const std::string& key, const std::string& dialogFile);
TPoolTemplate* FindDialog(const std::string& key);
std::string GetCurrentDialogKey();
// Modal: waits and returns 2 Cancel, 6 Next, 7 Back or 8 (customResult the ending control's Name).
// Not modal: returns the window handle at once. Silent: returns 6 and shows nothing.
int64_t ShowDialog(const std::string& key, std::string& customResult, bool modal);
void HideDialog(const std::string& key);
// Shows the dialog whose display was put off while the wizard sat in the tray (nothing when none was).
void ShowDeferredDialog();
// Frees every dialog and the form they share.
void FreeDialogs();

std::string GetDialogText(const std::string& dialogFile, const std::string& controlName);
void RememberDialogText(const std::string& dialogFile, const std::string& controlName, const std::string& text);
std::string TranslateDialogText(const std::string& dialogFile, const std::string& controlName);
void ClearDialogTextCache();

// Every pair of backslashes becomes one; a text that began with two keeps them (a UNC path).
std::string FixDoubleBackslashes(const std::string& text);

// Whether the form draws with glass: never below Windows Vista, else when its glass frame is switched on.
// Such a form keeps the double buffering glass needs while dialogs are switched.
bool IsGlassActive(ui::Form& form);

// Pending window messages, as the runtime processes them between steps.
void ProcessPendingMessages();

} // namespace dialogs
