// Preparation binds a drawn dialog to the script: what each class of control shows after it, and that
// the handlers are switched on again whatever happens.
#include "dialog_fixture.h"

#include "base/engine_error.h"
#include "base/message_table.h"
#include "base/startup_state.h"
#include "dialogs/dialog_binding.h"
#include "dialogs/dialog_runtime.h"
#include "dialogs/pool_template.h"
#include "script/run_state.h"
#include "script/variables.h"
#include "base/path_utils.h"
#include "script/components.h"
#include "ui/controls/check_list_box.h"
#include "ui/controls/edits.h"
#include "ui/application.h"
#include "ui/controls/file_lists.h"
#include "ui/controls/flash_frame.h"
#include "ui/controls/tree_view.h"
#include "ui/controls/item_lists.h"

#include <gtest/gtest.h>

namespace {

using namespace dlgtest;
using kvt::test::TempFolder;
using kvt::test::WriteFileBytes;

// A raw string, so each backslash pair reaches the form as two characters. TargetEdit and
// DesignedEdit share Tag 2 and differ only in that the second has a drawn text; Choices has an
// entry that grows into two lines and an empty one; the last label stands for a component that
// preparation must pass over.
const char* const kBoundPage = R"(object Bound: TPoolTemplate
  Caption = 'Setup of $PRODUCT$'
  object TargetEdit: TEdit
    Tag = 2
  end
  object DesignedEdit: TEdit
    Tag = 2
    Text = 'D:\\Kept\\$PRODUCT$'
  end
  object PasswordEdit: TEdit
    Hint = 'SECRET'
    PasswordChar = '*'
  end
  object FolderEdit: TEdit
    Hint = 'OTHERDIR'
  end
  object Choices: TListBox
    Hint = 'CHOICE'
    Items.Strings = (
      '$ITEMS$'
      ''
      'c')
  end
  object Agree: TRzCheckBox
    Hint = '$AGREED$'
    Caption = 'Agree to $PRODUCT$'
  end
  object Plain: TMemo
    Lines.Strings = (
      'For $PRODUCT$')
  end
  object Licence: TMemo
    Tag = 2
    ScrollBars = ssVertical
  end
  object cmpFormDesigner: TLabel
    Caption = '$PRODUCT$'
  end
end
)";

// Gives each test a fresh set of variables and an empty dialog runtime on its own temporary
// folder. Silent mode, the brand flag and the variables live outside the fixture, so SetUp puts
// them in a known state instead of relying on the test before.
class BindingTest : public ::testing::Test {
protected:
    void SetUp() override {
        Startup().SilentMode = false;
        ClearVariables();
        ::Caption().HideEngineBrand = false;
        SetVariable("PRODUCT", "Acme", "test");
        // The C++ literal halves once, so the variable holds C:\\Program Files\\Acme with two
        // backslashes at each separator. SECRET and OTHERDIR are doubled in the same way, which
        // lets the tests tell the controls that fold the pairs from those that keep them.
        SetVariable("TARGETDIR", "C:\\\\Program Files\\\\Acme", "test");
        SetVariable("SECRET", "a\\\\b", "test");
        SetVariable("OTHERDIR", "E:\\\\x\\\\y", "test");
        SetVariable("NEWLINE", "\r\n", "test");
        // With NEWLINE holding a carriage return and line feed, this value expands to the two
        // lines a and b, so the one list entry '$ITEMS$' must become two entries.
        SetVariable("ITEMS", "a$NEWLINE$b", "test");
        // A capital B against the list entry b: the selection has to be found without regard to
        // case.
        SetVariable("CHOICE", "B", "test");
        SetVariable("AGREED", "TRUE", "test");
        // Called after the variables are set and before a dialog is loaded. The folder passed here
        // is also where the tests put licence and movie files for preparation to find.
        dialogs::InitDialogs(folder.path());
    }
    void TearDown() override {
        dialogs::FreeDialogs();
        ::Caption().HideEngineBrand = false;
    }

    // The default "" still writes an empty rule file; only a null pointer leaves it out. When
    // preparation throws, the dialog stays loaded under key "0", which the failure test uses to
    // look at the form afterwards. The reference is good until FreeDialogs in TearDown.
    dialogs::TPoolTemplate& Prepared(const char* rules = "") {
        dialogs::LoadDialog("0", WriteDialog(folder.path(), "Bound", kBoundPage, rules));
        dialogs::PrepareDialog("0");
        return *dialogs::FindDialog("0");
    }

