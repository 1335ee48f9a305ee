// Controls over Win32 windows and the common controls. A control's state lives in the object, not in its
// window: the window is made from the state when its form is shown and can be destroyed and made again
// for every display without losing anything.
//
// Event rules the dialogs rely on: setting Checked fires OnClick when it changes, setting Text (edits,
// memos) or a track position fires OnChange when it changes, setting ItemIndex fires nothing, and no
// event fires while the control is loading from a stored form.
#pragma once

#include "ui/component.h"
#include "ui/graphics.h"

#include <windows.h>

#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

namespace ui {

// Control stores a pointer to its container while WinControl derives from Control, so this name
// has to be declared before either class is complete.
class WinControl;
class Form;

enum class Alignment { Left, Right, Center };

// The getters read these fields and do not ask the window, so they give the same answer whether or
// not a window exists. Code that does talk to the window must first check that window_ is not
// null.
class Control : public Component {
public:
    Control(const ClassInfo& info, Component* owner);
    ~Control() override;
    static const ClassInfo& StaticClass();

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // The four one-value setters pass the other three numbers through unchanged, so a SetBounds
    // override sees the moves and resizes made this way. On a control at 0, 5 with size 80 by 20,
    // SetLeft(10) becomes SetBounds(10, 5, 80, 20).
    void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
    void SetTop(int v) { SetBounds(left_, v, width_, height_); }
    virtual void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
    virtual void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
    virtual void SetBounds(int left, int top, int width, int height);

    bool Visible() const { return visible_; }
    virtual void SetVisible(bool visible);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& hint) { hint_ = hint; }
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool v) { showHint_ = v; }

    // Caption and Text are one value, as in the form library the dialogs were drawn with.
    const std::string& Caption() const { return text_; }
    // Virtual because Edit and ComboBox send it on to their SetText. A caller holding only a
    // Control reference therefore still reaches the text handling of the actual class.
    virtual void SetCaption(const std::string& text);

    // Hands out the control's own font object for editing in place. The reference is dereferenced
    // without a check, so font_ must exist from construction onwards.
    Font& GetFont() { return *font_; }
    bool ParentFont() const { return parentFont_; }
    void SetParentFont(bool v);
    int64_t Color() const { return color_; }
    void SetColor(int64_t color);
    bool ParentColor() const { return parentColor_; }
    void SetParentColor(bool v);

    WinControl* Parent() const { return parent_; }
    void SetParent(WinControl* parent);
    Form* ParentForm() const;

    // Null while no window exists. The value also goes stale when the window is destroyed and made
    // again, so fetch it for each use instead of keeping a copy.
    HWND Handle() const { return window_; }
    bool HandleAllocated() const { return window_ != nullptr; }
    void Repaint();
    // Windows that draw underneath all windowed siblings (labels, images, bevels).
    virtual bool IsGraphic() const { return false; }
    virtual bool IsWindowedTabStop() const { return false; }

    virtual void Click();
    Event onClick;

    // Window plumbing, used by containers.
    virtual void CreateWindowTree(HWND parentWindow);
    virtual void DestroyWindowTree();
    // Returning false means the notification was not handled, which is the answer for controls
    // that have none of their own. Overrides receive only the notification code, not the sending
    // window or id.
    virtual bool HandleCommand(WORD code) { (void)code; return false; }
    // The base version leaves result untouched, so a caller may use result only after a true
    // return or must give it a value beforehand.
    virtual bool HandleNotify(NMHDR* header, LRESULT& result) { (void)header; (void)result; return false; }
    HBRUSH BackgroundBrush();
    virtual void ParentFontChanged();
    virtual void ParentColorChanged();
    bool EffectivelyVisible() const;
    int ControlId() const { return id_; }

