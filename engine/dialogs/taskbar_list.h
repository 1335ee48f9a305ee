// The shell's taskbar object of Windows 7 and later: the wizard's taskbar button shows the setup's
// progress, and the dialog's thumbnail preview gets one button that opens the About box.
#pragma once

#include "script/taskbar_state.h"

#include <windows.h>

#include <commctrl.h>
#include <shobjidl.h>

#include <vector>

namespace dialogs {

// What the wizard uses of the taskbar object besides the progress and overlay of the script engine.
class TaskbarObject : public script::TaskbarButtonAccess {
public:
    virtual HRESULT ThumbBarSetImageList(HWND window, HIMAGELIST images) = 0;
    virtual HRESULT ThumbBarAddButtons(HWND window, UINT count, THUMBBUTTON* buttons) = 0;
};

// The taskbar object's interfaces: all null until InitTaskbarList created the object; TaskbarList3 stays
// null where the shell does not offer it.
struct TaskbarGlobals {
    IUnknown* TaskbarListUnknown = nullptr;
    ITaskbarList* TaskbarList = nullptr;
    ITaskbarList2* TaskbarList2 = nullptr;
    ITaskbarList3* TaskbarList3 = nullptr;
};
TaskbarGlobals& TaskbarInterfaces();

// Creates the taskbar object once per run; a failing initialisation raises EngineError.
void InitTaskbarList();
// Releases the four interfaces (at the end of the program).
void ReleaseTaskbarList();
// The taskbar object, created on first use; null when the shell has none that offers ITaskbarList3.
TaskbarObject* ShellTaskbar();

// The thumbnail toolbar: one button, image 0 of the list, that opens the About box.
using ThumbButtonList = std::vector<THUMBBUTTON>;
ThumbButtonList BuildThumbButtons();
constexpr UINT kAboutThumbButtonId = 0;
// Adds the thumbnail button to window; a refused call raises EngineError. Nothing without a taskbar.
void AddThumbButton(HWND window, HIMAGELIST images);

} // namespace dialogs
