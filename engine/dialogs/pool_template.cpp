/*
 * Builds wizard forms from design files and turns what the user does in them into script variables
 * and a dialog result. The input handlers share a path: WriteHint stores the control's value in
 * the variable its Hint names, dependent texts and controls are refreshed where needed, and
 * RunDialogRules comes last so that it sees the new values. Buttons set DialogResult according to
 * their Tag. PoolTemplateState() is shared by the forms and holds the switch that mutes handlers,
 * the target folder split made in FormShow and the pending page refresh. Handlers must be
 * published before events are resolved by name.
 */
#include "dialogs/pool_template.h"

#include "base/message_table.h"
#include "base/os_identity.h"
#include "base/path_utils.h"
#include "dialogs/about_box.h"
#include "dialogs/component_views.h"
#include "dialogs/dialog_runtime.h"
#include "dialogs/feature_tree.h"
#include "dialogs/progress_dialog.h"
#include "dialogs/rule_runner.h"
#include "dialogs/shared_resource_form.h"
#include "script/taskbar_state.h"
#include "script/run_state.h"
#include "script/variables.h"
#include "ui/application.h"
#include "ui/controls/check_list_box.h"
#include "ui/controls/dialog_classes.h"
#include "ui/controls/edits.h"
#include "ui/controls/item_lists.h"
#include "ui/controls/tray_icon.h"
#include "ui/controls/tree_view.h"
#include "ui/form_loader.h"
#include "ui/html/html_viewer.h"
#include "ui/ui_error.h"

#include <mmsystem.h>
#include <shellapi.h>

#include <algorithm>

namespace dialogs {

namespace {

WizardFormLinks DefaultWizardLinks() {
    WizardFormLinks links;
    links.browseForFolder = [](HWND owner, std::string& folder) { return BrowseForFolderDlg("", L"", folder, owner); };
    return links;
}

// A property the component lacks gives an empty text, so one handler can serve controls of
// different classes.
std::string PropertyText(ui::Component& component, const char* name) {
    const ui::PropInfo* property = ui::FindProperty(component, name);
    return property ? ui::GetPropertyText(component, *property) : std::string();
}

std::string HintOf(ui::Component* component) {
    auto* control = dynamic_cast<ui::Control*>(component);
    return control ? control->Hint() : std::string();
}

// The folder above a path that does not exist yet, walked up until one exists or the text stops changing.
std::string NearestExistingFolder(std::string folder) {
    while (!folder.empty() && !AnsiDirExists(folder)) {
        std::string up = AddBackslash(ExtractFilePath(RemoveBackslash(folder)));
        // Stepping up can give the same text again, as at the root of a missing drive; without
        // this test the loop would not end.
        if (up == folder) break;
        folder = up;
    }
    return folder;
}

// Walks the whole design tree and throws at the first object whose class is not listed. An
// inherited object skips the class test, but its children are still checked.
void CheckDialogClasses(const ui::FormObject& object) {
    const auto& allowed = DialogControlClassNames();
    for (const ui::FormObject& child : object.children) {
        if (!(child.flags & ui::ObjectInherited) &&
            std::none_of(allowed.begin(), allowed.end(), [&](const std::string& name) { return ui::SameText(name, child.className); }))
            throw ui::UiError("Class " + child.className + " not found");
        CheckDialogClasses(child);
    }
}

std::string CurrentFolder() {
    char buffer[MAX_PATH + 1] = {0};
    DWORD length = GetCurrentDirectoryA(sizeof buffer, buffer);
    // The call returns 0 on failure and the size it needs when the buffer is too small. Both give
    // an empty text, which tells CreateFromFile not to switch back.
    return length && length < sizeof buffer ? std::string(buffer, length) : std::string();
}

// A hexadecimal digit's value, or -1.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool ContainsNoCase(const std::string& text, const std::string& part) {
    return AnsiUpperCase(text).find(AnsiUpperCase(part)) != std::string::npos;
}

} // namespace

PoolTemplateGlobals& PoolTemplateState() {
    static PoolTemplateGlobals globals;
    return globals;
}

WizardFormLinks& WizardLinks() {
    static WizardFormLinks links = DefaultWizardLinks();
    return links;
}

void ResetWizardLinks() { WizardLinks() = DefaultWizardLinks(); }

// The names a design can use for its events. PublishHandlers publishes a handler under each of
// them, so a name added here needs its counterpart there.
const std::vector<std::string>& PoolTemplateHandlerNames() {
    static const std::vector<std::string> names = {
        "FormCreate", "FormShow", "FormCloseQuery", "FormDestroy", "Timer1Timer", "MetaTimerTimer",
        "Label1Click", "Button1Click", "RzBmpButton1Click", "BitBtn1Click", "SpeedButton1Click", "Image1Click",
        "Shape1MouseUp", "Edit1Change", "MaskEdit1Change", "MaskEdit1KeyUp", "CheckBox1Click", "RadioButton1Click",
        "ListBox1Click", "ComboBox1Click", "ComboBox1Change", "TrackBar1Change", "CheckListBox1Click",
        "CheckListBox1ClickCheck", "TreeView1Change", "TreeView1MouseUp", "TreeView1KeyUp", "FileListBox1Change",
        "DirectoryListBox1Change", "DriveComboBox1Change", "PTShellTree1Change", "PTShellList1Change",
        "PTShellList1FolderChanged", "PTShellCombo1Change", "Memo1Change", "RichEdit1Change",
        "htmlLite1HotSpotClick", "htmlLite1MetaRefresh"};
    return names;
}