protected:
    struct WindowParams {
        const char* className = nullptr; // nullptr: the layer's own window class
        DWORD style = 0;
        DWORD exStyle = 0;
    };
    // Const, so an override works out class and styles from the state already stored. Properties
    // whose setters only store a value, such as Memo's scroll bars or ProgressBar's Smooth, leave
    // an existing window as it is.
    virtual WindowParams CreationParams() const;
    virtual void AfterCreate() {}
    // A virtual call made from a base destructor no longer reaches a derived override. A class
    // that releases something here must also call it from its own destructor, as BitBtn does.
    virtual void BeforeDestroy() {}
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual void Paint(HDC dc, const RECT& client) { (void)dc; (void)client; }
    virtual void FontChanged();
    virtual void TextChanged() {}
    virtual void AdjustSize() {}
    void Invalidate();
    HFONT FontHandle() { return font_->Handle(); }
    bool Showing() const;
    // Keeps a text the window already shows (user input) without pushing it back.
    void StoreText(const std::string& text) { text_ = text; }
    // Separate from Caption() so that a class keeping its content elsewhere can supply it when the
    // window is made. Memo overrides it for its lines.
    virtual std::string WindowCreationText() const { return text_; }
    // Lets the height given to the window differ from the logical one. Height() goes on returning
    // height_, so layout code is unaffected by an override such as ComboBox's.
    virtual int WindowHeight() const { return height_; }

    HWND window_ = nullptr;
    // Set while the layer itself changes a window: the notifications that follow are not user actions.
    bool quiet_ = false;

private:
    // Static because Win32 calls a window procedure without an object pointer. The control has to
    // be found from the window handle before the virtual WindowProc can be called.
    static LRESULT CALLBACK OwnWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // Inheritance gives WinControl no access to private members, nor to protected ones through a
    // plain Control pointer. It needs this to work on the children in its list.
    friend class WinControl;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    bool visible_ = true, enabled_ = true, showHint_ = false;
    std::string hint_, text_;
    std::unique_ptr<Font> font_;
    bool parentFont_ = true, parentColor_ = false, syncing_ = false;
    // Has no initializer here, unlike most neighbouring fields, so the constructor must set it
    // before Color() or any painting reads it. The same holds for id_.
    int64_t color_;
    // A plain pointer that owns nothing. It is one end of a link whose other end is the parent's
    // controls_ list, so whatever changes one must change the other or a dead pointer remains.
    WinControl* parent_ = nullptr;
    // A raw GDI handle that no member destructor frees, so replacing it or destroying the control
    // needs an explicit release.
    HBRUSH brush_ = nullptr;
    COLORREF brushColor_ = 0;
    // WM_COMMAND carries the control id in 16 bits, so an id that is to be matched there must fit
    // in a WORD.
    int id_;
};

// Parent and owner are separate links: the owner is given to the constructor, the parent is set
// through SetParent. The children list holds raw pointers, so being listed here does not by itself
// keep a child alive.
class WinControl : public Control {
public:
    WinControl(const ClassInfo& info, Component* owner);
    ~WinControl() override;
    static const ClassInfo& StaticClass();

    // This is the live list, not a snapshot. A loop that reparents or deletes children while
    // walking it can invalidate its iterators, so such a loop should walk a copy.
    const std::vector<Control*>& Controls() const { return controls_; }
    int TabOrder() const;
    void SetTabOrder(int order);
    bool TabStop() const { return tabStop_; }
    void SetTabStop(bool v) { tabStop_ = v; }

    // A Win32 child window needs its parent's handle when it is made, so the container's own
    // window has to come before those of its children.
    void CreateWindowTree(HWND parentWindow) override;
    // Windows destroys child windows together with their parent. The children's stored handles
    // must be cleared in the same pass, or HandleAllocated() would report windows that are gone.
    void DestroyWindowTree() override;
    void ParentFontChanged() override;
    void ParentColorChanged() override;
    virtual void ChildBoundsChanged() {}
    bool IsWindowedTabStop() const override { return tabStop_; }
    // The windowed children in tab order.
    std::vector<Control*> TabOrderList() const;

protected:
    WindowParams CreationParams() const override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void FontChanged() override;
    void CreateChildWindows();

private:
    friend class Control;
    std::vector<Control*> controls_;
    bool tabStop_ = false;
};

