/*
 * Builds three modal question forms in code and wraps each in a free function that returns the
 * modal result together with what the controls hold afterwards. A constructor creates and places
 * the controls but sets no captions; FormShow fills them from SetupMessages when Ask runs,
 * switches the taskbar state on and starts the minute timer on the two forms that have one, and
 * FormHide undoes the last two. ShowPaused ties that pair to the modal call. The AskRetry
 * functions read the controls after Ask has returned, while their form is still alive, and the
 * form goes away with them.
 */
#include "dialogs/retry_forms.h"

#include "script/taskbar_state.h"
#include "base/message_table.h"
#include "ui/graphics.h"

#include <memory>
#include <type_traits>

namespace {

// The form's common look: a white dialog with the system font of the other engine forms.
void DialogLook(ui::Form& form, const char* name, int width, int height) {
    form.SetName(name);
    form.SetBorderStyle(ui::FormBorderStyle::Dialog);
    form.SetClientWidth(width);
    form.SetClientHeight(height);
    form.SetPosition(ui::FormPosition::OwnerFormCenter);
    form.SetColor(0xFFFFFF);
    form.GetFont().SetName("Tahoma");
    // A negative height is the Windows convention for character height instead of cell height: 11
    // pixels is about 8 points at 96 dpi (8 * 96 / 72 = 10.7).
    form.GetFont().SetHeight(-11);
}

// The radio button is constructed from its class description as well as the owner, so it takes a
// branch of its own. With if constexpr the branch not chosen is never instantiated for that
// control type.
template <typename Control>
Control* Make(ui::Component* owner) {
    if constexpr (std::is_same_v<Control, ui::RadioButton>) return new Control(ui::RadioButton::StaticClass(), owner);
    else return new Control(owner);
}

// Owner and parent are separate on purpose: the owner is the form in all calls here, while the
// parent is the window the control sits in and the origin of left and top. Server, for example,
// starts at 110 inside GroupBox1, and 110 + 156 = 266 keeps it within the box's width of 278.
template <typename Control>
Control* Place(ui::Component* owner, ui::WinControl* parent, const char* name, int left, int top, int width, int height) {
    auto* control = Make<Control>(owner);
    control->SetName(name);
    control->SetParent(parent);
    control->SetBounds(left, top, width, height);
    return control;
}

// Auto-size goes off so that the label keeps the given box whatever the length of its message
// text; the text then wraps at width.
ui::Label* WrappedLabel(ui::Component* owner, ui::WinControl* parent, const char* name, int left, int top, int width,
                        int height) {
    auto* label = Place<ui::Label>(owner, parent, name, left, top, width, height);
    label->SetAutoSize(false);
    label->SetWordWrap(true);
    return label;
}

// LoadIcon with a null module returns a shared system icon, which must not be destroyed. It comes
// in the system's standard size, so the stretch is what brings the information icons down to 16
// pixels.
ui::Image* Picture(ui::Component* owner, ui::WinControl* parent, const char* name, int left, int top, int size, LPCSTR icon) {
    auto* image = Place<ui::Image>(owner, parent, name, left, top, size, size);
    image->SetStretch(true);
    image->GetPicture().SetGraphic(ui::GraphicFromIcon(LoadIcon(nullptr, icon)));
    return image;
}

// A button that is not the default becomes the cancel button, so a form gets Enter and Esc from
// one call with true and one with false. The modal result is what ends ShowModal when the button
// is clicked.
ui::BitBtn* Button(ui::Component* owner, ui::WinControl* parent, const char* name, int left, int top, int modalResult,
                   bool isDefault) {
    auto* button = Place<ui::BitBtn>(owner, parent, name, left, top, 75, 25);
    button->SetModalResult(modalResult);
    if (isDefault) button->SetDefault(true);
    else button->SetCancel(true);
    return button;
}

// Starts disabled, so the minute counts from FormShow and not from construction. The caller has to
// attach the tick handler.
ui::Timer* MinuteTimer(ui::Component* owner) {
    auto* timer = new ui::Timer(owner);
    timer->SetName("Timer");
    timer->SetEnabled(false);
    timer->SetInterval(60000);
    return timer;
}

// Shows a form modally with the paused taskbar state while it is up, whatever ends the display.
template <typename Form, typename Show, typename Hide>
int ShowPaused(Form& form, Show show, Hide hide) {
    // Created before show() runs, so hide() also follows when show() or ShowModal throws. On the
    // normal path the modal result is already taken when the destructor runs.
    struct HideAfter {
        Hide& hide;
        ~HideAfter() { hide(); }
    } after{hide};
    show();
    return form.ShowModal();
}

} // namespace