    // Serves memos as well as single-line edits, since both are reached as ui::Edit. "(none)"
    // marks a missing or differently typed component and so cannot be mistaken for an edit that is
    // empty.
    static std::string Text(dialogs::TPoolTemplate& form, const char* name) {
        auto* edit = dynamic_cast<ui::Edit*>(form.FindComponent(name));
        return edit ? edit->Text() : "(none)";
    }

    TempFolder folder{"kvtbind"};
};

TEST_F(BindingTest, EachClassShowsWhatItsHintAndTagAsk) {
    dialogs::TPoolTemplate& form = Prepared();
    // Tag 2 without a drawn text takes TARGETDIR, and each doubled backslash of the variable is
    // folded into one.
    EXPECT_EQ(Text(form, "TargetEdit"), "C:\\Program Files\\Acme");
    // The drawn text wins over TARGETDIR and is shown untouched: its doubled backslashes are not
    // folded and $PRODUCT$ is not replaced.
    EXPECT_EQ(Text(form, "DesignedEdit"), "D:\\\\Kept\\\\$PRODUCT$");
    // A password keeps every backslash it has.
    EXPECT_EQ(Text(form, "PasswordEdit"), "a\\\\b");
    EXPECT_EQ(Text(form, "FolderEdit"), "E:\\x\\y");
    auto* list = dynamic_cast<ui::ListBox*>(form.FindComponent("Choices"));
    ASSERT_TRUE(list);
    // The drawn entries '$ITEMS$', '' and 'c' expand to a and b, nothing, and c. The empty entry
    // is dropped, so b sits at index 1, where CHOICE = B selects it.
    EXPECT_EQ(list->Items().Lines(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(list->ItemIndex(), 1);
    // The hint is written '$AGREED$' with its dollar signs, unlike the bare names of the edits,
    // and still binds to AGREED. The state is read as property text, so the variable's TRUE comes
    // back as True.
    const ui::PropInfo* checked = ui::FindProperty(*form.FindComponent("Agree"), "Checked");
    EXPECT_EQ(ui::GetPropertyText(*form.FindComponent("Agree"), *checked), "True");
    EXPECT_EQ(dynamic_cast<ui::Control*>(form.FindComponent("Agree"))->Caption(), "Agree to Acme");
    EXPECT_EQ(Text(form, "Plain"), "For Acme");
    // No licence file in the support folder: the placeholder, and without a vertical scroll bar a plain
    // memo counts as read at once.
    EXPECT_EQ(Text(form, "Licence"), dialogs::MissingLicenseText("", false));
    // The mark is kept in MaxLength, an ordinary property, so a rule line can test it like any
    // other value. Plain has no scroll bar and gets the mark at once; Licence has a vertical one
    // and must first be scrolled.
    EXPECT_EQ(dynamic_cast<ui::Edit*>(form.FindComponent("Plain"))->MaxLength(), dialogs::kReadToEndMark);
    EXPECT_NE(dynamic_cast<ui::Edit*>(form.FindComponent("Licence"))->MaxLength(), dialogs::kReadToEndMark);
    // The authoring tool's own component is left as it was drawn.
    EXPECT_EQ(dynamic_cast<ui::Control*>(form.FindComponent("cmpFormDesigner"))->Caption(), "$PRODUCT$");
}

// Both files must exist before Prepared, because the licence text is read during preparation. The
// second preparation also shows that a text filled in earlier is replaced and not taken for a
// drawn one.
TEST_F(BindingTest, SupportFilesFillTheLicenceInTheLanguageFirst) {
    WriteFileBytes(folder.path() + "license.txt", "plain licence");
    WriteFileBytes(folder.path() + "license.German.txt", "deutsche Lizenz");
    dialogs::TPoolTemplate& form = Prepared();
    EXPECT_EQ(Text(form, "Licence"), "plain licence");
    Executor().CurrentLanguage = "German";
    dialogs::PrepareDialog("0");
    // Reset right after use, since the current language is not part of what SetUp or TearDown
    // restores and would change the texts of later tests.
    Executor().CurrentLanguage.clear();
    EXPECT_EQ(Text(form, "Licence"), "deutsche Lizenz");
}

// Preparing twice must give the suffix once: the second pass starts from a form whose caption
// already ends in it. With the brand hidden, a suffix that is already part of the drawn caption
// has to be taken off.
TEST_F(BindingTest, TitleSuffixIsNeverDoubledAndGoesWhenTheBrandIsHidden) {
    dialogs::TPoolTemplate& form = Prepared();
    const std::string suffix = GetWizardTitleSuffix();
    EXPECT_EQ(form.Caption(), "Setup of Acme" + suffix);
    dialogs::PrepareDialog("0");
    EXPECT_EQ(form.Caption(), "Setup of Acme" + suffix);
    ::Caption().HideEngineBrand = true;
    // The cache keeps the first text it was given for a control. It is emptied here so that the
    // caption set on the next line counts as the drawn one.
    dialogs::ClearDialogTextCache();
    form.SetCaption("Setup of $PRODUCT$" + suffix);
    dialogs::PrepareDialog("0");
    EXPECT_EQ(form.Caption(), "Setup of Acme");
}

TEST_F(BindingTest, HandlersAreSwitchedOnAgainWhenPreparationFails) {
    // A rule that sets a Boolean from a text it cannot take raises inside the preparation.
    EXPECT_THROW(Prepared("IF (Agree.Checked = True)  THEN  Agree.Enabled := Maybe;\r\n"), EngineError);
    EXPECT_FALSE(dialogs::PoolTemplateState().DialogEventsSuspended);
    dialogs::TPoolTemplate& form = *dialogs::FindDialog("0");
    // Without the failing rule, the change below tests one thing: whether the edit's change
    // handler writes to its variable again.
    form.Rules.clear();
    auto* edit = dynamic_cast<ui::Edit*>(form.FindComponent("FolderEdit"));
    edit->SetText("F:\\typed");
    EXPECT_EQ(GetVariable("OTHERDIR"), "F:\\typed");
}

TEST_F(BindingTest, SilentRunLeavesTheDialogAsDrawn) {
    // Set before Prepared, because preparation itself looks at the flag. Loading still takes
    // place, so the form can be inspected: its bound edit is empty and its title still holds
    // $PRODUCT$.
    Startup().SilentMode = true;
    dialogs::TPoolTemplate& form = Prepared();
    Startup().SilentMode = false;
    EXPECT_EQ(Text(form, "TargetEdit"), "");
    EXPECT_EQ(form.Caption(), "Setup of $PRODUCT$");
}

} // namespace

namespace {

// Two edits share one variable and one of them has Tag 100. A change in Source writes SHARED, and
// the refresh that follows makes Mirror read it again, without a second preparation.
TEST_F(BindingTest, ControlsWithTag100FollowTheirVariableAfterEveryChange) {
    const char* page = R"(object Mirror: TPoolTemplate
  object Source: TEdit
    Hint = 'SHARED'
  end
  object Mirror: TEdit
    Hint = 'SHARED'
    Tag = 100
  end
end
)";
    SetVariable("SHARED", "first", "test");
    dialogs::LoadDialog("1", WriteDialog(folder.path(), "Mirror", page, ""));
    dialogs::PrepareDialog("1");
    dialogs::TPoolTemplate& form = *dialogs::FindDialog("1");
    EXPECT_EQ(Text(form, "Mirror"), "first");
    // The typed text holds C:\\typed\\here with doubled backslashes. The variable takes it exactly
    // so, while Mirror shows C:\typed\here, which proves that Mirror was filled from the variable
    // and not copied from Source.
    dynamic_cast<ui::Edit*>(form.FindComponent("Source"))->SetText("C:\\\\typed\\\\here");
    EXPECT_EQ(GetVariable("SHARED"), "C:\\\\typed\\\\here");
    // Re-read through the path expansion, which folds the doubled backslashes.
    EXPECT_EQ(Text(form, "Mirror"), "C:\\typed\\here");
    EXPECT_FALSE(dialogs::PoolTemplateState().DialogEventsSuspended);
}

} // namespace