// Derives from Control, not WinControl, so it cannot hold children or take a tab stop. Text and
// font changes have hooks here because either can alter the size an auto-sized label needs.
class Label : public Control {
public:
    explicit Label(Component* owner);
    static const ClassInfo& StaticClass();
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool v);
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool v);
    Alignment GetAlignment() const { return alignment_; }
    void SetAlignment(Alignment a);
    bool Transparent() const { return transparent_; }
    // Repaints even when the value is unchanged, and can run before any window exists, so
    // Invalidate has to accept a null handle.
    void SetTransparent(bool v) { transparent_ = v; Invalidate(); }
    bool IsGraphic() const override { return true; }
    void Loaded() override;

protected:
    // Lets a derived class pass its own class information; the public constructor is for a plain
    // Label.
    Label(const ClassInfo& info, Component* owner);
    void Paint(HDC dc, const RECT& client) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void TextChanged() override;
    void FontChanged() override;
    void AdjustSize() override;

private:
    bool autoSize_ = true, wordWrap_ = false, transparent_ = false;
    Alignment alignment_ = Alignment::Left;
};

class StaticText : public WinControl {
public:
    explicit StaticText(Component* owner);
    static const ClassInfo& StaticClass();
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool v);
    Alignment GetAlignment() const { return alignment_; }
    void SetAlignment(Alignment a);
    int BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(int v);
    bool HandleCommand(WORD code) override;
    void Loaded() override;

protected:
    WindowParams CreationParams() const override;
    void TextChanged() override;
    void AdjustSize() override;

private:
    bool autoSize_ = true;
    Alignment alignment_ = Alignment::Left;
    int borderStyle_ = 0; // sbsNone, sbsSingle, sbsSunken
};

class Edit : public WinControl {
public:
    explicit Edit(Component* owner);
    static const ClassInfo& StaticClass();
    // Caption() is not virtual, but this is. Through an Edit reference that may be a Memo, call
    // Text() to get the joined lines.
    virtual std::string Text() const { return Caption(); }
    virtual void SetText(const std::string& text);
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int v);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool v);
    int PasswordChar() const { return passwordChar_; }
    void SetPasswordChar(int c);
    bool HandleCommand(WORD code) override;
    // Redirects to the virtual SetText, so a Memo ends up in its own version. SetText must not
    // call SetCaption unqualified in turn, or the two would call each other without end;
    // Control::SetCaption has to be named explicitly.
    void SetCaption(const std::string& text) override { SetText(text); }
    Event onChange;
    void Change();

protected:
    Edit(const ClassInfo& info, Component* owner);
    WindowParams CreationParams() const override;
    void AfterCreate() override;
    // The text the window shows; memos join their lines.
    virtual std::string WindowText() const { return Caption(); }
    // The reverse of WindowText: one turns state into window text, the other takes window text
    // back into state. A class that changes one form must change both, as Memo does.
    virtual void StoreWindowText(const std::string& text);
    // Win32 sends EN_CHANGE for a single-line edit also when the program sets the text, so the
    // notification alone does not show whether the user typed.
    bool pushing_ = false;

private:
    // Zero is the value EM_SETLIMITTEXT turns into the system maximum, not a limit of no
    // characters.
    int maxLength_ = 0;
    bool readOnly_ = false;
    int passwordChar_ = 0;
};

enum class ScrollStyle { None, Horizontal, Vertical, Both };

class Memo : public Edit {
public:
    explicit Memo(Component* owner);
    static const ClassInfo& StaticClass();
    StringList& Lines() { return *lines_; }
    // The lines joined by line breaks, as the window shows them (no break after the last line).
    std::string Text() const override;
    void SetText(const std::string& text) override;
    ScrollStyle ScrollBars() const { return scrollBars_; }
    void SetScrollBars(ScrollStyle v) { scrollBars_ = v; }
    bool WordWrap() const { return wordWrap_; }
    // Only stores the choice. Wrapping in a Win32 edit is decided by its scroll styles at
    // creation, so an open memo keeps its old behaviour until its window is made again.
    void SetWordWrap(bool v) { wordWrap_ = v; }

protected:
    WindowParams CreationParams() const override;
    std::string WindowText() const override;
    // The inherited version returns the caption field, while a memo's content is held in lines_.
    // Without this override a window made again would not open with those lines.
    std::string WindowCreationText() const override;
    void StoreWindowText(const std::string& text) override;

private:
    std::unique_ptr<StringList> lines_;
    ScrollStyle scrollBars_ = ScrollStyle::None;
    bool wordWrap_ = true;
};

