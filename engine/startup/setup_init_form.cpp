/*
 * Builds the progress form and the splash form and drives both through free functions. The two
 * forms live in one static StartupFormGlobals: ShowStartupForms fills it, the progress functions
 * work on whatever it holds, and HideStartupForms empties it again. Before the first and after the
 * last of these calls the pointers are null, and the progress functions and StartupFormWindow then
 * do nothing or return null. A readable picture puts the progress form below the splash; otherwise
 * the form is centred.
 */
#include "startup/setup_init_form.h"

#include "base/engine_error.h"
#include "base/message_table.h"
#include "startup/startup_forms.h"
#include "startup/startup_icons.h"
#include "base/system_probes.h"

namespace {

void UseDialogFont(ui::Form& form) {
    form.GetFont().SetName("Tahoma");
    form.GetFont().SetHeight(-11);
}

} // namespace

const ui::ClassInfo& TSetupInit::StaticClass() {
    static const ui::ClassInfo info{"TSetupInit", &ui::Form::StaticClass(), {}, {}};
    return info;
}

TSetupInit::TSetupInit() : ui::Form(StaticClass(), nullptr) {
    SetName("SetupInit");
    SetBorderStyle(ui::FormBorderStyle::Single);
    SetBorderIcons(0);
    SetClientWidth(369);
    SetClientHeight(89);
    UseDialogFont(*this);

    Label1 = new ui::Label(this);
    Label1->SetName("Label1");
    Label1->SetParent(this);
    Label1->SetAutoSize(false);
    Label1->SetWordWrap(true);
    Label1->SetBounds(56, 16, 297, 33);

    Image1 = new ui::Image(this);
    Image1->SetName("Image1");
    Image1->SetParent(this);
    Image1->SetBounds(16, 16, 32, 32);
    Image1->SetAutoSize(true);

    Image2 = new ui::Image(this);
    Image2->SetName("Image2");
    Image2->SetParent(this);
    Image2->SetBounds(16, 16, 32, 32);
    Image2->SetAutoSize(true);

    ProgressBar = new ui::ProgressBar(this);
    ProgressBar->SetName("ProgressBar");
    ProgressBar->SetParent(this);
    ProgressBar->SetBounds(16, 56, 337, 17);

    // FormCreate fills the two images, so the handlers are bound and DoCreate is called only after
    // the controls exist.
    PublishHandler("FormCreate", [this](ui::Component*, ui::EventArgs&) { FormCreate(); });
    PublishHandler("FormShow", [this](ui::Component*, ui::EventArgs&) { FormShow(); });
    onCreate = ResolveEvent("FormCreate");
    onShow = ResolveEvent("FormShow");
    DoCreate();
}

void TSetupInit::FormCreate() { ShowVersionIcon(*Image1, *Image2); }

void TSetupInit::FormShow() {
    SetCaption(SetupMessages[66]);
    Label1->SetCaption(SetupMessages[67]);
}

const ui::ClassInfo& TSetupSplash::StaticClass() {
    static const ui::ClassInfo info{"TSetupSplash", &ui::Form::StaticClass(), {}, {}};
    return info;
}

TSetupSplash::TSetupSplash() : ui::Form(StaticClass(), nullptr) {
    SetName("SetupSplash");
    SetBorderStyle(ui::FormBorderStyle::None);
    Image = new ui::Image(this);
    Image->SetName("Image");
    Image->SetParent(this);
    Image->SetBounds(0, 0, 105, 105);
    Image->SetAutoSize(true);
    SetAutoSize(true);
}

StartupFormGlobals& StartupForms() {
    static StartupFormGlobals globals;
    return globals;
}

// For a splash of 800 by 600 at (112, 84), a form of 375 by 115 and a screen of 1024 by 768, the
// first guess is x = 112 + 400 + 50 = 562 and y = 84 + 600 + 25 = 709. The lower limit 768 - 45 -
// 115 = 608 pulls y up to 608; x stays, as its limit is 624.
POINT PlaceBelowSplash(const RECT& splash, SIZE form, SIZE screen) {
    LONG width = splash.right - splash.left, height = splash.bottom - splash.top;
    POINT place{splash.left + width / 2 + 50, splash.top + height + 25};
    if (place.y > screen.cy - 45 - form.cy) place.y = screen.cy - 45 - form.cy;
    if (place.x > screen.cx - 25 - form.cx) place.x = screen.cx - 25 - form.cx;
    return place;
}

// ---- the calls of the program block -----------------------------------------------------------------

namespace {

// A "setup.bmp" that cannot be read as a picture is treated as absent: the run starts without splash.
bool LoadSplashPicture(TSetupSplash& splash, const std::string& path) {
    if (!FileExistsAnsi(path)) return false;
    try {
        splash.Image->GetPicture().LoadFromFile(path);
        return true;
    } catch (const EngineError&) {
        return false;
    }
}

} // namespace

void ShowStartupForms(const std::string& exeFolder) {
    StartupFormGlobals& forms = StartupForms();
    forms.SetupSplash = std::make_unique<TSetupSplash>();
    forms.SetupInit = std::make_unique<TSetupInit>();
    TSetupSplash& splash = *forms.SetupSplash;
    TSetupInit& init = *forms.SetupInit;
    if (LoadSplashPicture(splash, exeFolder + "setup.bmp")) {
        // The splash needs its final size and place before its edges are read below, since the
        // progress form is positioned from them.
        splash.Image->SetAutoSize(true);
        splash.SetPosition(ui::FormPosition::ScreenCenter);
        splash.SetAutoSize(true);
        splash.Show();
        splash.RepaintNow();
        RECT area{splash.Left(), splash.Top(), splash.Left() + splash.Width(), splash.Top() + splash.Height()};
        POINT place = PlaceBelowSplash(area, SIZE{init.Width(), init.Height()},
                                       SIZE{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)});
        init.SetLeft(place.x);
        init.SetTop(place.y);
    } else {
        init.SetPosition(ui::FormPosition::ScreenCenter);
    }
    init.Show();
    init.RepaintNow();
}

// The bar starts at 1, so count - 1 calls of AdvanceStartupProgress fill it: with a count of 10,
// nine steps lead from 1 to 10.
void StartStartupProgress(int count) {
    TSetupInit* init = StartupForms().SetupInit.get();
    if (!init) return;
    init->ProgressBar->SetMin(0);
    init->ProgressBar->SetMax(count);
    init->ProgressBar->SetPosition(1);
    init->RepaintNow();
}

void AdvanceStartupProgress() {
    StartupFormGlobals& forms = StartupForms();
    if (!forms.SetupInit) return;
    forms.SetupInit->ProgressBar->StepBy(1);
    forms.SetupInit->RepaintNow();
    // The splash is repainted only while visible; without a readable picture it exists but was not
    // shown.
    if (forms.SetupSplash && forms.SetupSplash->Visible()) forms.SetupSplash->RepaintNow();
}

// Resetting the pointers is what turns later progress calls into no-ops, and it makes a second
// call harmless.
void HideStartupForms() {
    StartupFormGlobals& forms = StartupForms();
    if (forms.SetupInit) forms.SetupInit->Hide();
    if (forms.SetupSplash) forms.SetupSplash->Hide();
    forms.SetupInit.reset();
    forms.SetupSplash.reset();
}

// The handle belongs to the progress form, so it must not be kept beyond HideStartupForms.
HWND StartupFormWindow() {
    TSetupInit* init = StartupForms().SetupInit.get();
    return init ? init->Handle() : nullptr;
}
