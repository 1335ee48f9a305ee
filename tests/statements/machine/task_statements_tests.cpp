// "Schedule Task" and "Delete Scheduled Task" in the real engine under Wine, with the prefix's real Task
// Scheduler: each task is read back from the service by this test (program, folder, parameters, flags,
// its one trigger), updated in place, and deleted.
#include "script_builder.h"
#include "setup_fixture.h"

#include <windows.h>

#include <mstask.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace kvt::test;

// Each test builds a setup from this product block and its statements, runs the engine as a
// separate process, and then asks the Task Scheduler itself, over COM, what has been stored.
// Scheduler does the reading and deleting, and TaskView carries a copy of the task's data, so no
// COM object is held while the checks run. All tests share one task name, which is why the task is
// deleted before and after each of them. Both Read and Delete wait out the moments in which the
// service still holds the task's file.
const char* const kProduct =
    "product\n"
    "  code {8D3E4F50-6172-4C83-AD94-BEAF9081726C}\n"
    "  title Task Product\n"
    "  version 1.0.0\n"
    "  revision {9E4F5061-7283-4D94-BEA5-CFB0A192837D}\n";

// The scripts give the same name in field 1. Tests that use it must not run at the same time.
const wchar_t* const kTask = L"KvtEngineTask";

// A plain copy of one task. When found is false, the other members keep their defaults and say
// nothing about a task.
struct TaskView {
    bool found = false;
    std::wstring application, parameters, folder;
    DWORD flags = 0;
    std::vector<TASK_TRIGGER> triggers;
};

// Holds the COM connection to the Task Scheduler for the length of one test. It has to be used on
// the thread that made it, since COM is initialised there.
class Scheduler {
public:
    Scheduler() {
        CoInitialize(nullptr);
        // If this fails the pointer stays null, and Read and Delete both return early on that.
        CoCreateInstance(CLSID_CTaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskScheduler,
                         reinterpret_cast<void**>(&service_));
    }
    ~Scheduler() {
        // The interface must be released before COM is shut down on this thread.
        if (service_) service_->Release();
        CoUninitialize();
    }
    TaskView Read(const wchar_t* name) const {
        TaskView view;
        ITask* task = nullptr;
        if (!service_) return view;
        // Wine's scheduler service opens a task file as soon as it appears: until it lets go, the file of a
        // task just saved cannot be opened (a sharing violation), which is no missing task.
        HRESULT opened = E_FAIL;
        // Tries every 20 ms up to the ceiling and stops at the first answer that is not a sharing
        // violation. If the file stays locked to the end, the last error falls into the failure
        // branch below.
        for (DWORD waited = 0; waited < kvt::test::kHangCeilingMs; waited += 20) {
            opened = service_->Activate(name, IID_ITask, reinterpret_cast<IUnknown**>(&task));
            if (opened != HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION)) break;
            Sleep(20);
        }
        if (FAILED(opened)) {
            // Only a missing task is an answer; anything else says why the task could not be read.
            if (opened != HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))
                ADD_FAILURE() << "the task could not be opened: error " << std::hex
                              << static_cast<unsigned long>(opened);
            return view;
        }
        view.found = true;
        LPWSTR text = nullptr;
        // The scheduler allocates each string and the caller frees it. The comma keeps the copy
        // and the free together under the if, so nothing is freed when the call failed.
        if (SUCCEEDED(task->GetApplicationName(&text))) view.application = text, CoTaskMemFree(text);
        if (SUCCEEDED(task->GetParameters(&text))) view.parameters = text, CoTaskMemFree(text);
        if (SUCCEEDED(task->GetWorkingDirectory(&text))) view.folder = text, CoTaskMemFree(text);
        task->GetFlags(&view.flags);
        WORD count = 0;
        task->GetTriggerCount(&count);
        for (WORD i = 0; i < count; ++i) {
            ITaskTrigger* trigger = nullptr;
            // A trigger that cannot be fetched is left out, and the tests notice it by the number
            // of triggers.
            if (FAILED(task->GetTrigger(i, &trigger))) continue;
            TASK_TRIGGER record{};
            // The structure's size has to be set before the call, as the interface requires.
            record.cbTriggerSize = sizeof record;
            trigger->GetTrigger(&record);
            trigger->Release();
            view.triggers.push_back(record);
        }
        task->Release();
        return view;
    }
    void Delete(const wchar_t* name) const {
        // The service can refuse a delete for a moment while it still reads the file: gone is when a
        // delete finds nothing more to delete.
        if (!service_) return;
        EXPECT_TRUE(kvt::test::WaitUntil(
            [&] {
                const HRESULT deleted = service_->Delete(name);
                // A successful delete does not end the wait. For an existing task the first call
                // succeeds, the next finds nothing and fails, and that failure is the sign that
                // the task is gone; a missing task needs one call only.
                return FAILED(deleted) && deleted != HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION);
            },
            "the scheduler let the test task be deleted"));
    }

