// The main thread's side of progress reporting: the one-second refresh of the dialog on screen from what
// the workers reported (bars, gauges, texts, the taskbar button), and the hand-over of the user's cancel
// to the workers.
#pragma once

#include "ui/component.h"

#include <cstdint>
#include <functional>
#include <string>

namespace ui {
class Control;
class Form;
} // namespace ui

namespace dialogs {

// What the refresh needs from the dialog runtime; each defaults to the runtime's own, and tests stand in a
// form of their own for the dialog on screen. A link left empty means no dialog on screen, captions kept
// as they are, no rules run.
struct ProgressDialogLinks {
    // The form of the dialog on screen (the one CurrentDialogKey names); null when there is none.
    std::function<ui::Form*()> currentForm;
    // The dialog file the form on screen came from.
    std::function<std::string()> currentDialogFile;
    // A control's caption as the dialog file's text cache holds it, before variables are expanded.
    std::function<std::string(const std::string& dialogFile, const std::string& controlName)> dialogText;
    // Runs the rules of a dialog form.
    std::function<void(ui::Form& form)> runDialogRules;
};
ProgressDialogLinks& ProgressLinks();
void ResetProgressLinks();

// The runtime's own state of the refresh.
struct ProgressDialogGlobals {
    // Refreshes of a marquee bar on systems whose bars cannot run a marquee themselves.
    int MarqueeTickCounter = 0;
};
ProgressDialogGlobals& ProgressGlobals();

// Refreshes form (null: only the cancel hand-over happens) from the given report, or, for Text "$QORN$",
// from the stored one. Main thread only. Returns whether the user asked to cancel; with syncCancel the
// answer is copied into QORN_thCancelled for the workers.
bool UpdateProgressDialog(ui::Form* form, const std::string& text, bool syncCancel, int64_t position,
                          int64_t max, int64_t min);
// The same for the dialog on screen.
bool UpdateProgressDialog(const std::string& text, bool syncCancel, int64_t position, int64_t max, int64_t min);
// What a dialog's one-second progress timer calls while a worker is busy.
bool RefreshProgressFromWorkers();

// Re-expands control's caption from the dialog file's text cache; assigns only a changed caption.
void RefreshControlCaption(ui::Control& control, const std::string& dialogFile);

} // namespace dialogs
