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
#include "ui/controls/edits.h"
#include "ui/controls/item_lists.h"

#include <gtest/gtest.h>

namespace {

using namespace dlgtest;
using kvt::test::TempFolder;
using kvt::test::WriteFileBytes;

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

class BindingTest : public ::testing::Test {
protected:
    void SetUp() override {
        Startup().SilentMode = false;
        ClearVariables();
        ::Caption().HideEngineBrand = false;
        SetVariable("PRODUCT", "Acme", "test");
        SetVariable("TARGETDIR", "C:\\\\Program Files\\\\Acme", "test");
        SetVariable("SECRET", "a\\\\b", "test");
        SetVariable("OTHERDIR", "E:\\\\x\\\\y", "test");
        SetVariable("NEWLINE", "\r\n", "test");
        SetVariable("ITEMS", "a$NEWLINE$b", "test");
        SetVariable("CHOICE", "B", "test");
        SetVariable("AGREED", "TRUE", "test");
        dialogs::InitDialogs(folder.path());
    }
    void TearDown() override {
        dialogs::FreeDialogs();
        ::Caption().HideEngineBrand = false;
    }

    dialogs::TPoolTemplate& Prepared(const char* rules = "") {
        dialogs::LoadDialog("0", WriteDialog(folder.path(), "Bound", kBoundPage, rules));
        dialogs::PrepareDialog("0");
        return *dialogs::FindDialog("0");
    }

    static std::string Text(dialogs::TPoolTemplate& form, const char* name) {
        auto* edit = dynamic_cast<ui::Edit*>(form.FindComponent(name));
        return edit ? edit->Text() : "(none)";
    }

    TempFolder folder{"kvtbind"};
};

TEST_F(BindingTest, EachClassShowsWhatItsHintAndTagAsk) {
    dialogs::TPoolTemplate& form = Prepared();
    EXPECT_EQ(Text(form, "TargetEdit"), "C:\\Program Files\\Acme");
    EXPECT_EQ(Text(form, "DesignedEdit"), "D:\\\\Kept\\\\$PRODUCT$");
    // A password keeps every backslash it has.
    EXPECT_EQ(Text(form, "PasswordEdit"), "a\\\\b");
    EXPECT_EQ(Text(form, "FolderEdit"), "E:\\x\\y");
    auto* list = dynamic_cast<ui::ListBox*>(form.FindComponent("Choices"));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->Items().Lines(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(list->ItemIndex(), 1);
    const ui::PropInfo* checked = ui::FindProperty(*form.FindComponent("Agree"), "Checked");
    EXPECT_EQ(ui::GetPropertyText(*form.FindComponent("Agree"), *checked), "True");
    EXPECT_EQ(dynamic_cast<ui::Control*>(form.FindComponent("Agree"))->Caption(), "Agree to Acme");
    EXPECT_EQ(Text(form, "Plain"), "For Acme");
    // No licence file in the support folder: the placeholder, and without a vertical scroll bar a plain
    // memo counts as read at once.
    EXPECT_EQ(Text(form, "Licence"), dialogs::MissingLicenseText("", false));
    EXPECT_EQ(dynamic_cast<ui::Edit*>(form.FindComponent("Plain"))->MaxLength(), dialogs::kReadToEndMark);
    EXPECT_NE(dynamic_cast<ui::Edit*>(form.FindComponent("Licence"))->MaxLength(), dialogs::kReadToEndMark);
    // The authoring tool's own component is left as it was drawn.
    EXPECT_EQ(dynamic_cast<ui::Control*>(form.FindComponent("cmpFormDesigner"))->Caption(), "$PRODUCT$");
}

TEST_F(BindingTest, SupportFilesFillTheLicenceInTheLanguageFirst) {
    WriteFileBytes(folder.path() + "license.txt", "plain licence");
    WriteFileBytes(folder.path() + "license.German.txt", "deutsche Lizenz");
    dialogs::TPoolTemplate& form = Prepared();
    EXPECT_EQ(Text(form, "Licence"), "plain licence");
    Executor().CurrentLanguage = "German";
    dialogs::PrepareDialog("0");
    Executor().CurrentLanguage.clear();
    EXPECT_EQ(Text(form, "Licence"), "deutsche Lizenz");
}

TEST_F(BindingTest, TitleSuffixIsNeverDoubledAndGoesWhenTheBrandIsHidden) {
    dialogs::TPoolTemplate& form = Prepared();
    const std::string suffix = GetWizardTitleSuffix();
    EXPECT_EQ(form.Caption(), "Setup of Acme" + suffix);
    dialogs::PrepareDialog("0");
    EXPECT_EQ(form.Caption(), "Setup of Acme" + suffix);
    ::Caption().HideEngineBrand = true;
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
    form.Rules.clear();
    auto* edit = dynamic_cast<ui::Edit*>(form.FindComponent("FolderEdit"));
    edit->SetText("F:\\typed");
    EXPECT_EQ(GetVariable("OTHERDIR"), "F:\\typed");
}

TEST_F(BindingTest, SilentRunLeavesTheDialogAsDrawn) {
    Startup().SilentMode = true;
    dialogs::TPoolTemplate& form = Prepared();
    Startup().SilentMode = false;
    EXPECT_EQ(Text(form, "TargetEdit"), "");
    EXPECT_EQ(form.Caption(), "Setup of $PRODUCT$");
}

} // namespace

namespace {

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
    dynamic_cast<ui::Edit*>(form.FindComponent("Source"))->SetText("C:\\\\typed\\\\here");
    EXPECT_EQ(GetVariable("SHARED"), "C:\\\\typed\\\\here");
    // Re-read through the path expansion, which folds the doubled backslashes.
    EXPECT_EQ(Text(form, "Mirror"), "C:\\typed\\here");
    EXPECT_FALSE(dialogs::PoolTemplateState().DialogEventsSuspended);
}

} // namespace
