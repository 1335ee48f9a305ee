// "Run Program" and "Run Program As": the program starts on a worker thread while the main thread keeps
// the wizard and its progress display alive; the statement stores the program's signed exit code.
#include "statements/statement_groups.h"
#include "statements/statement_steps.h"
#include "base/path_utils.h"
#include "services/launch_text.h"
#include "services/program_launch.h"
#include "services/program_run_threads.h"
#include "script/conditions.h"
#include "script/redirection_bracket.h"
#include "script/run_state.h"
#include "script/thread_progress.h"
#include "script/variables.h"
#include "ui/application.h"

#include <windows.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kCancelledExitCode = -314;
constexpr UINT kWatchdogIntervalMs = 5000;

// Parameters and environment texts: variables expanded, doubled backslashes collapsed, but an argument
// that opens with a UNC pair keeps it.
std::string ExpandParameters(const std::string& field) {
    return CollapseParameterBackslashes(ExpandVariables(ExpandVariables(field)));
}

// Makes folder the current one for the statement and goes back afterwards; both changes ignore errors.
class CurrentFolderChange {
public:
    explicit CurrentFolderChange(const std::string& folder) {
        char buffer[MAX_PATH + 1] = {};
        const DWORD length = GetCurrentDirectoryA(sizeof buffer, buffer);
        if (length == 0 || length > MAX_PATH) return;
        remembered_ = buffer;
        SetCurrentDirectoryA(folder.c_str());
    }
    ~CurrentFolderChange() {
        if (!remembered_.empty()) SetCurrentDirectoryA(remembered_.c_str());
    }
    CurrentFolderChange(const CurrentFolderChange&) = delete;
    CurrentFolderChange& operator=(const CurrentFolderChange&) = delete;

private:
    std::string remembered_;
};

// The watchdog of a program run: a thread that has not ended one interval after the cancel is ended at
// the first tick. A program run reports no progress of its own, so there is no heartbeat to compare.
class FirstTickWatchdog {
public:
    explicit FirstTickWatchdog(script::TWorkerThread& worker) : worker_(worker) {}
    ~FirstTickWatchdog() { Enable(false); }
    FirstTickWatchdog(const FirstTickWatchdog&) = delete;
    FirstTickWatchdog& operator=(const FirstTickWatchdog&) = delete;

    void Enable(bool enable) {
        if (enable && !timer_) {
            timer_ = ui::StartTimer(kWatchdogIntervalMs, [this] {
                Enable(false);
                worker_.Kill();
            });
        } else if (!enable && timer_) {
            ui::StopTimer(timer_);
            timer_ = 0;
        }
    }

private:
    script::TWorkerThread& worker_;
    UINT_PTR timer_ = 0;
};

// The progress the script shows is reported again at every turn, so a progress dialog keeps moving and
// the run counts as alive while the program runs.
void ReportScriptProgress() {
    SetThreadProgress(GetVariable("PROGRESSTEXT"), TextToInt32OrRaise(GetVariable("PROGRESS")), 100, 0);
}

bool RunCancelled() { return IsTrueText(GetVariable("QORN_IsCancelled")); }

// Runs the statement's thread in its unit's slot and waits for it as program runs wait; the exit code
// left in the unit is the program's own, or -314 after a cancel.
template <typename Worker>
void RunProgramThread(StatementRun& run, Worker*& slot, std::atomic<bool>& done, int& exitCode,
                      const char* cancelReason) {
    Worker worker;
    slot = &worker;
    struct SlotClear {
        Worker*& slot;
        ~SlotClear() { slot = nullptr; }
    } slotClear{slot};
    FirstTickWatchdog watchdog(worker);
    WorkerWait wait;
    wait.done = [&done] { return done.load(); };
    wait.watchdog = [&watchdog](bool enable) { watchdog.Enable(enable); };
    wait.cancelReason = cancelReason;
    script::WorkerWaitTurn turn;
    turn.eachTurn = ReportScriptProgress;
    turn.copyTickOnCancel = false;
    WaitForWorker(run, worker, wait, turn);
    done = true;
    if (RunCancelled()) exitCode = kCancelledExitCode;
}

void StoreExitCode(StatementRun& run, const std::string& field, int exitCode) {
    if (field.empty()) return;
    run.SetResult(field, std::to_string(exitCode), run.ActionReason());
}

} // namespace

void RunRunProgram(StatementRun& run) {
    RedirectionOff redirection;
    RunAppGlobals& globals = RunApp();
    globals.RunAppProgram = ExpandPath(ExpandVariables(run.Field(1)));
    globals.RunAppHidden = IsTrueText(run.Field(2));
    globals.RunAppParameters = ExpandParameters(run.Field(3));
    globals.RunAppWait = IsTrueText(run.Field(4));
    globals.RunAppExitCode = 0;
    globals.RunAppDone = false;
    {
        CurrentFolderChange folder(ExtractFilePath(globals.RunAppProgram));
        RunProgramThread(run, globals.RunAppThread, globals.RunAppDone, globals.RunAppExitCode,
                         "Cancel at Run-Program Time");
    }
    StoreExitCode(run, run.ResultField(1), globals.RunAppExitCode);
}

void RunRunProgramAs(StatementRun& run) {
    RedirectionOff redirection;
    RunAsGlobals& globals = RunAs();
    globals.RunAsProgram = ExpandPath(ExpandVariables(run.Field(1)));
    const std::string folder = ExpandPath(ExpandVariables(run.Field(2)));
    globals.RunAsParameters = ExpandParameters(run.Field(3));
    globals.RunAsShowMode = TextToInt32OrRaise(run.Field(4));
    globals.RunAsUser = ExpandPath(ExpandVariables(run.Field(5)));
    // A password is taken as written after its variables: its backslashes and dollar signs are its own.
    globals.RunAsPassword = ExpandVariables(run.Field(6));
    globals.RunAsDomain = ExpandPath(ExpandVariables(run.Field(7)));
    globals.RunAsWait = IsTrueText(run.Field(9));
    globals.RunAsEnvironment = ExpandParameters(run.Field(10));
    globals.RunAsExitCode = 0;
    globals.RunAsDone = false;
    struct PasswordWipe {
        ~PasswordWipe() { launch::WipeText(RunAs().RunAsPassword); }
    } passwordWipe;
    {
        std::unique_ptr<CurrentFolderChange> folderChange;
        if (!folder.empty()) folderChange = std::make_unique<CurrentFolderChange>(folder);
        RunProgramThread(run, globals.RunAsThread, globals.RunAsDone, globals.RunAsExitCode, "Cancel at Run-As Time");
    }
    StoreExitCode(run, run.ResultField(), globals.RunAsExitCode);
}

std::vector<StatementKind> ProgramStatementKinds() {
    return {
        {.name = "Run Program As", .handler = RunRunProgramAs, .resultFields = {8}},
        // Field 5 receives the exit code, so a later test of it passes the check; field 4 stays declared
        // for the scripts that rely on it.
        {.name = "Run Program", .handler = RunRunProgram, .resultFields = {4, 5}},
    };
}
