/*
 * Drives the overlay icon and progress state of the wizard's taskbar button through links that may
 * be unconnected. Both setters return early before Windows 7 or without a taskbar object, and
 * swallow exceptions. The progress state is derived from PROGRESSMODE, so a flagged call writes
 * that variable first, keeping the replaced mode in shared globals for the unflagged call.
 */
#include "script/taskbar_state.h"

#include "script/run_state.h"
#include "script/script_globals.h"
#include "script/variables.h"
#include "base/os_identity.h"
#include "base/path_utils.h"

namespace script {

TaskbarStateLinks& TaskbarLinks() {
    static TaskbarStateLinks links;
    return links;
}

void ResetTaskbarLinks() { TaskbarLinks() = TaskbarStateLinks(); }

TaskbarButtonAccess* ConnectedTaskbar() {
    const TaskbarStateLinks& links = TaskbarLinks();
    return links.taskbar ? links.taskbar() : nullptr;
}

TaskbarStateGlobals& TaskbarState() {
    static TaskbarStateGlobals globals;
    return globals;
}

void SetTaskbarOverlay(bool show) {
    if (!IsWindows7OrLater()) return;
    try {
        TaskbarButtonAccess* taskbar = ConnectedTaskbar();
        if (!taskbar) return;
        HWND window = Executor().DialogWindowHandle;
        if (show) {
            const std::wstring title = AnsiToWideCP(GetVariable("TITLE"), CP_ACP);
            const auto& overlayIcon = TaskbarLinks().overlayIcon;
            // With no icon link connected this passes a null icon, as the hiding branch does, but
            // keeps the title.
            taskbar->SetOverlayIcon(window, overlayIcon ? overlayIcon() : nullptr, title);
        } else {
            taskbar->SetOverlayIcon(window, nullptr, std::wstring());
        }
    } catch (...) {
        // The taskbar only decorates the wizard; nothing of it may end a statement.
    }
}

void SetTaskbarProgressState(bool flag, bool error) {
    if (!IsWindows7OrLater()) return;
    try {
        TaskbarButtonAccess* taskbar = ConnectedTaskbar();
        if (!taskbar) return;
        TaskbarStateGlobals& globals = TaskbarState();
        if (flag) {
            // Only the first of several flagged calls saves. With MARQUEE set, a pause followed by
            // an error keeps MARQUEE; saving again would store PAUSE and restore that instead.
            if (!globals.ProgressModeSaved) {
                globals.SavedProgressMode = GetVariable("PROGRESSMODE");
                globals.ProgressModeSaved = true;
            }
            GlobalVariables().SetValue("PROGRESSMODE", error ? "ERROR" : "PAUSE");
        } else if (globals.ProgressModeSaved) {
            // Restores only what a flagged call saved: an unpaired call must not undo a mode the script
            // has set since.
            GlobalVariables().SetValue("PROGRESSMODE", globals.SavedProgressMode);
            globals.ProgressModeSaved = false;
        }
        // Read back so that every path ends here, even an unflagged call with nothing saved, which
        // just shows the current mode. The comparison is case-sensitive: "marquee" gives the
        // normal state.
        std::string mode = GetVariable("PROGRESSMODE");
        int state = mode == "MARQUEE" ? kTaskbarIndeterminate
                    : mode == "ERROR" ? kTaskbarError
                    : mode == "PAUSE" ? kTaskbarPaused
                                      : kTaskbarNormal;
        taskbar->SetProgressState(Executor().DialogWindowHandle, state);
    } catch (...) {
        // See SetTaskbarOverlay.
    }
}

} // namespace script