// ---- TkvtProxyEx ----

const ui::ClassInfo& TkvtProxyEx::StaticClass() {
    static const ui::ClassInfo info{"TkvtProxyEx", &ui::Form::StaticClass(), {}, {}};
    return info;
}

TkvtProxyEx::TkvtProxyEx() : ui::Form(StaticClass(), nullptr) {
    DialogLook(*this, "kvtProxyEx", 435, 207);
    Image2 = Picture(this, this, "Image2", 16, 16, 32, IDI_QUESTION);
    Image3 = Picture(this, this, "Image3", 16, 175, 16, IDI_INFORMATION);
    Label1 = WrappedLabel(this, this, "Label1", 64, 16, 355, 30);
    Label2 = WrappedLabel(this, this, "Label2", 64, 52, 355, 15);
    Resume = Place<ui::RadioButton>(this, this, "Resume", 80, 72, 339, 17);
    NewCopy = Place<ui::RadioButton>(this, this, "NewCopy", 80, 92, 339, 17);
    // Both radio buttons share the form as parent and so form one group; with this preset one of
    // them is checked from the start, and the timer's answer has a defined choice.
    Resume->SetChecked(true);
    Label4 = WrappedLabel(this, this, "Label4", 64, 120, 355, 42);
    BitBtn1 = Button(this, this, "BitBtn1", 264, 170, ui::mrOk, true);
    BitBtn2 = Button(this, this, "BitBtn2", 344, 170, ui::mrCancel, false);
    Resume->SetTabOrder(0);
    NewCopy->SetTabOrder(1);
    BitBtn1->SetTabOrder(2);
    BitBtn2->SetTabOrder(3);
    Timer = MinuteTimer(this);
    Timer->onTimer.handler = [this](ui::Component*, ui::EventArgs&) { TimerTimer(); };
    // Called last, when the controls, the tab order and the timer handler are all in place.
    DoCreate();
}

// The lambdas are made inside the class, which lets the file-local ShowPaused reach the private
// FormShow and FormHide.
int TkvtProxyEx::Ask() { return ShowPaused(*this, [this] { FormShow(); }, [this] { FormHide(); }); }

// Reads the message table at display time, so the texts are those in force when the question is
// asked. The button messages 81 and 82 are shared with TkvtExtract, and the title 68 with
// TkvtProxy.
void TkvtProxyEx::FormShow() {
    SetCaption(SetupMessages[68]);
    Label1->SetCaption(SetupMessages[85]);
    Label2->SetCaption(SetupMessages[86]);
    Resume->SetCaption(SetupMessages[87]);
    NewCopy->SetCaption(SetupMessages[88]);
    Label4->SetCaption(SetupMessages[89]);
    BitBtn1->SetCaption(SetupMessages[81]);
    BitBtn2->SetCaption(SetupMessages[82]);
    Timer->SetEnabled(true);
    script::SetTaskbarProgressState(true, false);
}

// Stopping the timer here keeps it from ticking once the question is answered.
void TkvtProxyEx::FormHide() {
    script::SetTaskbarProgressState(false, false);
    Timer->SetEnabled(false);
}

