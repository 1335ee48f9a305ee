/*
 * Plays AVI clips by sending messages to the system animation control. The setters for a file, a
 * common clip or a resource end in Reopen, which closes the open clip, opens the chosen source and
 * calls Play when active_ is set. Values set while there is no window, or during loading, are only
 * stored; AfterCreate and Loaded open the clip later. Center, Timers and Transparent are window
 * styles, so changing one recreates the window.
 */
#include "ui/controls/animate.h"
#include "base/system_libraries.h"
#include "ui/property_builders.h"

#include <algorithm>

namespace ui {

namespace {

// The clips the shell carries, by their resource numbers in shell32.
int CommonAviResource(CommonAvi avi) {
    // Indexed by the enum's value, so the order must follow CommonAvi: FindFile is 2 and gives
    // 151. The leading 0 stands for None, which Reopen never passes.
    static const int ids[] = {0, 150, 151, 152, 160, 161, 162, 163, 164};
    return ids[static_cast<int>(avi)];
}

} // namespace

const ClassInfo& Animate::StaticClass() {
    static const ClassInfo info = [] {
        ClassInfo c{"TAnimate", &WinControl::StaticClass(), {}, Creator<Animate>()};
        c.properties = {
            Ord("Active", &Animate::Active, &Animate::SetActive, PropKind::Boolean),
            Ord("AutoSize", &Animate::AutoSize, &Animate::SetAutoSize, PropKind::Boolean),
            Ord("Center", &Animate::Center, &Animate::SetCenter, PropKind::Boolean),
            Ord("CommonAVI", &Animate::GetCommonAvi, &Animate::SetCommonAvi, PropKind::Enum,
                {"aviNone", "aviFindFolder", "aviFindFile", "aviFindComputer", "aviCopyFiles", "aviCopyFile", "aviRecycleFile",
                 "aviEmptyRecycle", "aviDeleteFile"}),
            Str("FileName", &Animate::FileName, &Animate::SetFileName),
            Ord("Repetitions", &Animate::Repetitions, &Animate::SetRepetitions),
            Ord("ResID", &Animate::ResId, &Animate::SetResId),
            Str("ResName", &Animate::ResName, &Animate::SetResName),
            Ord("StartFrame", &Animate::StartFrame, &Animate::SetStartFrame),
            Ord("StopFrame", &Animate::StopFrame, &Animate::SetStopFrame),
            Ord("Timers", &Animate::Timers, &Animate::SetTimers, PropKind::Boolean),
            Ord("Transparent", &Animate::Transparent, &Animate::SetTransparent, PropKind::Boolean),
            EventProp("OnClose", &Animate::onClose),
            EventProp("OnOpen", &Animate::onOpen),
            EventProp("OnStart", &Animate::onStart),
            EventProp("OnStop", &Animate::onStop),
        };
        // These are positions in the list above: 5 is Repetitions, 8 StartFrame and 9 StopFrame. A
        // property inserted before them shifts the numbers, which must then be changed too.
        for (size_t i : {5u, 8u, 9u}) {
            c.properties[i].minValue = 0;
            c.properties[i].maxValue = 65535;
        }
        return c;
    }();
    return info;
}

Animate::Animate(Component* owner) : WinControl(StaticClass(), owner) { SetParentColor(true); }

// One source at a time: choosing one clears the others.
void Animate::SetFileName(const std::string& v) {
    fileName_ = v;
    // An empty name leaves the other sources alone, so clearing FileName does not drop a common
    // clip already chosen. The other source setters treat None, an empty name and 0 the same way.
    if (!v.empty()) commonAvi_ = CommonAvi::None, resName_.clear(), resId_ = 0;
    Reopen();
}
void Animate::SetCommonAvi(CommonAvi v) {
    commonAvi_ = v;
    if (v != CommonAvi::None) fileName_.clear(), resName_.clear(), resId_ = 0;
    Reopen();
}
void Animate::SetResName(const std::string& v) {
    resName_ = v;
    if (!v.empty()) fileName_.clear(), commonAvi_ = CommonAvi::None, resId_ = 0;
    Reopen();
}
void Animate::SetResId(int v) {
    resId_ = v;
    if (v != 0) fileName_.clear(), commonAvi_ = CommonAvi::None, resName_.clear();
    Reopen();
}

void Animate::SetActive(bool v) {
    // Stored before the early return, so a request made without a window or during loading is
    // honoured when Reopen succeeds.
    active_ = v;
    if (!window_ || IsLoading()) return;
    if (active_) Play();
    else Stop();
}
void Animate::SetRepetitions(int v) {
    repetitions_ = v;
    // Going through SetActive sends the play message again with the new count. When inactive, the
    // value waits for the next Play.
    if (active_) SetActive(true);
}
void Animate::SetStartFrame(int v) {
    // Frames count from 1 here. Play subtracts one, so a 0 let through would wrap to 65535.
    startFrame_ = std::max(1, v);
    if (active_) SetActive(true);
}
void Animate::SetStopFrame(int v) {
    // Zero or less means play to the last frame.
    stopFrame_ = v;
    if (active_) SetActive(true);
}
void Animate::SetCenter(bool v) {
    center_ = v;
    RecreateWindowHandle();
}
void Animate::SetTimers(bool v) {
    timers_ = v;
    RecreateWindowHandle();
}
void Animate::SetTransparent(bool v) {
    transparent_ = v;
    RecreateWindowHandle();
}

void Animate::Loaded() {
    WinControl::Loaded();
    // Reopen did nothing while loading, so the source read from the properties is opened here.
    // Without a window yet, AfterCreate does it.
    if (window_) Reopen();
}

void Animate::Reopen() {
    if (!window_ || IsLoading()) return;
    if (open_) {
        // A null name makes the control close its clip. open_ is cleared before onClose fires, so
        // a handler that asks IsOpen gets false.
        SendMessageA(window_, ACM_OPENA, 0, 0);
        open_ = false;
        onClose.Fire(this);
    }
    LRESULT opened = FALSE;
    if (!fileName_.empty()) {
        opened = SendMessageA(window_, ACM_OPENA, 0, reinterpret_cast<LPARAM>(fileName_.c_str()));
    } else if (commonAvi_ != CommonAvi::None) {
        // Loaded on first use and kept for later clips. If it fails, opened stays FALSE and the
        // control stays empty.
        static HMODULE shell = LoadSystemLibrary("shell32.dll");
        if (shell)
            opened = SendMessageA(window_, ACM_OPENA, reinterpret_cast<WPARAM>(shell),
                                  reinterpret_cast<LPARAM>(MAKEINTRESOURCEA(CommonAviResource(commonAvi_))));
    } else if (!resName_.empty() || resId_ != 0) {
        // The name wins over the number when both are set.
        LPCSTR name = resName_.empty() ? MAKEINTRESOURCEA(resId_) : resName_.c_str();
        opened = SendMessageA(window_, ACM_OPENA, reinterpret_cast<WPARAM>(GetModuleHandleA(nullptr)), reinterpret_cast<LPARAM>(name));
    }
    open_ = opened != FALSE;
    if (!open_) return;
    // onOpen runs before active_ is tested, so its handler can still decide whether the clip
    // starts.
    onOpen.Fire(this);
    if (active_) Play();
}

void Animate::Play() {
    if (!window_ || !open_) return;
    WORD from = static_cast<WORD>(startFrame_ - 1);
    // The control counts frames from 0: StopFrame 10 becomes 9, while 0 becomes 65535, which the
    // control takes as the end of the clip.
    WORD to = stopFrame_ > 0 ? static_cast<WORD>(stopFrame_ - 1) : static_cast<WORD>(-1);
    // Repetitions of 0 is sent as -1, which repeats until stopped.
    SendMessageA(window_, ACM_PLAY, static_cast<WPARAM>(repetitions_ > 0 ? repetitions_ : -1), MAKELPARAM(from, to));
}

void Animate::Stop() {
    if (window_ && open_) SendMessageA(window_, ACM_STOP, 0, 0);
}

Animate::WindowParams Animate::CreationParams() const {
    DWORD style = (center_ ? ACS_CENTER : 0) | (transparent_ ? ACS_TRANSPARENT : 0) | (timers_ ? ACS_TIMER : 0);
    return {ANIMATE_CLASSA, style, 0};
}

void Animate::AfterCreate() {
    // A new window holds no clip. Clearing the flag keeps Reopen from closing one and firing
    // onClose.
    open_ = false;
    Reopen();
}

void Animate::BeforeDestroy() {
    if (!open_) return;
    // Closes the clip without firing onClose, unlike Reopen.
    SendMessageA(window_, ACM_OPENA, 0, 0);
    open_ = false;
}

bool Animate::HandleCommand(WORD code) {
    if (code == ACN_START) onStart.Fire(this);
    else if (code == ACN_STOP) onStop.Fire(this);
    return true;
}

} // namespace ui
