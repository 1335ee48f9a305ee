/*
 * Creates the shell's taskbar COM object, keeps its interface pointers in one static structure and
 * wraps ITaskbarList3 in an adapter that callers reach as a TaskbarObject. ShellTaskbar runs
 * InitTaskbarList itself, so its callers need no set-up call. The adapter borrows the pointer held
 * in the globals, which is why ReleaseTaskbarList drops it before the interfaces. AddThumbButton
 * takes its object from script::ConnectedTaskbar instead and does nothing unless that object is a
 * TaskbarObject too.
 */
#include "dialogs/taskbar_list.h"

#include "base/engine_error.h"

#include <cwchar>
#include <memory>

namespace dialogs {

namespace {

constexpr const wchar_t* kAboutTip = L"About Kovalta";

template <typename Interface>
void Release(Interface*& object) {
    // The pointer is nulled after the release, so a second call does nothing and InitTaskbarList
    // can tell that the object is gone.
    if (object) object->Release();
    object = nullptr;
}

void Check(HRESULT result, const char* what) {
    if (FAILED(result)) throw EngineError(std::string(what) + " failed");
}

// The shell's object behind the wizard's seam.
class ShellTaskbarObject : public TaskbarObject {
public:
    // Borrows list without adding a reference; the reference stays with TaskbarGlobals.
    explicit ShellTaskbarObject(ITaskbarList3* list) : list_(list) {}
    HRESULT SetProgressState(HWND window, int state) override {
        return list_->SetProgressState(window, static_cast<TBPFLAG>(state));
    }
    HRESULT SetProgressValue(HWND window, ULONGLONG completed, ULONGLONG total) override {
        return list_->SetProgressValue(window, completed, total);
    }
    HRESULT SetOverlayIcon(HWND window, HICON icon, const std::wstring& description) override {
        return list_->SetOverlayIcon(window, icon, description.empty() ? nullptr : description.c_str());
    }
    HRESULT ThumbBarSetImageList(HWND window, HIMAGELIST images) override {
        return list_->ThumbBarSetImageList(window, images);
    }
    HRESULT ThumbBarAddButtons(HWND window, UINT count, THUMBBUTTON* buttons) override {
        return list_->ThumbBarAddButtons(window, count, buttons);
    }

private:
    ITaskbarList3* list_;
};

std::unique_ptr<ShellTaskbarObject>& ShellObject() {
    static std::unique_ptr<ShellTaskbarObject> object;
    return object;
}

} // namespace

TaskbarGlobals& TaskbarInterfaces() {
    static TaskbarGlobals globals;
    return globals;
}

void InitTaskbarList() {
    TaskbarGlobals& globals = TaskbarInterfaces();
    // A non-null IUnknown marks the object as created. After a failed creation it stays null, so
    // the next call tries again.
    if (globals.TaskbarListUnknown) return;
    // The main thread's apartment, entered once for the rest of the program (the shell object needs one).
    static const bool apartment = SUCCEEDED(CoInitialize(nullptr));
    (void)apartment;
    if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                reinterpret_cast<void**>(&globals.TaskbarListUnknown))) ||
        !globals.TaskbarListUnknown) {
        globals.TaskbarListUnknown = nullptr;
        return;
    }
    // Each interface is queried on its own and stays null when refused. Each successful query
    // holds its own reference, which is why all four pointers are released separately.
    if (FAILED(globals.TaskbarListUnknown->QueryInterface(IID_ITaskbarList,
                                                          reinterpret_cast<void**>(&globals.TaskbarList))))
        globals.TaskbarList = nullptr;
    // HrInit has to succeed before other methods of the taskbar list may be called.
    if (globals.TaskbarList) Check(globals.TaskbarList->HrInit(), "The taskbar object's initialisation");
    if (FAILED(globals.TaskbarListUnknown->QueryInterface(IID_ITaskbarList2,
                                                          reinterpret_cast<void**>(&globals.TaskbarList2))))
        globals.TaskbarList2 = nullptr;
    if (FAILED(globals.TaskbarListUnknown->QueryInterface(IID_ITaskbarList3,
                                                          reinterpret_cast<void**>(&globals.TaskbarList3))))
        globals.TaskbarList3 = nullptr;
}

void ReleaseTaskbarList() {
    TaskbarGlobals& globals = TaskbarInterfaces();
    ShellObject().reset();
    Release(globals.TaskbarList3);
    Release(globals.TaskbarList2);
    Release(globals.TaskbarList);
    Release(globals.TaskbarListUnknown);
}

TaskbarObject* ShellTaskbar() {
    InitTaskbarList();
    ITaskbarList3* list = TaskbarInterfaces().TaskbarList3;
    if (!list) return nullptr;
    if (!ShellObject()) ShellObject() = std::make_unique<ShellTaskbarObject>(list);
    return ShellObject().get();
}

ThumbButtonList BuildThumbButtons() {
    THUMBBUTTON button{};
    // The shell reads the fields named in the mask; without THB_ICON the null hIcon below is
    // ignored and iBitmap supplies the picture.
    button.dwMask = static_cast<THUMBBUTTONMASK>(THB_FLAGS | THB_BITMAP | THB_TOOLTIP);
    button.iId = kAboutThumbButtonId;
    button.iBitmap = 0;
    button.hIcon = nullptr;
    // Copies at most one character less than szTip holds; the zero-initialised structure supplies
    // the terminator.
    wcsncpy(button.szTip, kAboutTip, sizeof button.szTip / sizeof button.szTip[0] - 1);
    button.dwFlags = THBF_DISMISSONCLICK;
    return ThumbButtonList{button};
}

void AddThumbButton(HWND window, HIMAGELIST images) {
    auto* taskbar = dynamic_cast<TaskbarObject*>(script::ConnectedTaskbar());
    if (!taskbar) return;
    ThumbButtonList buttons = BuildThumbButtons();
    // The image list goes first because the button refers to its image by index.
    Check(taskbar->ThumbBarSetImageList(window, images), "Adding the thumbnail image list");
    Check(taskbar->ThumbBarAddButtons(window, static_cast<UINT>(buttons.size()), buttons.data()),
          "Adding the thumbnail button");
}

} // namespace dialogs
