// The main thread's refresh of a real dialog form on screen from what workers reported: the bars read back
// through their window messages, the texts, the gauges, the marquee, the taskbar states (through a
// recording taskbar object) and the cancel hand-over.
#include "base/os_identity.h"
#include "dialogs/progress_dialog.h"
#include "dialogs/taskbar_list.h"
#include "script/taskbar_state.h"
#include "script/wait_step.h"
#include "value_override.h"
#include "base/startup_state.h"
#include "script/script_globals.h"
#include "script/thread_progress.h"
#include "script/variables.h"
#include "ui/application.h"
#include "ui/controls/labels.h"
#include "ui/controls/range_controls.h"
#include "ui/form.h"
#include "ui/property_builders.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <stdexcept>
#include <vector>

using namespace dialogs;

namespace {

// Drives RefreshProgressFromWorkers against a form that is really on screen and checks the outcome
// in window messages, control properties and script variables. The fixture builds the form,
// installs links that point back into itself and drops them afterwards. A test writes a report
// with SetThreadProgress or sets a variable such as PROGRESSMODE, calls Refresh and reads the
// controls back. Report and settings travel through the global variable store, so the refresh
// takes no arguments. The recording taskbar object keeps its progress calls as strings, in order,
// and can be told to fail.
class RecordingTaskbar : public TaskbarObject {
public:
    HRESULT SetProgressState(HWND, int state) override {
        calls.push_back("state " + std::to_string(state));
        return fail ? E_FAIL : S_OK;
    }
    HRESULT SetProgressValue(HWND, ULONGLONG completed, ULONGLONG total) override {
        calls.push_back("value " + std::to_string(completed) + "/" + std::to_string(total));
        // The call is logged before it fails. This one fails by exception while the state call
        // returns E_FAIL, so one flag covers both kinds of failure.
        if (fail) throw std::runtime_error("shell gone");
        return S_OK;
    }
    HRESULT SetOverlayIcon(HWND, HICON, const std::wstring&) override { return S_OK; }
    HRESULT ThumbBarSetImageList(HWND, HIMAGELIST) override { return S_OK; }
    HRESULT ThumbBarAddButtons(HWND, UINT, THUMBBUTTON*) override { return S_OK; }
    std::vector<std::string> calls;
    bool fail = false;
};

// A gauge as the dialog files name it: known to the refresh only by its class name and properties.
class Gauge : public ui::GraphicControl {
public:
    explicit Gauge(ui::Component* owner) : GraphicControl(StaticClass(), owner) {}
    static const ui::ClassInfo& StaticClass() {
        // The lambda fills the record once, on the first call, so all gauges share it and the
        // returned reference stays valid.
        static const ui::ClassInfo info = [] {
            ui::ClassInfo c{"TGauge", &ui::GraphicControl::StaticClass(), {}, {}};
            c.properties = {
                ui::Ord("MaxValue", &Gauge::MaxValue, &Gauge::SetMaxValue),
                ui::Ord("MinValue", &Gauge::MinValue, &Gauge::SetMinValue),
                ui::Ord("Progress", &Gauge::Progress, &Gauge::SetProgress),
            };
            return c;
        }();
        return info;
    }
    int MaxValue() const { return max_; }
    void SetMaxValue(int v) { max_ = v; }
    int MinValue() const { return min_; }
    void SetMinValue(int v) { min_ = v; }
    int Progress() const { return progress_; }
    // Stored as given, without clamping to the range, so a test sees exactly the number the
    // refresh wrote.
    void SetProgress(int v) { progress_ = v; }

private:
    int max_ = 100, min_ = 0, progress_ = 0;
};

// A bar's range and position as its window holds them, which may differ from what the control
// object remembers.
struct BarState {
    int min, max, position;
};

BarState ReadBar(const ui::ProgressBar& bar) {
    PBRANGE range{};
    SendMessageA(bar.Handle(), PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
    return {range.iLow, range.iHigh, static_cast<int>(SendMessageA(bar.Handle(), PBM_GETPOS, 0, 0))};
}

// Reads the style bit from the live window, so it shows what the real control was switched to.
bool HasMarqueeStyle(const ui::ProgressBar& bar) {
    return (GetWindowLongPtrA(bar.Handle(), GWL_STYLE) & PBS_MARQUEE) != 0;
}

// Replaces the Windows version the code sees: 6.1 stands for Windows 7, 6.0 for Vista, 5.0 for
// Windows 2000. It stays in force until TearDown resets it.
void SetWindows(uint32_t major, uint32_t minor) {
    OsIdentity os;
    os.major = major;
    os.minor = minor;
    OverrideOsIdentity(os);
}

class ProgressDialog : public ::testing::Test {
protected:
    void SetUp() override {
        ui::InitApplication();
        ui::InitCommonControlClasses();
        // The links are global, so whatever an earlier test installed is cleared before this one
        // sets its own.
        script::ResetTaskbarLinks();
        ResetProgressLinks();
        // Puts the dialog's global state back to its defaults, so nothing an earlier test left
        // there reaches this one.
        ProgressGlobals() = ProgressDialogGlobals();
        SetWindows(6, 1);
        script::TaskbarLinks().taskbar = [this]() -> script::TaskbarButtonAccess* { return &taskbar; };
        TVariableManager& v = GlobalVariables();
        // The variable store outlives a test too; these variables steer the refresh and need known
        // values first.
        v.SetValue("PROGRESSMODE", "");
        v.SetValue("QORN_IsCancelled", "FALSE");
        v.SetValue("QORN_thCancelled", "FALSE");
        v.SetValue("FILEPERCENT", "0");

        form.SetBounds(100, 100, 420, 260);
        form.SetCaption("Installing");
        // The tag chooses a bar's or gauge's source: 1 takes the worker's report, 100 takes the
        // variable named in the hint, and 0 follows neither. The second gauge gets no hint here,
        // so a test that wants it to follow a variable sets one.
        bar = Add<ui::ProgressBar>("ProgressBar1", 1, 20);
        hintedBar = Add<ui::ProgressBar>("ProgressBar2", 100, 50);
        hintedBar->SetHint("FILEPERCENT");
        plainBar = Add<ui::ProgressBar>("ProgressBar3", 0, 80);
        progressText = Add<ui::StaticText>("StaticText1", 1, 110);
        statusText = Add<ui::StaticText>("StaticText2", 0, 140);
        label = Add<ui::Label>("Label1", 0, 170);
        gauge = Add<Gauge>("Gauge1", 1, 200);
        hintedGauge = Add<Gauge>("Gauge2", 100, 220);
        form.PublishHandler("Label1Click", [this](ui::Component*, ui::EventArgs&) { ++labelClicks; });
        ProgressLinks().currentForm = [this] { return &form; };
        ProgressLinks().currentDialogFile = [] { return std::string("Welcome.dlg"); };
        // Supplies the stored text with $PRODUCT$ still unexpanded, which is what allows a later
        // refresh to expand it with a new value.
        ProgressLinks().dialogText = [](const std::string& file, const std::string& name) {
            return file == "Welcome.dlg" && name == "Label1" ? std::string("Installing $PRODUCT$") : std::string();
        };
        ProgressLinks().runDialogRules = [this](ui::Form& f) {
            EXPECT_EQ(&form, &f);
            ++rulesRun;
        };
        form.Show();
    }
    // The links hold lambdas that capture this object, so they must be gone before it is
    // destroyed.
    void TearDown() override {
        form.Hide();
        ResetProgressLinks();
        script::ResetTaskbarLinks();
        ResetOsIdentity();
    }
    // A silent run leaves the controls alone, so the form tests need this off; the silent test
    // turns it on through the same object.
    kvt::test::ValueOverride<bool> silent{Startup().SilentMode, false};
    template <class C>
    C* Add(const char* name, int tag, int top) {
        auto* control = new C(&form);
        control->SetName(name);
        control->SetTag(tag);
        // Checked at run time because C may be a class that is not a ui::Control; such a component
        // gets a name and a tag but no parent or bounds.
        if (auto* windowed = dynamic_cast<ui::Control*>(control)) {
            windowed->SetParent(&form);
            windowed->SetBounds(10, top, 380, 20);
        }
        return control;
    }
    // The result tells whether the run was cancelled, not whether anything was drawn.
    bool Refresh() { return RefreshProgressFromWorkers(); }

    ui::Form form;
    RecordingTaskbar taskbar;
    ui::ProgressBar* bar = nullptr;
    ui::ProgressBar* hintedBar = nullptr;
    ui::ProgressBar* plainBar = nullptr;
    ui::StaticText* progressText = nullptr;
    ui::StaticText* statusText = nullptr;
    ui::Label* label = nullptr;
    Gauge* gauge = nullptr;
    Gauge* hintedGauge = nullptr;
    int labelClicks = 0;
    int rulesRun = 0;
};

} // namespace

TEST_F(ProgressDialog, AWorkersReportMovesTheBarOnScreen) {
    // The report comes from a real second thread, which is waited for so that its values are
    // stored before the refresh. The refresh stays on this thread, which owns the windows.
    HANDLE worker = CreateThread(
        nullptr, 0,
        [](void*) -> DWORD {
            SetThreadProgress("Copying files", 30, 120, 10);
            return 0;
        },
        nullptr, 0, nullptr);
    WaitForSingleObject(worker, INFINITE);
    CloseHandle(worker);
    // A value the report does not contain: if this bar followed the report, it would show 30
    // instead of 7.
    plainBar->SetPosition(7);
    EXPECT_FALSE(Refresh());

    BarState shown = ReadBar(*bar);
    EXPECT_EQ(10, shown.min);
    EXPECT_EQ(120, shown.max);
    EXPECT_EQ(30, shown.position);
    EXPECT_EQ("Copying files", progressText->Caption());
    // Only Tag 1 and Tag 100 bars follow the report.
    EXPECT_EQ(7, ReadBar(*plainBar).position);
    EXPECT_EQ(1, rulesRun);
}

TEST_F(ProgressDialog, MarkersKeepWhatTheyName) {
    SetThreadProgress("First", 5, 50, 0);
    Refresh();
    // $IGNORE$ keeps the text and -1 keeps all three numbers, so the zeros passed as maximum and
    // minimum are not stored and the bar stays at 5 of 50.
    SetThreadProgress("$IGNORE$", -1, 0, 0);
    Refresh();
    EXPECT_EQ("First", progressText->Caption());
    EXPECT_EQ(5, ReadBar(*bar).position);
    SetThreadProgress("Second", -1, 0, 0);
    Refresh();
    EXPECT_EQ("Second", progressText->Caption());
    EXPECT_EQ(5, ReadBar(*bar).position);
}

TEST_F(ProgressDialog, LargeTotalsShowInKilobytesOnBarsButUnscaledOnGauges) {
    // This is 5368709120, more than the 2147483647 a 32-bit range can hold. In kilobytes the
    // maximum becomes 5242880 and the half 2621440. The LL on the first factor keeps the product
    // in 64 bits.
    const int64_t fiveGigabytes = 5LL * 1024 * 1024 * 1024;
    SetThreadProgress("Big file", fiveGigabytes / 2, fiveGigabytes, 0);
    Refresh();
    BarState shown = ReadBar(*bar);
    EXPECT_EQ(fiveGigabytes / 1024, shown.max);
    EXPECT_EQ(fiveGigabytes / 2 / 1024, shown.position);
    // A gauge cannot take such a total: it shows full rather than a wrong part.
    EXPECT_EQ(gauge->MaxValue(), gauge->Progress());

    // The largest total that still fits 32 bits, so bar and gauge both take it unscaled.
    SetThreadProgress("Small file", 25, 2147483647, 0);
    Refresh();
    EXPECT_EQ(2147483647, ReadBar(*bar).max);
    EXPECT_EQ(2147483647, gauge->MaxValue());
    EXPECT_EQ(25, gauge->Progress());
}

TEST_F(ProgressDialog, BeyondEvenKilobytesTheBarShowsFull) {
    // Four terabytes are 4294967296 kilobytes, still above 2147483647, so scaling does not help
    // and the bar goes to its own maximum.
    SetThreadProgress("Huge", 5, 4LL * 1024 * 1024 * 1024 * 1024, 0);
    bar->SetMax(300);
    Refresh();
    EXPECT_EQ(bar->Max(), bar->Position());
}

TEST_F(ProgressDialog, Tag100ControlsFollowTheVariableTheirHintNames) {
    GlobalVariables().SetValue("FILEPERCENT", "64");
    hintedGauge->SetHint("FILEPERCENT");
    Refresh();
    BarState shown = ReadBar(*hintedBar);
    // A hinted control runs from 0 to 100 as a percentage, whatever range the workers report.
    EXPECT_EQ(0, shown.min);
    EXPECT_EQ(100, shown.max);
    EXPECT_EQ(64, shown.position);
    EXPECT_EQ(64, hintedGauge->Progress());
    EXPECT_EQ(100, hintedGauge->MaxValue());
}

TEST_F(ProgressDialog, ATag100VariableThatIsNoNumberShowsTheControlFullEveryTick) {
    GlobalVariables().SetValue("FILEPERCENT", "almost done");
    hintedGauge->SetHint("FILEPERCENT");
    // Starting at 40 makes sure that a full control was set by the refresh and was not full
    // already.
    hintedBar->SetPosition(40);
    hintedGauge->SetProgress(40);
    for (int tick = 0; tick < 3; ++tick) {
        EXPECT_NO_THROW(Refresh());
        EXPECT_EQ(100, ReadBar(*hintedBar).position) << tick;
        EXPECT_EQ(100, hintedGauge->Progress()) << tick;
    }
    // A number again moves them back.
    GlobalVariables().SetValue("FILEPERCENT", "30");
    Refresh();
    EXPECT_EQ(30, ReadBar(*hintedBar).position);
    EXPECT_EQ(30, hintedGauge->Progress());
    SetThreadProgress("Counting", 5, 50, 0);
    // Bad text in the report's own variable is handled the other way round: it reads as 0, so the
    // Tag 1 bar goes empty rather than full.
    GlobalVariables().SetValue("QORN_thProgress", "many");
    EXPECT_NO_THROW(Refresh());
    EXPECT_EQ(0, ReadBar(*bar).position);
}

TEST_F(ProgressDialog, CaptionsAreReexpandedAndClickHandlersSet) {
    GlobalVariables().SetValue("PRODUCT", "Orbit 3");
    Refresh();
    EXPECT_EQ("Installing Orbit 3", label->Caption());
    EXPECT_EQ("Label1Click", label->onClick.handlerName);
    // Shows that the stored text is expanded anew: the caption itself no longer contains $PRODUCT$
    // to replace.
    GlobalVariables().SetValue("PRODUCT", "Orbit 4");
    Refresh();
    EXPECT_EQ("Installing Orbit 4", label->Caption());
    label->Click();
    EXPECT_EQ(1, labelClicks);
}

TEST_F(ProgressDialog, MarqueeSwitchesOnOnceAndOffWithTheMode) {
    SetThreadProgress("Waiting", 10, 100, 0);
    GlobalVariables().SetValue("PROGRESSMODE", "MARQUEE");
    Refresh();
    EXPECT_TRUE(HasMarqueeStyle(*bar));
    // A second refresh in the same mode must not toggle the style off again.
    Refresh();
    EXPECT_TRUE(HasMarqueeStyle(*bar));
    GlobalVariables().SetValue("PROGRESSMODE", "");
    Refresh();
    EXPECT_FALSE(HasMarqueeStyle(*bar));
    // No new report was made, so the position comes back from the values still in the store.
    EXPECT_EQ(10, ReadBar(*bar).position);
}

TEST_F(ProgressDialog, BeforeWindowsXPTheMarqueeStepsEveryTenthRefresh) {
    SetWindows(5, 0);
    // The narrow range from 97 to 99 lets the bar pass its maximum within 30 refreshes. The next
    // refresh puts it at 98 before the marquee begins.
    SetThreadProgress("Waiting", 98, 99, 97);
    Refresh();
    GlobalVariables().SetValue("PROGRESSMODE", "MARQUEE");
    std::vector<int> positions;
    for (int tick = 0; tick < 30; ++tick) {
        Refresh();
        positions.push_back(bar->Position());
    }
    EXPECT_FALSE(HasMarqueeStyle(*bar));
    // Index 8 is the ninth refresh, still before the first step; the tenth moves the bar to 99.
    EXPECT_EQ(98, positions[8]);
    EXPECT_EQ(99, positions[9]);
    // Past the maximum it starts at the minimum again.
    EXPECT_EQ(97, positions[19]);
    EXPECT_EQ(98, positions[29]);
}

// A PROGRESSMODE value and the exact taskbar calls, in order, that one refresh must make for it.
struct TaskbarCase {
    const char* mode;
    std::vector<std::string> calls;
};

class ProgressDialogTaskbar : public ProgressDialog, public ::testing::WithParamInterface<TaskbarCase> {};

TEST_P(ProgressDialogTaskbar, ModeGivesTheStates) {
    SetThreadProgress("Copying", 30, 120, 0);
    GlobalVariables().SetValue("PROGRESSMODE", GetParam().mode);
    Refresh();
    EXPECT_EQ(GetParam().calls, taskbar.calls);
}

// The states are the shell's progress flags: 1 indeterminate, 2 normal, 4 error, 8 paused. ERROR
// and PAUSE follow the normal state and value, so the button keeps its 30 of 120, while a marquee
// sends no value. Lower-case pause acts like no mode because case matters here.
INSTANTIATE_TEST_SUITE_P(Modes, ProgressDialogTaskbar,
                         ::testing::Values(TaskbarCase{"", {"state 2", "value 30/120"}},
                                           TaskbarCase{"MARQUEE", {"state 1"}},
                                           TaskbarCase{"ERROR", {"state 2", "value 30/120", "state 4"}},
                                           TaskbarCase{"PAUSE", {"state 2", "value 30/120", "state 8"}},
                                           TaskbarCase{"pause", {"state 2", "value 30/120"}}));

TEST_F(ProgressDialog, NoTaskbarBeforeWindows7) {
    SetWindows(6, 0);
    SetThreadProgress("Copying", 30, 120, 0);
    Refresh();
    EXPECT_TRUE(taskbar.calls.empty());
    EXPECT_EQ(30, ReadBar(*bar).position);
}

// Neither the failed result nor the exception may leave Refresh, and the dialog rules must still
// run on both refreshes.
TEST_F(ProgressDialog, AFailingTaskbarDoesNotStopTheRefresh) {
    taskbar.fail = true;
    SetThreadProgress("Copying", 30, 120, 0);
    EXPECT_NO_THROW(Refresh());
    EXPECT_NO_THROW(Refresh());
    EXPECT_EQ(30, ReadBar(*bar).position);
    EXPECT_EQ(2, rulesRun);
}

TEST_F(ProgressDialog, CancelIsHandedToTheWorkersOnlyWhenAsked) {
    GlobalVariables().SetValue("QORN_IsCancelled", "TRUE");
    // The cancel is returned even with false as the second argument, but the workers' own flag
    // stays FALSE until the refresh hands it over.
    EXPECT_TRUE(UpdateProgressDialog("x", false, 1, 10, 0));
    EXPECT_EQ("FALSE", GetVariable("QORN_thCancelled"));
    EXPECT_TRUE(Refresh());
    EXPECT_EQ("TRUE", GetVariable("QORN_thCancelled"));
}

TEST_F(ProgressDialog, SilentRunsOnlyHandTheCancelOver) {
    silent.Set(true);
    // Unlike the progress mode, the cancel flag is accepted in lower case; the workers' copy is
    // written as TRUE.
    GlobalVariables().SetValue("QORN_IsCancelled", "true");
    SetThreadProgress("Hidden", 50, 100, 0);
    EXPECT_TRUE(Refresh());
    EXPECT_EQ("TRUE", GetVariable("QORN_thCancelled"));
    EXPECT_EQ(0, ReadBar(*bar).position);
    EXPECT_EQ(0, rulesRun);
    EXPECT_TRUE(taskbar.calls.empty());
}