namespace {

// Folder texts compared as the system compares them: case and a trailing backslash do not count.
std::string Folder(const std::string& path) { return AnsiLowerCase(RemoveBackslash(path)); }

// Reads a property as text whatever the class of the control. A missing component and a missing
// property give different words, so a failed comparison tells which of the two it was.
std::string PropText(dialogs::TPoolTemplate& form, const char* name, const char* property) {
    ui::Component* c = form.FindComponent(name);
    if (!c) return "(none)";
    const ui::PropInfo* p = ui::FindProperty(*c, property);
    return p ? ui::GetPropertyText(*c, *p) : "(no property)";
}

// Controls with a hint open the folder of their variable, those with Tag 1 the target folder. As
// TARGETDIR may name folders not yet created, the path is climbed until a level exists:
// A\B\missing\deeper ends at A\B.
TEST_F(BindingTest, FolderControlsOpenTheBoundFolderAndTag1TheNearestExistingTargetFolder) {
    const char* page = R"(object Folders: TPoolTemplate
  object Files: TFileListBox
    Hint = 'FILEVAR'
  end
  object FilesAtTarget: TFileListBox
    Tag = 1
  end
  object Dirs: TDirectoryListBox
    Hint = 'DIRVAR'
  end
  object DirsAtTarget: TDirectoryListBox
    Tag = 1
  end
  object Drives: TDriveComboBox
    Hint = 'DRIVEVAR'
  end
  object ShellTree: TPTShellTree
    Tag = 1
  end
  object ShellList: TPTShellList
    Hint = 'FILEVAR'
  end
  object ShellCombo: TPTShellCombo
    Hint = 'DIRVAR'
  end
end
)";
    const std::string root = folder.path();
    // CreateDirectory makes one level per call, so A has to come before A\B.
    CreateDirectoryA((root + "A").c_str(), nullptr);
    CreateDirectoryA((root + "A\\B").c_str(), nullptr);
    WriteFileBytes(root + "A\\f.txt", "x");
    // FILEVAR names a file and not a folder. The file list and the shell list bound to it must
    // open A, the folder that holds it.
    SetVariable("FILEVAR", root + "A\\f.txt", "test");
    SetVariable("DIRVAR", root + "A", "test");
    SetVariable("DRIVEVAR", root, "test");
    // Each row checks one control under one TARGETDIR. The path in target is relative to the
    // temporary folder; an empty one stands for the drive that is not there.
    struct Case {
        const char* target;
        const char* name;
        const char* property;
        std::string shows;  // "" : where the control was before preparation
    } cases[] = {
        {"A\\B\\missing\\deeper", "Files", "Directory", root + "A"},
        {"A\\B\\missing\\deeper", "FilesAtTarget", "Directory", root + "A\\B"},
        {"A\\B\\missing\\deeper", "Dirs", "Directory", root + "A"},
        {"A\\B\\missing\\deeper", "DirsAtTarget", "Directory", root + "A\\B"},
        {"A\\B\\missing\\deeper", "ShellTree", "Path", root + "A\\B"},
        {"A\\B\\missing\\deeper", "ShellList", "Path", root + "A"},
        {"A\\B\\missing\\deeper", "ShellCombo", "Path", root + "A"},
        // TARGETDIR on a drive that is not there: its root does not exist either; Tag 1 controls stay.
        {"", "FilesAtTarget", "Directory", ""},
        {"", "DirsAtTarget", "Directory", ""},
        {"", "ShellTree", "Path", ""},
    };
    for (const Case& c : cases) {
        const std::string target = *c.target ? root + c.target : "Q:\\nowhere\\x";
        SetVariable("TARGETDIR", target, "test");
        // The runtime is freed and set up for each row, so the form is back in its drawn state.
        // Otherwise a row that expects no change could meet a folder left by the row before.
        dialogs::FreeDialogs();
        dialogs::InitDialogs(folder.path());
        dialogs::LoadDialog("2", WriteDialog(folder.path(), "Folders", page, ""));
        dialogs::TPoolTemplate& form = *dialogs::FindDialog("2");
        // Read between loading and preparing, as this is the value an unreachable target must
        // leave in place.
        const std::string before = PropText(form, c.name, c.property);
        dialogs::PrepareDialog("2");
        const std::string expected = c.shows.empty() ? before : c.shows;
        EXPECT_EQ(Folder(expected), Folder(PropText(form, c.name, c.property))) << c.name << " with " << target;
    }
    auto* drives = dynamic_cast<ui::DriveComboBox*>(dialogs::FindDialog("2")->FindComponent("Drives"));
    ASSERT_TRUE(drives);
    // The drive box takes its letter from the full path in DRIVEVAR. Case is ignored, and the cast
    // keeps a negative char away from tolower, for which it is undefined.
    EXPECT_EQ(std::tolower(static_cast<unsigned char>(root[0])), std::tolower(drives->Drive()));
}

