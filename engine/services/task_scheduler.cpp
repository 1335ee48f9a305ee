/*
 * Wraps the COM interfaces of the Windows Task Scheduler. A TTaskScheduler owns the service
 * connection and a list of TTaskItem objects sorted by name; an item owns at most one ITask and
 * its triggers, and a trigger owns one ITaskTrigger. Connect has to succeed before the service is
 * used, and an item known only by name needs Activate before its task can be read or changed.
 * Trigger edits collect in records until Apply passes them to the system, and Save writes the task
 * to its file. Failures surface as exceptions.
 */
#include "services/task_scheduler.h"

#include "base/os_identity.h"
#include "base/text_compare.h"
#include "base/win_handles.h"
#include "dialogs/shared_resource_form.h"

#include <windows.h>

#include <objidl.h>
#include <initguid.h>
#include <mstask.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tasks {

namespace {

constexpr DWORD kServiceRunning = 4;
constexpr DWORD kNewConsoleNewGroup = 0x210;

std::string Ansi(const std::wstring& text) {
    if (text.empty()) return {};
    const int length =
        WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    // The first call only measures. The length is passed explicitly, so no terminating zero is
    // counted or stored.
    std::string ansi(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), ansi.data(), length, nullptr, nullptr);
    return ansi;
}

std::string Format(const char* pattern, const std::string& value) {
    std::string text = pattern;
    const size_t at = text.find("%s");
    // Only the first "%s" is replaced, and value is not read as a pattern, so a task name
    // containing a percent sign comes out unchanged.
    return at == std::string::npos ? text : text.replace(at, 2, value);
}

// Failed system calls raise the engine's error with the call and its result.
void Check(HRESULT result, const char* call) {
    // Success codes other than S_OK, such as S_FALSE, pass. A refused ITask.SetFlags call would
    // read "ITask.SetFlags failed (0x80070005)".
    if (FAILED(result)) {
        char code[16];
        std::snprintf(code, sizeof code, "%08lX", static_cast<unsigned long>(result));
        throw EngineError(std::string(call) + " failed (0x" + code + ")");
    }
}

// The letter-case-free order of task names in the user's locale: on NT as the wide texts the service keeps
// (names the ANSI code page cannot hold would all read alike), on 9x as the ANSI texts it has.
int CompareNames(const std::wstring& a, const std::wstring& b) {
    if (IsWindowsNT()) return CompareWideTextLocale(a, b);
    return CompareTextLocale(Ansi(a), Ansi(b));
}

// Lets ComPtr give its reference back on every way out of a scope, including a throw from Check.
template <class T>
struct Releaser {
    void operator()(T* object) const {
        if (object) object->Release();
    }
};
template <class T>
using ComPtr = std::unique_ptr<T, Releaser<T>>;

// The service is addressed by names without the job extension, while items store theirs with it;
// calls that pass a task name to the service convert it here.
std::wstring ServiceName(const std::wstring& name) { return WithoutJobExtension(name); }

bool StartWindows9xAgent() {
    // An existing agent window means the agent already runs, so no second one is started.
    if (FindWindowA("SAGEWINDOWCLASS", "SYSTEM AGENT COM WINDOW")) return true;
    char path[MAX_PATH] = {};
    if (SearchPathA(nullptr, "mstask.exe", nullptr, MAX_PATH, path, nullptr)) {
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        if (CreateProcessA(path, nullptr, nullptr, nullptr, FALSE, kNewConsoleNewGroup, nullptr, nullptr, &startup,
                           &process)) {
            // Closing the handles does not end the agent; the function returns without waiting for
            // it to be ready.
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
            return true;
        }
    }
    return GetLastError() == 0;
}

// Closes its handle at the end of the scope. It must not be copied, or the same handle would be
// closed twice.
struct ServiceHandle {
    SC_HANDLE handle;
    ~ServiceHandle() {
        if (handle) CloseServiceHandle(handle);
    }
};