// A form left alone keeps the user's choice, so by default the download resumes.
void TkvtProxyEx::TimerTimer() { SetModalResult(ui::mrOk); }

// ---- TkvtProxy ----

const ui::ClassInfo& TkvtProxy::StaticClass() {
    static const ui::ClassInfo info{"TkvtProxy", &ui::Form::StaticClass(), {}, {}};
    return info;
}

// This form has no timer, so Ask waits until the user answers. Its buttons give mrYes and mrNo,
// where the other two forms give mrOk and mrCancel; callers must compare with the right pair.
TkvtProxy::TkvtProxy() : ui::Form(StaticClass(), nullptr) {
    DialogLook(*this, "kvtProxy", 310, 290);
    Image1 = Picture(this, this, "Image1", 16, 16, 32, IDI_QUESTION);
    Image2 = Picture(this, this, "Image2", 16, 258, 16, IDI_INFORMATION);
    Label1 = WrappedLabel(this, this, "Label1", 64, 16, 230, 42);
    GroupBox1 = Place<ui::GroupBox>(this, this, "GroupBox1", 16, 64, 278, 132);
    Label2 = WrappedLabel(this, GroupBox1, "Label2", 12, 24, 96, 15);
    Server = Place<ui::Edit>(this, GroupBox1, "Server", 110, 20, 156, 21);
    Label3 = WrappedLabel(this, GroupBox1, "Label3", 12, 50, 96, 15);
    Port = Place<ui::Edit>(this, GroupBox1, "Port", 110, 46, 60, 21);
    Label5 = WrappedLabel(this, GroupBox1, "Label5", 12, 76, 96, 15);
    User = Place<ui::Edit>(this, GroupBox1, "User", 110, 72, 156, 21);
    Label6 = WrappedLabel(this, GroupBox1, "Label6", 12, 102, 96, 15);
    Password = Place<ui::Edit>(this, GroupBox1, "Password", 110, 98, 156, 21);
    // Masks the display only; AskRetryProxy still reads the typed text.
    Password->SetPasswordChar('*');
    Label4 = WrappedLabel(this, this, "Label4", 16, 204, 278, 42);
    BitBtn1 = Button(this, this, "BitBtn1", 138, 254, ui::mrYes, true);
    BitBtn2 = Button(this, this, "BitBtn2", 219, 254, ui::mrNo, false);
    // Tab order counts separately within each parent: the four edits are 0 to 3 inside GroupBox1,
    // and the box itself is 0 on the form, ahead of the buttons. Tab therefore runs through the
    // edits, then BitBtn1, then BitBtn2.
    Server->SetTabOrder(0);
    Port->SetTabOrder(1);
    User->SetTabOrder(2);
    Password->SetTabOrder(3);
    GroupBox1->SetTabOrder(0);
    BitBtn1->SetTabOrder(1);
    BitBtn2->SetTabOrder(2);
    DoCreate();
}

int TkvtProxy::Ask() { return ShowPaused(*this, [this] { FormShow(); }, [this] { FormHide(); }); }

// Message numbers do not follow the label numbers: Label4 takes 73, while Label5 and Label6,
// beside User and Password, take 83 and 84.
void TkvtProxy::FormShow() {
    SetCaption(SetupMessages[68]);
    Label1->SetCaption(SetupMessages[69]);
    GroupBox1->SetCaption(SetupMessages[70]);
    Label2->SetCaption(SetupMessages[71]);
    Label3->SetCaption(SetupMessages[72]);
    Label4->SetCaption(SetupMessages[73]);
    BitBtn1->SetCaption(SetupMessages[74]);
    BitBtn2->SetCaption(SetupMessages[75]);
    Label5->SetCaption(SetupMessages[83]);
    Label6->SetCaption(SetupMessages[84]);
    script::SetTaskbarProgressState(true, false);
}

void TkvtProxy::FormHide() { script::SetTaskbarProgressState(false, false); }