TEST_F(BindingTest, ABoundFileListFollowsItsVariableToAFileOrAFolder) {
    const char* page = R"(object Follow: TPoolTemplate
  object Files: TFileListBox
    Hint = 'PICKED'
    Tag = 100
  end
end
)";
    const std::string root = folder.path();
    CreateDirectoryA((root + "A").c_str(), nullptr);
    CreateDirectoryA((root + "B").c_str(), nullptr);
    WriteFileBytes(root + "A\\one.txt", "1");
    WriteFileBytes(root + "B\\two.txt", "2");
    SetVariable("PICKED", root + "A", "test");
    dialogs::LoadDialog("6", WriteDialog(folder.path(), "Follow", page, ""));
    dialogs::PrepareDialog("6");
    dialogs::TPoolTemplate& form = *dialogs::FindDialog("6");
    auto* files = dynamic_cast<ui::FileListBox*>(form.FindComponent("Files"));
    ASSERT_TRUE(files);
    // A refresh with an unchanged variable comes first and must leave the folder as preparation
    // set it.
    form.RefreshBoundControls();
    EXPECT_EQ(Folder(root + "A"), Folder(files->Directory()));
    // The variable now names a file: the list has to change its folder to B and also select
    // two.txt, so both properties are checked.
    SetVariable("PICKED", root + "B\\two.txt", "test");
    form.RefreshBoundControls();
    EXPECT_EQ(Folder(root + "B"), Folder(files->Directory()));
    EXPECT_EQ(AnsiLowerCase(root + "B\\two.txt"), AnsiLowerCase(files->FileName()));
    SetVariable("PICKED", root + "missing", "test");
    form.RefreshBoundControls();
    EXPECT_EQ(Folder(root + "B"), Folder(files->Directory())) << "a path that is not there changes nothing";
}

