/*
 * Answers the messages Windows Installer sends while it runs a package. MsiExternalUiHandler
 * splits the message type into kind and style, and HandleMessage shows a box, updates the progress
 * state or returns a fixed answer. The report function passed as the context then publishes the
 * progress and can turn the answer into a cancel. The quiet flag, caption and progress live in
 * MsiUi, while the last message and the failure texts go to MsiRun, so both hold the state of one
 * run at a time.
 */
#include "services/msi_ui_handler.h"

#include "base/message_table.h"
#include "script/taskbar_state.h"
#include "script/script_globals.h"
#include "script/variables.h"
#include "services/msi_run.h"

namespace {

// The values are the top byte of the installer's message type, so 0x01000000 is kError. Kind 5 has
// no entry and ends in the default case of HandleMessage, which answers 0.
enum MessageKind : UINT {
    kFatalExit = 0,
    kError = 1,
    kWarning = 2,
    kUserRequest = 3,
    kInformation = 4,
    kResolveSource = 6,
    kOutOfDiskSpace = 7,
    kActionStart = 8,
    kActionData = 9,
    kProgress = 10,
    kCommonData = 11,
    kShowDialog = 14,
};

enum class Taskbar { Unchanged, Error, Paused };

// How ShowBox treats one kind of message; quietResult is the answer the installer gets when
// MsiQuiet keeps the box away.
struct BoxRule {
    int messageEntry;  // 0: the installer's message alone
    UINT icon;
    Taskbar taskbar;
    int quietResult;
};

MsiUiHandlerLinks DefaultLinks() {
    MsiUiHandlerLinks links;
    links.messageBox = [](HWND owner, const std::string& text, const std::string& caption, UINT style) {
        return MessageBoxA(owner, text.c_str(), caption.c_str(), style);
    };
    links.taskbarState = script::SetTaskbarProgressState;
    return links;
}

int ShowBox(const BoxRule& rule, UINT style, const std::string& message) {
    std::string text = message;
    if (rule.messageEntry) text = SetupMessages[rule.messageEntry] + "\r\r" + message;
    // The trace keeps every failure, also one that nobody is there to see.
    if (rule.icon == MB_ICONHAND) MsiRun().MsiFailureBoxes.push_back(text);
    if (MsiUi().MsiQuiet) return rule.quietResult;
    MsiUiHandlerLinks& links = MsiUiLinks();
    if (rule.taskbar != Taskbar::Unchanged) links.taskbarState(true, rule.taskbar == Taskbar::Error);
    // The style brings the installer's choice of buttons, and the id of the pressed button goes
    // back to it as the answer.
    const int result = links.messageBox(MsiRun().MsiOwnerWindow, text, MsiUi().MsiBoxCaption, style | rule.icon);
    if (rule.taskbar != Taskbar::Unchanged) links.taskbarState(false, rule.taskbar == Taskbar::Error);
    return result;
}

int HandleMessage(UINT kind, UINT style, const std::string& message) {
    MsiProgressState& progress = MsiUi().Progress;
    switch (kind) {
    case kFatalExit:
        MsiRun().MsiLastMessage = message;
        return ShowBox({24, MB_ICONHAND, Taskbar::Error, 0}, style, message);
    case kError:
        MsiRun().MsiLastMessage = message;
        return ShowBox({25, MB_ICONHAND, Taskbar::Unchanged, 1}, style, message);
    case kWarning:
        return ShowBox({26, MB_ICONEXCLAMATION, Taskbar::Paused, 1}, style, message);
    case kUserRequest:
        return ShowBox({0, MB_ICONQUESTION, Taskbar::Paused, 1}, style, message);
    case kOutOfDiskSpace:
        return ShowBox({29, MB_ICONHAND, Taskbar::Error, 1}, style, message);
    case kResolveSource:
        // Zero tells the installer that the message was not handled here, which leaves the source
        // prompt to its own user interface.
        return 0;
    case kActionStart:
        ApplyMsiActionStart(progress, message);
        return 1;
    case kActionData:
        ApplyMsiActionData(progress, message);
        return 1;
    case kProgress:
        ApplyMsiProgressRecord(progress, message);
        return 1;
    case kInformation:
        return 1;
    default:
        // Common data, initialize, terminate and show dialog are acknowledged; files in use is never asked for.
        return kind >= kCommonData && kind <= kShowDialog ? 1 : 0;
    }
}

} // namespace

MsiUiGlobals& MsiUi() {
    static MsiUiGlobals globals;
    return globals;
}

MsiUiHandlerLinks& MsiUiLinks() {
    static MsiUiHandlerLinks links = DefaultLinks();
    return links;
}

void ResetMsiUiLinks() { MsiUiLinks() = DefaultLinks(); }

int WINAPI MsiExternalUiHandler(void* context, UINT messageType, LPCSTR message) {
    // The installer calls in on its own stack: nothing may unwind through it.
    try {
        const std::string text = message ? message : "";
        // The top byte is the kind and the rest the box style: 0x01000010 gives kind 1 (kError)
        // and style 0x10.
        int result = HandleMessage(messageType >> 24, messageType & 0xFFFFFF, text);
        if (context) {
            const MsiProgressState& progress = MsiUi().Progress;
            auto report = reinterpret_cast<MsiProgressReport>(context);
            // This runs after every handled message, boxes included, so a cancel replaces whatever
            // answer the box gave.
            if (!report(progress.actionText, progress.position, progress.total, progress.min)) result = IDCANCEL;
        }
        return result;
    } catch (...) {
        return 0;
    }
}

bool ReportMsiProgress(const std::string& actionText, int64_t position, int64_t max, int64_t min) {
    TVariableManager& variables = GlobalVariables();
    variables.SetValue("QORN_thProgress", std::to_string(position));
    variables.SetValue("QORN_thMax", std::to_string(max));
    variables.SetValue("QORN_thMin", std::to_string(min));
    variables.SetValue("QORN_thProgressText", actionText);
    // Whatever value differs from "FALSE" counts as a cancel, so the variable must hold exactly
    // that text before the run starts.
    return variables.GetValue("QORN_thCancelled") == "FALSE";
}
