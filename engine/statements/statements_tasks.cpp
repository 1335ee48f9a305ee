// Scheduled tasks: one program with its parameters and folder, an account, and one trigger (at system
// start, at logon, weekly on a day, daily, or once). Failures leave the script running; they go to the
// trace, never with the account's password.
#include "statements/statement_groups.h"

#include "base/path_utils.h"
#include "base/trace_log.h"
#include "base/guid_text.h"
#include "script/redirection_bracket.h"
#include "script/run_state.h"
#include "script/variables.h"
#include "services/task_scheduler.h"
#include "statements/translations.h"

#include <windows.h>

#include <string>

namespace {

using tasks::TTaskItem;
using tasks::TTaskScheduler;

// Script texts are bytes in the system's ANSI code page, while the scheduler wrapper takes wide
// strings, so everything handed to it passes through here.
std::wstring Wide(const std::string& text) { return AnsiToWideCP(text, CP_ACP); }

void TraceFailure(const StatementRun& run, const std::string& task, const std::string& message) {
    TraceLog("    <TaskFailed statement=\"" + run.loop.Kind() + "\" task=\"" + task + "\">" + message + "</TaskFailed>");
}

// Exactly "TRUE": these fields do not take the other spellings of truth.
bool IsExactlyTrue(const StatementRun& run, int n) { return ExpandPath(run.Field(n)) == "TRUE"; }

// Starts the service, connects and selects the computer of field 2 ("\\" put in front when missing).
bool ConnectScheduler(const StatementRun& run, TTaskScheduler& scheduler, const std::string& task) {
    // A failure in this first block leaves no connection behind, so it only traces and returns.
    try {
        if (!scheduler.StartSchedulerService()) {
            TraceFailure(run, task, "Task Scheduler service is not running.");
            return false;
        }
        scheduler.Connect();
    } catch (const std::exception& error) {
        TraceFailure(run, task, error.what());
        return false;
    }
    // The connection is open from here on. Callers leave at once when they get false, so a failure
    // in this block has to disconnect before returning.
    try {
        scheduler.SetTargetComputer(Wide(ExpandPath(run.Field(2))));
        // The name is read back from the scheduler and the prefix test runs on that value. A name
        // such as SERVER is set a second time as \\SERVER, while one that already starts with two
        // backslashes stays as it is.
        const std::wstring target = scheduler.GetTargetComputer();
        if (target.rfind(L"\\\\", 0) != 0) scheduler.SetTargetComputer(L"\\\\" + target);
    } catch (const std::exception& error) {
        TraceFailure(run, task, error.what());
        scheduler.Disconnect();
        return false;
    }
    return true;
}

// Field 9 holds two answers separated by a bar, interactive first and logged-on second.
// "TRUE|FALSE" gives kInteractive alone, while "TRUE|" gives both flags, because an empty second
// answer counts as yes. The first answer must be exactly TRUE; the second takes any spelling
// IsTrueText accepts.
uint16_t RequestedFlags(const StatementRun& run) {
    std::string interactive, loggedOn;
    SplitAtSubstring(ExpandPath(run.Field(9)), "|", interactive, loggedOn);
    uint16_t flags = loggedOn.empty() || IsTrueText(loggedOn) ? tasks::kRunOnlyIfLoggedOn : 0;
    if (interactive == "TRUE") flags |= tasks::kInteractive;
    if (IsExactlyTrue(run, 8)) flags |= tasks::kRunIfConnectedToInternet;
    return flags;
}

// The date is local time on the machine running the script, also when the task goes to another
// computer.
tasks::CivilDate Today() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return {now.wYear, now.wMonth, now.wDay};
}

// Clearing the list first leaves a reused task with exactly one trigger, however many it had
// before. The record has to be filled before Apply, and ApplyAll comes last, once the list is
// complete.
void ReplaceTrigger(const StatementRun& run, TTaskItem& item) {
    tasks::ScheduleRequest request;
    request.atSystemStart = IsExactlyTrue(run, 3);
    request.atLogon = IsExactlyTrue(run, 4);
    request.onSchedule = IsExactlyTrue(run, 5);
    request.day = ExpandPath(run.Field(6));
    request.time = ExpandPath(run.Field(7));
    tasks::TTriggers& triggers = item.GetTriggers();
    triggers.Clear();
    tasks::TTrigger& trigger = triggers.Add();
    trigger.record = tasks::ScheduleTrigger(request, Today());
    trigger.Apply();
    triggers.ApplyAll();
}

// An existing task of this name is reused and its settings overwritten; a new one is made only
// when ActivateTask finds none. Nothing is stored until Save, so every setter has to come before
// it.
void ScheduleTask(const StatementRun& run, TTaskScheduler& scheduler, const std::string& task) {
    const std::wstring name = Wide(task);
    TTaskItem* item = scheduler.ActivateTask(name);
    if (item)
        item->Activate();
    else
        item = &scheduler.NewTask(name);
    item->SetWorkingDirectory(Wide(ExpandPath(run.Field(11))));
    item->SetParameters(Wide(ExpandPath(run.Field(12))));
    item->SetApplicationName(Wide(ExpandPath(run.Field(10))));
    item->SetFlags(RequestedFlags(run));
    ReplaceTrigger(run, *item);
    // A password is taken as written: a path's rules would change its backslashes.
    item->SetAccountInformation(Wide(ExpandPath(run.Field(13))), Wide(ExpandVariables(run.Field(14))));
    // A failed save is caught here, so the function still returns normally and RunScheduleTask
    // goes on to disconnect.
    try {
        item->Save();
    } catch (const std::exception& error) {
        TraceFailure(run, task, error.what());
    }
}

} // namespace

void RunScheduleTask(StatementRun& run) {
    RedirectionOff redirection;
    // The name is translated first, then its variables are expanded, so a translation may itself
    // contain variables. RunDeleteScheduledTask builds the name in the same order; keep the two
    // alike, or a task could be created under one name and looked up under another.
    const std::string task = ExpandPath(ExpandVariables(LocalizeField(run, 1, run.Field(1))));
    TTaskScheduler& scheduler = tasks::SharedTaskScheduler();
    // ConnectScheduler has already traced the reason and closed what it opened.
    if (!ConnectScheduler(run, scheduler, task)) return;
    try {
        ScheduleTask(run, scheduler, task);
        scheduler.Disconnect();
    } catch (const std::exception& error) {
        TraceFailure(run, task, error.what());
    }
}

void RunDeleteScheduledTask(StatementRun& run) {
    const std::string task = ExpandPath(ExpandVariables(LocalizeField(run, 1, run.Field(1))));
    TTaskScheduler& scheduler = tasks::SharedTaskScheduler();
    if (!ConnectScheduler(run, scheduler, task)) return;
    try {
        scheduler.DeleteTask(Wide(task));
    } catch (const std::exception& error) {
        TraceFailure(run, task, error.what());
    }
    // This stands after the try block so that the connection is closed whether or not the deletion
    // succeeded.
    scheduler.Disconnect();
}

// Neither statement has a result field, so a script gets no variable telling it that scheduling
// failed.
std::vector<StatementKind> TaskStatementKinds() {
    return {
        {.name = "Delete Scheduled Task", .handler = RunDeleteScheduledTask},
        {.name = "Schedule Task", .handler = RunScheduleTask},
    };
}