class Button : public WinControl {
public:
    explicit Button(Component* owner);
    static const ClassInfo& StaticClass();
    bool Default() const { return default_; }
    void SetDefault(bool v);
    bool Cancel() const { return cancel_; }
    // Needs no window update, unlike the default flag, for which Win32 buttons have a distinct
    // style and border.
    void SetCancel(bool v) { cancel_ = v; }
    int ModalResult() const { return modalResult_; }
    void SetModalResult(int v) { modalResult_ = v; }
    bool HandleCommand(WORD code) override;
    void Click() override;

protected:
    Button(const ClassInfo& info, Component* owner);
    WindowParams CreationParams() const override;
    void TextChanged() override;

private:
    bool default_ = false, cancel_ = false;
    int modalResult_ = 0;
};

class BitBtn : public Button {
public:
    explicit BitBtn(Component* owner);
    // Called here because the base destructors can no longer reach BitBtn's override, and
    // imageList_ is a raw handle that nothing frees by itself. The call also runs for a button
    // that was never shown, so it must accept a null image list.
    ~BitBtn() override { BeforeDestroy(); }
    static const ClassInfo& StaticClass();
    Bitmap& Glyph() { return *glyph_; }
    int Kind() const { return kind_; }
    void SetKind(int v) { kind_ = v; }
    int NumGlyphs() const { return numGlyphs_; }
    void SetNumGlyphs(int v) { numGlyphs_ = v; }
    int Spacing() const { return spacing_; }
    void SetSpacing(int v) { spacing_ = v; }
    int Margin() const { return margin_; }
    void SetMargin(int v) { margin_ = v; }

protected:
    void AfterCreate() override;
    void BeforeDestroy() override;

private:
    std::unique_ptr<Bitmap> glyph_;
    HIMAGELIST imageList_ = nullptr;
    int kind_ = 0, numGlyphs_ = 1, spacing_ = 4, margin_ = -1;
};

// The order gives 0, 1 and 2, the same as BST_UNCHECKED, BST_CHECKED and BST_INDETERMINATE.
// Reordering would break any conversion by cast.
enum class CheckState { Unchecked, Checked, Grayed };

// Check boxes under their platform and control-pack class names.
class CheckBox : public WinControl {
public:
    // Takes the class information as a parameter because one C++ class serves several registered
    // names, which then share their behaviour.
    CheckBox(const ClassInfo& info, Component* owner);
    static const ClassInfo& StaticClass();  // TCustomCheckBox
    static const ClassInfo& CheckBoxClass(); // TCheckBox
    static const ClassInfo& RzCheckBoxClass(); // TRzCheckBox
    // A grayed box counts as not checked, so use State() where the difference matters.
    bool Checked() const { return state_ == CheckState::Checked; }
    // SetChecked(false) on a grayed box still moves it to Unchecked, although Checked() is false
    // both before and after.
    void SetChecked(bool v) { SetState(v ? CheckState::Checked : CheckState::Unchecked); }
    CheckState State() const { return state_; }
    void SetState(CheckState state);
    bool AllowGrayed() const { return allowGrayed_; }
    // Leaves the current state alone: a box that is already grayed stays grayed when this is
    // turned off.
    void SetAllowGrayed(bool v) { allowGrayed_ = v; }
    bool HandleCommand(WORD code) override;

protected:
    WindowParams CreationParams() const override;
    void AfterCreate() override;

private:
    CheckState state_ = CheckState::Unchecked;
    bool allowGrayed_ = false;
};

class RadioButton : public WinControl {
public:
    RadioButton(const ClassInfo& info, Component* owner);
    static const ClassInfo& StaticClass();   // TRadioButton
    static const ClassInfo& RzRadioButtonClass();
    bool Checked() const { return checked_; }
    void SetChecked(bool v);
    bool HandleCommand(WORD code) override;

protected:
    WindowParams CreationParams() const override;
    void AfterCreate() override;

private:
    bool checked_ = false;
};