// CheckDialogClasses refuses a design that uses a class outside this list, so a new kind of
// control has to be entered here before a dialog can contain it.
const std::vector<std::string>& DialogControlClassNames() {
    static const std::vector<std::string> names = {
        "TLabel", "TEdit", "TMemo", "TButton", "TRzCheckBox", "TRzRadioButton", "TListBox", "TComboBox",
        "TGroupBox", "TPanel", "TBitBtn", "TSpeedButton", "TMaskEdit", "TImage", "TShape", "TBevel", "TStaticText",
        "TGauge", "TPageControl", "TTabSheet", "TRichEdit", "TTrackBar", "TProgressBar", "TUpDown", "TAnimate",
        "TCheckListBox", "TTreeView", "THTMLViewer", "TFileListBox", "TDirectoryListBox", "TDriveComboBox",
        "TFilterComboBox", "TPTShellTree", "TPTShellList", "TPTShellCombo", "TFlashFrame", "TRzFormShape",
        "TRzBmpButton", "TVistaGlass"};
    return names;
}

const ui::ClassInfo& TPoolTemplate::StaticClass() {
    static const ui::ClassInfo info{"TPoolTemplate", &ui::Form::StaticClass(), {}, {}};
    return info;
}

// The order matters: the handlers are published first, the form's own events are then resolved
// from those names, and DoCreate comes after the events are set.
TPoolTemplate::TPoolTemplate() : ui::Form(StaticClass(), nullptr) {
    SetBorderStyle(ui::FormBorderStyle::Dialog);
    SetPosition(ui::FormPosition::ScreenCenter);
    SetCaption("PoolTemplate");
    SetClientWidth(462);
    SetClientHeight(181);
    SetColor(ui::ClBtnFace);
    GetFont().SetName("MS Sans Serif");
    GetFont().SetHeight(-11);
    PublishHandlers();
    onCloseQuery = ResolveEvent("FormCloseQuery");
    onCreate = ResolveEvent("FormCreate");
    onDestroy = ResolveEvent("FormDestroy");
    onShow = ResolveEvent("FormShow");
    DoCreate();
}

// The pending refresh is shared state with a bare pointer to a viewer. When that viewer sits on
// this form the pointer is cleared, because the refresh timer of another form would otherwise read
// a destroyed object.
TPoolTemplate::~TPoolTemplate() {
    PoolTemplateGlobals& state = PoolTemplateState();
    if (state.MetaRefreshViewer && state.MetaRefreshViewer->Root() == this) state.MetaRefreshViewer = nullptr;
}

// Loads one design with its own folder as the current folder, so relative names in it resolve
// there. The current folder belongs to the whole process and is therefore set back on success and
// on failure. A failed load frees the half-built form through the unique_ptr and throws a UiError
// that names the file; on success the caller owns the form.
TPoolTemplate* TPoolTemplate::CreateFromFile(const std::string& fileName) {
    const std::string saved = CurrentFolder();
    const std::string folder = ExtractFilePath(fileName);
    if (!folder.empty()) SetCurrentDirectoryA(folder.c_str());
    std::unique_ptr<TPoolTemplate> form(new TPoolTemplate());
    try {
        ui::FormObject root = ui::ReadFormResourceFile(fileName);
        // The classes are checked before LoadForm, so a refused design has not created any
        // controls yet.
        CheckDialogClasses(root);
        ui::LoadForm(*form, root);
    } catch (const std::exception& error) {
        if (!saved.empty()) SetCurrentDirectoryA(saved.c_str());
        std::string message = error.what();
        // The file name is added only when the message does not contain it already.
        if (message.find(fileName) == std::string::npos) message += " (" + fileName + ")";
        throw ui::UiError(message);
    }
    if (!saved.empty()) SetCurrentDirectoryA(saved.c_str());
    TPoolTemplate& f = *form;
    // The timers are made after the load and belong to the form. MetaTimer stays off until a page
    // asks for a refresh, while ProgressTimer ticks once a second from here on.
    f.MetaTimer = new ui::Timer(&f);
    f.MetaTimer->SetEnabled(false);
    f.MetaTimer->onTimer = f.ResolveEvent("MetaTimerTimer");
    f.ProgressTimer = new ui::Timer(&f);
    f.ProgressTimer->SetInterval(1000);
    f.ProgressTimer->onTimer = f.ResolveEvent("Timer1Timer");
    f.ProgressTimer->SetEnabled(true);
    f.SetHint(ExtractFileName(fileName));
    f.HookedMemo = nullptr;
    f.HookedRichEdit = nullptr;
    return form.release();
}

