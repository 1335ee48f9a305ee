// TRzBmpButton: a button that shows one of its bitmaps for its state: Up, Down while pressed, Disabled
// when disabled (Up stands in for a missing one), with its caption centred over it.
#pragma once

#include "ui/controls/control.h"

#include <windows.h>

#include <memory>

namespace ui {

class ButtonBitmaps : public Persistent {
public:
    ButtonBitmaps();
    static const ClassInfo& StaticClass();
    Bitmap& Up() { return *up_; }
    Bitmap& Down() { return *down_; }
    Bitmap& Disabled() { return *disabled_; }
    Component* owner = nullptr;
    Component* OwningComponent() override { return owner; }
    void SetOnChange(const std::function<void()>& onChange);

private:
    std::unique_ptr<Bitmap> up_, down_, disabled_;
};

enum class ButtonFace { Up, Down, Disabled };

class RzBmpButton : public WinControl {
public:
    explicit RzBmpButton(Component* owner);
    static const ClassInfo& StaticClass();
    ButtonBitmaps& Bitmaps() { return *bitmaps_; }
    bool Cancel() const { return cancel_; }
    void SetCancel(bool v) { cancel_ = v; }
    bool Default() const { return default_; }
    void SetDefault(bool v) { default_ = v; }
    int ModalResult() const { return modalResult_; }
    void SetModalResult(int v) { modalResult_ = v; }
    // The state drawn now, and the bitmap that shows it.
    ButtonFace Face() const;
    const Graphic* FaceGraphic() const;
    void Click() override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Paint(HDC dc, const RECT& client) override;
    WindowParams CreationParams() const override;
    void TextChanged() override { Invalidate(); }

private:
    void SetPressed(bool v);
    std::unique_ptr<ButtonBitmaps> bitmaps_;
    bool cancel_ = false, default_ = false, pressed_ = false, tracking_ = false, spaceDown_ = false;
    int modalResult_ = 0;
};

} // namespace ui