class ListBox : public WinControl {
public:
    explicit ListBox(Component* owner);
    static const ClassInfo& StaticClass();
    // The list can be edited through this reference without calling any ListBox method. The
    // current index and the selection flags refer to positions in it, so they have to be matched
    // to the items again after such a change.
    StringList& Items() { return *items_; }
    int ItemIndex() const { return itemIndex_; }
    void SetItemIndex(int index);
    bool MultiSelect() const { return multiSelect_; }
    // Stored only, since a Win32 list box takes its selection mode from the styles it is created
    // with.
    void SetMultiSelect(bool v) { multiSelect_ = v; }
    bool Sorted() const { return sorted_; }
    // Sorting moves items to new positions, so an index a caller saved earlier may name a
    // different item afterwards.
    void SetSorted(bool v);
    bool Selected(int index) const;
    void SetSelected(int index, bool selected);
    bool HandleCommand(WORD code) override;

protected:
    WindowParams CreationParams() const override;
    void AfterCreate() override;

private:
    void ItemsChanged();
    std::unique_ptr<StringList> items_;
    // -1 means no current item, the same value as LB_ERR, which LB_GETCURSEL returns when nothing
    // is selected.
    int itemIndex_ = -1;
    bool multiSelect_ = false, sorted_ = false;
    // Flags by item position, parallel to items_. It starts empty regardless of the items, so an
    // index valid for the list must still be checked against this size.
    std::vector<bool> selected_;
};

// The numbers do not match the Win32 styles: DropDown is 0 here and CBS_DROPDOWN is 2, so a style
// must be mapped and not cast. The two owner-drawn entries also correspond to extra style bits,
// not to further list types.
enum class ComboStyle { DropDown, Simple, DropDownList, OwnerDrawFixed, OwnerDrawVariable };

class ComboBox : public WinControl {
public:
    explicit ComboBox(Component* owner);
    static const ClassInfo& StaticClass();
    StringList& Items() { return *items_; }
    int ItemIndex() const { return itemIndex_; }
    void SetItemIndex(int index);
    std::string Text() const { return Caption(); }
    void SetText(const std::string& text);
    // As in Edit, SetText must not come back through the virtual SetCaption, or the calls would
    // never end.
    void SetCaption(const std::string& text) override { SetText(text); }
    ComboStyle Style() const { return style_; }
    void SetStyle(ComboStyle v) { style_ = v; }
    bool Sorted() const { return sorted_; }
    void SetSorted(bool v);
    int DropDownCount() const { return dropDownCount_; }
    void SetDropDownCount(int v) { dropDownCount_ = v; }
    bool HandleCommand(WORD code) override;
    Event onChange;

protected:
    WindowParams CreationParams() const override;
    void AfterCreate() override;
    // Win32 counts the dropped list in the height a drop-down combo box is created with, so the
    // closed height alone would leave no room for the items.
    int WindowHeight() const override;

private:
    void ItemsChanged();
    // A way to change the text apart from SetText, for cases where the text has to follow another
    // change that must fire no event, such as setting ItemIndex.
    void SetTextSilently(const std::string& text);
    std::unique_ptr<StringList> items_;
    int itemIndex_ = -1;
    ComboStyle style_ = ComboStyle::DropDown;
    bool sorted_ = false, pushing_ = false;
    int dropDownCount_ = 8;
};

class GroupBox : public WinControl {
public:
    explicit GroupBox(Component* owner);
    static const ClassInfo& StaticClass();

protected:
    void Paint(HDC dc, const RECT& client) override;
    // There is no system control to show the new caption, so the window is marked for repainting
    // and Paint picks the text up.
    void TextChanged() override { Invalidate(); }
};

enum class BevelCut { None, Lowered, Raised, Space };