void TPoolTemplate::PublishHandlers() {
    // Wraps a handler so that it does nothing while DialogEventsSuspended is set. The flag is read
    // at each event, not when the handler is published, so it can be switched at any time. The
    // body is copied into the handler because this function has returned long before the event
    // comes.
    auto suspendable = [this](const char* name, std::function<void(ui::Component*)> body) {
        PublishHandler(name, [body](ui::Component* sender, ui::EventArgs&) {
            if (!PoolTemplateState().DialogEventsSuspended) body(sender);
        });
    };
    PublishHandler("FormCreate", [this](ui::Component*, ui::EventArgs&) { FormCreate(); });
    PublishHandler("FormShow", [this](ui::Component*, ui::EventArgs&) { FormShow(); });
    PublishHandler("FormCloseQuery",
                   [this](ui::Component*, ui::EventArgs& args) { FormCloseQuery(args.As<ui::CloseQueryArgs>()); });
    PublishHandler("FormDestroy", [](ui::Component*, ui::EventArgs&) {});
    PublishHandler("Timer1Timer", [this](ui::Component*, ui::EventArgs&) { Timer1Timer(); });
    PublishHandler("MetaTimerTimer", [this](ui::Component*, ui::EventArgs&) { MetaTimerTimer(); });
    // The plain and bitmap buttons browse only to a folder that was chosen; the others pass an empty one.
    for (const char* name : {"Button1Click", "RzBmpButton1Click"})
        PublishHandler(name, [this](ui::Component* sender, ui::EventArgs&) { ButtonFamilyClick(sender, false); });
    for (const char* name : {"Label1Click", "BitBtn1Click", "SpeedButton1Click", "Image1Click", "Shape1MouseUp"})
        PublishHandler(name, [this](ui::Component* sender, ui::EventArgs&) { ButtonFamilyClick(sender, true); });

    suspendable("Edit1Change", [this](ui::Component* sender) {
        WriteHint(sender, PropertyText(*sender, "Text"), "Edit1Change");
        RefreshInfoTexts();
        RefreshBoundControls();
        auto* edit = dynamic_cast<ui::Edit*>(sender);
        // A full edit hands the focus on: with a MaxLength of 5 the fifth character moves the user
        // to the next field. MaxLength 0 means no limit and is left out.
        if (edit && edit->MaxLength() > 0 && static_cast<int>(edit->Text().size()) == edit->MaxLength())
            MoveFocusAfter(sender);
        RunDialogRules(*this);
    });
    suspendable("MaskEdit1Change", [this](ui::Component* sender) {
        WriteHint(sender, PropertyText(*sender, "Text"), "MaskEdit1Change");
        RefreshInfoTexts();
        RefreshBoundControls();
        RunDialogRules(*this);
    });
    suspendable("MaskEdit1KeyUp", [this](ui::Component* sender) {
        auto* control = dynamic_cast<ui::Control*>(sender);
        if (!control || !control->Handle()) return;
        DWORD start = 0, end = 0;
        SendMessageA(control->Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        // An empty selection, where start equals end, is taken as the sign that the mask has no
        // further place to fill, and the focus moves on.
        if (start == end) MoveFocusAfter(sender);
    });
    suspendable("CheckBox1Click", [this](ui::Component* sender) {
        WriteHint(sender, IsTrueText(PropertyText(*sender, "Checked")) ? "TRUE" : "FALSE", "CheckBox1Click");
        RunDialogRules(*this);
    });
    suspendable("RadioButton1Click", [this](ui::Component*) {
        // Choosing one radio button clears another, so the variables of all radio buttons with a
        // hint are written again, not just the sender's.
        for (ui::Component* c : Components())
            if (c->Is("TRzRadioButton") && !HintOf(c).empty())
                WriteHint(c, IsTrueText(PropertyText(*c, "Checked")) ? "TRUE" : "FALSE", "RadioButton1Click");
        RunDialogRules(*this);
    });
    suspendable("ListBox1Click", [this](ui::Component* sender) {
        std::string value;
        if (auto* list = dynamic_cast<ui::ListBox*>(sender)) {
            // Each chosen item is followed by the marker, so "Red" alone gives "Red$NEWLINE$".
            // With nothing chosen ItemIndex is below 0, no item matches, and the variable becomes
            // empty.
            for (int i = 0; i < list->Items().Count(); ++i)
                if (list->MultiSelect() ? list->Selected(i) : i == list->ItemIndex()) value += list->Items()[i] + "$NEWLINE$";
        }
        WriteHint(sender, value, "ListBox1Click");
        RunDialogRules(*this);
    });
    for (const char* name : {"ComboBox1Click", "ComboBox1Change"}) {
        std::string reason = name;
        suspendable(name, [this, reason](ui::Component* sender) {
            WriteHint(sender, PropertyText(*sender, "Text"), reason);
            RunDialogRules(*this);
        });
    }
    suspendable("TrackBar1Change", [this](ui::Component* sender) {
        WriteHint(sender, PropertyText(*sender, "Position"), "TrackBar1Change");
        RunDialogRules(*this);
    });
    suspendable("CheckListBox1Click", [this](ui::Component* sender) {
        auto* list = dynamic_cast<ui::ItemListControl*>(sender);
        if (!list || list->ItemIndex() < 0) return;
        // Tag 1 marks a feature list, where the highlighted line selects the feature that the info
        // texts describe.
        if (sender->Tag() == 1) {
            SelectedFeature = list->Items()[list->ItemIndex()];
            RefreshInfoTexts();
        }
        RunDialogRules(*this);
    });
    // Also while preparation runs: the marks of a feature list are the component selection.
    PublishHandler("CheckListBox1ClickCheck", [this](ui::Component* sender, ui::EventArgs&) {
        if (auto* box = dynamic_cast<ui::CheckListBox*>(sender)) {
            // In a feature list the marks go to the components and no variable is written. In
            // another list the ticked items are joined: A and C ticked give
            // "A$NEWLINE$C$NEWLINE$".
            if (sender->Tag() == 1) {
                ComponentCheckList view(*box);
                ApplyComponentChecks(view);
                RefreshInfoTexts();
            } else {
                std::string value;
                for (int i = 0; i < box->Items().Count(); ++i)
                    if (box->Checked(i)) value += box->Items()[i] + "$NEWLINE$";
                WriteHint(sender, value, "CheckListBox1ClickCheck");
            }
        }
        RunDialogRules(*this);
    });
    suspendable("TreeView1Change", [this](ui::Component* sender) {
        auto* tree = dynamic_cast<ui::TreeView*>(sender);
        ui::TreeNode* node = tree ? tree->Selected() : nullptr;
        if (node) WriteHint(sender, node->Text(), "TreeView1Change");
        // The variable gets the node's own text, but the selected feature needs the full path,
        // since two branches may hold nodes of the same name. "Docs" below "Main" is stored as
        // "Main\Docs".
        if (node && sender->Tag() == 1) SelectedFeature = FeaturePath(node);
        RefreshInfoTexts();
        RunDialogRules(*this);
    });
    // A click on a feature's picture, or the menu key, opens the feature menu for the selected node.
    PublishHandler("TreeView1MouseUp", [this](ui::Component* sender, ui::EventArgs& args) {
        // This handler needs the event's arguments, which the suspendable wrapper does not pass
        // on, so it tests the flag itself.
        if (PoolTemplateState().DialogEventsSuspended) return;
        auto* tree = dynamic_cast<ui::TreeView*>(sender);
        auto* mouse = dynamic_cast<ui::MouseArgs*>(&args);
        bool onIcon = false;
        // NodeAt fills onIcon, so the flag has to be tested after the call in this chain. The
        // click must also hit the selected node, because the menu works on the selection and not
        // on the node under the mouse.
        if (tree && mouse && tree->Selected() && tree->NodeAt(mouse->x, mouse->y, &onIcon) == tree->Selected() && onIcon) {
            POINT cursor{};
            GetCursorPos(&cursor);
            OpenFeatureMenu(*tree, cursor);
        }
        RefreshInfoTexts();
    });
    PublishHandler("TreeView1KeyUp", [this](ui::Component* sender, ui::EventArgs& args) {
        if (PoolTemplateState().DialogEventsSuspended) return;
        auto* tree = dynamic_cast<ui::TreeView*>(sender);
        auto* key = dynamic_cast<ui::KeyArgs*>(&args);
        RECT text{};
        if (tree && key && key->key == VK_APPS && tree->Selected() && tree->NodeTextRect(tree->Selected(), text)) {
            // The keyboard gives no mouse position, so the menu opens at the lower right corner of
            // the node's text. That point is in client coordinates and must be converted, since
            // OpenFeatureMenu takes a screen point.
            POINT corner{text.right, text.bottom};
            ClientToScreen(tree->Handle(), &corner);
            OpenFeatureMenu(*tree, corner);
        }
        RefreshInfoTexts();
    });

    // Folder controls: the property that holds the chosen path, and what the handler makes of it.
    struct FolderHandler {
        const char* name;
        const char* property;
        bool filePart;     // a file name: its folder goes to the target edits
        const char* tail;  // appended to the value (a drive letter becomes a root folder)
    };
    for (const FolderHandler& h : {FolderHandler{"FileListBox1Change", "FileName", true, ""},
                                   FolderHandler{"DirectoryListBox1Change", "Directory", false, ""},
                                   FolderHandler{"DriveComboBox1Change", "Drive", false, ":\\"},
                                   FolderHandler{"PTShellTree1Change", "Path", false, ""},
                                   FolderHandler{"PTShellList1Change", "Path", false, ""},
                                   FolderHandler{"PTShellList1FolderChanged", "Path", false, ""},
                                   FolderHandler{"PTShellCombo1Change", "Path", false, ""}}) {
        std::string reason = h.name;
        // The table row is copied into the handler because the list lives only as long as the
        // loop.
        suspendable(h.name, [this, h, reason](ui::Component* sender) {
            // The tail completes a drive letter: "D" becomes "D:\".
            const std::string value = PropertyText(*sender, h.property) + h.tail;
            if (value.empty()) return;
            WriteHint(sender, value, reason);
            RefreshBoundControls();
            // Tag 1 ties the control to the target folder. A file name is cut down to its folder
            // first.
            if (sender->Tag() == 1) SetTargetFolderEdits(h.filePart ? ExtractFilePath(value) : value);
            RunDialogRules(*this);
        });
    }
    for (const char* name : {"Memo1Change", "RichEdit1Change"}) {
        std::string reason = name;
        suspendable(name, [this, reason](ui::Component* sender) {
            auto* edit = dynamic_cast<ui::Edit*>(sender);
            // Line breaks are escaped before the text is stored, as a memo can hold several lines
            // and the variable takes one value.
            WriteHint(sender, EscapeNewlines(edit ? edit->Text() : PropertyText(*sender, "Text")), reason);
            RefreshInfoTexts();
            RunDialogRules(*this);
        });
    }
    // The two HTML handlers do not look at DialogEventsSuspended, so links and refreshes go on
    // working while the other events are muted.
    PublishHandler("htmlLite1HotSpotClick", [this](ui::Component* sender, ui::EventArgs& args) {
        HotSpotClick(sender, args.As<ui::HotSpotArgs>());
    });
    PublishHandler("htmlLite1MetaRefresh", [this](ui::Component* sender, ui::EventArgs& args) {
        MetaRefresh(sender, args.As<ui::MetaRefreshArgs>());
    });
}

void TPoolTemplate::FormCreate() {
    // No system box asking for a missing disk while a dialog looks at drives.
    SetErrorMode(SEM_FAILCRITICALERRORS);
    // The control classes have to be registered before LoadForm can create controls from a design.
    ui::RegisterStandardControls();
}

TPoolTemplate::WindowParams TPoolTemplate::CreationParams() const {
    WindowParams params = ui::Form::CreationParams();
    // Each dialog has its own taskbar button.
    params.exStyle |= WS_EX_APPWINDOW;
    return params;
}

void TPoolTemplate::FormShow() {
    if (IsWindows7OrLater()) {
        // Thumbnail-button clicks of the taskbar come as WM_COMMAND from a process of another level.
        using FilterCall = BOOL(WINAPI*)(HWND, UINT, DWORD, void*);
        // The function exists from Windows 7 on, so it is looked up at run time; importing it
        // directly would keep the program from starting on older systems. The value 1 is
        // MSGFLT_ALLOW.
        if (HMODULE user = GetModuleHandleA("user32.dll"))
            if (auto filter = reinterpret_cast<FilterCall>(
                    reinterpret_cast<void*>(GetProcAddress(user, "ChangeWindowMessageFilterEx"))))
                filter(Handle(), WM_COMMAND, 1, nullptr);
    }
    AddAboutItem();
    // The thumbnail button goes to the window shortly after it is shown: the taskbar must have made the
    // window's button first.
    if (IsWindows7OrLater()) EnsureImageListPool().TimerWin7->SetEnabled(true);
    PoolTemplateGlobals& state = PoolTemplateState();
    // The target folder is split here for SetTargetFolderEdits into the part that exists and the
    // rest. With TARGETDIR "C:\Apps\Tool" and only "C:\Apps\" on the disk, the tail is "Tool". The
    // split is made anew at each show because the variable or the disk may have changed in
    // between.
    state.TargetDirValue = VariableExists("TARGETDIR") ? ExpandPath(GetVariable("TARGETDIR")) : std::string();
    const std::string existing = NearestExistingFolder(state.TargetDirValue);
    // When the whole target exists without a final backslash, AddBackslash makes the prefix one
    // character longer than the value. The minimum keeps substr in range, and the tail is then
    // empty.
    state.TargetDirTail = existing.empty() ? std::string() : state.TargetDirValue.substr(
                                                                 std::min(state.TargetDirValue.size(), AddBackslash(existing).size()));
}

void TPoolTemplate::AddAboutItem() {
    if (!Handle()) return;
    // TRUE puts the standard system menu back, which drops the items of an earlier show; without
    // it each FormShow would append another separator and another entry. The call with FALSE then
    // returns the copy that may be changed.
    GetSystemMenu(Handle(), TRUE);
    HMENU menu = GetSystemMenu(Handle(), FALSE);
    if (!menu) return;
    // Close is greyed on the menu; FormCloseQuery deals with close requests that come in other
    // ways.
    EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_STRING, kAboutMenuItem, "About Kovalta Wizard...");
    // The item carries the wizard's small picture, ticked or not.
    HBITMAP picture = EnsureImageListPool().Image7On;
    if (picture) SetMenuItemBitmaps(menu, kAboutMenuItem, MF_BYCOMMAND, picture, picture);
}