bool StartNtSchedulerService() {
    using StartServiceFn = BOOL(WINAPI*)(SC_HANDLE, DWORD, LPCSTR*);
    ServiceHandle manager{OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT)};
    if (manager.handle) {
        ServiceHandle query{OpenServiceA(manager.handle, "Schedule", SERVICE_QUERY_STATUS)};
        if (!query.handle) query.handle = OpenServiceA(manager.handle, "Schedule", SERVICE_START);
        SERVICE_STATUS status{};
        // A service that already runs settles the question before any start is attempted.
        if (query.handle && QueryServiceStatus(query.handle, &status) && status.dwCurrentState == kServiceRunning)
            return true;
        ServiceHandle start{OpenServiceA(manager.handle, "Schedule", SERVICE_START)};
        // The library is already loaded, because the service calls above live in it, so
        // GetModuleHandleA finds it without loading anything. A missing function gives null, which
        // is tested before the call.
        const auto startService = reinterpret_cast<StartServiceFn>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("advapi32.dll"), "StartServiceA")));
        if (start.handle && startService && startService(start.handle, 0, nullptr)) return true;
    }
    return GetLastError() == 0;
}

} // namespace

// --- TTrigger

TTrigger::TTrigger(ITaskTrigger* trigger) : trigger_(trigger) {}

// Gives back the reference that the constructor took over without adding one of its own.
TTrigger::~TTrigger() {
    if (trigger_) trigger_->Release();
}

// The setters change only the record; the system's trigger stays as it was until Apply. Values
// have to fit 16 bits.
void TTrigger::SetBeginDate(int year, int month, int day) {
    record.beginYear = static_cast<uint16_t>(year);
    record.beginMonth = static_cast<uint16_t>(month);
    record.beginDay = static_cast<uint16_t>(day);
}

void TTrigger::SetStartTime(int hour, int minute) {
    record.startHour = static_cast<uint16_t>(hour);
    record.startMinute = static_cast<uint16_t>(minute);
}

// The qualified name is needed: a plain SetTriggerType would find this member instead of the free
// function.
void TTrigger::SetTriggerType(int type) { tasks::SetTriggerType(record, type); }

void TTrigger::SetTypeData(const std::array<uint8_t, 8>& data) { record.typeData = data; }

void TTrigger::Apply() {
    TASK_TRIGGER system{};
    // The record is copied bytewise over the system's structure, so a size mismatch must stop the
    // build.
    static_assert(sizeof(TASK_TRIGGER) == kTriggerRecordSize, "the system's trigger layout");
    const std::array<uint8_t, kTriggerRecordSize> bytes = TriggerBytes(record);
    std::memcpy(&system, bytes.data(), bytes.size());
    Check(trigger_->SetTrigger(&system), "ITaskTrigger.SetTrigger");
}

// --- TTriggers

TTrigger& TTriggers::Add() {
    WORD index = 0;
    ITaskTrigger* trigger = nullptr;
    Check(owner_.Task().CreateTrigger(&index, &trigger), "ITask.CreateTrigger");
    items_.push_back(std::make_unique<TTrigger>(trigger));
    // Items live on the heap, so this reference survives growth of the list, but not Clear or
    // Reload. The new record holds its own defaults; nothing is read from the system.
    return *items_.back();
}

void TTriggers::Clear() {
    ITask& task = owner_.Task();
    WORD count = 0;
    Check(task.GetTriggerCount(&count), "ITask.GetTriggerCount");
    // Runs from the last trigger down, so a deletion cannot shift an index still to come: three
    // triggers go as 2, 1, 0. The signed index lets an empty task start at -1 and skip the loop.
    for (int index = count - 1; index >= 0; --index)
        Check(task.DeleteTrigger(static_cast<WORD>(index)), "ITask.DeleteTrigger");
    items_.clear();
}

