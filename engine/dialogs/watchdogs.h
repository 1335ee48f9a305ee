// The watchdogs of the worker threads: after the user cancelled, a worker proves it is alive by
// reporting progress (the heartbeat of SetThreadProgress); one that stays silent for a whole interval is
// ended and its done flag set, so the statement waiting for it always goes on. The two workers that wait
// for a started program are ended at the first tick: the program itself may run for ever.
#pragma once

#include <functional>

namespace script {
class TWorkerThread;
}
namespace ui {
class Timer;
}

namespace dialogs {

enum class WatchdogId { Plugin, FindFiles, DirectExtract, ExtractMedia, GrabMedia, CopyMedia, RunApp, RunAs };
constexpr int kWatchdogCount = 8;
constexpr int kWatchdogIntervalMs = 5000;

enum class WatchdogRule { Heartbeat, FirstTick };
WatchdogRule RuleOf(WatchdogId id);
// The name of the watchdog's timer on the shared resource form.
const char* TimerNameOf(WatchdogId id);

// The worker a watchdog guards, set by the code that starts it, and how its done flag is set.
struct WatchdogGuard {
    script::TWorkerThread* thread = nullptr;
    std::function<void()> setDone;
};
WatchdogGuard& GuardOf(WatchdogId id);

// Arms (true) or disarms (false) the watchdog's timer. Main thread only.
void SwitchWatchdog(WatchdogId id, bool enable);
bool WatchdogArmed(WatchdogId id);
// The watchdog switch of a worker wait: guards worker with setDone and arms or disarms the watchdog; the
// guard is forgotten when the wait disarms it.
std::function<void(bool enable)> WatchdogSwitch(WatchdogId id, script::TWorkerThread& worker,
                                                std::function<void()> setDone);

// One tick of a watchdog's timer (its OnTimer handler).
void WatchdogTick(WatchdogId id, ui::Timer& timer);

} // namespace dialogs
