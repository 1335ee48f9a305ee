// The statements that talk to the user: wizard dialogs, message boxes, balloons and the tray.
#include "base/message_table.h"
#include "base/startup_state.h"
#include "dialogs/dialog_binding.h"
#include "dialogs/dialog_runtime.h"
#include "dialogs/pool_template.h"
#include "script/conditions.h"
#include "script/taskbar_state.h"
#include "script/run_state.h"
#include "script/statement_fields.h"
#include "script/variables.h"
#include "statements/executor_links.h"
#include "statements/statement_groups.h"
#include "statements/translations.h"

#include <windows.h>

#include <algorithm>

namespace {

// The unit's state: the icon of the last balloon, which a balloon with another code keeps.
struct DialogStatementGlobals {
    // Starts at 0, so a balloon whose code is outside 0 to 2 shows no icon until an earlier
    // balloon in the run has set one.
    int LastBalloonIcon = 0; // 0 none, 1 information, 2 warning, 3 error
};

DialogStatementGlobals& DialogStatements() {
    static DialogStatementGlobals globals;
    return globals;
}

// Turns a dialog's outcome into the word the script compares. The custom text counts when the code
// is none of the four fixed ones, and it is upper-cased to match their spelling.
std::string ResultText(int64_t result, const std::string& custom) {
    switch (result) {
    case 0: return "NOTMODAL";
    case dialogs::kDialogCancel: return "CANCEL";
    case dialogs::kDialogNext: return "NEXT";
    case dialogs::kDialogBack: return "BACK";
    default: return AnsiUpperCase(custom);
    }
}

// Field 4 names a variable and field 6 reverses the test. With the variable TRUE and field 6 empty
// the dialog shows; with both TRUE the two sides are equal and it is skipped.
bool ConditionAllowsDisplay(StatementRun& run) {
    const std::string condition = run.Field(4);
    if (condition.empty()) return true;
    std::string name = StripVariableDelimiters(condition);
    // A condition that is nothing but delimiters would leave an empty name, so the raw text is
    // looked up instead.
    if (name.empty()) name = condition;
    return IsTrueText(GetVariable(name)) != IsTrueText(run.Field(6));
}

// Keeps the handle in the run state and the script's WINDOWHANDLE in step; a null window reads as
// "0" in the script.
void SetWindowHandleVariable(HWND window, const std::string& reason) {
    Executor().DialogWindowHandle = window;
    SetVariable("WINDOWHANDLE", std::to_string(reinterpret_cast<uintptr_t>(window)), reason);
}

// The key is copied and cleared before the release, so a release that fails or comes back here
// does not find the same key pending again.
void ReleasePendingDialog() {
    std::string& pending = Executor().PendingDialogKey;
    if (pending.empty()) return;
    const std::string key = pending;
    pending.clear();
    dialogs::ReleaseDialog(key);
}

} // namespace

// Shows the dialog under the statement's index as its key. A condition that fails returns before
// anything changes: the previous dialog, the result variable and the loop stay as they were.
void RunDisplayDialog(StatementRun& run) {
    if (!ConditionAllowsDisplay(run)) return;
    ExecutorGlobals& executor = Executor();
    const std::string key = std::to_string(run.Index());
    executor.CurrentDialogKey = key;
    // The previous dialog is let go here and not when it closed. This must come before the new one
    // is shown, because a statement repeated in a wizard loop uses the same key again.
    ReleasePendingDialog();

    std::string custom;
    int64_t result;
    if (run.loop.InWizardLoop()) {
        result = RunLinks().showDialog(key, true, custom);
        executor.PendingDialogKey = key;
    } else if (IsTrueText(run.Field(3))) {
        // Outside a loop a modal dialog has ended by the time the call returns, so the handle is
        // reset to null; the loop branch above leaves it alone.
        result = RunLinks().showDialog(key, true, custom);
        SetWindowHandleVariable(nullptr, "Display Dialog");
        executor.PendingDialogKey = key;
    } else {
        // Without the modal flag the return value is a window handle and not a button code, which
        // is why result is set to 0 and the script gets NOTMODAL.
        const int64_t window = RunLinks().showDialog(key, false, custom);
        // A silent run has no window: the handle stays 0 rather than a result code posing as one.
        SetWindowHandleVariable(Startup().SilentMode ? nullptr : reinterpret_cast<HWND>(static_cast<intptr_t>(window)),
                                "Display Dialog");
        result = 0;
    }
    const std::string text = ResultText(result, custom);
    if (!run.ResultField().empty()) run.SetResult(run.ResultField(), text, run.ActionReason());
    // The loop is steered by the same word the script sees, even when the statement names no
    // result variable.
    if (run.loop.InWizardLoop()) run.loop.ApplyDialogResult(text);
}

void RunHideDialog(StatementRun&) {
    ExecutorGlobals& executor = Executor();
    // A key no statement has: only the dialog on screen is hidden.
    dialogs::HideDialog("-1");
    // The hidden dialog is not released yet: its key moves to pending, and the next Display Dialog
    // that passes its condition releases it.
    if (!executor.CurrentDialogKey.empty()) {
        executor.PendingDialogKey = executor.CurrentDialogKey;
        executor.CurrentDialogKey.clear();
    }
    SetWindowHandleVariable(nullptr, "Hide Dialog");
}

UINT MessageBoxIconStyle(int code) {
    static const UINT icons[] = {MB_ICONINFORMATION, MB_ICONQUESTION, MB_ICONEXCLAMATION, MB_ICONHAND};
    return code >= 0 && code < 4 ? icons[code] : 0;
}

