/*
 * Carries one progress report (text, position, maximum, minimum) into the controls of the open
 * dialog and onto the taskbar button, and tells the caller whether a cancel was requested.
 * UpdateProgressDialog reads the cancel flag, picks the report's source and hands it to
 * RefreshForm, which walks the form's components and runs the dialog rules last. Classes and Tag
 * values decide what each control shows. The form, its file name, its texts and its rules are
 * reached through replaceable function slots, each tested before the call.
 */
#include "dialogs/progress_dialog.h"

#include "base/integer_text.h"
#include "base/os_identity.h"
#include "dialogs/dialog_runtime.h"
#include "script/run_state.h"
#include "dialogs/pool_template.h"
#include "dialogs/rule_runner.h"
#include "dialogs/taskbar_list.h"
#include "script/taskbar_state.h"
#include "base/startup_state.h"
#include "script/script_globals.h"
#include "script/thread_progress.h"
#include "script/variables.h"
#include "ui/controls/control.h"
#include "ui/controls/range_controls.h"
#include "ui/form.h"
#include "ui/ui_error.h"

#include <windows.h>

#include <commctrl.h>

#include <climits>
#include <stdexcept>

namespace dialogs {

namespace {

// Tag 1 binds a static text, bar or gauge to the report; Tag 100 binds a bar or gauge to the
// variable named in its Hint.
constexpr int kProgressTag = 1;
constexpr int kVariableTag = 100;
// A bar holds 32-bit values: larger totals (files of several gigabytes) are shown in kilobytes.
constexpr int64_t kLargestBarValue = INT32_MAX;
// A maximum of 5368709120 becomes 5242880, which fits a bar value.
constexpr int64_t kBarScale = 1024;
constexpr WPARAM kMarqueeOn = 1;
constexpr LPARAM kMarqueeStepMs = 100;
constexpr int kMarqueeTicksPerStep = 10;

struct Report {
    std::string text;
    int64_t position = 0, max = 0, min = 0;
};

// Raises instead of cutting off high bits, which could turn a large value negative. The handlers
// in RefreshControl catch it and show the control full.
int ToBarValue(int64_t value) {
    if (value < INT32_MIN || value > INT32_MAX) throw std::range_error("progress value out of range");
    return static_cast<int>(value);
}

// The taskbar button only decorates the wizard: a shell that refuses a call is not worth an error box,
// least of all one a second.
void ShowOnTaskbar(const Report& report) {
    if (!IsWindows7OrLater()) return;
    try {
        script::TaskbarButtonAccess* taskbar = script::ConnectedTaskbar();
        if (!taskbar) return;
        HWND window = Executor().DialogWindowHandle;
        // ERROR and PAUSE also take the first branch, so the button has its value before the state
        // changes below.
        const std::string mode = GlobalVariables().GetValue("PROGRESSMODE");
        if (mode != "MARQUEE") {
            taskbar->SetProgressState(window, script::kTaskbarNormal);
            taskbar->SetProgressValue(window, static_cast<ULONGLONG>(report.position),
                                      static_cast<ULONGLONG>(report.max));
        } else {
            taskbar->SetProgressState(window, script::kTaskbarIndeterminate);
        }
        if (mode == "ERROR") taskbar->SetProgressState(window, script::kTaskbarError);
        if (mode == "PAUSE") taskbar->SetProgressState(window, script::kTaskbarPaused);
    } catch (...) {
    }
}

// Runs at each refresh. When the name cannot be resolved, the exception leaves before the
// assignment, so the present onClick stays.
void SetEventByName(ui::Control& control, const char* handlerName) {
    try {
        control.onClick = control.ResolveEvent(handlerName);
    } catch (const ui::UiError&) {
        // A form that publishes no such handler keeps the control's own.
    }
}

void SetMarqueeStyle(ui::ProgressBar& bar, bool on) {
    // Without a window there is no style to change; a refresh after its creation applies it.
    if (!bar.HandleAllocated()) return;
    HWND window = bar.Handle();
    LONG_PTR style = GetWindowLongPtrA(window, GWL_STYLE);
    const bool has = (style & PBS_MARQUEE) != 0;
    if (has == on) return;
    SetWindowLongPtrA(window, GWL_STYLE, on ? (style | PBS_MARQUEE) : (style & ~static_cast<LONG_PTR>(PBS_MARQUEE)));
    // The style alone does not start the animation: this message does, with 100 ms between steps.
    if (on) SendMessageA(window, PBM_SETMARQUEE, kMarqueeOn, kMarqueeStepMs);
}

// Moves the bar one step on every tenth call, since the counter runs from 0 to 9 and acts only at
// 0. The counter lives in the globals, so it carries over from one refresh to the next. A bar at
// 100 of 100 goes back to its minimum.
void StepMarqueeByHand(ui::ProgressBar& bar) {
    int& ticks = ProgressGlobals().MarqueeTickCounter;
    ticks = (ticks + 1) % kMarqueeTicksPerStep;
    if (ticks != 0) return;
    bar.SetPosition(bar.Position() + 1 > bar.Max() ? bar.Min() : bar.Position() + 1);
}

void ShowReportOnBar(ui::ProgressBar& bar, const Report& report) {
    if (ExpandVariables("$PROGRESSMODE$") != "MARQUEE") {
        if (IsWindowsXPOrLater()) SetMarqueeStyle(bar, false);
        // Scaling works on a copy, because the same report goes on to the form's other controls.
        Report shown = report;
        // The maximum alone decides, but all three values are divided, so the filled share stays
        // the same.
        if (shown.max > kLargestBarValue) {
            shown.max /= kBarScale;
            shown.min /= kBarScale;
            shown.position /= kBarScale;
        }
        // The limits go first, so that the position is set against the new range.
        bar.SetMax(ToBarValue(shown.max));
        bar.SetMin(ToBarValue(shown.min));
        bar.SetPosition(ToBarValue(shown.position));
    } else if (IsWindowsXPOrLater()) {
        SetMarqueeStyle(bar, true);
    } else {
        StepMarqueeByHand(bar);
    }
}

// A Tag 100 control follows the script variable its Hint names, as a percentage. A value that is no
// number raises, and the caller shows the control full rather than pretending nothing was done.
int64_t HintedPercentage(const ui::Control& control) {
    const std::string text = ExpandVariables("$" + control.Hint() + "$");
    if (const auto value = TextToInt64(text)) return *value;
    throw std::invalid_argument("'" + text + "' is not a valid integer value");
}

void ShowHintedOnBar(ui::ProgressBar& bar) {
    if (bar.Max() != 100) bar.SetMax(100);
    if (bar.Min() != 0) bar.SetMin(0);
    const int position = ToBarValue(HintedPercentage(bar));
    if (bar.Position() != position) bar.SetPosition(position);
}

// Gauges are known by their published properties: their class lives with the other dialog controls.
void SetGaugeValue(ui::Control& gauge, const char* name, int64_t value) {
    const ui::PropInfo* property = ui::FindProperty(gauge, name);
    // Raising here lets RefreshControl fall back to a full gauge.
    if (!property) throw std::runtime_error(std::string("gauge without ") + name);
    ui::SetPropertyText(gauge, *property, std::to_string(ToBarValue(value)));
}

// A missing property reads as empty text. That differs from "100" and "0", so ShowOnGauge goes on
// to SetGaugeValue, which raises.
std::string GaugeValue(ui::Control& gauge, const char* name) {
    const ui::PropInfo* property = ui::FindProperty(gauge, name);
    return property ? ui::GetPropertyText(gauge, *property) : std::string();
}

void ShowOnGauge(ui::Control& gauge, const Report& report) {
    // RefreshControl lets in only Tags 1 and 100, so the other branch is the variable's
    // percentage.
    if (gauge.Tag() == kProgressTag) {
        SetGaugeValue(gauge, "MaxValue", report.max);
        SetGaugeValue(gauge, "MinValue", report.min);
        SetGaugeValue(gauge, "Progress", report.position);
    } else {
        if (GaugeValue(gauge, "MaxValue") != "100") SetGaugeValue(gauge, "MaxValue", 100);
        if (GaugeValue(gauge, "MinValue") != "0") SetGaugeValue(gauge, "MinValue", 0);
        const int64_t progress = HintedPercentage(gauge);
        if (GaugeValue(gauge, "Progress") != std::to_string(progress)) SetGaugeValue(gauge, "Progress", progress);
    }
}

void RefreshControl(ui::Control& control, const Report& report, const std::string& dialogFile) {
    if (control.Is("TLabel")) {
        SetEventByName(control, "Label1Click");
        RefreshControlCaption(control, dialogFile);
    } else if (control.Is("TPanel") || control.Is("TTabSheet")) {
        RefreshControlCaption(control, dialogFile);
    } else if (control.Is("TButton") || control.Is("TRzBmpButton")) {
        SetEventByName(control, "Button1Click");
        RefreshControlCaption(control, dialogFile);
    } else if (control.Is("TStaticText")) {
        // Tag 1 shows the report's text; other static texts keep the caption stored for them in
        // the dialog.
        if (control.Tag() == kProgressTag) {
            if (control.Caption() != report.text) control.SetCaption(report.text);
        } else {
            RefreshControlCaption(control, dialogFile);
        }
    } else if (control.Is("TProgressBar") && (control.Tag() == kProgressTag || control.Tag() == kVariableTag)) {
        auto& bar = static_cast<ui::ProgressBar&>(control);
        // Caught per control, so one bad value does not stop the refresh of the controls after it.
        try {
            if (control.Tag() == kProgressTag) ShowReportOnBar(bar, report);
            else ShowHintedOnBar(bar);
        } catch (const std::exception&) {
            bar.SetPosition(bar.Max());
        }
    } else if (control.Is("TGauge") && (control.Tag() == kProgressTag || control.Tag() == kVariableTag)) {
        try {
            ShowOnGauge(control, report);
        } catch (const std::exception&) {
            // Looks the property up directly, since SetGaugeValue would raise again from inside
            // this handler if it were missing.
            if (const ui::PropInfo* progress = ui::FindProperty(control, "Progress"))
                ui::SetPropertyText(control, *progress, GaugeValue(control, "MaxValue"));
        }
    }
}

void RefreshForm(ui::Form& form, const Report& report) {
    ShowOnTaskbar(report);
    const ProgressDialogLinks& links = ProgressLinks();
    const std::string dialogFile = links.currentDialogFile ? links.currentDialogFile() : std::string();
    // A copy: a rule or a click handler may add components while the refresh walks them.
    const std::vector<ui::Component*> components = form.Components();
    for (ui::Component* component : components) {
        if (ui::SameText(component->Name(), "cmpFormDesigner")) continue;
        // Components that are not controls, such as timers, are passed over.
        if (auto* control = dynamic_cast<ui::Control*>(component)) RefreshControl(*control, report, dialogFile);
    }
    // Rules run after the loop, so they see the refreshed controls.
    if (links.runDialogRules) links.runDialogRules(form);
}

} // namespace

namespace {

// The dialog on screen is the one the dialog runtime names; its texts and rules are the runtime's.
ProgressDialogLinks DefaultProgressLinks() {
    ProgressDialogLinks links;
    // The dialog is looked up at each call, so a refresh follows a change of the current dialog.
    links.currentForm = []() -> ui::Form* { return FindDialog(GetCurrentDialogKey()); };
    links.currentDialogFile = []() -> std::string {
        TPoolTemplate* form = FindDialog(GetCurrentDialogKey());
        // The form's Hint holds the name of its dialog file, the key for its texts.
        return form ? form->Hint() : std::string();
    };
    links.dialogText = GetDialogText;
    links.runDialogRules = [](ui::Form& form) {
        // Forms of another class carry no dialog rules and are skipped.
        if (auto* dialog = dynamic_cast<TPoolTemplate*>(&form)) RunDialogRules(*dialog);
    };
    return links;
}

} // namespace

// Returns the one shared set by reference, so a replaced slot takes effect at the next refresh.
ProgressDialogLinks& ProgressLinks() {
    static ProgressDialogLinks links = DefaultProgressLinks();
    return links;
}

// Assigns into the same object, so references already taken stay valid.
void ResetProgressLinks() { ProgressLinks() = DefaultProgressLinks(); }

ProgressDialogGlobals& ProgressGlobals() {
    static ProgressDialogGlobals globals;
    return globals;
}

bool UpdateProgressDialog(ui::Form* form, const std::string& text, bool syncCancel, int64_t position,
                          int64_t max, int64_t min) {
    TVariableManager& variables = GlobalVariables();
    // Read before the refresh: a cancel set by a rule during this call is reported by the next
    // one.
    const bool cancelled = IsTrueText(variables.GetValue("QORN_IsCancelled"));
    // Done before the early return, so the second flag also follows in silent mode or with no
    // form.
    if (syncCancel) variables.SetValue("QORN_thCancelled", BoolToText(cancelled));
    if (Startup().SilentMode || !form) return cancelled;
    Report report{text, position, max, min};
    // The marker text means that the numbers passed in are ignored and the stored progress is
    // shown instead.
    if (text == kProgressStoredMarker) {
        StoredProgress stored = ReadStoredProgress();
        report = {stored.text, stored.position, stored.max, stored.min};
    }
    RefreshForm(*form, report);
    return cancelled;
}

bool UpdateProgressDialog(const std::string& text, bool syncCancel, int64_t position, int64_t max, int64_t min) {
    const ProgressDialogLinks& links = ProgressLinks();
    // A null form is passed on, because the cancel flag must still be read and copied.
    ui::Form* form = links.currentForm ? links.currentForm() : nullptr;
    return UpdateProgressDialog(form, text, syncCancel, position, max, min);
}

// The zeros are never shown: the marker replaces them with the stored values.
bool RefreshProgressFromWorkers() { return UpdateProgressDialog(kProgressStoredMarker, true, 0, 0, 0); }

void RefreshControlCaption(ui::Control& control, const std::string& dialogFile) {
    const ProgressDialogLinks& links = ProgressLinks();
    if (!links.dialogText) return;
    // The stored text is expanded at each refresh, so a caption follows its variables; it is set
    // only when the result differs from what is shown.
    const std::string caption = ExpandVariables(links.dialogText(dialogFile, control.Name()));
    if (caption != control.Caption()) control.SetCaption(caption);
}

} // namespace dialogs
