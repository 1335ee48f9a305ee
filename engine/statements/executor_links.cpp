#include "statements/executor_links.h"

#include "dialogs/progress_dialog.h"

#include "script/taskbar_state.h"
#include "script/process_actions.h"
#include "script/script_globals.h"
#include "statements/statement_groups.h"
#include "statements/statements_media.h"

#include "statements/statements_plugins.h"
#include "script/system_queries.h"
#include "statements/translations.h"
#include "script/compiled_script.h"
#include "script/components.h"
#include "services/engine_cache.h"
#include "services/msi_package_edits.h"
#include "script/instance_data.h"
#include "base/startup_state.h"
#include "base/engine_error.h"
#include "dialogs/dialog_binding.h"
#include "dialogs/dialog_runtime.h"
#include "dialogs/shared_resource_form.h"
#include "services/dotnet_tools.h"
#include "ui/controls/tray_icon.h"
#include "ui/controls/wq_tray_icon.h"
#include "ui/timer.h"
#include "script/run_state.h"

#include <algorithm>
#include <memory>

namespace {

// A silent run takes the preselected language without showing the form.
int ChooseLanguage(const std::vector<std::string>& languages, int& selected, bool show) {
    if (!show) return IDOK;
    const ExecutorLinks& links = RunLinks();
    if (!links.languageForm) throw EngineError("The language form is not available");
    std::string chosen;
    const int result = links.languageForm(languages, selected, chosen);
    if (result != IDOK) return IDCANCEL;
    const auto found = std::find(languages.begin(), languages.end(), chosen);
    if (found != languages.end()) selected = static_cast<int>(found - languages.begin());
    return IDOK;
}

// No window repaints half-bound while the dialog on screen is filled for the next display.
int64_t ShowPreparedDialog(const std::string& key, bool modal, std::string& customResult) {
    struct UpdateLock {
        explicit UpdateLock(HWND window) { LockWindowUpdate(window); }
        ~UpdateLock() { LockWindowUpdate(nullptr); }
    };
    {
        UpdateLock lock(Executor().DialogWindowHandle);
        dialogs::PrepareDialog(key);
    }
    return dialogs::ShowDialog(key, customResult, modal);
}

// The wizard's notification-area icon, shown with the product title as its tip or taken away.
void ShowTrayIcon(bool visible, const std::string& tip) {
    ui::TrayIcon& tray = *dialogs::EnsureImageListPool().Tray;
    if (visible) tray.SetHint(tip);
    tray.SetVisible(visible);
}

// A balloon at that icon (icon 1 information, 2 warning, 3 error, 0 as before). The shell draws it from
// Windows ME and 2000 on; older shells have none, so the engine draws its own there. The paused taskbar
// state is restored by the pool's timer once the balloon is gone.
void ShowTrayBalloon(const std::string& title, const std::string& text, int icon, int timeoutMs) {
    dialogs::TImageListPool& pool = dialogs::EnsureImageListPool();
    ui::TrayIcon& tray = *pool.Tray;
    tray.SetBalloonHint(text);
    tray.SetBalloonTitle(title);
    if (icon >= 1 && icon <= 3) tray.SetBalloonFlags(static_cast<ui::BalloonFlags>(icon));
    tray.SetBalloonTimeout(timeoutMs);
    tray.SetHint(GetVariable("TITLE"));
    tray.SetVisible(true);
    pool.Win7Timer->SetInterval(timeoutMs);
    pool.Win7Timer->SetEnabled(true);
    if (IsWindowsMeOrLater()) {
        tray.ShowBalloonHint();
        return;
    }
    ui::WqTrayIcon& own = *pool.TrayEx;
    own.SetInfoText(text);
    own.SetInfoTitle(title);
    own.SetInfoTimeout(timeoutMs);
    static const ui::WqTrayIconInfoFlags kOwnFlags[] = {ui::WqTrayIconInfoFlags::Info,
                                                        ui::WqTrayIconInfoFlags::Warning,
                                                        ui::WqTrayIconInfoFlags::Error};
    if (icon >= 1 && icon <= 3) own.SetInfoFlags(kOwnFlags[icon - 1]);
    own.ShowInfo();
}

ExecutorLinks DefaultLinks() {
    ExecutorLinks links;
    links.messageBox = [](HWND owner, const std::string& text, const std::string& caption, UINT style) {
        return MessageBoxA(owner, text.c_str(), caption.c_str(), style);
    };
    links.taskbarProgressState = script::SetTaskbarProgressState;
    links.restartWindows = [](UINT flags) { script::ShutdownWindows(flags); };
    links.chooseLanguage = ChooseLanguage;
    links.bootstrapInstance = [](const std::string& packagePath, StringList& changeList, bool loadOldData) {
        BootstrapContext context{packagePath, changeList, loadOldData};
        BootstrapInstance(context);
    };
    links.showDialog = ShowPreparedDialog;
    links.trayIcon = ShowTrayIcon;
    links.showBalloon = ShowTrayBalloon;
    links.showProgress = [](const std::string& text, int32_t position) {
        dialogs::UpdateProgressDialog(text, false, position, 100, 0);
    };

    links.prepareMediaBlock = PrepareRunMediaBlock;

    return links;
}

} // namespace

ExecutorLinks& RunLinks() {
    static ExecutorLinks links = DefaultLinks();
    return links;
}

void ResetRunLinks() { RunLinks() = DefaultLinks(); }
