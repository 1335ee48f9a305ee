/*
 * Wires lower parts of the engine to functions of higher ones through link tables. ConnectEngine
 * first resets the tables, then fills four entries: the taskbar object, the overlay icon, the
 * language form and the script binding. It has to run before code that relies on one of these
 * links.
 */
#include "startup/connect_engine.h"

#include "dialogs/pool_template.h"
#include "dialogs/progress_dialog.h"
#include "dialogs/shared_resource_form.h"
#include "dialogs/taskbar_list.h"
#include "script/process_actions.h"
#include "script/taskbar_state.h"
#include "services/iis_metabase.h"
#include "services/media_fetch.h"
#include "services/msi_run.h"
#include "services/msi_ui_handler.h"
#include "services/pinning.h"
#include "services/program_launch.h"
#include "services/system_settings.h"
#include "startup/image_overlay.h"
#include "startup/startup_forms.h"
#include "statements/executor_links.h"
#include "statements/installer_state_links.h"
#include "statements/statements_media.h"
#include "statements/statements_plugins.h"
#include "ui/controls/tray_icon.h"

namespace {

void ResetEverySeam() {
    ui::ResetTrayIconLinks();
    script::ResetTaskbarLinks();
    script::ResetShutdownLinks();
    dialogs::ResetProgressLinks();
    dialogs::ResetSharedLinks();
    dialogs::ResetWizardLinks();
    ResetMetabaseLinks();
    sysinfo::ResetSettingsLinks();
    ResetMsiUiLinks();
    ResetMsiRunLinks();
    ResetMediaRetryLinks();
    ResetPinningLinks();
    launch::ResetLaunchLinks();
    ResetRunLinks();
    ResetAssemblyLinks();
    ResetMediaLinks();
    ResetPluginLinks();
}

} // namespace

void ConnectEngine() {
    // The reset must come first; after the assignments below it would undo them.
    ResetEverySeam();
    script::TaskbarStateLinks& taskbar = script::TaskbarLinks();
    taskbar.taskbar = []() -> script::TaskbarButtonAccess* { return dialogs::ShellTaskbar(); };
    taskbar.overlayIcon = []() -> HICON {
        // The pool is looked up at each call, not while connecting, so one that appears later is
        // still found; without a pool there is no icon.
        const dialogs::TImageListPool* pool = dialogs::ImageListPool();
        return pool ? pool->OverlayIcon() : nullptr;
    };
    RunLinks().languageForm = ShowSetLanguage;
    MediaLinks().bindScriptToEngine = BindScriptToEngine;
}
