// The composition root: after ConnectEngine every link of every seam the shipped engine has is filled,
// the upward ones with the program block's and the dialogs' own calls. A field added to a seam without a
// row here fails the size check, so a new link cannot stay unwired unnoticed.
#include "dialogs/pool_template.h"
#include "dialogs/progress_dialog.h"
#include "dialogs/shared_resource_form.h"
#include "script/process_actions.h"
#include "script/taskbar_state.h"
#include "services/iis_metabase.h"
#include "services/media_fetch.h"
#include "services/msi_run.h"
#include "services/msi_ui_handler.h"
#include "services/pinning.h"
#include "services/program_launch.h"
#include "services/system_settings.h"
#include "startup/connect_engine.h"
#include "startup/image_overlay.h"
#include "startup/startup_forms.h"
#include "statements/executor_links.h"
#include "statements/installer_state_links.h"
#include "statements/statements_media.h"
#include "statements/statements_plugins.h"
#include "ui/controls/tray_icon.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// One link reduced to a printable name and a flag. The flag is a copy taken when the row is made,
// so a link filled afterwards does not change a row that already exists.
struct LinkRow {
    std::string name;
    bool filled;
};

// F is deduced from the link's own signature, which lets links with unlike parameters share one
// list. The explicit bool conversion asks only whether a target is stored; the link itself is not
// called, so no dialog opens and no restart happens here.
template <class F>
LinkRow Row(const std::string& name, const std::function<F>& link) {
    return {name, static_cast<bool>(link)};
}

// The size test multiplies this one figure by a link count, so it relies on std::function taking
// the same space for every signature.
constexpr size_t kLink = sizeof(std::function<void()>);

// Every std::function of every seam, read after the composition root ran.
std::vector<LinkRow> EveryLink() {
    // Bound by reference, so the rows below read the seams in place and no std::function is
    // copied.
    const auto& tray = ui::TrayIconLinks();
    const auto& taskbar = script::TaskbarLinks();
    const auto& shutdown = script::ShutdownLinks();
    const auto& progress = dialogs::ProgressLinks();
    const auto& shared = dialogs::SharedLinks();
    const auto& wizard = dialogs::WizardLinks();
    const auto& metabase = MetabaseLinks();
    const auto& settings = sysinfo::SettingsLinks();
    const auto& msiUi = MsiUiLinks();
    const auto& msiRun = MsiRunLinks();
    const auto& retry = MediaRetryLinks();
    const auto& pinning = PinningLinks();
    const auto& launchLinks = launch::LaunchLinks();
    const auto& run = RunLinks();
    const auto& assemblies = AssemblyLinks();
    const auto& media = MediaLinks();
    const auto& plugins = PluginLinks();
    // The rows of a seam match its links count in the size test, for example eleven "run" rows and
    // 11 for ExecutorLinks. Change both together: the counts there are typed by hand and are not
    // derived from this list.
    return {
        Row("tray notify", tray.notify),
        Row("taskbar taskbar", taskbar.taskbar),
        Row("taskbar overlayIcon", taskbar.overlayIcon),
        Row("shutdown exitWindows", shutdown.exitWindows),
        Row("progress currentForm", progress.currentForm),
        Row("progress currentDialogFile", progress.currentDialogFile),
        Row("progress dialogText", progress.dialogText),
        Row("progress runDialogRules", progress.runDialogRules),
        Row("shared showAboutBox", shared.showAboutBox),
        Row("wizard browseForFolder", wizard.browseForFolder),
        Row("metabase connect", metabase.connect),
        Row("settings iisAnonymousUser", settings.iisAnonymousUser),
        Row("msi ui messageBox", msiUi.messageBox),
        Row("msi ui taskbarState", msiUi.taskbarState),
        Row("msi run applyPinLists", msiRun.applyPinLists),
        Row("msi run sleep", msiRun.sleep),
        Row("msi run commandLineBuilt", msiRun.commandLineBuilt),
        Row("retry download", retry.retryDownload),
        Row("retry proxy", retry.retryProxy),
        Row("retry extract", retry.retryExtract),
        Row("pinning captions", pinning.captions),
        Row("pinning pinFile", pinning.pinFile),
        Row("pinning fileVerbs", pinning.fileVerbs),
        Row("launch shellProcessId", launchLinks.shellProcessId),
        Row("launch integrityLevel", launchLinks.integrityLevel),
        Row("run messageBox", run.messageBox),
        Row("run taskbarProgressState", run.taskbarProgressState),
        Row("run restartWindows", run.restartWindows),
        Row("run chooseLanguage", run.chooseLanguage),
        Row("run languageForm", run.languageForm),
        Row("run showDialog", run.showDialog),
        Row("run trayIcon", run.trayIcon),
        Row("run showBalloon", run.showBalloon),
        Row("run bootstrapInstance", run.bootstrapInstance),
        Row("run showProgress", run.showProgress),
        Row("run prepareMediaBlock", run.prepareMediaBlock),
        Row("assemblies extract", assemblies.extractAssemblyCacheTool),
        Row("assemblies uninstall", assemblies.uninstallGacAssemblies),
        Row("media bindScriptToEngine", media.bindScriptToEngine),
        Row("media startProgram", media.startProgram),
        Row("plugins browseForFolder", plugins.browseForFolder),
    };
}

} // namespace

