// The two start-up forms: the progress form shown while the engine prepares the run, and the splash
// picture from "setup.bmp" beside the engine.
#pragma once

#include "ui/controls/graphic_controls.h"
#include "ui/controls/labels.h"
#include "ui/controls/range_controls.h"
#include "ui/form.h"

#include <memory>

class TSetupInit : public ui::Form {
public:
    TSetupInit();
    static const ui::ClassInfo& StaticClass();

    ui::Label* Label1;
    ui::Image* Image1; // Windows XP and later
    ui::Image* Image2; // earlier systems
    ui::ProgressBar* ProgressBar;

private:
    void FormCreate();
    void FormShow();
};

class TSetupSplash : public ui::Form {
public:
    TSetupSplash();
    static const ui::ClassInfo& StaticClass();

    ui::Image* Image;
};

// The single instances while the start-up forms live.
struct StartupFormGlobals {
    std::unique_ptr<TSetupSplash> SetupSplash;
    std::unique_ptr<TSetupInit> SetupInit;
};
StartupFormGlobals& StartupForms();

// Where the progress form goes below a splash: half the splash's width plus 50 to the right of its left
// edge and 25 below it, then pulled back so that it keeps 45 pixels from the bottom and 25 from the
// right of the screen. Returns the new left and top.
POINT PlaceBelowSplash(const RECT& splash, SIZE form, SIZE screen);
