// The one form class behind every wizard dialog. Each "Display Dialog" statement gets an instance filled
// from its stored dialog; the handlers it publishes are the only ones a dialog file may name, and they turn
// clicks and edits into variable changes, navigation results, folder browsing and HTML link handling.
#pragma once

#include "ui/form.h"
#include "ui/timer.h"

namespace ui {
class TreeView;
}

#include <functional>
#include <string>
#include <vector>

namespace dialogs {

// Modal results of a wizard display.
constexpr int kDialogWaiting = -1, kDialogCancel = 2, kDialogNext = 6, kDialogBack = 7, kDialogCustom = 8;
// The About item the form adds to its system menu.
constexpr UINT kAboutMenuItem = 1025;
// MaxLength of a readme or licence control once its end was in view: rules test it.
constexpr int kReadToEndMark = 2147483647;

// The form unit's globals.
struct PoolTemplateGlobals {
    // True while preparation, release or the refresh of bound controls runs: handlers return at once.
    bool DialogEventsSuspended = false;
    std::string TargetDirValue, TargetDirTail;
    ui::Component* MetaRefreshViewer = nullptr;
    std::string MetaRefreshTarget, MetaRefreshPage;
};
PoolTemplateGlobals& PoolTemplateState();

// The folder browse of Tag 4 and 6 buttons: the shell's folder dialog, which tests replace since it
// waits for a user.
struct WizardFormLinks {
    std::function<bool(HWND owner, std::string& folder)> browseForFolder;
};
WizardFormLinks& WizardLinks();
void ResetWizardLinks();

// The 38 handler names a dialog file may use, in their published order.
const std::vector<std::string>& PoolTemplateHandlerNames();
// The 39 control classes a dialog file may hold.
const std::vector<std::string>& DialogControlClassNames();

class TPoolTemplate : public ui::Form {
public:
    // Reads the dialog file into a new form; raises UiError naming the file when it cannot be read or
    // holds a class or handler the wizard does not know.
    static TPoolTemplate* CreateFromFile(const std::string& fileName);
    ~TPoolTemplate() override;
    static const ui::ClassInfo& StaticClass();

    ui::Timer* ProgressTimer = nullptr;
    ui::Timer* MetaTimer = nullptr;
    bool HiddenBySwitch = false;
    int DialogResult = kDialogWaiting;
    std::string CustomResult;
    std::vector<std::string> Rules;
    std::string HookedMemoName, HookedRichEditName;
    std::string SelectedFeature;
    ui::Control* HookedMemo = nullptr;
    ui::Control* HookedRichEdit = nullptr;
    // The cancel button a confirmed cancel disabled: enabled again at the next display.
    ui::Control* CancelDisabled = nullptr;
    void EnableAfterCancel();

    void SetTargetFolderEdits(const std::string& folder);
    void SetFolderVariable(const std::string& folder, const std::string& variableName);
    void RefreshBoundControls();
    void RefreshInfoTexts();
    // The read-to-the-end test for a memo or rich edit: called after the control handled a message.
    void CheckReadToEnd(ui::Control& control, UINT message);

    // The user-facing handlers, public so preparation can wire them and tests can call them.
    // emptyAllowed: a folder browse that returns an empty folder still sets the target edits.
    void ButtonFamilyClick(ui::Component* sender, bool emptyAllowed);

protected:
    WindowParams CreationParams() const override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    TPoolTemplate();
    void PublishHandlers();
    void FormCreate();
    void FormShow();
    void FormCloseQuery(ui::CloseQueryArgs& args);
    void Timer1Timer();
    void MetaTimerTimer();
    void AskCancel(ui::Component* sender);
    void Browse(ui::Component* sender, int tag, bool emptyAllowed);
    void AddAboutItem();
    void HideApplicationWindows();
    void MinimizeIntoTray();
    void OpenFeatureMenu(ui::TreeView& tree, POINT screen);
    void WriteHint(ui::Component* sender, const std::string& value, const std::string& reason);
    void MoveFocusAfter(ui::Component* sender);
    void HotSpotClick(ui::Component* sender, ui::HotSpotArgs& args);
    void MetaRefresh(ui::Component* sender, ui::MetaRefreshArgs& args);
};

} // namespace dialogs
