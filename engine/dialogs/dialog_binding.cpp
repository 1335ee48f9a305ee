/*
 * Connects a loaded dialog's controls to variables, texts and support files, and later takes the
 * wiring down. PrepareDialog runs a table of class rows over the controls with handlers suspended;
 * a control's hint names its variable and its Tag picks a special role. Caption, info texts and
 * rules follow, then trees and check lists get their events fired with handlers on. ReleaseDialog
 * clears events and window hooks, and the two refresh functions update a dialog in between. The
 * suspension flag and the form's hook slots are the state these steps share.
 */
#include "dialogs/dialog_binding.h"
#include "dialogs/component_views.h"

#include "base/engine_error.h"
#include "base/file_bytes.h"
#include "base/integer_text.h"
#include "base/message_table.h"
#include "base/path_utils.h"
#include "base/startup_state.h"
#include "base/string_list.h"
#include "dialogs/dialog_runtime.h"
#include "dialogs/pool_template.h"
#include "dialogs/rule_runner.h"
#include "dialogs/shared_resource_form.h"
#include "script/components.h"
#include "script/run_state.h"
#include "script/variables.h"
#include "ui/controls/check_list_box.h"
#include "ui/controls/edits.h"
#include "ui/controls/flash_frame.h"
#include "ui/controls/image_lists.h"
#include "ui/controls/item_lists.h"
#include "ui/html/html_viewer.h"

#include <algorithm>
#include <functional>

