#include "script/taskbar_state.h"

#include "script/run_state.h"
#include "script/script_globals.h"
#include "script/variables.h"
#include "base/os_identity.h"
#include "base/path_utils.h"

namespace script {

namespace {

TaskbarStateLinks DefaultTaskbarLinks() {
    TaskbarStateLinks links;
    links.readVariable = [](const std::string& name) { return GetVariable(name); };
    links.writeVariable = [](const std::string& name, const std::string& value) {
        GlobalVariables().SetValue(name, value);
    };
    links.dialogWindow = [] { return Executor().DialogWindowHandle; };
    return links;
}

bool IsWindows7OrLater() {
    const OsIdentity& os = CurrentOs();
    return os.isNT && (os.major > 6 || (os.major == 6 && os.minor >= 1));
}

} // namespace

TaskbarStateLinks& TaskbarLinks() {
    static TaskbarStateLinks links = DefaultTaskbarLinks();
    return links;
}

void ResetTaskbarLinks() { TaskbarLinks() = DefaultTaskbarLinks(); }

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
        HWND window = TaskbarLinks().dialogWindow();
        if (show) {
            const std::wstring title = AnsiToWideCP(TaskbarLinks().readVariable("TITLE"), CP_ACP);
            const auto& overlayIcon = TaskbarLinks().overlayIcon;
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
            if (!globals.ProgressModeSaved) {
                globals.SavedProgressMode = TaskbarLinks().readVariable("PROGRESSMODE");
                globals.ProgressModeSaved = true;
            }
            TaskbarLinks().writeVariable("PROGRESSMODE", error ? "ERROR" : "PAUSE");
        } else if (globals.ProgressModeSaved) {
            // Restores only what a flagged call saved: an unpaired call must not undo a mode the script
            // has set since.
            TaskbarLinks().writeVariable("PROGRESSMODE", globals.SavedProgressMode);
            globals.ProgressModeSaved = false;
        }
        std::string mode = TaskbarLinks().readVariable("PROGRESSMODE");
        int state = mode == "MARQUEE" ? kTaskbarIndeterminate
                    : mode == "ERROR" ? kTaskbarError
                    : mode == "PAUSE" ? kTaskbarPaused
                                      : kTaskbarNormal;
        taskbar->SetProgressState(TaskbarLinks().dialogWindow(), state);
    } catch (...) {
        // See SetTaskbarOverlay.
    }
}

} // namespace script
