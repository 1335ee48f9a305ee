#include "dialogs/about_box.h"

#include "script/taskbar_state.h"
#include "ui/controls/graphic_controls.h"
#include "ui/controls/labels.h"
#include "ui/graphics.h"

namespace dialogs {

namespace {

const char* const kAboutCaption = "Kovalta Wizard";
const char* const kAboutText =
    "Kovalta Wizard\r\n\r\nThe setup engine of this installation. Copyright (C) Kovalta. All rights reserved.";

ui::Image* Picture(TTaviro& form, const char* name, int left, LPCSTR icon) {
    auto* image = new ui::Image(&form);
    image->SetName(name);
    image->SetParent(&form);
    image->SetBounds(left, 16, 32, 32);
    // A null module selects a stock system icon, which is shared and must not be destroyed.
    image->GetPicture().SetGraphic(ui::GraphicFromIcon(LoadIcon(nullptr, icon)));
    return image;
}

ui::Label* Text(TTaviro& form, const char* name, int top, const char* caption) {
    auto* label = new ui::Label(&form);
    label->SetName(name);
    label->SetParent(&form);
    label->SetBounds(16, top, 288, 16);
    label->SetCaption(caption);
    return label;
}

// The paused taskbar state for as long as the boxes are up, whatever ends them.
struct PausedTaskbar {
    PausedTaskbar() { script::SetTaskbarProgressState(true, false); }
    ~PausedTaskbar() { script::SetTaskbarProgressState(false, false); }
    PausedTaskbar(const PausedTaskbar&) = delete;
    PausedTaskbar& operator=(const PausedTaskbar&) = delete;
};

} // namespace

TTaviro::TTaviro() {
    SetName("Taviro");
    SetCaption(kAboutCaption);
    SetBorderStyle(ui::FormBorderStyle::Dialog);
    SetPosition(ui::FormPosition::ScreenCenter);
    SetClientWidth(320);
    SetClientHeight(120);
    GetFont().SetName("MS Sans Serif");
    GetFont().SetHeight(-11);
    // The two pictures mirror each other: 16 units of margin on the left, and 272 + 32 = 304 of
    // 320 on the right.
    Image1 = Picture(*this, "Image1", 16, IDI_APPLICATION);
    Image2 = Picture(*this, "Image2", 272, IDI_INFORMATION);
    Label1 = Text(*this, "Label1", 64, "For everyone who waits for a setup to finish.");
    Label2 = Text(*this, "Label2", 88, "Thank you for your patience.");
}

void ShowAboutBox(HWND owner) {
    // Declared before the form, so it is destroyed after it.
    PausedTaskbar paused;
    MessageBoxA(owner, kAboutText, kAboutCaption, MB_ICONINFORMATION);
    TTaviro dedication;
    dedication.ShowModal();
}

} // namespace dialogs
