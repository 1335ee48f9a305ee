// The Task Scheduler component against the prefix's real scheduler service: names with and without
// ".job", finding listed tasks, duplicates, the flags of a new task, triggers written and read back, and
// the component's error texts.
#include "services/task_scheduler.h"
#include "test_support.h"

#include <windows.h>

#include <mstask.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace tasks;

const wchar_t* const kTask = L"KvtComponentTest";
// Names the ANSI code page of the tests' prefix (1252) cannot hold: "Kvt" with three Cyrillic words, which
// all read "Kvt???" there.
const wchar_t* const kBeetleTask = L"Kvt\u0436\u0443\u043A";
const wchar_t* const kPoppyTask = L"Kvt\u043C\u0430\u043A";
const wchar_t* const kForestTask = L"Kvt\u043B\u0435\u0441";

class TaskSchedulerComponent : public ::testing::Test {
protected:
    void SetUp() override {
        scheduler.Connect();
        RemoveTestTasks();
    }
    void TearDown() override {
        RemoveTestTasks();
        scheduler.Disconnect();
    }
    void RemoveTestTasks() {
        for (const wchar_t* name : {kTask, L"KvtComponentOther", kBeetleTask, kPoppyTask}) {
            // The service can refuse a delete for a moment while it still reads the file: gone is when
            // a delete finds nothing more to delete.
            EXPECT_TRUE(kvt::test::WaitUntil(
                [&] {
                    const HRESULT deleted = scheduler.Service().Delete(name);
                    return FAILED(deleted) && deleted != HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION);
                },
                "the scheduler let a test task be deleted"));
        }
    }
    // The service reads a task file when it appears and meanwhile refuses to delete it (a sharing
    // violation), so a task deleted right after it was saved is deleted again after a moment.
    void DeleteOnceTheServiceLetsGo(const std::wstring& name) {
        EXPECT_TRUE(kvt::test::WaitUntil(
            [&] {
                try {
                    scheduler.DeleteTask(name);
                    return true;
                } catch (const std::exception& error) {
                    if (!std::strstr(error.what(), "(0x80070020)")) throw;
                    return false;
                }
            },
            "the scheduler let go of the task's file"));
    }
    // A saved task of that name made through the component.
    void MakeTask(const std::wstring& name) {
        TTaskItem& item = scheduler.NewTask(name);
        item.SetApplicationName(L"C:\\windows\\notepad.exe");
        item.Save();
    }

    TTaskScheduler scheduler{nullptr};
};

TEST_F(TaskSchedulerComponent, NewTaskHasTheBatteryFlagsAndIsSavedUnderItsName) {
    TTaskItem& item = scheduler.NewTask(std::wstring(kTask) + L".job");
    EXPECT_EQ(item.Name(), std::wstring(kTask) + L".job");
    EXPECT_EQ(item.GetFlags(), kDontStartIfOnBatteries | kKillIfGoingOnBatteries);
    item.SetApplicationName(L"C:\\windows\\notepad.exe");
    item.Save();

    ITask* task = nullptr;
    ASSERT_HRESULT_SUCCEEDED(scheduler.Service().Activate(kTask, IID_ITask, reinterpret_cast<IUnknown**>(&task)));
    DWORD flags = 0;
    task->GetFlags(&flags);
    EXPECT_EQ(flags, 0xC0u);
    task->Release();
}

TEST_F(TaskSchedulerComponent, NamesWithAndWithoutJobAreOneTask) {
    MakeTask(kTask);
    TTaskItem* plain = scheduler.ActivateTask(kTask);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(scheduler.ActivateTask(std::wstring(kTask) + L".JOB"), plain);
    plain->Activate();
    EXPECT_TRUE(plain->Activated());
    EXPECT_EQ(scheduler.ActivateTask(L"KvtNoSuchTask"), nullptr);
}

TEST_F(TaskSchedulerComponent, FindTaskIgnoresLetterCaseAsTheServiceDoes) {
    MakeTask(kTask);
    MakeTask(L"KvtComponentOther");
    scheduler.Refresh();
    int exact = -1, other = -1;
    ASSERT_TRUE(scheduler.FindTask(kTask, exact));
    ASSERT_TRUE(scheduler.FindTask(L"kvtcomponenttest.JOB", other));
    EXPECT_EQ(other, exact);
    // The item found is the one activated: no second item for the other spelling.
    const int before = scheduler.Count();
    EXPECT_EQ(scheduler.ActivateTask(L"KVTCOMPONENTTEST"), &scheduler.Item(exact));
    EXPECT_EQ(scheduler.Count(), before);
    int missing = -1;
    EXPECT_FALSE(scheduler.FindTask(L"KvtComponentZ", missing));
}

TEST_F(TaskSchedulerComponent, NamesOutsideTheAnsiCodePageStayApart) {
    MakeTask(kBeetleTask);
    MakeTask(kPoppyTask);
    scheduler.Refresh();
    for (const wchar_t* name : {kBeetleTask, kPoppyTask}) {
        int index = -1;
        ASSERT_TRUE(scheduler.FindTask(name, index));
        EXPECT_TRUE(scheduler.Item(index).Name() == std::wstring(name) + L".job");
    }
    int missing = -1;
    EXPECT_FALSE(scheduler.FindTask(kForestTask, missing));
}

