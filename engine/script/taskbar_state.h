// The wizard's taskbar button (Windows 7 and later): its overlay icon and its progress state, which
// follows PROGRESSMODE and shows errors and pauses.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace script {

// The taskbar button of the wizard as the taskbar object offers it.
class TaskbarButtonAccess {
public:
    virtual ~TaskbarButtonAccess() = default;
    virtual HRESULT SetProgressState(HWND window, int state) = 0;
    virtual HRESULT SetProgressValue(HWND window, ULONGLONG completed, ULONGLONG total) = 0;
    virtual HRESULT SetOverlayIcon(HWND window, HICON icon, const std::wstring& description) = 0;
};

// Taskbar progress states.
constexpr int kTaskbarIndeterminate = 1;
constexpr int kTaskbarNormal = 2;
constexpr int kTaskbarError = 4;
constexpr int kTaskbarPaused = 8;

// What the taskbar state needs from the dialogs above: the taskbar object and the overlay icon. Both stay
// empty until the engine's composition root connects them (empty reads as "none"); tests stand in a
// recording object. The state reads and writes the run's own variables and dialog window.
struct TaskbarStateLinks {
    // The taskbar object, created on first use; null when it cannot be created.
    std::function<TaskbarButtonAccess*()> taskbar;
    // Image 0 of the shared overlay image list.
    std::function<HICON()> overlayIcon;
};
TaskbarStateLinks& TaskbarLinks();
void ResetTaskbarLinks();

// The taskbar object through its link; null while it is not connected or cannot be created.
TaskbarButtonAccess* ConnectedTaskbar();

// The progress mode a flagged call replaced, put back by the unflagged call.
struct TaskbarStateGlobals {
    std::string SavedProgressMode;
    bool ProgressModeSaved = false;
};
TaskbarStateGlobals& TaskbarState();

void SetTaskbarOverlay(bool show);
void SetTaskbarProgressState(bool flag, bool error);

} // namespace script
