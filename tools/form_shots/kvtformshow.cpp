// kvtformshow: shows one form for review and keeps it on screen for a while.
//   kvtformshow init FOLDER        the start-up forms as the engine shows them from FOLDER (with or
//                                  without its setup.bmp), the bar at 2 of 4
//   kvtformshow language           the language form with three languages
//   kvtformshow dialog FILE.dfm    a stored dialog file read through the form loader
//   kvtformshow wizard FILE.dfm    a wizard page as a run shows it: loaded with its rule file, bound to
//                                  the demo's variables and shown by the dialog runtime
// The form stays up for the milliseconds given by KVT_HOLD_MS (default 4000).
#include "base/path_utils.h"
#include "dialogs/dialog_binding.h"
#include "dialogs/dialog_runtime.h"
#include "script/variables.h"
#include "startup/set_language_form.h"
#include "startup/startup_forms.h"
#include "ui/application.h"
#include "ui/controls/dialog_classes.h"
#include "ui/form_loader.h"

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
        } else {
            std::cerr << "usage: kvtformshow init FOLDER | language | dialog FILE.dfm | wizard FILE.dfm\n";
            return 1;
        }
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "kvtformshow: " << error.what() << "\n";
        return 1;
    }
}
