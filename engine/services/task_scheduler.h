// The Task Scheduler component of the scheduled-task statements: the scheduler service's work items as a
// list of task items sorted by name, each with its triggers, and the failures as the three error classes.
// One instance lives on the shared resource form for the whole run; statements connect and disconnect.
#pragma once

#include "base/engine_error.h"
#include "services/task_trigger.h"
#include "ui/component.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct ITaskScheduler;
struct ITask;
struct ITaskTrigger;

namespace tasks {

class ESchedulerError : public EngineError {
public:
    using EngineError::EngineError;
};
class ETaskError : public EngineError {
public:
    using EngineError::EngineError;
};
class ETriggerError : public EngineError {
public:
    using EngineError::EngineError;
};

class TTaskScheduler;
class TTaskItem;

class TTrigger {
public:
    explicit TTrigger(ITaskTrigger* trigger);  // takes the reference
    ~TTrigger();
    TTrigger(const TTrigger&) = delete;
    TTrigger& operator=(const TTrigger&) = delete;

    void SetBeginDate(int year, int month, int day);
    void SetStartTime(int hour, int minute);
    void SetTriggerType(int type);
    void SetTypeData(const std::array<uint8_t, 8>& data);
    // Writes the record to the task's trigger.
    void Apply();

    TriggerRecord record;

private:
    ITaskTrigger* trigger_;
};

class TTriggers {
public:
    explicit TTriggers(TTaskItem& owner) : owner_(owner) {}

    TTrigger& Add();
    // Deletes the task's triggers, last first, then forgets the items.
    void Clear();
    // One item per trigger of the task, records read from it.
    void Reload();
    void ApplyAll();
    TTrigger& GetItem(int index);
    int Count() const { return static_cast<int>(items_.size()); }

private:
    TTaskItem& owner_;
    std::vector<std::unique_ptr<TTrigger>> items_;
};

class TTaskItem {
public:
    TTaskItem(TTaskScheduler& scheduler, const std::wstring& name, ITask* task = nullptr);  // takes the reference
    ~TTaskItem();
    TTaskItem(const TTaskItem&) = delete;
    TTaskItem& operator=(const TTaskItem&) = delete;

    const std::wstring& Name() const { return name_; }  // always with ".job"
    bool Activated() const { return task_ != nullptr; }

    // Binds the item to the service's task of its name and reads its triggers.
    void Activate();
    uint16_t GetFlags();
    void SetFlags(uint16_t flags);
    TTriggers& GetTriggers() { return triggers_; }
    void Save();
    // No password is handed over as none; Windows 9x has no accounts for tasks.
    void SetAccountInformation(const std::wstring& user, const std::wstring& password);
    void SetApplicationName(const std::wstring& name);
    void SetParameters(const std::wstring& parameters);
    void SetWorkingDirectory(const std::wstring& folder);

    ITask& Task();  // raises ETaskError while the item is not activated

private:
    friend class TTriggers;
    TTaskScheduler& scheduler_;
    std::wstring name_;
    ITask* task_ = nullptr;
    TTriggers triggers_;
};

enum class TTaskDuplicate { tdError, tdActivateFirst };

class TTaskScheduler : public ui::Component {
public:
    explicit TTaskScheduler(ui::Component* owner);
    ~TTaskScheduler() override;
    static const ui::ClassInfo& StaticClass();

    bool Active() const { return scheduler_ != nullptr; }
    void SetActive(bool active) { active ? Connect() : Disconnect(); }
    void Connect();
    void Disconnect();

    void Refresh();
    // Found regardless of letter case, as the service itself finds names; index is where the name is or
    // would be inserted.
    bool FindTask(const std::wstring& name, int& index) const;
    TTaskItem* ActivateTask(const std::wstring& name);
    TTaskItem& NewTask(const std::wstring& name);
    void DeleteTask(const std::wstring& name);
    std::wstring GetTargetComputer() const;
    void SetTargetComputer(const std::wstring& name);
    bool StartSchedulerService();

    int Count() const { return static_cast<int>(items_.size()); }
    TTaskItem& Item(int index) { return *items_[static_cast<size_t>(index)]; }

    bool AutoRefresh = false;
    TTaskDuplicate Duplicate = TTaskDuplicate::tdError;
    std::function<void(TTaskScheduler& sender, TTaskItem& task, bool& canAdd)> OnBeforeTaskAdded;

    ITaskScheduler& Service() const;  // raises ESchedulerError while inactive

private:
    // The task of that name in the service, or null when it has none.
    ITask* ActivateInService(const std::wstring& name) const;
    TTaskItem& Insert(int index, std::unique_ptr<TTaskItem> item);

    ITaskScheduler* scheduler_ = nullptr;
    std::vector<std::unique_ptr<TTaskItem>> items_;
    bool comInitialized_ = false;
};

// The scheduler of the shared resource form, made on first use (inactive, no refresh, a duplicate name
// is an error).
TTaskScheduler& SharedTaskScheduler();

} // namespace tasks