namespace {

// What the enumeration callback needs, handed over through its LPARAM.
struct ApplicationWindowSearch {
    std::string title;
    HWND dialog;
};

BOOL CALLBACK HideApplicationWindow(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<ApplicationWindowSearch*>(param);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    // Only this program's own windows: another program's window is none of the wizard's business.
    if (process != GetCurrentProcessId() || window == search->dialog) return TRUE;
    char className[32] = {0}, title[MAX_PATH] = {0};
    GetClassNameA(window, className, sizeof className);
    GetWindowTextA(window, title, sizeof title);
    // Both the class and the title must match, so other windows of this process stay visible.
    if (lstrcmpA(className, "TApplication") == 0 && AnsiSameText(title, search->title)) ShowWindow(window, SW_HIDE);
    // TRUE keeps the enumeration going, as more than one window may match.
    return TRUE;
}

} // namespace

// Hides the helper application windows so that they do not show beside the dialog. The title
// looked for is the program's file name without its extension. EnumWindows returns after the last
// callback, so a local search structure is enough. The window known to the ui library is hidden
// whatever its title, unless it is this form.
void TPoolTemplate::HideApplicationWindows() {
    ApplicationWindowSearch search{ExtractFileNameNoExt(SafeParamStr(0)), Handle()};
    EnumWindows(HideApplicationWindow, reinterpret_cast<LPARAM>(&search));
    if (HWND application = ui::ApplicationWindow(); application && application != Handle()) ShowWindow(application, SW_HIDE);
}