// Code 0 is abort, retry and ignore, not the plain OK box. Icon code 1 with button code 4 gives
// MB_ICONQUESTION | MB_YESNO; an unknown code gives 0, which Windows treats as MB_OK.
UINT MessageBoxButtonStyle(int code) {
    static const UINT buttons[] = {MB_ABORTRETRYIGNORE, MB_OK, MB_OKCANCEL, MB_RETRYCANCEL, MB_YESNO, MB_YESNOCANCEL};
    return code >= 0 && code < 6 ? buttons[code] : 0;
}

std::string MessageBoxResultText(int button) {
    switch (button) {
    case IDOK: return "OK";
    case IDCANCEL: return "CANCEL";
    case IDABORT: return "ABORT";
    case IDRETRY: return "RETRY";
    case IDIGNORE: return "IGNORE";
    case IDYES: return "YES";
    case IDNO: return "NO";
    default: return {};
    }
}

// The wait stays between 10 and 30 seconds: "5" becomes 10, "45" becomes 30, and text that is no
// number gives 10.
int BalloonTimeoutSeconds(const std::string& field) {
    return std::clamp<int>(ParseInteger(field).value_or(10), 10, 30);
}

void RunMessageBox(StatementRun& run) {
    const std::string title = ExpandVariables(LocalizeField(run, 1, run.Field(1)));
    const std::string text = ExpandVariables(LocalizeField(run, 2, run.Field(2)));
    // Both codes are converted before the silent check, so a malformed field behaves the same in
    // silent and visible runs.
    const UINT style = MessageBoxIconStyle(TextToInt32OrRaise(run.Field(3))) |
                       MessageBoxButtonStyle(TextToInt32OrRaise(run.Field(4)));
    if (Startup().SilentMode) return;
    ExecutorLinks& links = RunLinks();
    links.taskbarProgressState(true, style == MB_ICONHAND);
    int button = links.messageBox(Executor().DialogWindowHandle, text, title, style);
    // A return of 0 means the box could not be shown, for instance because the owner window is
    // gone, so it is tried once more without an owner.
    if (button == 0) button = links.messageBox(nullptr, text, title, style);
    links.taskbarProgressState(false, false);
    if (!run.ResultField().empty()) run.SetResult(run.ResultField(), MessageBoxResultText(button), run.ActionReason());
}

void RunMessageBalloon(StatementRun& run) {
    const std::string title = ExpandVariables(LocalizeField(run, 1, run.Field(1)));
    const std::string text = ExpandVariables(LocalizeField(run, 2, run.Field(2)));
    const int code = TextToInt32OrRaise(run.Field(3));
    const int seconds = BalloonTimeoutSeconds(run.Field(4));
    if (Startup().SilentMode) return;
    int& icon = DialogStatements().LastBalloonIcon;
    // Codes 0, 1 and 2 are stored as 1, 2 and 3, since 0 is kept for no icon; a code of 7 leaves
    // the stored icon unchanged.
    if (code >= 0 && code <= 2) icon = code + 1;
    RunLinks().taskbarProgressState(true, false);
    RunLinks().showBalloon(title, text, icon, seconds * 1000);
}

// Undoes both hiding and minimizing: SW_SHOW makes the window visible, SC_RESTORE brings it back
// from the minimized state. The tray flag is cleared even when there is no window.
void RestoreWizardWindow() {
    HWND window = Executor().DialogWindowHandle;
    if (window) {
        ShowWindow(window, SW_SHOW);
        BringWindowToTop(window);
        SendMessageA(window, WM_SYSCOMMAND, SC_RESTORE, 0);
        SetForegroundWindow(window);
    }
    Executor().MinimizedToTray = false;
}

void ShowTrayIcon() {
    RunLinks().trayIcon(true, GetVariable("TITLE"));
    script::SetTaskbarOverlay(true);
}

// The four flags are independent and run in order, so one statement may set several. A flag counts
// when its field is exactly "TRUE".
void RunSystemTray(StatementRun& run) {
    auto flag = [&](int n) { return run.Field(n) == "TRUE"; };
    const bool silent = Startup().SilentMode;
    if (flag(1)) {
        if (!silent) ShowTrayIcon();
        if (Executor().DialogWindowHandle) ShowWindow(Executor().DialogWindowHandle, SW_HIDE);
        Executor().MinimizedToTray = true;
    }
    if (flag(2) && !silent) ShowTrayIcon();
    if (flag(3)) RestoreWizardWindow();
    if (flag(4)) {
        try {
            RunLinks().trayIcon(false, std::string());
        } catch (...) {
            // An icon that cannot be taken away does not keep the wizard hidden.
        }
        // Placed after the catch so that the overlay goes and the window returns whether or not
        // the icon could be removed.
        script::SetTaskbarOverlay(false);
        RestoreWizardWindow();
    }
}

namespace {

CheckVerdict CheckDisplayDialog(const CheckedStatement& s) {
    if (s.Field(1).empty()) return "Dialog name not specified";
    const std::string condition = s.Field(4);
    // The condition must be written as a variable reference; the message carries the text that
    // failed.
    if (!condition.empty() && !IsVariableReference(condition, false)) return kVariableNotDefined + condition;
    return std::nullopt;
}

} // namespace

std::vector<StatementKind> DialogStatementKinds() {
    return {
        {.name = "Display Dialog", .handler = RunDisplayDialog, .resultFields = {2}, .check = CheckDisplayDialog},
        {.name = "Hide Dialog", .handler = RunHideDialog},
        {.name = "MessageBox", .handler = RunMessageBox, .resultFields = {5}},
        {.name = "MessageBalloon", .handler = RunMessageBalloon},
        {.name = "System Tray", .handler = RunSystemTray},
    };
}