// The appearance setters store the value and invalidate, so a change shows at the next paint
// without making the window again.
class Panel : public WinControl {
public:
    explicit Panel(Component* owner);
    static const ClassInfo& StaticClass();
    BevelCut BevelInner() const { return bevelInner_; }
    void SetBevelInner(BevelCut v) { bevelInner_ = v; Invalidate(); }
    BevelCut BevelOuter() const { return bevelOuter_; }
    void SetBevelOuter(BevelCut v) { bevelOuter_ = v; Invalidate(); }
    int BevelWidth() const { return bevelWidth_; }
    void SetBevelWidth(int v) { bevelWidth_ = v; Invalidate(); }
    int BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(int v) { borderStyle_ = v; Invalidate(); }
    Alignment GetAlignment() const { return alignment_; }
    void SetAlignment(Alignment a) { alignment_ = a; Invalidate(); }

protected:
    void Paint(HDC dc, const RECT& client) override;
    void TextChanged() override { Invalidate(); }

private:
    // The defaults describe one raised outer bevel of width 1, with no inner bevel and no border.
    BevelCut bevelInner_ = BevelCut::None, bevelOuter_ = BevelCut::Raised;
    int bevelWidth_ = 1, borderStyle_ = 0;
    Alignment alignment_ = Alignment::Center;
};

class Image : public Control {
public:
    explicit Image(Component* owner);
    static const ClassInfo& StaticClass();
    Picture& GetPicture() { return *picture_; }
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool v);
    bool Stretch() const { return stretch_; }
    // Stretch and Center do not clear each other, so both can be set at once and Paint has to give
    // one precedence.
    void SetStretch(bool v) { stretch_ = v; Invalidate(); }
    bool Center() const { return center_; }
    void SetCenter(bool v) { center_ = v; Invalidate(); }
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool v) { transparent_ = v; Invalidate(); }
    bool IsGraphic() const override { return true; }

protected:
    void Paint(HDC dc, const RECT& client) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void AdjustSize() override;

private:
    std::unique_ptr<Picture> picture_;
    bool autoSize_ = false, stretch_ = false, center_ = false, transparent_ = false;
};

enum class BevelShape { Box, Frame, TopLine, BottomLine, LeftLine, RightLine, Spacer };

// Like Label and Image it is a graphic control outside WinControl, so it can frame other controls
// on screen but cannot be their parent.
class Bevel : public Control {
public:
    explicit Bevel(Component* owner);
    static const ClassInfo& StaticClass();
    BevelShape Shape() const { return shape_; }
    void SetShape(BevelShape v) { shape_ = v; Invalidate(); }
    bool Raised() const { return raised_; }
    void SetRaised(bool v) { raised_ = v; Invalidate(); }
    bool IsGraphic() const override { return true; }

protected:
    void Paint(HDC dc, const RECT& client) override;

private:
    BevelShape shape_ = BevelShape::Box;
    bool raised_ = false;
};

class ProgressBar : public WinControl {
public:
    explicit ProgressBar(Component* owner);
    static const ClassInfo& StaticClass();
    int Min() const { return min_; }
    void SetMin(int v);
    int Max() const { return max_; }
    void SetMax(int v);
    int Position() const { return position_; }
    void SetPosition(int v);
    int Step() const { return step_; }
    void SetStep(int v) { step_ = v; }
    bool Smooth() const { return smooth_; }
    // Stored only, because PBS_SMOOTH is a creation style; Vertical works the same way with
    // PBS_VERTICAL.
    void SetSmooth(bool v) { smooth_ = v; }
    bool Vertical() const { return vertical_; }
    void SetVertical(bool v) { vertical_ = v; }
    // Passing the maximum wraps round and keeps the overshoot. With the range 0 to 100 and step
    // 10, position 95 goes to 0 + (105 - 100) = 5, while 90 goes to exactly 100 because only a
    // larger sum wraps. A negative step does not wrap at the minimum.
    void StepIt() { SetPosition(position_ + step_ > max_ ? min_ + (position_ + step_ - max_) : position_ + step_); }
    // Does not wrap: from 95, StepBy(10) passes 105 to SetPosition, where StepIt with the same
    // step would pass 5.
    void StepBy(int delta) { SetPosition(position_ + delta); }

protected:
    WindowParams CreationParams() const override;
    void AfterCreate() override;

private:
    void PushRange();
    int min_ = 0, max_ = 100, position_ = 0, step_ = 10;
    bool smooth_ = false, vertical_ = false;
};

// Registers the classes of this unit for stored forms to name.
void RegisterStandardControls();

} // namespace ui