namespace {

// Tests the pool and its icon before asking for visibility, so it also answers false when no pool
// has been made.
bool TrayIconShown() {
    TImageListPool* pool = ImageListPool();
    return pool && pool->Tray && pool->Tray->Visible();
}

} // namespace

void TPoolTemplate::FormCloseQuery(ui::CloseQueryArgs& args) {
    // The form may close only when HiddenBySwitch is set. Any other close request is refused and
    // used to bring the wizard back to the front.
    args.canClose = HiddenBySwitch;
    if (args.canClose) return;
    // With an icon in the notification area the wizard may sit there hidden: closing brings it back.
    if (TrayIconShown()) {
        RestoreWizardWindow();
        return;
    }
    HWND window = Executor().DialogWindowHandle;
    if (!window) return;
    // SW_SHOW undoes hiding and SC_RESTORE undoes minimising; the window may be in either state,
    // so both are sent.
    ShowWindow(window, SW_SHOW);
    BringWindowToTop(window);
    SendMessageA(window, WM_SYSCOMMAND, SC_RESTORE, 0);
    SetForegroundWindow(window);
}

LRESULT TPoolTemplate::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ACTIVATE && LOWORD(wParam) != WA_INACTIVE) HideApplicationWindows();
    if (message == WM_SYSCOMMAND) {
        // Windows uses the low four bits of wParam in WM_SYSCOMMAND for itself, so they are masked
        // off. The second comparison catches the item when its own number has one of those bits
        // set.
        if ((wParam & 0xFFF0) == kAboutMenuItem || wParam == kAboutMenuItem) {
            ShowAboutBox(Handle());
            return 0;
        }
        if ((wParam & 0xFFF0) == SC_MINIMIZE) {
            HideApplicationWindows();
            // The form is minimised first and hidden afterwards, and the result is kept because
            // more work follows before it can be returned.
            const LRESULT result = ui::Form::WindowProc(message, wParam, lParam);
            MinimizeIntoTray();
            return result;
        }
    }
    if (message == WM_COMMAND) {
        TImageListPool* pool = ImageListPool();
        const MSG command{Handle(), message, wParam, lParam, 0, {}};
        // The pool sees the command first, which is how clicks on the taskbar's thumbnail buttons
        // arrive. True means it dealt with the message, and the form must not process it again.
        if (pool && pool->ApplicationEventsMessage(command)) return 0;
    }
    return ui::Form::WindowProc(message, wParam, lParam);
}