// Bar and Meter have Tag 1 and take PROGRESS, while Slider is bound to LEVEL by its hint. Both
// kinds are prepared together, so each row also shows that an odd PROGRESS value does not disturb
// the slider.
TEST_F(BindingTest, ProgressGaugeAndTrackBarTakeTheirValues) {
    const char* page = R"(object Ranges: TPoolTemplate
  object Bar: TProgressBar
    Tag = 1
    Position = 33
  end
  object Meter: TGauge
    Tag = 1
    Progress = 33
  end
  object Slider: TTrackBar
    Hint = 'LEVEL'
    Max = 20
  end
end
)";
    // The value is held to the range 0 to 100: -5 gives 0 and 150 gives 100. A text that is no
    // number, such as many, counts as 100, and with PROGRESS undefined the drawn 33 stays.
    struct Case {
        const char* progress;  // nullptr: not defined
        int shown;
    } cases[] = {{"50", 50}, {"-5", 0}, {"150", 100}, {"many", 100}, {nullptr, 33}};
    for (const Case& c : cases) {
        // Clears the PROGRESS of the row before as well, which the undefined case depends on.
        // LEVEL is lost with it and is set again.
        ClearVariables();
        SetVariable("LEVEL", "7", "test");
        if (c.progress) SetVariable("PROGRESS", c.progress, "test");
        dialogs::FreeDialogs();
        dialogs::InitDialogs(folder.path());
        dialogs::LoadDialog("3", WriteDialog(folder.path(), "Ranges", page, ""));
        dialogs::PrepareDialog("3");
        dialogs::TPoolTemplate& form = *dialogs::FindDialog("3");
        const char* label = c.progress ? c.progress : "(undefined)";
        EXPECT_EQ(std::to_string(c.shown), PropText(form, "Bar", "Position")) << label;
        EXPECT_EQ(std::to_string(c.shown), PropText(form, "Meter", "Progress")) << label;
        EXPECT_EQ("7", PropText(form, "Slider", "Position"));
    }
    // A value the track bar cannot take fails the preparation, and the handlers are on again.
    SetVariable("LEVEL", "seven", "test");
    EXPECT_THROW(dialogs::PrepareDialog("3"), EngineError);
    EXPECT_FALSE(dialogs::PoolTemplateState().DialogEventsSuspended);
}