TEST_F(TaskSchedulerComponent, DuplicateNamesRaiseOrActivateByTheSetting) {
    MakeTask(kTask);
    TTaskScheduler fresh(nullptr);  // nothing listed: the service knows the task
    fresh.Connect();
    try {
        fresh.NewTask(L"kvtcomponenttest");
        FAIL() << "no error for a duplicate";
    } catch (const ETaskError& error) {
        EXPECT_STREQ(error.what(), "Task with the name \"kvtcomponenttest\" already exists.");
    }
    fresh.Duplicate = TTaskDuplicate::tdActivateFirst;
    TTaskItem& item = fresh.NewTask(kTask);
    EXPECT_TRUE(item.Activated());
    EXPECT_EQ(&fresh.NewTask(kTask), &item);  // listed now
    fresh.Duplicate = TTaskDuplicate::tdError;
    EXPECT_THROW(fresh.NewTask(kTask), ETaskError);
}

TEST_F(TaskSchedulerComponent, TriggersAreWrittenAndReadBack) {
    TTaskItem& item = scheduler.NewTask(kTask);
    item.SetApplicationName(L"C:\\windows\\notepad.exe");
    TTrigger& trigger = item.GetTriggers().Add();
    trigger.SetTriggerType(kTriggerWeekly);
    trigger.SetBeginDate(2027, 1, 4);
    trigger.SetStartTime(21, 30);
    trigger.SetTypeData(WeeklyTypeData(1, 0x20));
    item.GetTriggers().ApplyAll();
    item.Save();

    TTaskScheduler other(nullptr);
    other.Connect();
    TTaskItem* reread = other.ActivateTask(kTask);
    ASSERT_NE(reread, nullptr);
    reread->Activate();
    ASSERT_EQ(reread->GetTriggers().Count(), 1);
    const TriggerRecord& record = reread->GetTriggers().GetItem(0).record;
    EXPECT_EQ(static_cast<int>(record.type), kTriggerWeekly);
    EXPECT_EQ(record.beginYear, 2027);
    EXPECT_EQ(record.startHour, 21);
    EXPECT_EQ(record.startMinute, 30);
    EXPECT_EQ(record.typeData[2], 0x20);

    // Replaced by another: the old trigger is gone. (Wine keeps the old triggers of a task saved with
    // none, so the list is never saved empty here.)
    reread->GetTriggers().Clear();
    EXPECT_EQ(reread->GetTriggers().Count(), 0);
    TTrigger& daily = reread->GetTriggers().Add();
    daily.SetTriggerType(kTriggerDaily);
    daily.SetBeginDate(2027, 2, 1);
    daily.SetTypeData(DailyTypeData(2));
    reread->GetTriggers().ApplyAll();
    reread->Save();
    reread->Activate();
    ASSERT_EQ(reread->GetTriggers().Count(), 1);
    EXPECT_EQ(static_cast<int>(reread->GetTriggers().GetItem(0).record.type), kTriggerDaily);
    EXPECT_EQ(reread->GetTriggers().GetItem(0).record.typeData[0], 2);
}

TEST_F(TaskSchedulerComponent, ErrorTexts) {
    TTaskItem& item = scheduler.NewTask(kTask);
    try {
        item.GetTriggers().GetItem(-1);
        FAIL();
    } catch (const ETriggerError& error) {
        EXPECT_STREQ(error.what(), "Trigger index out of bounds (-1)");
    }
    TTaskItem unbound(scheduler, L"Backup.job");
    try {
        unbound.SetParameters(L"x");
        FAIL();
    } catch (const ETaskError& error) {
        EXPECT_STREQ(error.what(), "Task \"Backup\" is not activated.");
    }
    TTaskItem missing(scheduler, L"KvtNoSuchTask");
    try {
        missing.Activate();
        FAIL();
    } catch (const ESchedulerError& error) {
        EXPECT_STREQ(error.what(), "Could not activate \"KvtNoSuchTask\" task.");
    }
    TTaskScheduler inactive(nullptr);
    EXPECT_EQ(inactive.GetTargetComputer(), L"");
    EXPECT_THROW(inactive.Refresh(), ESchedulerError);
    EXPECT_THROW(inactive.SetTargetComputer(L""), ESchedulerError);
}

TEST_F(TaskSchedulerComponent, DeleteRemovesTheTaskAndAMissingOneRaises) {
    MakeTask(kTask);
    scheduler.Refresh();
    int index = -1;
    ASSERT_TRUE(scheduler.FindTask(kTask, index));
    DeleteOnceTheServiceLetsGo(std::wstring(kTask) + L".job");
    EXPECT_FALSE(scheduler.FindTask(kTask, index));
    ITask* task = nullptr;
    EXPECT_HRESULT_FAILED(scheduler.Service().Activate(kTask, IID_ITask, reinterpret_cast<IUnknown**>(&task)));
    EXPECT_ANY_THROW(scheduler.DeleteTask(kTask));
}

} // namespace