void TPoolTemplate::MinimizeIntoTray() {
    // Without an icon to click the user could never get the wizard back, so it only goes to the taskbar.
    if (!TrayIconShown()) return;
    if (HWND window = Executor().DialogWindowHandle) ShowWindow(window, SW_HIDE);
    // The flag is set even when there is no dialog window to hide at this moment.
    Executor().MinimizedToTray = true;
}

void TPoolTemplate::Timer1Timer() {
    // The timer is off during the refresh, so a slow refresh that lets messages through cannot be
    // entered a second time by the next tick.
    ProgressTimer->SetEnabled(false);
    if (Executor().WorkerBusy) RefreshProgressFromWorkers();
    ProgressTimer->SetEnabled(true);
}

// Takes back the disabling done in AskCancel. The pointer is cleared, so a second call does
// nothing.
void TPoolTemplate::EnableAfterCancel() {
    if (CancelDisabled) CancelDisabled->SetEnabled(true);
    CancelDisabled = nullptr;
}

// The Tag decides what a button does: 1 is next, 2 back, 3 cancel, 4 browses for the target
// folder, 5 ends with the button's own name as custom result, and 6 browses into a variable. The
// result is set back to waiting first, so a button with another Tag, or a click while events are
// suspended, does not end the dialog. The rules run in each of these cases.
void TPoolTemplate::ButtonFamilyClick(ui::Component* sender, bool emptyAllowed) {
    DialogResult = kDialogWaiting;
    if (!PoolTemplateState().DialogEventsSuspended) {
        switch (sender->Tag()) {
        case 1: DialogResult = kDialogNext; break;
        case 2: DialogResult = kDialogBack; break;
        case 3: AskCancel(sender); break;
        case 4:
        case 6: Browse(sender, sender->Tag(), emptyAllowed); break;
        case 5:
            DialogResult = kDialogCustom;
            CustomResult = sender->Name();
            break;
        default: break;
        }
    }
    RunDialogRules(*this);
}