// The description box is drawn from 250 to 440 in a form 462 wide. A long text must wrap at the
// drawn width of 190 and grow in height, so that it does not run past the right edge.
TEST_F(BindingTest, AFeatureDescriptionWrapsInsideTheBoxItWasDrawnWith) {
    const char* page = R"(object Features: TPoolTemplate
  ClientWidth = 462
  object Tree: TTreeView
    Left = 16
    Top = 16
    Width = 220
    Height = 120
    Tag = 1
  end
  object Description: TStaticText
    Left = 250
    Top = 16
    Width = 190
    Height = 40
    Tag = 2
  end
end
)";
    const std::string longText = "Examples to start from, with a project for each of the tools and a walk through them";
    const struct {
        std::string description;
        bool wraps;
    } cases[] = {{"Short", false}, {longText, true}, {"First line$NEWLINE$" + longText, true}};
    for (const auto& c : cases) {
        // Components are kept outside the dialogs and the fixture does not clear them, so the test
        // empties the list before each row and once more at its end.
        ClearComponents();
        DefineComponent("Samples", c.description, true);
        dialogs::LoadDialog("5", WriteDialog(folder.path(), "Features", page, ""));
        dialogs::TPoolTemplate& form = *dialogs::FindDialog("5");
        dialogs::PrepareDialog("5");
        auto* text = dynamic_cast<ui::Control*>(form.FindComponent("Description"));
        ASSERT_TRUE(text);
        EXPECT_EQ(UnescapeNewlines(c.description), text->Caption());
        EXPECT_LE(text->Left() + text->Width(), 250 + 190) << c.description;
        if (c.wraps) {
            EXPECT_EQ(190, text->Width()) << c.description;
            EXPECT_GT(text->Height(), 2 * 13) << "the box grows downwards to hold every line";
        }
    }
    ClearComponents();
}

// Covers the feature controls in one page, because they work on the same component list: the tree
// shows every visible level, the check list the top level, and the static text the description of
// the selected feature.
TEST_F(BindingTest, FeatureTreeAndCheckListShowTheComponents) {
    const char* page = R"(object Features: TPoolTemplate
  object Tree: TTreeView
    Tag = 1
  end
  object Plain: TTreeView
  end
  object Chosen: TCheckListBox
    Hint = 'CHOSEN'
    Items.Strings = (
      'a'
      'b'
      'c')
  end
  object TopLevel: TCheckListBox
    Tag = 1
  end
  object Description: TStaticText
    Tag = 2
  end
end
)";
    ClearComponents();
    // The third argument is the component's state: Tools and Docs start selected and Editor does
    // not. Secret is selected too but hidden, so it must appear in neither control.
    DefineComponent("Tools", "The tools$NEWLINE$and more", true);
    DefineComponent("Tools\\Editor", "The editor", false);
    DefineComponent("Docs", "", true);
    DefineComponent("Secret", "", true);
    Components().HiddenComponents.Add("Secret");
    // B has to tick the entry b despite its case, and z matches no entry and is passed over.
    SetVariable("CHOSEN", "B\r\nz", "test");
    dialogs::LoadDialog("4", WriteDialog(folder.path(), "Features", page, ""));
    dialogs::TPoolTemplate& form = *dialogs::FindDialog("4");
    auto* plain = dynamic_cast<ui::TreeView*>(form.FindComponent("Plain"));
    ASSERT_TRUE(plain);
    // Plain has no Tag and so gets no features. The node is added before preparation, which must
    // replace the variable in its text.
    plain->Items().Add(nullptr, "$PRODUCT$ parts");
    dialogs::PrepareDialog("4");

    auto* tree = dynamic_cast<ui::TreeView*>(form.FindComponent("Tree"));
    ASSERT_TRUE(tree);
    std::vector<std::string> shape;
    // Writes each node as one dash per level, its text and its image index, with a + at the end
    // when it has children but is closed. "Tools:1" without the + therefore also proves that Tools
    // was opened; image 1 goes with a selected component, 0 with an unselected one.
    for (ui::TreeNode* node : tree->Items().AllNodes())
        shape.push_back(std::string(static_cast<size_t>(node->Level()), '-') + node->Text() + ":" +
                        std::to_string(node->ImageIndex()) + (node->Expanded() || node->Children().empty() ? "" : "+"));
    EXPECT_EQ((std::vector<std::string>{"Tools:1", "-Editor:0", "Docs:1"}), shape);
    EXPECT_EQ(tree->Items().TopLevel().front().get(), tree->Selected());
    EXPECT_TRUE(tree->ReadOnly());
    EXPECT_EQ("TreeView1MouseUp", PropText(form, "Tree", "OnMouseUp"));
    EXPECT_EQ("TreeView1KeyUp", PropText(form, "Tree", "OnKeyUp"));
    // The selected feature's description, after the tree's change event ran at the end of preparation.
    EXPECT_EQ("Tools", form.SelectedFeature);
    EXPECT_EQ("The tools\r\nand more", dynamic_cast<ui::Control*>(form.FindComponent("Description"))->Caption());
    EXPECT_EQ("Acme parts", plain->Items().TopLevel().front()->Text());
    EXPECT_EQ("", PropText(form, "Plain", "OnMouseUp"));

    auto* chosen = dynamic_cast<ui::CheckListBox*>(form.FindComponent("Chosen"));
    ASSERT_TRUE(chosen);
    EXPECT_EQ((std::vector<bool>{false, true, false}),
              (std::vector<bool>{chosen->Checked(0), chosen->Checked(1), chosen->Checked(2)}));
    auto* top = dynamic_cast<ui::CheckListBox*>(form.FindComponent("TopLevel"));
    ASSERT_TRUE(top);
    EXPECT_EQ((std::vector<std::string>{"Tools", "Docs"}), top->Items().Lines());
    EXPECT_TRUE(top->Checked(0) && top->Checked(1));
    // The check event ran at the end of preparation: the bound list wrote what it shows.
    EXPECT_EQ("b$NEWLINE$", GetVariable("CHOSEN"));

    // Unticking Tools in the feature list deselects it and its sub-feature.
    top->SetChecked(0, false);
    // The handler is looked up by its published name and called with the list as sender, after the
    // box has been unticked, since it works from the state the list shows.
    ui::EventArgs args;
    (*form.FindHandler("CheckListBox1ClickCheck"))(top, args);
    EXPECT_FALSE(GetComponentState("Tools"));
    EXPECT_FALSE(GetComponentState("Tools\\Editor"));
    EXPECT_TRUE(GetComponentState("Docs"));
    ClearComponents();
}

} // namespace