void TTriggers::Reload() {
    // Drops record edits that were not applied and invalidates references to the old triggers.
    items_.clear();
    ITask& task = owner_.Task();
    WORD count = 0;
    Check(task.GetTriggerCount(&count), "ITask.GetTriggerCount");
    for (WORD index = 0; index < count; ++index) {
        ITaskTrigger* trigger = nullptr;
        Check(task.GetTrigger(index, &trigger), "ITask.GetTrigger");
        // The item owns the trigger before the next call that can throw, so a failure still
        // releases it.
        auto item = std::make_unique<TTrigger>(trigger);
        TASK_TRIGGER system{};
        // The system expects the structure's size to be filled in before the call.
        system.cbTriggerSize = sizeof system;
        Check(trigger->GetTrigger(&system), "ITaskTrigger.GetTrigger");
        item->record = *TriggerFromBytes(reinterpret_cast<const uint8_t*>(&system), sizeof system);
        items_.push_back(std::move(item));
    }
}

void TTriggers::ApplyAll() {
    // A failure stops here with the earlier triggers already applied.
    for (auto& item : items_) item->Apply();
}

TTrigger& TTriggers::GetItem(int index) {
    if (index < 0 || index >= Count())
        throw ETriggerError("Trigger index out of bounds (" + std::to_string(index) + ")");
    return *items_[static_cast<size_t>(index)];
}

// --- TTaskItem

TTaskItem::TTaskItem(TTaskScheduler& scheduler, const std::wstring& name, ITask* task)
    : scheduler_(scheduler), name_(WithJobExtension(name)), task_(task), triggers_(*this) {}

TTaskItem::~TTaskItem() {
    if (task_) task_->Release();
}

ITask& TTaskItem::Task() {
    // Items made from a name alone have no task yet; this turns their use into an error instead of
    // a null access.
    if (!task_) throw ETaskError(Format("Task \"%s\" is not activated.", Ansi(WithoutJobExtension(name_))));
    return *task_;
}

void TTaskItem::Activate() {
    if (!scheduler_.Active()) throw ESchedulerError("Task Scheduler service is not running.");
    ITask* task = nullptr;
    const HRESULT result = scheduler_.Service().Activate(ServiceName(name_).c_str(), IID_ITask,
                                                         reinterpret_cast<IUnknown**>(&task));
    if (FAILED(result) || !task)
        throw ESchedulerError(Format("Could not activate \"%s\" task.", Ansi(WithoutJobExtension(name_))));
    // The old task is released only once the new one is in hand, so a failed activation leaves the
    // item as it was.
    if (task_) task_->Release();
    task_ = task;
    triggers_.Reload();
}

uint16_t TTaskItem::GetFlags() {
    DWORD flags = 0;
    Check(Task().GetFlags(&flags), "ITask.GetFlags");
    // The system's flag bits and the engine's flag set differ, so both directions go through a
    // conversion.
    return TaskFlagSet(flags);
}

void TTaskItem::SetFlags(uint16_t flags) { Check(Task().SetFlags(SystemTaskFlags(flags)), "ITask.SetFlags"); }

void TTaskItem::Save() {
    IPersistFile* file = nullptr;
    Check(Task().QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)), "ITask.QueryInterface");
    ComPtr<IPersistFile> owned(file);
    // A null file name saves to the task's own file, and TRUE marks the object as unchanged
    // afterwards. Without this step edits stay in memory.
    Check(file->Save(nullptr, TRUE), "IPersistFile.Save");
}

void TTaskItem::SetAccountInformation(const std::wstring& user, const std::wstring& password) {
    // Outside NT the call is skipped without an error.
    if (!CurrentOs().isNT) return;
    // An empty password goes as a null pointer, which the service treats differently from an empty
    // text.
    Check(Task().SetAccountInformation(user.c_str(), password.empty() ? nullptr : password.c_str()),
          "ITask.SetAccountInformation");
}

void TTaskItem::SetApplicationName(const std::wstring& name) {
    Check(Task().SetApplicationName(name.c_str()), "ITask.SetApplicationName");
}

void TTaskItem::SetParameters(const std::wstring& parameters) {
    Check(Task().SetParameters(parameters.c_str()), "ITask.SetParameters");
}

void TTaskItem::SetWorkingDirectory(const std::wstring& folder) {
    Check(Task().SetWorkingDirectory(folder.c_str()), "ITask.SetWorkingDirectory");
}

// --- TTaskScheduler

const ui::ClassInfo& TTaskScheduler::StaticClass() {
    static const ui::ClassInfo info{"TTaskScheduler", &ui::Component::StaticClass(), {}, {}};
    return info;
}

