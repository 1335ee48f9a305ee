// Forms: top-level windows with a caption, a client size, a border style, a placement rule, automatic
// sizing, and modal display. A form's window is made when it is shown and may be destroyed after every
// display (RecreateWindow); everything it shows lives in the objects.
#pragma once

#include "ui/controls/buttons.h"
#include "ui/glass_frame.h"

namespace ui {

enum class FormBorderStyle { None, Single, Sizeable, Dialog, ToolWindow, SizeToolWin };
enum class FormPosition { Designed, Default, DefaultPosOnly, DefaultSizeOnly, ScreenCenter, DesktopCenter, MainFormCenter, OwnerFormCenter };
enum BorderIcon { BorderIconSystemMenu = 1, BorderIconMinimize = 2, BorderIconMaximize = 4, BorderIconHelp = 8 };

// The screen's DPI (logical pixels per inch).
int ScreenPixelsPerInch();

// Modal results.
constexpr int mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7;

class Form : public WinControl {
public:
    explicit Form(Component* owner = nullptr);
    Form(const ClassInfo& info, Component* owner);
    ~Form() override;
    static const ClassInfo& StaticClass();

    int ClientWidth() const { return clientWidth_; }
    void SetClientWidth(int v);
    int ClientHeight() const { return clientHeight_; }
    void SetClientHeight(int v);
    void SetBounds(int left, int top, int width, int height) override;

    FormBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(FormBorderStyle v);
    int BorderIcons() const { return borderIcons_; }
    void SetBorderIcons(int v);
    FormPosition Position() const { return position_; }
    void SetPosition(FormPosition v) { position_ = v; }
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool v);
    // The DPI the form's sizes are for: the stored one while loading; a Scaled form is scaled to the
    // screen's DPI once loaded.
    int PixelsPerInch() const { return pixelsPerInch_; }
    void SetPixelsPerInch(int v) { pixelsPerInch_ = v; }
    int TextHeight() const { return textHeight_; }
    void SetTextHeight(int v) { textHeight_ = v; }
    bool Scaled() const { return scaled_; }
    void SetScaled(bool v) { scaled_ = v; }
    bool OldCreateOrder() const { return oldCreateOrder_; }
    void SetOldCreateOrder(bool v) { oldCreateOrder_ = v; }
    bool KeyPreview() const { return keyPreview_; }
    void SetKeyPreview(bool v) { keyPreview_ = v; }

    int ModalResult() const { return modalResult_; }
    void SetModalResult(int v) { modalResult_ = v; }
    bool IsModal() const { return modal_; }

    void SetVisible(bool visible) override;
    void Show();
    void Hide();
    // Shows the form, disables the other windows of the program and handles messages until a modal
    // result is set (a button with one, Close, Escape on a cancel button); returns that result.
    int ShowModal();
    // Asks OnCloseQuery; a modal form then ends with mrCancel, another one hides.
    void Close();
    bool CloseQuery();
    // Destroys the window; the next Show makes a new one from the objects' state.
    void RecreateWindow() { DestroyWindowTree(); }
    // Draws the form and its controls now, without waiting for the message loop.
    void RepaintNow() { Repaint(); }

    GlassFrame& Glass() { return glass_; }

    Button* DefaultButton() const;
    Button* CancelButton() const;

    // Keyboard navigation as in the system's dialogs, in one place. The message loop hands every key
    // message of the form's windows to DialogKey first (true: handled); containers pass on what their
    // children send them (WM_NEXTDLGCTL, IDOK and IDCANCEL, a memo's WM_CLOSE for Escape).
    bool DialogKey(MSG& message);
    // Focuses the next (or previous) control in tab order, through containers, wrapping round.
    void SelectNext(bool forward);
    void FocusControl(WinControl& control);
    void NextDialogControl(WPARAM wParam, LPARAM lParam);
    void DialogCommand(WPARAM wParam);
    // Enter: the focused button, else the default button. Escape: the cancel button.
    void PressDefault();
    virtual void PressCancel();
    // Every focus change of a control of the form passes here: the default border follows the focus.
    void ControlFocused(Control* control);

    void Loaded() override;
    void ChildBoundsChanged() override;
    void CreateWindowTree(HWND parentWindow) override;
    void DestroyWindowTree() override;

    Event onCreate, onShow, onCloseQuery, onDestroy;

protected:
    // Descendants call this at the end of their construction, as the platform runs OnCreate then.
    void DoCreate() { onCreate.Fire(this); }
    WindowParams CreationParams() const override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void AdjustSize() override;

private:
    SIZE FrameSize() const;
    void PlaceOnScreen();
    void FocusFirstControl();
    void ScaleToScreen();
    Control* FindControlById(int id) const;

    GlassFrame glass_;
    int clientWidth_ = 0, clientHeight_ = 0;
    FormBorderStyle borderStyle_ = FormBorderStyle::Sizeable;
    int borderIcons_ = BorderIconSystemMenu | BorderIconMinimize | BorderIconMaximize;
    FormPosition position_ = FormPosition::Designed;
    bool autoSize_ = false, scaled_ = true, oldCreateOrder_ = false, keyPreview_ = false;
    int textHeight_ = 13;
    int pixelsPerInch_ = ScreenPixelsPerInch();
    int modalResult_ = mrNone;
    bool modal_ = false, adjusting_ = false;
    HWND savedFocus_ = nullptr;
};

// Makes the common control window classes (progress bars) available; done once.
void InitCommonControlClasses();

} // namespace ui
