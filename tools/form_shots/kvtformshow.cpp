// kvtformshow: shows one form for review and keeps it on screen for a while.
//   kvtformshow init FOLDER        the start-up forms as the engine shows them from FOLDER (with or
//                                  without its setup.bmp), the bar at 2 of 4
//   kvtformshow language           the language form with three languages
//   kvtformshow dialog FILE.dfm    a stored dialog file read through the form loader
//   kvtformshow wizard FILE.dfm    a wizard page as a run shows it: loaded with its rule file, bound to
//                                  the demo's variables and shown by the dialog runtime
//   kvtformshow progress           a progress dialog refreshed once a second from a worker's reports
//   kvtformshow balloon            the own balloon of the tray icon, pointing at a place on the screen
// The form stays up for the milliseconds given by KVT_HOLD_MS (default 4000).
#include "base/path_utils.h"
#include "dialogs/dialog_binding.h"
#include "dialogs/dialog_runtime.h"
#include "dialogs/progress_dialog.h"
#include "script/script_globals.h"
#include "script/thread_progress.h"
#include "script/variables.h"
#include "startup/set_language_form.h"
#include "startup/startup_forms.h"
#include "ui/application.h"
#include "ui/controls/dialog_classes.h"
#include "ui/controls/balloon_form.h"
#include "ui/controls/buttons.h"
#include "ui/controls/labels.h"
#include "ui/controls/range_controls.h"
#include "ui/form_loader.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

namespace {

void Hold() {
    const char* text = std::getenv("KVT_HOLD_MS");
    DWORD hold = text ? static_cast<DWORD>(std::atoi(text)) : 4000;
    DWORD start = GetTickCount();
    while (GetTickCount() - start < hold) {
        ui::ProcessMessages();
        Sleep(20);
    }
}

// Tells a waiting screenshot script that what it should shoot is on screen (KVT_READY_FILE names a file
// to create); under a loaded machine a fixed delay is no good guess.
void SignalReady() {
    const char* path = std::getenv("KVT_READY_FILE");
    if (!path) return;
    if (FILE* file = std::fopen(path, "w")) std::fclose(file);
}

// A worker that reports a 2.5 GB copy in steps; the dialog shows it through its one-second refresh.
DWORD WINAPI ReportingWorker(void*) {
    const int64_t total = 2684354560LL;
    for (int step = 0; step <= 40; ++step) {
        SetThreadProgress("Copying data1.cab (" + std::to_string(step * 64) + " MB)", total / 40 * step, total, 0);
        Sleep(150);
    }
    return 0;
}

void ShowProgressDialog() {
    ui::InitCommonControlClasses();
    ui::Form form;
    form.SetCaption("Orbit 3 Setup");
    form.SetBorderStyle(ui::FormBorderStyle::Dialog);
    form.SetBounds(250, 200, 460, 200);
    auto* heading = new ui::Label(&form);
    heading->SetParent(&form);
    heading->SetName("Label1");
    heading->SetBounds(16, 14, 420, 16);
    heading->SetCaption("Installing Orbit 3 ...");
    auto* text = new ui::StaticText(&form);
    text->SetParent(&form);
    text->SetName("StaticText1");
    text->SetTag(1);
    text->SetBounds(16, 44, 420, 18);
    auto* bar = new ui::ProgressBar(&form);
    bar->SetParent(&form);
    bar->SetName("ProgressBar1");
    bar->SetTag(1);
    bar->SetBounds(16, 70, 420, 20);
    auto* cancel = new ui::Button(&form);
    cancel->SetParent(&form);
    cancel->SetName("Button1");
    cancel->SetCaption("Cancel");
    cancel->SetBounds(360, 120, 76, 25);
    dialogs::ProgressLinks().currentForm = [&form] { return &form; };
    form.Show();
    HANDLE worker = CreateThread(nullptr, 0, ReportingWorker, nullptr, 0, nullptr);
    int refreshes = 0;
    UINT_PTR timer = ui::StartTimer(1000, [&refreshes] {
        dialogs::RefreshProgressFromWorkers();
        if (++refreshes == 3) SignalReady();
    });
    Hold();
    ui::StopTimer(timer);
    WaitForSingleObject(worker, INFINITE);
    CloseHandle(worker);
}

void ShowOwnBalloon() {
    const ui::BalloonRect anchor{560, 520, 600, 540};
    ui::ShowBalloon("Orbit 3 Setup", "The files were copied. Setup now registers the components; this may take a few minutes.",
                    ui::WqTrayIconInfoFlags::Info, anchor, 30, 255, true, nullptr, nullptr);
    SignalReady();
    Hold();
}

} // namespace

int main(int argc, char** argv) {
    try {
        std::string what = argc > 1 ? argv[1] : "";
        ui::InitApplication();
        if (what == "init" && argc > 2) {
            std::string folder = argv[2];
            if (!folder.empty() && folder.back() != '\\') folder += '\\';
            ShowStartupForms(folder);
            StartStartupProgress(4);
            AdvanceStartupProgress();
            Hold();
            HideStartupForms();
        } else if (what == "language") {
            TSetLanguage form;
            form.LangCombo->Items().SetLines({"English", "German", "French"});
            form.LangCombo->SetItemIndex(0);
            form.Show();
            Hold();
        } else if (what == "dialog" && argc > 2) {
            ui::RegisterStandardControls();
            ui::Form form;
            ui::LoadFormFromResourceFile(form, argv[2]);
            form.Show();
            Hold();
        } else if (what == "wizard" && argc > 2) {
            const std::string file = argv[2];
            SetVariable("TITLE", "Kovalta Demo", "kvtformshow");
            SetVariable("VERSION", "1.0.0", "kvtformshow");
            SetVariable("TARGETDIR", "C:\\Program Files\\Kovalta Demo", "kvtformshow");
            dialogs::InitDialogs(ExtractFilePath(file));
            dialogs::LoadDialog("0", file);
            dialogs::PrepareDialog("0");
            std::string custom;
            dialogs::ShowDialog("0", custom, false);
            Hold();
            dialogs::FreeDialogs();
        } else if (what == "progress") {
            ShowProgressDialog();
        } else if (what == "balloon") {
            ShowOwnBalloon();
        } else {
            std::cerr << "usage: kvtformshow init FOLDER | language | dialog FILE.dfm | wizard FILE.dfm | progress | balloon\n";
            return 1;
        }
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "kvtformshow: " << error.what() << "\n";
        return 1;
    }
}