void TPoolTemplate::AskCancel(ui::Component* sender) {
    script::SetTaskbarProgressState(true, false);
    int answer = MessageBoxA(Handle(), SetupMessages[23].c_str(), GetWizardTitle().c_str(),
                             MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    if (answer == IDYES) {
        AssignVariable("QORN_IsCancelled", "TRUE", "ShowDesign");
        if (auto* control = dynamic_cast<ui::Control*>(sender)) {
            // The button is disabled so that it cannot be clicked again while the cancel is under
            // way, and it is remembered for EnableAfterCancel.
            control->SetEnabled(false);
            CancelDisabled = control;
        }
        DialogResult = kDialogCancel;
    }
    script::SetTaskbarProgressState(false, false);
}

void TPoolTemplate::Browse(ui::Component* sender, int tag, bool emptyAllowed) {
    script::SetTaskbarProgressState(true, false);
    std::string folder;
    // When the folder dialog reports false, nothing is changed. Otherwise Tag 4 may pass on an
    // empty folder if emptyAllowed is set, which clears the target edits, while Tag 6 ignores an
    // empty one.
    if (WizardLinks().browseForFolder(Handle(), folder)) {
        if (tag == 4 && (emptyAllowed || !folder.empty())) SetTargetFolderEdits(folder);
        if (tag == 6 && !folder.empty()) SetFolderVariable(folder, sender->Name());
    }
    script::SetTaskbarProgressState(false, false);
}

// Puts a chosen folder into the target edits without losing the product's own subfolder. With
// target "C:\Apps\Tool" and tail "Tool", choosing "D:\Work" gives "D:\Work\Tool". Choosing
// "C:\Apps" keeps "C:\Apps\Tool", because the target already begins with that text. The comparison
// ignores case. When no target is known, the folder is taken as it is.
void TPoolTemplate::SetTargetFolderEdits(const std::string& folder) {
    PoolTemplateGlobals& state = PoolTemplateState();
    const std::string base = state.TargetDirValue.empty() ? folder : state.TargetDirValue;
    std::string text;
    if (!folder.empty()) {
        text = AnsiLowerCase(base).compare(0, folder.size(), AnsiLowerCase(folder)) == 0 ? base
                                                                                          : AddBackslash(folder) + state.TargetDirTail;
    }
    const ui::Handler* edit1Change = FindHandler("Edit1Change");
    for (ui::Component* c : Components()) {
        auto* edit = dynamic_cast<ui::Edit*>(c);
        // Tag 2 marks the edits that show the target folder; a dialog may have several, and each
        // gets the same text.
        if (!edit || !c->Is("TEdit") || c->Tag() != 2) continue;
        edit->SetText(text);
        ui::EventArgs args;
        // The change handler is called directly so that the variable behind the edit follows the
        // new text. It still obeys DialogEventsSuspended.
        if (edit1Change) (*edit1Change)(edit, args);
    }
    RefreshInfoTexts();
    RunDialogRules(*this);
}

void TPoolTemplate::SetFolderVariable(const std::string& folder, const std::string& variableName) {
    // The button's name is the variable's name: a button "DataDir" with the choice "D:\Data" sets
    // DATADIR to "D:\Data\".
    SetVariable(AnsiUpperCase(variableName), AddBackslash(folder), "SetCustomDirectoryEditText");
    RefreshInfoTexts();
    RefreshBoundControls();
    RunDialogRules(*this);
}

void TPoolTemplate::OpenFeatureMenu(ui::TreeView& tree, POINT screen) {
    ui::TreeView* shown = &tree;
    // The hook is shared by all dialogs and holds pointers to this form and this tree, so it is
    // set again before each opening. Otherwise a change would refresh the dialog that opened the
    // menu last time.
    AfterFeaturePopupChange() = [this, shown](FeatureNode&) {
        if (shown->Handle()) InvalidateRect(shown->Handle(), nullptr, TRUE);
        RefreshInfoTexts();
    };
    OpenFeaturePopup(tree, screen);
}

// The Hint serves as the variable's name, in upper case: "UserName" writes USERNAME. A control
// without a hint writes nothing.
void TPoolTemplate::WriteHint(ui::Component* sender, const std::string& value, const std::string& reason) {
    const std::string hint = HintOf(sender);
    if (hint.empty()) return;
    SetVariable(AnsiUpperCase(hint), value, reason);
}

void TPoolTemplate::MoveFocusAfter(ui::Component* sender) {
    auto* control = dynamic_cast<ui::WinControl*>(sender);
    if (!control) return;
    // Looks for the control that follows directly in the tab order. If there is none, or it has no
    // window, the focus stays where it is; it does not wrap round to the first control.
    const int next = control->TabOrder() + 1;
    for (ui::Control* child : Controls()) {
        auto* candidate = dynamic_cast<ui::WinControl*>(child);
        if (candidate && candidate->TabOrder() == next && candidate->Handle()) {
            SetFocus(candidate->Handle());
            return;
        }
    }
}

void TPoolTemplate::CheckReadToEnd(ui::Control& control, UINT message) {
    if (message != WM_VSCROLL && message != WM_MOUSEWHEEL) return;
    auto* edit = dynamic_cast<ui::Edit*>(&control);
    // MaxLength doubles as the mark that the text has been read to its end. Once it is set,
    // scrolling no longer triggers the rules.
    if (!edit || edit->MaxLength() == kReadToEndMark || !control.Handle()) return;
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    if (!GetScrollInfo(control.Handle(), SB_VERT, &info)) return;
    const int left = info.nMax - info.nPos;
    // The end is reached when what remains below the position fits into one page. With nMax 99 and
    // nPage 20, position 78 leaves 21 and is too early, while 79 leaves 20 and counts.
    if (left < 0 || left <= static_cast<int>(info.nPage)) {
        edit->SetMaxLength(kReadToEndMark);
        RunDialogRules(*this);
    }
}

// ---- HTML pages -------------------------------------------------------------------------------------

namespace {

// One pass from left to right: "%41" becomes "A", and a decoded "%" is never decoded again. A "%" at the
// very start, without two characters after it or before a pair that is not hexadecimal ends the decoding.
std::string DecodePercentEscapes(const std::string& text) {
    std::string result;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            result += text[i];
            continue;
        }
        const bool pairFollows = i > 0 && i + 2 < text.size();
        const int high = pairFollows ? HexValue(text[i + 1]) : -1, low = pairFollows ? HexValue(text[i + 2]) : -1;
        // Decoding stops here and the rest is kept unchanged: "a%20b" gives "a b", but "a%zz%41"
        // comes back as it was.
        if (high < 0 || low < 0) return result + text.substr(i);
        result += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return result;
}

std::string ReplaceAll(std::string text, char from, char to) {
    std::replace(text.begin(), text.end(), from, to);
    return text;
}

std::string MetaRefreshUrlToPath(const std::string& url) {
    std::string path = DecodePercentEscapes(url);
    if (path.find('/') == std::string::npos) return path;
    const std::string upper = AnsiUpperCase(path);
    // The longer prefix is tried first; the shorter one would match it too and leave a slash in
    // front of the drive letter.
    size_t at = upper.find("FILE:///");
    if (at != std::string::npos) path.erase(at, 8);
    else if ((at = upper.find("FILE://")) != std::string::npos) path.erase(at, 7);
    return ReplaceAll(ReplaceAll(path, '|', ':'), '/', '\\');
}

// Starts a program with its arguments; the path is quoted, so a blank in it never splits it.
void StartProgram(const std::string& path, const std::string& parameters) {
    std::string commandLine = "\"" + path + "\"";
    if (!parameters.empty()) commandLine += " " + parameters;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOW;
    PROCESS_INFORMATION process{};
    // CreateProcess takes a writable command line, hence the local string's own buffer. A failed
    // start is passed over without a message.
    if (CreateProcessA(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        // Closing the handles does not end the program; it runs on by itself and nobody waits for
        // it.
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
}

} // namespace

void TPoolTemplate::HotSpotClick(ui::Component* sender, ui::HotSpotArgs& args) {
    args.handled = false;
    const std::string& link = args.url;
    const size_t colon = link.find(':');
    // A colon at position 0 or 1 can only belong to a drive letter, as in "C:\a.wav", while
    // "http:" has it at 4. A link without a colon is a relative file name.
    const bool localFile = colon == std::string::npos || colon <= 1 || ContainsNoCase(link, "FILE:");
    if (localFile) {
        // The file name ends at the first blank or, without one, at the first question mark; what
        // follows is the parameters. "tool.exe /x" gives "tool.exe" and "/x".
        size_t cut = link.find(' ');
        if (cut == std::string::npos) cut = link.find('?');
        std::string file = link.substr(0, std::min<size_t>(cut, 255));
        const std::string parameters = cut == std::string::npos ? std::string() : link.substr(cut + 1);
        auto* viewer = dynamic_cast<ui::HTMLViewer*>(sender);
        const std::string fullPath = viewer ? viewer->ExpandFileName(file) : file;
        const std::string extension = AnsiUpperCase(ExtractFileExtNoDot(fullPath));
        if (extension == "WAV") {
            args.handled = true;
            sndPlaySoundA(fullPath.c_str(), SND_ASYNC);
        } else if (extension == "EXE") {
            args.handled = true;
            StartProgram(fullPath, parameters);
        }
        // For other kinds of file handled stays false, which tells the sender that the link was
        // not dealt with here.
        return;
    }
    if (ContainsNoCase(link, "MAILTO:") || ContainsNoCase(link, "HTTP:")) {
        ShellExecuteA(nullptr, nullptr, link.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        args.handled = true;
    }
}

// Notes a page's request to move on and starts the timer; the page itself is loaded in
// MetaTimerTimer. A target that does not exist is dropped at once. The current page and the viewer
// are stored with the target so that the timer can tell whether the request still applies. A new
// request replaces the one before it.
void TPoolTemplate::MetaRefresh(ui::Component* sender, ui::MetaRefreshArgs& args) {
    PoolTemplateGlobals& state = PoolTemplateState();
    const std::string target = DialogRuntime().HtmlBaseFolder + MetaRefreshUrlToPath(args.url);
    if (GetFileAttributesA(target.c_str()) == INVALID_FILE_ATTRIBUTES) return;
    auto* viewer = dynamic_cast<ui::HTMLViewer*>(sender);
    state.MetaRefreshTarget = target;
    state.MetaRefreshPage = viewer ? viewer->CurrentFile() : std::string();
    state.MetaRefreshViewer = sender;
    // The delay comes in seconds and the timer counts milliseconds, so 3 becomes 3000. A negative
    // delay is taken as 0.
    MetaTimer->SetInterval(std::max(0, args.delay) * 1000);
    MetaTimer->SetEnabled(true);
}

void TPoolTemplate::MetaTimerTimer() {
    // The timer is stopped first, so each request loads its page once.
    MetaTimer->SetEnabled(false);
    PoolTemplateGlobals& state = PoolTemplateState();
    auto* viewer = dynamic_cast<ui::HTMLViewer*>(state.MetaRefreshViewer);
    // The request is dropped when the viewer is gone, when it belongs to another form, or when the
    // user has moved to another page in the meantime. Without the last test the refresh would pull
    // the user away from the page just opened.
    if (!viewer || viewer->Root() != this || viewer->CurrentFile() != state.MetaRefreshPage) return;
    viewer->LoadFromFile(state.MetaRefreshTarget);
    SetCaption(viewer->DocumentTitle());
}

} // namespace dialogs