namespace dialogs {

namespace {

constexpr const char* kFormDesigner = "cmpFormDesigner";
constexpr int kLongTextLength = 1048576;

// Switches the handlers off for a while and back to what they were, also when a step raises.
class SuspendedEvents {
public:
    // Saves the old value rather than assuming false, so the guards nest: an inner one that starts
    // while the flag is already true leaves it true, and only the outermost turns the handlers
    // back on.
    SuspendedEvents() : saved_(PoolTemplateState().DialogEventsSuspended) { PoolTemplateState().DialogEventsSuspended = true; }
    ~SuspendedEvents() { PoolTemplateState().DialogEventsSuspended = saved_; }
    SuspendedEvents(const SuspendedEvents&) = delete;
    SuspendedEvents& operator=(const SuspendedEvents&) = delete;

private:
    bool saved_;
};

// A property the class does not publish reads as an empty string, so callers cannot tell a missing
// property from an empty one; HasProp exists for that question.
std::string Prop(ui::Component& c, const char* name) {
    const ui::PropInfo* p = ui::FindProperty(c, name);
    return p ? ui::GetPropertyText(c, *p) : std::string();
}

bool HasProp(ui::Component& c, const char* name) { return ui::FindProperty(c, name) != nullptr; }

// Does nothing when the class lacks the property, which lets one binding routine serve several
// control classes without asking first what each one publishes.
void SetProp(ui::Component& c, const char* name, const std::string& value) {
    if (const ui::PropInfo* p = ui::FindProperty(c, name)) ui::SetPropertyText(c, *p, value);
}

// Wires (or with an empty handler name clears) an event the control's class publishes.
void Wire(ui::Component& c, const char* event, const char* handler) {
    // The kind is checked as well as the name, so a plain property that happens to share the
    // event's name is never overwritten with a handler name.
    if (const ui::PropInfo* p = ui::FindProperty(c, event); p && p->kind == ui::PropKind::Event)
        ui::SetPropertyText(c, *p, handler);
}

// The hint holds the name of the variable the control is bound to. Components that are not
// controls have no hint and therefore count as unbound.
std::string HintOf(ui::Component& c) {
    auto* control = dynamic_cast<ui::Control*>(&c);
    return control ? control->Hint() : std::string();
}

// A variable that exists but is empty still counts as defined, so it can replace a design text
// with nothing. An empty hint is ruled out before the lookup.
bool IsDefined(const std::string& hint) {
    return !hint.empty() && GetVariableRefOrMarker(hint) != kUndefinedVariableMarker;
}

// The form's own hint is the dialog file, the key under which its design texts and translations
// are stored. Changing it at run time would cut the form off from its remembered texts.
std::string DialogFileOf(TPoolTemplate& form) { return form.Hint(); }

bool FileThere(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The caption rule: the design text is remembered once, then translated or expanded.
std::string CaptionText(TPoolTemplate& form, const std::string& controlName, const std::string& text) {
    // File and control name together form the key, so the text must be remembered before either
    // lookup below. With a language chosen the translation is expanded, otherwise the design text.
    const std::string file = DialogFileOf(form);
    RememberDialogText(file, controlName, text);
    if (!Executor().CurrentLanguage.empty()) return ExpandVariables(TranslateDialogText(file, controlName));
    return ExpandVariables(GetDialogText(file, controlName));
}

void ApplyCaptionRule(TPoolTemplate& form, ui::Component& c) {
    if (!HasProp(c, "Caption")) return;
    SetProp(c, "Caption", CaptionText(form, c.Name(), Prop(c, "Caption")));
}

ui::StringList* ItemsOf(ui::Component& c) {
    const ui::PropInfo* p = ui::FindProperty(c, "Items");
    if (!p || !p->getObject) return nullptr;
    return dynamic_cast<ui::StringList*>(p->getObject(c));
}

void ApplyItemsRule(TPoolTemplate& form, ui::Component& c) {
    ui::StringList* items = ItemsOf(c);
    if (!items) return;
    // The items travel as one text joined with CR LF, because texts are stored and translated per
    // control and not per line. Translation may therefore change the number of items.
    std::string joined;
    for (int i = 0; i < items->Count(); ++i) joined += (i ? "\r\n" : "") + (*items)[i];
    items->SetText(CaptionText(form, c.Name(), joined));
    std::vector<std::string> lines = items->Lines();
    // Expansion can leave lines empty, and these are dropped: \"A\", \"\", \"B\" becomes \"A\",
    // \"B\". Going from the end keeps the indexes still to be visited valid after an erase.
    for (size_t i = lines.size(); i-- > 0;)
        if (lines[i].empty()) lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
    if (lines != items->Lines()) items->SetLines(lines);
}

int ClampedProgress(const std::string& text) {
    auto value = TextToInt64(text);
    // Text that is not a number counts as finished. Numbers are clamped, so -5 gives 0 and 250
    // gives 100, and the cast to int cannot overflow.
    if (!value) return 100;
    return static_cast<int>(std::clamp<int64_t>(*value, 0, 100));
}

std::string TextOfFile(const std::string& path) {
    std::string bytes;
    ReadFileBytes(path, bytes);
    return bytes;
}

// The first support file of the list that exists in the dialog folder, or "".
std::string FindSupportFile(const std::vector<std::string>& names) {
    const std::string folder = AddBackslash(DialogRuntime().DialogFolder);
    for (const std::string& name : names)
        if (FileThere(folder + name)) return folder + name;
    return {};
}

std::vector<std::string> SupportNames(const std::string& base, const std::vector<std::string>& extensions) {
    const std::string language = Executor().CurrentLanguage;
    std::vector<std::string> names;
    // The extension outranks the language. For \"readme\" with .rtf and .txt and the language
    // French the order is readme.French.rtf, readme.rtf, readme.French.txt, readme.txt, so a
    // general .rtf is chosen before a translated .txt.
    for (const std::string& extension : extensions) {
        names.push_back(base + "." + language + extension);
        names.push_back(base + extension);
    }
    return names;
}

// Memo and rich edit: design text, variable or expansion, the readme or licence, and the read-to-the-end
// test for the first read-only one of its kind.
void BindLongText(TPoolTemplate& form, ui::Component& c, bool richEdit) {
    auto* edit = dynamic_cast<ui::Edit*>(&c);
    const std::string file = DialogFileOf(form);
    const std::string hint = HintOf(c);
    if (!edit) return;
    RememberDialogText(file, c.Name(), edit->Text());
    std::string text = GetDialogText(file, c.Name());
    // A control without a variable only displays text. One with a hint is editable, even while its
    // variable is still undefined.
    edit->SetReadOnly(hint.empty());
    if (richEdit) SetProp(c, "ScrollBars", "ssBoth");
    // Raised before the text is set, so that a long readme or licence is not held to a smaller
    // design limit. A limit that is already larger stays.
    if ((c.Tag() == 1 || c.Tag() == 2) && edit->MaxLength() < kLongTextLength) edit->SetMaxLength(kLongTextLength);
    if (!hint.empty()) {
        if (IsDefined(hint)) text = UnescapeNewlines(FixDoubleBackslashes(GetVariableRefValue(hint)));
    } else {
        text = UnescapeNewlines(ExpandVariables(text));
    }
    edit->SetText(text);
    // Tag 1 is the readme and Tag 2 the licence. The file's content, or a notice naming the files
    // looked for, replaces whatever text was set above, including a variable's value.
    if (c.Tag() == 1 || c.Tag() == 2) {
        const bool readme = c.Tag() == 1;
        const std::vector<std::string> extensions =
            richEdit ? std::vector<std::string>{".rtf", ".txt"} : std::vector<std::string>{".txt"};
        const std::string found = FindSupportFile(SupportNames(readme ? "readme" : "license", extensions));
        const std::string language = Executor().CurrentLanguage;
        edit->SetText(!found.empty() ? TextOfFile(found)
                                     : (readme ? MissingReadmeText(language, richEdit) : MissingLicenseText(language, richEdit)));
    }
    if (!hint.empty()) return;
    // Each kind has one slot on the form, and the first read-only control to arrive takes it.
    // ReleaseDialog empties the slot, which is what lets the next PrepareDialog hook again.
    ui::Control*& hooked = richEdit ? form.HookedRichEdit : form.HookedMemo;
    if (hooked) return;
    hooked = edit;
    (richEdit ? form.HookedRichEditName : form.HookedMemoName) = c.Name();
    // The control handles the scroll first; then the form looks whether the end is in view.
    auto passing = std::make_shared<bool>(false);
    TPoolTemplate* owner = &form;
    // The hook sends the same message to the same window again, so it is entered a second time.
    // The shared flag makes that inner pass return false, which hands the message to the control;
    // without it the hook would call itself without end. The captured control and form are plain
    // pointers, so the hook must be removed before either is destroyed.
    edit->SetWindowHook([edit, owner, passing](UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
        if (*passing || (message != WM_VSCROLL && message != WM_MOUSEWHEEL)) return false;
        *passing = true;
        result = SendMessageA(edit->Handle(), message, wParam, lParam);
        *passing = false;
        owner->CheckReadToEnd(*edit, message);
        return true;
    });
    const std::string scrollBars = Prop(c, "ScrollBars");
    // A control without a vertical scroll bar gets the mark at once instead of after a scroll. A
    // rich edit was given ssBoth above, so this concerns memos in the first place.
    if (scrollBars != "ssVertical" && scrollBars != "ssBoth") edit->SetMaxLength(kReadToEndMark);
}

void BindEdit(ui::Component& c, bool masked) {
    auto* edit = dynamic_cast<ui::Edit*>(&c);
    // The cast is unchecked: the control's root must be a TPoolTemplate, as it is for controls
    // taken from a form that PrepareDialog works on.
    TPoolTemplate& form = static_cast<TPoolTemplate&>(*c.Root());
    const std::string file = DialogFileOf(form);
    RememberDialogText(file, c.Name(), Prop(c, "Text"));
    std::string text = GetDialogText(file, c.Name());
    if (!Executor().CurrentLanguage.empty()) text = TranslateDialogText(file, c.Name());
    const std::string hint = HintOf(c);
    // A password is shown as typed: its backslashes are part of it.
    const bool password = edit && edit->PasswordChar() != 0;
    // Sources override one another in order: design text, translation when a language is chosen,
    // then the bound variable. A defined but empty variable clears the text and so leads on to the
    // defaults below.
    if (IsDefined(hint)) {
        const std::string value = GetVariableRefValue(hint);
        text = masked || password ? value : FixDoubleBackslashes(value);
    }
    if (text.empty()) {
        static const char* const defaults[] = {"", "$STARTMENU$", "$TARGETDIR$", "$USERNAME$", "$USERCOMPANY$"};
        // The Tag indexes the table, hence the range test. Tag 2 with no text yields
        // \"$TARGETDIR$\", which is then expanded to the actual folder; other tags leave the field
        // empty.
        if (c.Tag() >= 1 && c.Tag() <= 4) text = defaults[c.Tag()];
        text = masked ? ExpandVariables(text) : FixDoubleBackslashes(ExpandVariables(text));
    }
    SetProp(c, "Text", text);
}

void BindListBox(TPoolTemplate& form, ui::Component& c) {
    ApplyItemsRule(form, c);
    const std::string hint = HintOf(c);
    auto* list = dynamic_cast<ui::ListBox*>(&c);
    if (!list || !IsDefined(hint)) return;
    const std::string value = GetVariableRefValue(hint);
    // There is no break, so with duplicate items the last match ends up selected, while a
    // drop-down list combo box stops at its first match.
    for (int i = 0; i < list->Items().Count(); ++i)
        if (ui::SameText(list->Items()[i], value)) list->SetItemIndex(i);
}

void BindComboBox(TPoolTemplate& form, ui::Component& c) {
    ApplyItemsRule(form, c);
    const std::string hint = HintOf(c);
    auto* combo = dynamic_cast<ui::ComboBox*>(&c);
    if (!combo || !IsDefined(hint)) return;
    const std::string value = GetVariableRefValue(hint);
    // A drop-down list can only show one of its items, so a value that matches none leaves the
    // selection alone. The other styles have a text field and take any value.
    if (combo->Style() == ui::ComboStyle::DropDownList) {
        for (int i = 0; i < combo->Items().Count(); ++i)
            if (ui::SameText(combo->Items()[i], value)) {
                combo->SetItemIndex(i);
                break;
            }
    } else {
        combo->SetText(value);
    }
}

void BindCheck(TPoolTemplate& form, ui::Component& c) {
    const std::string hint = HintOf(c);
    // Without a defined variable the control keeps the checked state it was designed with.
    if (IsDefined(hint)) SetProp(c, "Checked", IsTrueText(GetVariableRefValue(hint)) ? "True" : "False");
    ApplyCaptionRule(form, c);
}

void BindFormCaption(TPoolTemplate& form) {
    // The form's caption has no control name of its own, so the dialog file stands in for it as
    // the second half of the key.
    std::string caption = CaptionText(form, DialogFileOf(form), form.Caption());
    const std::string suffix = GetWizardTitleSuffix();
    if (!suffix.empty()) {
        // The suffix is searched for first, so preparing a dialog again does not append it twice.
        // When the brand is hidden, a suffix already present is cut out wherever it stands.
        size_t at = caption.find(suffix);
        if (::Caption().HideEngineBrand) {
            if (at != std::string::npos) caption.erase(at, suffix.size());
        } else if (at == std::string::npos) {
            caption += suffix;
        }
    }
    form.SetCaption(caption);
}

void BindHtmlViewer(ui::Component& c) {
    auto* viewer = dynamic_cast<ui::HTMLViewer*>(&c);
    if (!viewer || c.Tag() != 1) return;
    const std::string page = FindSupportFile(SupportNames("index", {".htm"}));
    if (!page.empty()) viewer->LoadFromFile(page);
    else
        viewer->LoadFromString("Add an index.htm file to your project to display it here, along with any other "
                               "additional support/linked files.");
}

// TARGETDIR walked up to the nearest folder that exists; on a drive that is not there, its root.
std::string TargetAncestor() {
    std::string folder = FixDoubleBackslashes(GetVariableRefValue("TARGETDIR"));
    while (!AnsiDirExists(folder)) {
        const std::string up = AddBackslash(ExtractFilePath(RemoveBackslash(folder)));
        if (up == folder) break;
        folder = up;
    }
    return folder;
}

// The folder part of a bound value (a file list or shell list opens the folder of a file path).
std::string FolderPart(const std::string& value) { return ExtractFilePath(value); }

// File list and shell list: the folder of the bound value, then the target ancestor for Tag 1.
void BindFolderOfValue(ui::Component& c, const char* property) {
    const std::string hint = HintOf(c);
    if (IsDefined(hint)) {
        // Everything after the last backslash is taken for a file name, so D:\Data\list.txt opens
        // D:\Data\. A folder has to end in a backslash to be opened itself.
        const std::string folder = FolderPart(GetVariableRefValue(hint));
        if (AnsiDirExists(folder)) SetProp(c, property, folder);
    }
    // Applied second, so for Tag 1 an existing target ancestor wins over the folder of the bound
    // variable.
    if (c.Tag() == 1) {
        const std::string ancestor = TargetAncestor();
        if (AnsiDirExists(ancestor)) SetProp(c, property, ancestor);
    }
}

// Folder list and shell tree: the bound folder; Tag 1 the target ancestor, or the folder it lies in.
void BindFolderTree(ui::Component& c, const char* property) {
    const std::string hint = HintOf(c);
    if (IsDefined(hint)) {
        const std::string value = GetVariableRefValue(hint);
        if (AnsiDirExists(value)) SetProp(c, property, value);
    }
    if (c.Tag() != 1) return;
    const std::string ancestor = TargetAncestor();
    if (AnsiDirExists(ancestor)) {
        SetProp(c, property, ancestor);
        return;
    }
    const std::string outer = ancestor.substr(0, ancestor.rfind('\\') == std::string::npos ? 0 : ancestor.rfind('\\') + 1);
    if (AnsiDirExists(outer)) SetProp(c, property, outer);
}

void BindShellCombo(ui::Component& c) {
    const std::string hint = HintOf(c);
    if (IsDefined(hint)) {
        const std::string value = GetVariableRefValue(hint);
        if (AnsiDirExists(value)) SetProp(c, "Path", value);
    }
    if (c.Tag() != 1) return;
    const std::string ancestor = TargetAncestor();
    if (AnsiDirExists(ancestor)) SetProp(c, "Path", ancestor);
}

// Looks at the first character only: D:\Apps is tested as D:\. The empty test comes first because
// there would be no letter to take.
bool IsDriveRoot(const std::string& value) { return !value.empty() && AnsiDirExists(value.substr(0, 1) + ":\\"); }

void BindDriveCombo(ui::Component& c) {
    const std::string hint = HintOf(c);
    if (IsDefined(hint)) {
        const std::string value = GetVariableRefValue(hint);
        if (IsDriveRoot(value)) SetProp(c, "Drive", value.substr(0, 1));
    }
    if (c.Tag() != 1) return;
    const std::string ancestor = TargetAncestor();
    if (AnsiDirExists(ancestor)) SetProp(c, "Drive", ancestor.substr(0, 1));
}

// Node texts may name variables; a Tag 1 tree is the feature tree, built from the component lists.
void BindTreeView(ui::Component& c) {
    auto* tree = dynamic_cast<ui::TreeView*>(&c);
    if (!tree) return;
    // Runs before the feature tree is filled, so only nodes already in the tree are expanded here.
    for (ui::TreeNode* node : tree->Items().AllNodes()) node->SetText(ExpandVariables(node->Text()));
    if (c.Tag() != 1) return;
    const HIMAGELIST images = EnsureImageListPool().ImageList->Handle();
    tree->SetImageLists(images, images);
    // The adapter is needed only while the tree is filled. The nodes belong to the tree and stay
    // when it goes.
    ComponentTree view(*tree);
    FillComponentTree(view);
    tree->FullExpand();
    const auto& top = tree->Items().TopLevel();
    // Handlers are suspended at this point, so the selection alone has no effect on the rest of
    // the dialog. PrepareDialog fires OnChange for the tree afterwards.
    if (!top.empty()) tree->SetSelected(top.front().get());
    Wire(c, "OnMouseUp", "TreeView1MouseUp");
    Wire(c, "OnKeyUp", "TreeView1KeyUp");
}

// Every item named on a line of the bound value is checked; a Tag 1 list shows the top-level features.
void BindCheckListBox(TPoolTemplate& form, ui::Component& c) {
    ApplyItemsRule(form, c);
    auto* box = dynamic_cast<ui::CheckListBox*>(&c);
    if (!box) return;
    const std::string hint = HintOf(c);
    if (IsDefined(hint)) {
        ::StringList lines;
        lines.SetText(GetVariableRefValue(hint));
        // Checks are only added here: an item the variable does not name keeps its designed state.
        // The value \"Docs\" CR LF \"Samples\" checks those two items.
        for (int i = 0; i < box->Items().Count(); ++i)
            for (int k = 0; k < lines.Count(); ++k)
                if (ui::SameText(box->Items()[i], lines.At(k))) box->SetChecked(i, true);
    }
    if (c.Tag() != 1) return;
    ComponentCheckList view(*box);
    FillComponentCheckList(view);
}

std::string ShippedPlayer() { return AddBackslash(DialogRuntime().DialogFolder) + "flash.ocx"; }

void BindFlashFrame(ui::Component& c) {
    // The player's path is shared by all flash frames and has to be in place before a movie is
    // loaded, so it is set ahead of the tests that may return early.
    ui::FlashFrameState().FlashOcxSource = ShippedPlayer();
    auto* frame = dynamic_cast<ui::FlashFrame*>(&c);
    if (!frame || c.Tag() != 1) return;
    const std::string movie = FindSupportFile(SupportNames("movie", {".swf"}));
    if (movie.empty()) {
        frame->SetCaption("Add a movie.swf file to your project to display it here.");
        return;
    }
    frame->LoadMovie(movie);
    frame->Play();
}

struct ClassRow {
    const char* className;
    std::function<void(TPoolTemplate&, ui::Component&)> bind;
};

// The rows in the order they apply; a control gets every row of a class it is or descends from.
const std::vector<ClassRow>& ClassTable() {
    // Built once, on first use; the rows capture nothing and get form and control as arguments. A
    // later row overwrites a property an earlier one set, so for a control matching two rows their
    // order decides which handler stays.
    static const std::vector<ClassRow> rows = {
        {"TFileListBox",
         [](TPoolTemplate&, ui::Component& c) {
             Wire(c, "OnChange", "FileListBox1Change");
             BindFolderOfValue(c, "Directory");
         }},
        {"TPTShellList",
         [](TPoolTemplate&, ui::Component& c) {
             SetProp(c, "HideSelection", "False");
             Wire(c, "OnChange", "PTShellList1Change");
             Wire(c, "OnFolderChanged", "PTShellList1FolderChanged");
             BindFolderOfValue(c, "Path");
         }},
        {"TDirectoryListBox",
         [](TPoolTemplate&, ui::Component& c) {
             Wire(c, "OnChange", "DirectoryListBox1Change");
             BindFolderTree(c, "Directory");
         }},
        {"TPTShellTree",
         [](TPoolTemplate&, ui::Component& c) {
             SetProp(c, "HideSelection", "False");
             Wire(c, "OnChange", "PTShellTree1Change");
             BindFolderTree(c, "Path");
         }},
        {"TDriveComboBox",
         [](TPoolTemplate&, ui::Component& c) {
             Wire(c, "OnChange", "DriveComboBox1Change");
             BindDriveCombo(c);
         }},
        {"TPTShellCombo",
         [](TPoolTemplate&, ui::Component& c) {
             Wire(c, "OnChange", "PTShellCombo1Change");
             BindShellCombo(c);
         }},
        {"TLabel",
         [](TPoolTemplate& f, ui::Component& c) {
             Wire(c, "OnClick", "Label1Click");
             ApplyCaptionRule(f, c);
         }},
        {"TPanel", [](TPoolTemplate& f, ui::Component& c) { ApplyCaptionRule(f, c); }},
        {"TGroupBox", [](TPoolTemplate& f, ui::Component& c) { ApplyCaptionRule(f, c); }},
        {"TStaticText",
         [](TPoolTemplate& f, ui::Component& c) {
             ApplyCaptionRule(f, c);
             // Comes after the caption rule, so the design caption is remembered before the
             // progress text replaces it. Tags 2 to 6 are filled by RefreshInfoTexts.
             if (c.Tag() == 1) SetProp(c, "Caption", GetVariableRefValue("$PROGRESSTEXT$"));
         }},
        {"TProgressBar",
         [](TPoolTemplate&, ui::Component& c) {
             const std::string progress = GetVariableRefValue("PROGRESS");
             if (c.Tag() == 1 && !progress.empty()) SetProp(c, "Position", std::to_string(ClampedProgress(progress)));
         }},
        {"TGauge",
         [](TPoolTemplate&, ui::Component& c) {
             if (c.Tag() == 1 && IsDefined("PROGRESS"))
                 SetProp(c, "Progress", std::to_string(ClampedProgress(GetVariableRefValue("PROGRESS"))));
         }},
        {"TTrackBar",
         [](TPoolTemplate&, ui::Component& c) {
             Wire(c, "OnChange", "TrackBar1Change");
             const std::string hint = HintOf(c);
             if (!IsDefined(hint)) return;
             const std::string value = GetVariableRefValue(hint);
             // Unlike the progress controls, which fall back to 100, a track bar refuses a value
             // that is not an integer. The exception leaves PrepareDialog with the remaining
             // controls unbound, and the guard restores the event flag on the way out.
             if (!TextToInt64(value)) throw EngineError("'" + value + "' is not a valid integer value");
             SetProp(c, "Position", value);
         }},
        {"TButton",
         [](TPoolTemplate& f, ui::Component& c) {
             Wire(c, "OnClick", "Button1Click");
             ApplyCaptionRule(f, c);
         }},
        {"TRzBmpButton",
         [](TPoolTemplate& f, ui::Component& c) {
             Wire(c, "OnClick", "Button1Click");
             ApplyCaptionRule(f, c);
         }},
        {"TTabSheet", [](TPoolTemplate& f, ui::Component& c) { ApplyCaptionRule(f, c); }},
        {"TSpeedButton",
         [](TPoolTemplate& f, ui::Component& c) {
             Wire(c, "OnClick", "SpeedButton1Click");
             ApplyCaptionRule(f, c);
         }},
        {"TBitBtn",
         [](TPoolTemplate& f, ui::Component& c) {
             Wire(c, "OnClick", "BitBtn1Click");
             ApplyCaptionRule(f, c);
         }},
        {"TImage", [](TPoolTemplate&, ui::Component& c) { Wire(c, "OnClick", "Image1Click"); }},
        {"TShape", [](TPoolTemplate&, ui::Component& c) { Wire(c, "OnMouseUp", "Shape1MouseUp"); }},
        {"TMemo",
         [](TPoolTemplate& f, ui::Component& c) {
             // Without a variable there is nothing to store edits in, so only a bound memo reports
             // changes.
             if (!HintOf(c).empty()) Wire(c, "OnChange", "Memo1Change");
             BindLongText(f, c, false);
         }},
        {"TRichEdit",
         [](TPoolTemplate& f, ui::Component& c) {
             if (!HintOf(c).empty()) Wire(c, "OnChange", "RichEdit1Change");
             BindLongText(f, c, true);
         }},
        {"TRzCheckBox",
         [](TPoolTemplate& f, ui::Component& c) {
             Wire(c, "OnClick", "CheckBox1Click");
             BindCheck(f, c);
         }},
        {"TRzRadioButton",
         [](TPoolTemplate& f, ui::Component& c) {
             Wire(c, "OnClick", "RadioButton1Click");
             BindCheck(f, c);
         }},
        {"TListBox",
         [](TPoolTemplate& f, ui::Component& c) {
             Wire(c, "OnClick", "ListBox1Click");
             BindListBox(f, c);
         }},
        {"THTMLViewer",
         [](TPoolTemplate&, ui::Component& c) {
             Wire(c, "OnMetaRefresh", "htmlLite1MetaRefresh");
             Wire(c, "OnHotSpotClick", "htmlLite1HotSpotClick");
             BindHtmlViewer(c);
         }},
        {"TFlashFrame", [](TPoolTemplate&, ui::Component& c) { BindFlashFrame(c); }},
        {"TAnimate",
         [](TPoolTemplate&, ui::Component& c) {
             try {
                 SetProp(c, "Active", "True");
             } catch (...) {
                 // A clip that cannot start leaves the dialog as it is.
             }
         }},
        {"TTreeView",
         [](TPoolTemplate&, ui::Component& c) {
             SetProp(c, "HideSelection", "False");
             Wire(c, "OnChange", "TreeView1Change");
             SetProp(c, "ReadOnly", "True");
             BindTreeView(c);
         }},
        {"TCheckListBox",
         [](TPoolTemplate& f, ui::Component& c) {
             Wire(c, "OnClick", "CheckListBox1Click");
             // PrepareDialog repeats this condition when it fires OnClickCheck, so the two have to
             // be changed together.
             if (c.Tag() == 1 || !HintOf(c).empty()) Wire(c, "OnClickCheck", "CheckListBox1ClickCheck");
             BindCheckListBox(f, c);
         }},
        {"TComboBox",
         [](TPoolTemplate& f, ui::Component& c) {
             Wire(c, "OnChange", "ComboBox1Change");
             if (!HintOf(c).empty()) Wire(c, "OnClick", "ComboBox1Click");
             BindComboBox(f, c);
         }},
        {"TEdit",
         [](TPoolTemplate&, ui::Component& c) {
             Wire(c, "OnChange", "Edit1Change");
             BindEdit(c, false);
         }},
        {"TMaskEdit",
         [](TPoolTemplate&, ui::Component& c) {
             Wire(c, "OnChange", "MaskEdit1Change");
             Wire(c, "OnKeyUp", "MaskEdit1KeyUp");
             BindEdit(c, true);
         }},
    };
    return rows;
}

std::vector<ui::Component*> WorkList(TPoolTemplate& form) {
    std::vector<ui::Component*> list;
    // Collected into a list of its own, so a handler or rule that adds components does not disturb
    // the loop over it. The pointers are not owned, and a component destroyed during that loop
    // would still be visited.
    for (ui::Component* c : form.Components())
        if (!ui::SameText(c->Name(), kFormDesigner)) list.push_back(c);
    return list;
}

TPoolTemplate& LoadedForm(const std::string& key) {
    TPoolTemplate* form = FindDialog(key);
    // Preparing a dialog that is not loaded is an error, whereas ReleaseDialog looks it up itself
    // and quietly returns.
    if (!form) throw EngineError("Dialog " + key + " is not loaded");
    return *form;
}

// Fires an event the way the control would, through the handler its event property names.
void FireNamedEvent(TPoolTemplate& form, ui::Component& c, const char* event) {
    // The name is read from the property at the moment of firing, so a cleared event, or a name
    // the form has no handler for, does nothing.
    const std::string handler = Prop(c, event);
    if (handler.empty()) return;
    if (const ui::Handler* call = form.FindHandler(handler)) {
        ui::EventArgs args;
        (*call)(&c, args);
    }
}

} // namespace

std::string MissingReadmeText(const std::string& language, bool richEdit) {
    if (richEdit)
        return "Add a readme." + language + ".rtf or readme.rtf, or readme." + language +
               ".txt or readme.txt file to your project as a support file/creative to display it here.";
    return "Add a readme." + language + ".txt or readme.txt file to your project as a support file/creative to display it here.";
}

std::string MissingLicenseText(const std::string& language, bool richEdit) {
    if (richEdit)
        return "Add a license." + language + ".rtf or license.rtf, or license." + language +
               ".txt or license.txt file to your project as a support file/creative to display it here.";
    return "Add a license." + language +
           ".txt or license.txt file to your project as a support file/creative to display it here.";
}

void PrepareDialog(const std::string& key) {
    // A silent run shows no dialogs, so the test comes before the lookup that would throw for one
    // that was never loaded.
    if (Startup().SilentMode) return;
    TPoolTemplate& form = LoadedForm(key);
    std::vector<ui::Component*> noted;
    {
        // Setting texts, positions and checks can raise change events. Suspended handlers keep
        // those half-finished states from being acted on as if the user had entered them.
        SuspendedEvents suspended;
        for (ui::Component* c : WorkList(form)) {
            for (const ClassRow& row : ClassTable())
                if (c->Is(row.className)) row.bind(form, *c);
            if (c->Is("TTreeView") || c->Is("TCheckListBox")) noted.push_back(c);
        }
        BindFormCaption(form);
        RefreshInfoTexts(form);
        // Rules run last, when the controls already hold their bound values and captions.
        RunDialogRules(form);
    }
    // The guard has put back the flag from before the call, which may be true if a caller had
    // suspended events. The events fired below need working handlers, so it is cleared outright.
    PoolTemplateState().DialogEventsSuspended = false;
    for (ui::Component* c : noted) {
        // These two classes got their selection and checks while handlers were off. Firing the
        // events now lets the handlers catch up with what the controls show.
        if (c->Is("TTreeView")) {
            FireNamedEvent(form, *c, "OnChange");
            continue;
        }
        FireNamedEvent(form, *c, "OnClick");
        if (c->Tag() == 1 || !HintOf(*c).empty()) FireNamedEvent(form, *c, "OnClickCheck");
    }
}

void ReleaseDialog(const std::string& key) {
    TPoolTemplate* loaded = FindDialog(key);
    if (Startup().SilentMode || !loaded) return;
    TPoolTemplate& form = *loaded;
    DialogRuntime().ReleasedDialogHandle = form.Handle();
    // Covers the whole teardown, including the final refresh and rules, and restores the earlier
    // flag on return.
    SuspendedEvents suspended;
    static const char* const clearedEvents[] = {"OnChange", "OnFolderChanged", "OnClick", "OnMouseUp",
                                                "OnMetaRefresh", "OnHotSpotClick"};
    for (ui::Component* c : WorkList(form)) {
        // What stays wired: a combo box's click, a check list's check and a tree view's mouse and keys.
        const bool keepsClick = c->Is("TComboBox") || c->Is("TTreeView");
        for (const char* event : clearedEvents) {
            if (keepsClick && std::string(event) == "OnClick") continue;
            if (c->Is("TTreeView") && std::string(event) == "OnMouseUp") continue;
            // An empty name clears the event. Classes that do not publish it are passed over, so
            // one list fits every control.
            Wire(*c, event, "");
        }
        if (c->Is("TMaskEdit")) Wire(*c, "OnKeyUp", "");
        if (c->Is("TTreeView")) SetProp(*c, "ReadOnly", "True");
        if (auto* frame = dynamic_cast<ui::FlashFrame*>(c)) {
            ui::FlashFrameState().FlashOcxSource = ShippedPlayer();
            frame->Stop();
        }
        auto* control = dynamic_cast<ui::Control*>(c);
        // The hook keeps pointers to the control and the form, so it goes together with the slot.
        // Clearing only the hook would leave the slot taken, and BindLongText would skip the
        // control next time.
        if (control && control == form.HookedMemo) {
            control->SetWindowHook(nullptr);
            form.HookedMemo = nullptr;
            form.HookedMemoName.clear();
        }
        if (control && control == form.HookedRichEdit) {
            control->SetWindowHook(nullptr);
            form.HookedRichEdit = nullptr;
            form.HookedRichEditName.clear();
        }
    }
    RefreshInfoTexts(form);
    RunDialogRules(form);
}

void RefreshInfoTexts(TPoolTemplate& form) {
    const std::string feature = form.SelectedFeature;
    for (ui::Component* c : form.Components()) {
        // Only static texts with Tags 2 to 6 show feature or disk figures. Tag 2 and 3 depend on
        // the selected feature, 4 to 6 on the space totals.
        if (!c->Is("TStaticText") || c->Tag() < 2 || c->Tag() > 6) continue;
        std::string text;
        try {
            switch (c->Tag()) {
            case 2: text = UnescapeNewlines(GetComponentDescription(feature)); break;
            case 3: text = FormatComponentSize(feature); break;
            case 4: text = FormatSpaceRequired(); break;
            case 5: text = FormatSpaceAvailable(); break;
            case 6: text = FormatSpaceRemaining(); break;
            }
        } catch (...) {
            // A figure that cannot be worked out is shown as blank, which also removes a figure
            // left from the previous feature.
            text.clear();
        }
        try {
            // Guarded separately, so a caption that cannot be set does not keep the later texts
            // from being updated.
            SetProp(*c, "Caption", text);
        } catch (...) {
        }
    }
}

void RefreshBoundControls(TPoolTemplate& form) {
    // Writing a value into a control can raise its change event; with handlers off, the refresh
    // does not come back as user input.
    SuspendedEvents suspended;
    for (ui::Component* c : form.Components()) {
        // Tag 100 marks the controls that follow their variable while the dialog is open. Others
        // keep the value PrepareDialog gave them.
        if (c->Tag() != 100) continue;
        try {
            const std::string value = ExpandPath(GetVariable(HintOf(*c)));
            if (c->Is("TEdit") || c->Is("TMaskEdit")) {
                SetProp(*c, "Text", value);
            } else if (c->Is("TFileListBox")) {
                // A file is selected in its folder; a folder is shown.
                if (FileThere(value)) SetProp(*c, "FileName", value);
                else if (AnsiDirExists(value)) SetProp(*c, "Directory", value);
            } else if (c->Is("TDirectoryListBox") || c->Is("TPTShellTree") || c->Is("TPTShellList") ||
                       c->Is("TPTShellCombo")) {
                // The same folder goes to a different property by class: Directory for the
                // directory list box, Path for the shell controls. A folder that does not exist
                // leaves the control where it was.
                if (AnsiDirExists(value)) SetProp(*c, c->Is("TDirectoryListBox") ? "Directory" : "Path", value);
            } else if (c->Is("TDriveComboBox")) {
                if (!value.empty() && AnsiDirExists(value.substr(0, 1) + ":\\")) SetProp(*c, "Drive", value.substr(0, 1));
            }
        } catch (...) {
            // One control that cannot take its value does not keep the others from theirs.
        }
    }
}

// The namespace has to be written out: inside the class the bare name finds the member itself,
// which takes no argument.
void TPoolTemplate::RefreshBoundControls() { dialogs::RefreshBoundControls(*this); }
void TPoolTemplate::RefreshInfoTexts() { dialogs::RefreshInfoTexts(*this); }

} // namespace dialogs