private:
    ITaskScheduler* service_ = nullptr;
};

// "Schedule Task" with its fields by number (unlisted ones empty).
Stmt Schedule(const std::vector<std::pair<int, std::string>>& fields) {
    // Field numbers run from 1 to 14: field 10, the program, lands in list[9].
    std::vector<std::string> list(14);
    for (const auto& [n, text] : fields) list[static_cast<size_t>(n - 1)] = text;
    return {"Schedule Task", list};
}

// Gives each test a scheduler without the test task and a way to run a script and get its trace
// back.
class TaskStatements : public ::testing::Test {
protected:
    // Also removes a task left by a run that was broken off; otherwise the engine would update it
    // instead of creating one.
    void SetUp() override { scheduler.Delete(kTask); }
    void TearDown() override { scheduler.Delete(kTask); }

    std::vector<std::string> RunScript(const std::vector<Stmt>& statements) {
        SetupSpec spec;
        spec.script = kProduct + ScriptText(statements);
        const std::string traceFile = temp / "trace.log";
        const EngineRun run = RunEngine(BuildSetup(setup, spec), "/S", temp.path(), traceFile);
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(run.process.started);
        EXPECT_EQ(run.process.exitCode, 0u);
        return run.trace;
    }

    static SYSTEMTIME Today() {
        SYSTEMTIME now{};
        // Local time, since the scheduler keeps a trigger's date and time in local time too.
        GetLocalTime(&now);
        return now;
    }

    Scheduler scheduler;
    TempFolder setup{"kvtsetup"};
    TempFolder temp{"kvttemp"};
};