// ---- TkvtExtract ----

const ui::ClassInfo& TkvtExtract::StaticClass() {
    static const ui::ClassInfo info{"TkvtExtract", &ui::Form::StaticClass(), {}, {}};
    return info;
}

TkvtExtract::TkvtExtract() : ui::Form(StaticClass(), nullptr) {
    DialogLook(*this, "kvtExtract", 354, 200);
    Image1 = Picture(this, this, "Image1", 16, 16, 32, IDI_QUESTION);
    Image2 = Picture(this, this, "Image2", 16, 168, 16, IDI_INFORMATION);
    Label1 = WrappedLabel(this, this, "Label1", 64, 16, 274, 42);
    Download = Place<ui::RadioButton>(this, this, "Download", 64, 64, 274, 17);
    Extract = Place<ui::RadioButton>(this, this, "Extract", 64, 86, 274, 17);
    Download->SetChecked(true);
    Label4 = WrappedLabel(this, this, "Label4", 64, 112, 274, 42);
    BitBtn1 = Button(this, this, "BitBtn1", 184, 164, ui::mrOk, true);
    BitBtn2 = Button(this, this, "BitBtn2", 264, 164, ui::mrCancel, false);
    Download->SetTabOrder(0);
    Extract->SetTabOrder(1);
    BitBtn1->SetTabOrder(2);
    BitBtn2->SetTabOrder(3);
    Timer = MinuteTimer(this);
    Timer->onTimer.handler = [this](ui::Component*, ui::EventArgs&) { TimerTimer(); };
    DoCreate();
}

int TkvtExtract::Ask() { return ShowPaused(*this, [this] { FormShow(); }, [this] { FormHide(); }); }

void TkvtExtract::FormShow() {
    SetCaption(SetupMessages[76]);
    Label1->SetCaption(SetupMessages[77]);
    Download->SetCaption(SetupMessages[78]);
    Extract->SetCaption(SetupMessages[79]);
    Label4->SetCaption(SetupMessages[80]);
    BitBtn1->SetCaption(SetupMessages[81]);
    BitBtn2->SetCaption(SetupMessages[82]);
    Timer->SetEnabled(true);
    script::SetTaskbarProgressState(true, false);
}

void TkvtExtract::FormHide() {
    script::SetTaskbarProgressState(false, false);
    Timer->SetEnabled(false);
}

// A form left alone fetches a fresh copy, whatever the user had picked.
void TkvtExtract::TimerTimer() {
    // Must be set before the form closes, since AskRetryExtract reads this button after Ask
    // returns; a timeout thus reports download as true.
    Download->SetChecked(true);
    SetModalResult(ui::mrOk);
}

// ---- the questions ----

int AskRetryDownload(bool& resume) {
    // The choice is written back whatever the result, also after a cancel, so callers should test
    // the result first. A timeout returns mrOk just as a click on BitBtn1 does.
    auto form = std::make_unique<TkvtProxyEx>();
    const int result = form->Ask();
    resume = form->Resume->Checked();
    return result;
}

// The four strings are both the initial contents and the output. They are overwritten after mrNo
// too, with whatever the edits then hold, and the port stays plain text with no check for digits.
// If Ask throws, they keep their old values.
int AskRetryProxy(std::string& proxy, std::string& port, std::string& user, std::string& password) {
    auto form = std::make_unique<TkvtProxy>();
    form->Server->SetText(proxy);
    form->Port->SetText(port);
    form->User->SetText(user);
    form->Password->SetText(password);
    const int result = form->Ask();
    proxy = form->Server->Text();
    port = form->Port->Text();
    user = form->User->Text();
    password = form->Password->Text();
    return result;
}

// False in download means extract again. As with the other questions, it is set even when the user
// cancels.
int AskRetryExtract(bool& download) {
    auto form = std::make_unique<TkvtExtract>();
    const int result = form->Ask();
    download = form->Download->Checked();
    return result;
}
