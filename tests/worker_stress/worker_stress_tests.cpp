// Thousands of workers in a row and hundreds at once, in normal and silent runs: workers that finish,
// synchronise heavily, throw, fault, have a finisher that throws, are cancelled, or are killed at random
// points. Afterwards every wait has returned, no thread and no handle is left over and the main thread
// still answers. KVT_WORKER_STRESS_SCALE multiplies the counts (the longer run is a benchmark).
#include "script/wait_step.h"
#include "value_override.h"
#include "base/startup_state.h"
#include "script/script_globals.h"
#include "script/variables.h"
#include "script/worker_thread.h"
#include "ui/application.h"

#include <gtest/gtest.h>

#include <tlhelp32.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

using namespace script;

namespace {

enum class Kind { Finish, Synchronise, Throw, Fault, ThrowingFinisher, Cancelled, Killed, Count };

int Scale() {
    const char* text = std::getenv("KVT_WORKER_STRESS_SCALE");
    int scale = text ? std::atoi(text) : 1;
    return scale > 0 ? scale : 1;
}

class StressWorker : public TWorkerThread {
public:
    StressWorker(Kind kind, int syncs) : kind_(kind), syncs_(syncs) {}
    bool finished = false;
    int synchronised = 0;

protected:
    void Execute() override {
        switch (kind_) {
        case Kind::Synchronise:
            for (int i = 0; i < syncs_; ++i) ui::Synchronize([this] { ++synchronised; });
            break;
        case Kind::Throw:
            throw std::runtime_error("worker failed");
        case Kind::Fault: {
            volatile int* nowhere = nullptr;
            *nowhere = 1;
            break;
        }
        case Kind::Cancelled:
        case Kind::Killed:
            // Reports and synchronises until asked to stop (a killed one is ended somewhere in here).
            while (!Terminated()) {
                GlobalVariables().SetValue("QORN_thProgressText", "working");
                ui::Synchronize([this] { ++synchronised; });
                Sleep(0);
            }
            break;
        default:
            break;
        }
    }
    void Finish() override {
        if (kind_ == Kind::ThrowingFinisher) throw std::runtime_error("finisher failed");
        finished = true;
    }

private:
    Kind kind_;
    int syncs_;
};

DWORD ThreadCount() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    DWORD count = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
    CloseHandle(snapshot);
    return count;
}

DWORD HandleCount() {
    DWORD count = 0;
    GetProcessHandleCount(GetCurrentProcess(), &count);
    return count;
}

class WorkerStress : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        ui::InitApplication();
        silent.Set(GetParam());
        GlobalVariables().SetValue("QORN_IsCancelled", "FALSE");
    }
    void TearDown() override {
        GlobalVariables().SetValue("QORN_IsCancelled", "FALSE");
    }
    kvt::test::ValueOverride<bool> silent{Startup().SilentMode, false};

    // One worker started, disturbed as its kind says, and waited for to the end.
    void RunOne(Kind kind) {
        StressWorker worker(kind, 20);
        if (kind == Kind::Killed) {
            // The watchdog given to the wait kills at once: a random point of the worker's loop.
            GlobalVariables().SetValue("QORN_IsCancelled", "TRUE");
            const int delay = static_cast<int>(random_() % 3);
            RunWorkerToEnd(worker, {[&] { return worker.finished; },
                                    [&](bool enable) {
                                        if (!enable) return;
                                        Sleep(delay);
                                        worker.Kill();
                                    }});
            GlobalVariables().SetValue("QORN_IsCancelled", "FALSE");
        } else if (kind == Kind::Cancelled) {
            GlobalVariables().SetValue("QORN_IsCancelled", "TRUE");
            RunWorkerToEnd(worker, {[&] { return worker.finished; }, {}});
            GlobalVariables().SetValue("QORN_IsCancelled", "FALSE");
        } else {
            RunWorkerToEnd(worker, {[&] { return worker.finished; }, {}});
        }
        ASSERT_TRUE(worker.HasEnded());
        ASSERT_TRUE(worker.Done());
        if (kind == Kind::Synchronise) {
            ASSERT_EQ(20, worker.synchronised);
        }
    }

    Kind RandomKind() { return static_cast<Kind>(random_() % static_cast<unsigned>(Kind::Count)); }

    std::mt19937 random_{20261217};
};

} // namespace

TEST_P(WorkerStress, ThousandsInARowAndHundredsAtOnce) {
    // A first round creates what lives for the whole process (slots, filters, the window's resources).
    for (int kind = 0; kind < static_cast<int>(Kind::Count); ++kind) RunOne(static_cast<Kind>(kind));
    ui::ProcessMessages();
    const DWORD threadsBefore = ThreadCount();
    const DWORD handlesBefore = HandleCount();

    const int inARow = 500 * Scale();
    for (int i = 0; i < inARow; ++i) {
        RunOne(RandomKind());
        if (HasFatalFailure()) return;
    }

    const int atOnce = 100 * Scale();
    std::vector<OwnedWorker<StressWorker>> running;
    for (int i = 0; i < atOnce; ++i) {
        Kind kind = RandomKind();
        if (kind == Kind::Cancelled) kind = Kind::Synchronise;
        running.push_back(StartWorker<StressWorker>(kind, 20));
        if (kind == Kind::Killed && random_() % 2) running.back()->Terminate();
    }
    // Kill the endless ones that were not asked to stop, at random moments while the rest runs.
    for (auto& worker : running) {
        RunSynchronizeFor(static_cast<DWORD>(random_() % 2));
        if (!worker->Terminated()) worker->Kill();
    }
    bool allDone = false;
    while (!allDone) {
        WaitStep(nullptr);
        ui::ProcessMessages();
        allDone = true;
        for (auto& worker : running) allDone = allDone && (worker->Done() || worker->HasEnded());
    }
    running.clear();
    ui::ProcessMessages();

    EXPECT_EQ(0u, ui::PendingCallCount());
    EXPECT_EQ(threadsBefore, ThreadCount());
    EXPECT_EQ(handlesBefore, HandleCount());
    // The main thread still answers what other threads send it.
    struct Probe {
        static DWORD WINAPI Send(void* answered) {
            DWORD_PTR answer = 0;
            *static_cast<bool*>(answered) =
                SendMessageTimeoutA(ui::ApplicationWindow(), WM_NULL, 0, 0, SMTO_NORMAL, 5000, &answer) != 0;
            return 0;
        }
    };
    bool answered = false;
    HANDLE probe = CreateThread(nullptr, 0, &Probe::Send, &answered, 0, nullptr);
    ASSERT_NE(nullptr, probe);
    EXPECT_TRUE(WaitRunningSynchronize(probe, 10000));
    CloseHandle(probe);
    EXPECT_TRUE(answered);
}

INSTANTIATE_TEST_SUITE_P(NormalAndSilent, WorkerStress, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Silent" : "Normal"; });
