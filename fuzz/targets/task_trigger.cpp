// Trigger records read back from the Task Scheduler and the schedule texts of a script: the first 48 bytes
// are a trigger record (fewer: none), the rest two texts split at the first NUL (weekday, time of day).
// A record must write back to the same bytes; a time read must be a time of day.
#include "services/task_trigger.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (const std::optional<tasks::TriggerRecord> record = tasks::TriggerFromBytes(data, size)) {
        if (std::memcmp(tasks::TriggerBytes(*record).data(), data, tasks::kTriggerRecordSize) != 0) std::abort();
    }
    const size_t skip = size < tasks::kTriggerRecordSize ? 0 : tasks::kTriggerRecordSize;
    const std::string rest(reinterpret_cast<const char*>(data + skip), size - skip);
    const size_t split = rest.find('\0');
    const std::string day = rest.substr(0, split);
    const std::string time = split == std::string::npos ? std::string() : rest.substr(split + 1);
    if (const std::optional<tasks::TimeOfDay> parsed = tasks::ParseUsTime(time)) {
        if (parsed->hour < 0 || parsed->hour > 23 || parsed->minute < 0 || parsed->minute > 59) std::abort();
    }
    const tasks::TriggerRecord trigger =
        tasks::ScheduleTrigger({.atSystemStart = false, .atLogon = false, .onSchedule = true, .day = day, .time = time},
                               {2026, 12, 31});
    if (trigger.beginYear != 2026 || trigger.size != tasks::kTriggerRecordSize) std::abort();
    return 0;
}