namespace {

// Preparation looks for movie.swf in the support folder. Without it the caption is replaced by a
// hint for the project's author; with it, the outcome is known only when the frame is shown and
// tries to play.
TEST_F(BindingTest, AMovieFrameShowsTheSupportMovieOrTellsWhatIsMissing) {
    const char* page = R"(object Movie: TPoolTemplate
  ClientWidth = 300
  ClientHeight = 200
  object Frame: TFlashFrame
    Left = 10
    Top = 10
    Width = 200
    Height = 150
    Tag = 1
    Caption = 'designed'
    AutoRegisterFlash = False
  end
end
)";
    dialogs::LoadDialog("5", WriteDialog(folder.path(), "Movie", page, ""));
    dialogs::TPoolTemplate& form = *dialogs::FindDialog("5");
    auto* frame = dynamic_cast<ui::FlashFrame*>(form.FindComponent("Frame"));
    ASSERT_TRUE(frame);
    dialogs::PrepareDialog("5");
    EXPECT_EQ("Add a movie.swf file to your project to display it here.", frame->Caption());
    EXPECT_EQ(folder.path() + "flash.ocx", ui::FlashFrameState().FlashOcxSource);

    // With the movie there but no player on this system, the frame says it cannot play it once shown.
    WriteFileBytes(folder.path() + "movie.swf", std::string("FWS\x0a\x40\x00\x00\x00", 8) + std::string(40, '\0'));
    dialogs::PrepareDialog("5");
    // Showing the form and handling its waiting messages gives the frame the chance to try the
    // movie; the caption checked below is set in the course of that.
    form.Show();
    ui::ProcessMessages();
    EXPECT_EQ("Unable to play Flash movie", frame->Caption());
    EXPECT_FALSE(frame->HasFlash());
    // Emptied so that the check after ReleaseDialog sees a value set by the release and not the
    // one left by preparation.
    ui::FlashFrameState().FlashOcxSource.clear();
    dialogs::ReleaseDialog("5");
    EXPECT_EQ(folder.path() + "flash.ocx", ui::FlashFrameState().FlashOcxSource);
    form.Hide();
}

} // namespace
