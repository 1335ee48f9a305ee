/*
 * Runs one timer per WatchdogId that ends a worker thread and releases the statement waiting for
 * it. The callback from WatchdogSwitch stores the guard and arms the timer; WatchdogTick then
 * either grants another interval or ends the worker, and the callback called with false disarms
 * and clears the guard.
 */
#include "dialogs/watchdogs.h"

#include "dialogs/shared_resource_form.h"
#include "script/script_globals.h"
#include "script/worker_thread.h"
#include "ui/timer.h"

#include <array>

namespace dialogs {

namespace {

struct WatchdogEntry {
    const char* timerName;
    WatchdogRule rule;
};

// In the order of WatchdogId.
constexpr std::array<WatchdogEntry, kWatchdogCount> kWatchdogs{{
    {"plugTimer", WatchdogRule::Heartbeat},
    {"tfafTimer", WatchdogRule::Heartbeat},
    {"tdemTimer", WatchdogRule::Heartbeat},
    {"thxTimer", WatchdogRule::Heartbeat},
    {"thyTimer", WatchdogRule::Heartbeat},
    {"thzTimer", WatchdogRule::Heartbeat},
    {"traTimer", WatchdogRule::FirstTick},
    {"traxTimer", WatchdogRule::FirstTick},
}};

std::array<WatchdogGuard, kWatchdogCount>& Guards() {
    static std::array<WatchdogGuard, kWatchdogCount> guards;
    return guards;
}

size_t IndexOf(WatchdogId id) { return static_cast<size_t>(id); }

ui::Timer& TimerOf(WatchdogId id) { return EnsureImageListPool().WatchdogTimer(id); }

// A worker that reported since the last look gets another interval.
bool ReportedSinceLastLook() {
    // With a delegate tick of 100 and a stored tick of 90, 100 is stored and the result is true;
    // if the next look finds 100 again, it is false. The Heartbeat watchdogs share this pair of
    // variables.
    TVariableManager& variables = GlobalVariables();
    const std::string delegateTick = variables.GetValue("QORN_LastDelegateTick");
    if (variables.GetValue("QORN_LastActiveTick") == delegateTick) return false;
    variables.SetValue("QORN_LastActiveTick", delegateTick);
    return true;
}

void EndGuardedWorker(WatchdogId id) {
    WatchdogGuard& guard = GuardOf(id);
    // Kill ends the thread only where it holds none of the locks the run still needs.
    if (guard.thread) guard.thread->Kill();
    if (guard.setDone) guard.setDone();
}

} // namespace

WatchdogRule RuleOf(WatchdogId id) { return kWatchdogs[IndexOf(id)].rule; }

const char* TimerNameOf(WatchdogId id) { return kWatchdogs[IndexOf(id)].timerName; }

WatchdogGuard& GuardOf(WatchdogId id) { return Guards()[IndexOf(id)]; }

void SwitchWatchdog(WatchdogId id, bool enable) { TimerOf(id).SetEnabled(enable); }

bool WatchdogArmed(WatchdogId id) {
    // Asks for the pool without EnsureImageListPool; a null pool counts as not armed.
    TImageListPool* pool = ImageListPool();
    return pool && pool->WatchdogTimer(id).Enabled();
}

std::function<void(bool enable)> WatchdogSwitch(WatchdogId id, script::TWorkerThread& worker,
                                                std::function<void()> setDone) {
    // The worker is captured by reference and must outlive the callback. The guard is set before
    // the timer starts and cleared after it stops, so no tick finds an armed watchdog without its
    // guard.
    return [id, &worker, setDone = std::move(setDone)](bool enable) {
        if (enable) GuardOf(id) = WatchdogGuard{&worker, setDone};
        SwitchWatchdog(id, enable);
        if (!enable) GuardOf(id) = WatchdogGuard{};
    };
}

void WatchdogTick(WatchdogId id, ui::Timer& timer) {
    // Stopped first, so the timer stays off once the worker is ended; only a heartbeat turns it on
    // again.
    timer.SetEnabled(false);
    if (RuleOf(id) == WatchdogRule::Heartbeat && ReportedSinceLastLook()) {
        timer.SetEnabled(true);
        return;
    }
    EndGuardedWorker(id);
}

} // namespace dialogs