TEST_F(TaskStatements, EachScheduleGivesItsTrigger) {
    // The fields a script adds to the common ones, and the trigger they must lead to.
    struct Case {
        const char* name;
        std::vector<std::pair<int, std::string>> fields;
        TASK_TRIGGER_TYPE type;
        WORD hour, minute;
        WORD days;  // weekly days or daily interval
    };
    // Field 3 is start-up, field 4 logon and field 5 a timed schedule, and the lowest one set
    // wins: "boot" sets all three and starts with the system. "9:30 PM" becomes 21 and 30, and the
    // day is found inside "Every Monday". In "case counts" the value "True" is not "TRUE", so the
    // timed schedule is not taken and a one-time trigger remains.
    const Case cases[] = {
        {"weekly", {{5, "TRUE"}, {6, "Every Monday"}, {7, "9:30 PM"}}, TASK_TIME_TRIGGER_WEEKLY, 21, 30, TASK_MONDAY},
        {"daily", {{5, "TRUE"}, {6, "every day"}, {7, "6:15 AM"}}, TASK_TIME_TRIGGER_DAILY, 6, 15, 1},
        {"logon", {{4, "TRUE"}, {5, "TRUE"}, {6, "friday"}}, TASK_EVENT_TRIGGER_AT_LOGON, 0, 0, 0},
        {"boot", {{3, "TRUE"}, {4, "TRUE"}, {5, "TRUE"}}, TASK_EVENT_TRIGGER_AT_SYSTEMSTART, 0, 0, 0},
        {"case counts", {{5, "True"}, {6, "friday"}, {7, "1:00 PM"}}, TASK_TIME_TRIGGER_ONCE, 0, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<int, std::string>> fields = {{1, "KvtEngineTask"}, {10, "C:\\windows\\notepad.exe"}};
        // Name and program are the same for every case, so a row lists only what differs.
        fields.insert(fields.end(), c.fields.begin(), c.fields.end());
        RunScript({Schedule(fields)});
        const TaskView view = scheduler.Read(kTask);
        ASSERT_TRUE(view.found) << c.name;
        // Stops the test before element 0 of an empty list is touched.
        ASSERT_EQ(view.triggers.size(), 1u) << c.name;
        const TASK_TRIGGER& trigger = view.triggers[0];
        EXPECT_EQ(trigger.TriggerType, c.type) << c.name;
        // Type is a union, so a member may be read only for the trigger type it belongs to.
        if (c.type == TASK_TIME_TRIGGER_WEEKLY) {
            EXPECT_EQ(trigger.Type.Weekly.rgfDaysOfTheWeek, c.days) << c.name;
            EXPECT_EQ(trigger.Type.Weekly.WeeksInterval, 1) << c.name;
        }
        if (c.type == TASK_TIME_TRIGGER_DAILY) {
            EXPECT_EQ(trigger.Type.Daily.DaysInterval, c.days) << c.name;
        }
        // A one-time trigger starts at the next midnight and not today; the test after this one
        // checks its date.
        if (c.type != TASK_TIME_TRIGGER_ONCE) {
            EXPECT_EQ(trigger.wStartHour, c.hour) << c.name;
            EXPECT_EQ(trigger.wStartMinute, c.minute) << c.name;
            EXPECT_EQ(trigger.wBeginDay, Today().wDay) << c.name;
        }
        // The next case must create its task anew. With the old one in place, a schedule that
        // failed would still find a task to read.
        scheduler.Delete(kTask);
    }
}

TEST_F(TaskStatements, OneTimeTriggerStartsAtTheNextMidnightNotInThePast) {
    // Taken before the engine starts, so it cannot be later than the moment the task was made.
    const SYSTEMTIME before = Today();
    RunScript({Schedule({{1, "KvtEngineTask"}, {10, "C:\\windows\\notepad.exe"}})});
    const TaskView view = scheduler.Read(kTask);
    ASSERT_EQ(view.triggers.size(), 1u);
    const TASK_TRIGGER& trigger = view.triggers[0];
    EXPECT_EQ(trigger.TriggerType, TASK_TIME_TRIGGER_ONCE);
    EXPECT_EQ(trigger.wStartHour, 0);
    EXPECT_EQ(trigger.wStartMinute, 0);
    // The start lies after the moment of the run.
    FILETIME runTime, startTime;
    // File times compare correctly across the end of a month or year: a run on 31 January at 14:00
    // gives a start on 1 February at 00:00, which is later although its day number is smaller.
    SystemTimeToFileTime(&before, &runTime);
    SYSTEMTIME start{};
    start.wYear = trigger.wBeginYear;
    start.wMonth = trigger.wBeginMonth;
    start.wDay = trigger.wBeginDay;
    // The conversion refuses an impossible date, so a begin date left at zero fails here.
    ASSERT_TRUE(SystemTimeToFileTime(&start, &startTime));
    EXPECT_GT(CompareFileTime(&startTime, &runTime), 0);
}

TEST_F(TaskStatements, ProgramFlagsAndAnUpdateThatReplacesThem) {
    RunScript({{"Set Variable", {"APP", "C:\\windows"}},
               {"Set Variable", {"TASKNAME", "KvtEngineTask"}},
               Schedule({{1, "$TASKNAME$"}, {5, "TRUE"}, {6, "sunday"}, {7, "7:00 AM"}, {8, "TRUE"}, {9, "TRUE"},
                         {10, "$APP$\\notepad.exe"}, {11, "C:\\Temp\\"}, {12, "/p readme.txt"}})});
    TaskView view = scheduler.Read(kTask);
    ASSERT_TRUE(view.found);
    EXPECT_EQ(view.application, L"C:\\windows\\notepad.exe");
    EXPECT_EQ(view.folder, L"C:\\Temp\\");
    EXPECT_EQ(view.parameters, L"/p readme.txt");
    // "TRUE" alone: interactive, only while logged on; connected to the Internet. The battery flags of a
    // new task are replaced.
    EXPECT_EQ(view.flags, 0x2401u);
    ASSERT_EQ(view.triggers.size(), 1u);
    EXPECT_EQ(view.triggers[0].Type.Weekly.rgfDaysOfTheWeek, TASK_SUNDAY);

    // The same name again, now with a logon trigger, another program and both flag choices off.
    // The statement must change the existing task.
    RunScript({Schedule({{1, "KvtEngineTask"}, {4, "TRUE"}, {9, "FALSE|FALSE"}, {10, "C:\\windows\\regedit.exe"}})});
    view = scheduler.Read(kTask);
    EXPECT_EQ(view.application, L"C:\\windows\\regedit.exe");
    // The first run left 0x2401, that is 0x1 interactive, 0x2000 only if logged on and 0x400 only
    // if connected. None of these may survive the update.
    EXPECT_EQ(view.flags, 0u);
    // Still one trigger: the weekly one has been replaced, not joined by a second.
    ASSERT_EQ(view.triggers.size(), 1u);
    EXPECT_EQ(view.triggers[0].TriggerType, TASK_EVENT_TRIGGER_AT_LOGON);
}

TEST_F(TaskStatements, DeleteRemovesTheTaskAndAMissingOneIsQuiet) {
    // The name is given with ".job" here and without it in the delete below; both must mean the
    // same task.
    RunScript({Schedule({{1, "KvtEngineTask.job"}, {3, "TRUE"}, {10, "C:\\windows\\notepad.exe"}})});
    ASSERT_TRUE(scheduler.Read(kTask).found);
    // The second delete finds nothing, and RunScript still expects exit code 0.
    RunScript({{"Delete Scheduled Task", {"KvtEngineTask", ""}},
               {"Delete Scheduled Task", {"KvtEngineTask", ""}}});
    // Read adds a failure of its own if the task cannot be opened for a reason other than being
    // missing.
    EXPECT_FALSE(scheduler.Read(kTask).found);
}

TEST_F(TaskStatements, PasswordNeverReachesTheTrace) {
    // Another computer's scheduler cannot be reached here: the failure is traced, the password is not.
    const std::vector<std::string> trace =
        RunScript({Schedule({{1, "KvtEngineTask"}, {2, "\\\\KVTNOSUCHHOST"}, {3, "TRUE"},
                             {10, "C:\\windows\\notepad.exe"}, {13, "someone"}, {14, "S3cr3t\\\\w0rd"}}),
                   Schedule({{1, "KvtEngineTask"}, {3, "TRUE"}, {10, "C:\\windows\\notepad.exe"}, {13, "someone"},
                             {14, "S3cr3t\\\\w0rd"}})});
    // The second statement names no computer, so its task is created here even though the first
    // one failed.
    EXPECT_TRUE(scheduler.Read(kTask).found);
    // Shows that the trace was written and holds the failed statement; over an empty trace the
    // loop below would pass without proving anything.
    EXPECT_TRUE(std::any_of(trace.begin(), trace.end(),
                            [](const std::string& line) { return line.find("TaskFailed") != std::string::npos; }))
        << ::testing::PrintToString(trace);
    // Searches for the part after the backslashes only, so the password is found however many of
    // them the trace would show.
    for (const std::string& line : trace) EXPECT_EQ(line.find("w0rd"), std::string::npos) << line;
}

} // namespace