TTaskScheduler::TTaskScheduler(ui::Component* owner) : ui::Component(StaticClass(), owner) {
    const HRESULT result = CoInitialize(nullptr);
    // S_FALSE, COM already initialized on this thread, also counts as success and needs its own
    // CoUninitialize. A failed call must not be balanced, hence the flag. The object should be
    // destroyed on the thread that created it.
    comInitialized_ = SUCCEEDED(result);
}

TTaskScheduler::~TTaskScheduler() {
    // Tasks and triggers go first, then the service, then COM itself; an interface released after
    // CoUninitialize could call into an unloaded library.
    items_.clear();
    Disconnect();
    if (comInitialized_) CoUninitialize();
}

ITaskScheduler& TTaskScheduler::Service() const {
    if (!scheduler_) throw ESchedulerError("Task Scheduler service is not running.");
    return *scheduler_;
}

void TTaskScheduler::Connect() {
    // A failed reconnect therefore leaves no connection. The item list is not touched.
    Disconnect();
    if (!StartSchedulerService()) throw ESchedulerError("Task Scheduler service is not running.");
    ITaskScheduler* scheduler = nullptr;
    Check(CoCreateInstance(CLSID_CTaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskScheduler,
                           reinterpret_cast<void**>(&scheduler)),
          "CoCreateInstance(TaskScheduler)");
    scheduler_ = scheduler;
}

void TTaskScheduler::Disconnect() {
    if (scheduler_) scheduler_->Release();
    // Nulling the pointer lets this run repeatedly, as Connect and the destructor do.
    scheduler_ = nullptr;
}

bool TTaskScheduler::StartSchedulerService() {
    return CurrentOs().isNT ? StartNtSchedulerService() : StartWindows9xAgent();
}

ITask* TTaskScheduler::ActivateInService(const std::wstring& name) const {
    ITask* task = nullptr;
    const HRESULT result =
        Service().Activate(ServiceName(name).c_str(), IID_ITask, reinterpret_cast<IUnknown**>(&task));
    // Null covers a missing task and any other activation failure alike. A returned task carries a
    // reference that the caller must release or hand to an item.
    return SUCCEEDED(result) ? task : nullptr;
}

void TTaskScheduler::Refresh() {
    // Destroys the current items, so references and pointers to them from earlier calls become
    // invalid.
    items_.clear();
    IEnumWorkItems* enumerator = nullptr;
    Check(Service().Enum(&enumerator), "ITaskScheduler.Enum");
    ComPtr<IEnumWorkItems> owned(enumerator);
    for (;;) {
        LPWSTR* names = nullptr;
        ULONG fetched = 0;
        // The end of the list and a failed call both end the loop without an error.
        if (enumerator->Next(1, &names, &fetched) != S_OK || fetched == 0) break;
        const std::wstring name = names[0];
        // The name has been copied by now; the string and the array holding it are separate
        // allocations, both the caller's to free.
        CoTaskMemFree(names[0]);
        CoTaskMemFree(names);
        if (ITask* probe = ActivateInService(name)) {
            // The probe only shows that the name activates as a task. The listed item starts
            // without an ITask and needs Activate.
            probe->Release();
            auto item = std::make_unique<TTaskItem>(*this, name);
            bool canAdd = true;
            // The handler can veto the item by clearing canAdd; the item is then destroyed without
            // having been listed.
            if (OnBeforeTaskAdded) OnBeforeTaskAdded(*this, *item, canAdd);
            if (canAdd) items_.push_back(std::move(item));
        }
    }
    // FindTask searches by halves and needs exactly this order, so both use CompareNames.
    std::sort(items_.begin(), items_.end(),
              [](const auto& a, const auto& b) { return CompareNames(a->Name(), b->Name()) < 0; });
}

