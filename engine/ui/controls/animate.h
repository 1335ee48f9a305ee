// TAnimate: the system's animation control playing a silent AVI clip from a file, from the program's
// resources or one of the shell's common clips. A clip that cannot be opened shows nothing; Active still
// reads what was asked for, and IsOpen tells whether a clip plays.
#pragma once

#include "ui/controls/control.h"

#include <windows.h>

#include <commctrl.h>

#include <string>

namespace ui {

enum class CommonAvi { None, FindFolder, FindFile, FindComputer, CopyFiles, CopyFile, RecycleFile, EmptyRecycle, DeleteFile };

class Animate : public WinControl {
public:
    explicit Animate(Component* owner);
    static const ClassInfo& StaticClass();

    bool Active() const { return active_; }
    void SetActive(bool v);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool v) { autoSize_ = v; }
    bool Center() const { return center_; }
    void SetCenter(bool v);
    CommonAvi GetCommonAvi() const { return commonAvi_; }
    void SetCommonAvi(CommonAvi v);
    const std::string& FileName() const { return fileName_; }
    void SetFileName(const std::string& v);
    const std::string& ResName() const { return resName_; }
    void SetResName(const std::string& v);
    int ResId() const { return resId_; }
    void SetResId(int v);
    int Repetitions() const { return repetitions_; }
    void SetRepetitions(int v);
    int StartFrame() const { return startFrame_; }
    void SetStartFrame(int v);
    int StopFrame() const { return stopFrame_; }
    void SetStopFrame(int v);
    bool Timers() const { return timers_; }
    void SetTimers(bool v);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool v);
    bool IsOpen() const { return open_; }
    void Play();
    void Stop();
    void Loaded() override;
    bool HandleCommand(WORD code) override;

    Event onOpen, onClose, onStart, onStop;

protected:
    WindowParams CreationParams() const override;
    void AfterCreate() override;
    void BeforeDestroy() override;

private:
    void Reopen();
    bool active_ = false, autoSize_ = true, center_ = true, timers_ = false, transparent_ = true, open_ = false;
    CommonAvi commonAvi_ = CommonAvi::None;
    std::string fileName_, resName_;
    int resId_ = 0, repetitions_ = 0, startFrame_ = 1, stopFrame_ = 0;
};

} // namespace ui