TEST(ConnectEngine, EveryLinkOfEverySeamIsFilled) {
    // Has to come before EveryLink, whose rows are a snapshot. EXPECT rather than ASSERT lets one
    // run name every link that is still empty.
    ConnectEngine();
    for (const LinkRow& row : EveryLink()) EXPECT_TRUE(row.filled) << row.name << " is not wired";
}

// A seam that grows a link must grow its row above as well.
TEST(ConnectEngine, TheRowsCoverEveryFieldOfTheSeams) {
    // One seam with its size as the compiler sees it and the size its fields should add up to.
    // Note the units: links is a number of std::function fields, while others is a number of
    // bytes.
    struct Seam {
        const char* name;
        size_t size;
        size_t links;
        size_t others;
    };
    const std::vector<Seam> seams = {
        {"TrayLinks", sizeof(ui::TrayLinks), 1, 0},
        {"TaskbarStateLinks", sizeof(script::TaskbarStateLinks), 2, 0},
        {"ShutdownActionLinks", sizeof(script::ShutdownActionLinks), 1, 0},
        {"ProgressDialogLinks", sizeof(dialogs::ProgressDialogLinks), 4, 0},
        {"SharedFormLinks", sizeof(dialogs::SharedFormLinks), 1, 0},
        {"WizardFormLinks", sizeof(dialogs::WizardFormLinks), 1, 0},
        {"Iis6MetabaseLinks", sizeof(Iis6MetabaseLinks), 1, 0},
        {"SystemSettingsLinks", sizeof(sysinfo::SystemSettingsLinks), 1, 0},
        {"MsiUiHandlerLinks", sizeof(MsiUiHandlerLinks), 2, 0},
        {"MsiRunnerLinks", sizeof(MsiRunnerLinks), 3, 0},
        {"MediaRetryQuestions", sizeof(MediaRetryQuestions), 3, 0},
        {"PinningShellLinks", sizeof(PinningShellLinks), 3, 0},
        // Besides its links, three system calls that older systems lack (null there).
        {"LaunchSystem", sizeof(launch::LaunchSystem), 2, 3 * sizeof(void*)},
        {"ExecutorLinks", sizeof(ExecutorLinks), 11, 0},
        {"AssemblyToolLinks", sizeof(AssemblyToolLinks), 2, 0},
        {"MediaStatementLinks", sizeof(MediaStatementLinks), 2, 0},
        {"PluginStatementLinks", sizeof(PluginStatementLinks), 1, 0},
    };
    // With a std::function of 32 bytes and pointers of 8, LaunchSystem must come to 2 * 32 + 24 =
    // 88. The sum leaves no room for padding, so even a single added bool enlarges the struct and
    // fails its row.
    for (const Seam& seam : seams) EXPECT_EQ(seam.size, seam.links * kLink + seam.others) << seam.name;
}

// Goes further than the filled check: for two links it compares the stored function itself, and
// for the overlay icon it calls the link and compares the result.
TEST(ConnectEngine, TheUpwardLinksReachTheFloorsAbove) {
    // Emptied as a test might leave them: the root puts every seam back first.
    RunLinks().languageForm = nullptr;
    // Assigning nullptr empties a std::function. A link found filled below was therefore set by
    // this call of ConnectEngine and not by an earlier test in the same process.
    MediaLinks().bindScriptToEngine = nullptr;
    script::TaskbarLinks().taskbar = nullptr;
    dialogs::SharedLinks().showAboutBox = nullptr;
    ConnectEngine();

    using LanguageForm = int (*)(const std::vector<std::string>&, int, std::string&);
    // target returns null unless the stored object has exactly the type asked for. The test thus
    // demands that the plain function was stored; a lambda that calls ShowSetLanguage would not
    // pass. The result points at the stored function pointer, hence the extra dereference below.
    const LanguageForm* form = RunLinks().languageForm.target<LanguageForm>();
    // ASSERT, because the next line dereferences the pointer.
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(*form, &ShowSetLanguage);
    using Binder = bool (*)(const std::string&);
    const Binder* binder = MediaLinks().bindScriptToEngine.target<Binder>();
    ASSERT_NE(binder, nullptr);
    EXPECT_EQ(*binder, &BindScriptToEngine);
    // Only checked for being filled again; which function it holds is not compared here.
    EXPECT_TRUE(dialogs::SharedLinks().showAboutBox);

    // The overlay icon is the shared form's own, and none without the form.
    EXPECT_EQ(script::TaskbarLinks().overlayIcon(), nullptr);
    // The check above needs a process in which no pool exists yet, so the pool may be created only
    // now.
    dialogs::TImageListPool& pool = dialogs::EnsureImageListPool();
    EXPECT_EQ(script::TaskbarLinks().overlayIcon(), pool.OverlayIcon());
    // Without this the comparison above would also pass with null on both sides.
    EXPECT_NE(pool.OverlayIcon(), nullptr);
    dialogs::FreeImageListPool();
    // The same link answered null, then the pool's icon, and now null again, so it has to look the
    // form up at each call. A link that kept the icon from its first use would fail here. The pool
    // reference must not be used after the free.
    EXPECT_EQ(script::TaskbarLinks().overlayIcon(), nullptr);
}