bool TTaskScheduler::FindTask(const std::wstring& name, int& index) const {
    const std::wstring wanted = WithJobExtension(name);
    const auto at = std::lower_bound(items_.begin(), items_.end(), wanted, [](const auto& item, const std::wstring& n) {
        return CompareNames(item->Name(), n) < 0;
    });
    // Also set on a miss, as the place where the name belongs: looking for "b" between "a.job" and
    // "c.job" returns false with index 1.
    index = static_cast<int>(at - items_.begin());
    return at != items_.end() && CompareNames((*at)->Name(), wanted) == 0;
}

TTaskItem& TTaskScheduler::Insert(int index, std::unique_ptr<TTaskItem> item) {
    // index must come from FindTask on the unchanged list, or the order breaks. Later items move
    // up one place but keep their addresses.
    return **items_.insert(items_.begin() + index, std::move(item));
}

TTaskItem* TTaskScheduler::ActivateTask(const std::wstring& name) {
    if (AutoRefresh) Refresh();
    int index = 0;
    if (FindTask(name, index)) return items_[static_cast<size_t>(index)].get();
    ITask* task = ActivateInService(name);
    if (!task) return nullptr;
    // Only existence was tested; the new item holds no task until the caller activates it.
    task->Release();
    return &Insert(index, std::make_unique<TTaskItem>(*this, name));
}

TTaskItem& TTaskScheduler::NewTask(const std::wstring& name) {
    if (AutoRefresh) Refresh();
    const std::string duplicate = Format("Task with the name \"%s\" already exists.", Ansi(name));
    int index = 0;
    if (FindTask(name, index)) {
        // This item may still be a bare name, whereas one adopted from the service below already
        // holds its ITask, though its triggers are not loaded.
        if (Duplicate == TTaskDuplicate::tdActivateFirst) return *items_[static_cast<size_t>(index)];
        throw ETaskError(duplicate);
    }
    // The list can lag behind the service, for instance with AutoRefresh off or after a veto, so
    // the service is asked too.
    if (ITask* existing = ActivateInService(name)) {
        if (Duplicate == TTaskDuplicate::tdActivateFirst)
            return Insert(index, std::make_unique<TTaskItem>(*this, name, existing));
        // No item has taken this reference, so it is released before the throw.
        existing->Release();
        throw ETaskError(duplicate);
    }
    ITask* task = nullptr;
    // The task exists only in memory until Save.
    Check(Service().NewWorkItem(ServiceName(name).c_str(), CLSID_CTask, IID_ITask, reinterpret_cast<IUnknown**>(&task)),
          "ITaskScheduler.NewWorkItem");
    TTaskItem& item = Insert(index, std::make_unique<TTaskItem>(*this, name, task));
    item.SetFlags(kDontStartIfOnBatteries | kKillIfGoingOnBatteries);
    return item;
}

void TTaskScheduler::DeleteTask(const std::wstring& name) {
    int index = 0;
    // The item leaves the list before the service is asked, and stays out if that call fails. A
    // task that was not listed is still deleted in the service.
    if (FindTask(name, index)) items_.erase(items_.begin() + index);
    Check(Service().Delete(ServiceName(name).c_str()), "ITaskScheduler.Delete");
}

std::wstring TTaskScheduler::GetTargetComputer() const {
    // Without a connection the answer is empty, whereas SetTargetComputer raises an error through
    // Service.
    if (!scheduler_) return {};
    LPWSTR computer = nullptr;
    Check(scheduler_->GetTargetComputer(&computer), "ITaskScheduler.GetTargetComputer");
    std::wstring result = computer ? computer : L"";
    CoTaskMemFree(computer);
    return result;
}

void TTaskScheduler::SetTargetComputer(const std::wstring& name) {
    // A null name selects the local computer.
    Check(Service().SetTargetComputer(name.empty() ? nullptr : name.c_str()), "ITaskScheduler.SetTargetComputer");
}

TTaskScheduler& SharedTaskScheduler() {
    dialogs::TImageListPool& pool = dialogs::EnsureImageListPool();
    // Created on first use with the pool as its owner. It is not connected yet; callers need
    // Connect first.
    if (!pool.TaskScheduler) pool.TaskScheduler = new TTaskScheduler(&pool);
    return static_cast<TTaskScheduler&>(*pool.TaskScheduler);
}

} // namespace tasks
