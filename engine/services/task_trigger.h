// Scheduled tasks without the system: the 48-byte trigger record in the Task Scheduler's layout, the task
// flag set, the ".job" names, and how a task's schedule is read from the English texts a script gives
// (weekday names, a United States time such as "9:30 PM"). Pure, so it builds natively and is fuzzed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tasks {

// The trigger record as the Task Scheduler stores it (little-endian, no padding).
struct TriggerRecord {
    uint16_t size = 48;
    uint16_t reserved1 = 0;
    uint16_t beginYear = 0, beginMonth = 0, beginDay = 0;
    uint16_t endYear = 0, endMonth = 0, endDay = 0;
    uint16_t startHour = 0, startMinute = 0;
    uint32_t minutesDuration = 0;
    uint32_t minutesInterval = 0;
    uint32_t flags = 0;
    uint32_t type = 0;
    std::array<uint8_t, 8> typeData = {};
    uint16_t reserved2 = 0;
    uint16_t randomMinutesInterval = 0;
};
inline constexpr size_t kTriggerRecordSize = 48;
static_assert(sizeof(TriggerRecord) == kTriggerRecordSize, "the system's trigger layout");

// Trigger types.
inline constexpr int kTriggerOnce = 0;
inline constexpr int kTriggerDaily = 1;
inline constexpr int kTriggerWeekly = 2;
inline constexpr int kTriggerAtSystemStart = 6;
inline constexpr int kTriggerAtLogon = 7;

// The record read from bytes the system gave; nothing when fewer than 48 bytes are there.
std::optional<TriggerRecord> TriggerFromBytes(const uint8_t* data, size_t size);
std::array<uint8_t, kTriggerRecordSize> TriggerBytes(const TriggerRecord& record);

// The type is written as one byte, the rest of the field left as it is.
void SetTriggerType(TriggerRecord& record, int type);
// Weekly: every `weeks` weeks on the days of `dayBits`. Daily: every `days` days.
std::array<uint8_t, 8> WeeklyTypeData(uint16_t weeks, uint16_t dayBits);
std::array<uint8_t, 8> DailyTypeData(uint16_t days);

// The task flag set: element i of the set (bit i) stands for the system flag kTaskFlagBits[i].
inline constexpr int kTaskFlagCount = 12;
inline constexpr uint32_t kTaskFlagBits[kTaskFlagCount] = {0x1,    0x2,  0x4,  0x200, 0x2000, 0x10,
                                                          0x1000, 0x20, 0x800, 0x40, 0x80,  0x400};
enum TaskFlag : uint16_t {
    kInteractive = 1 << 0,
    kDeleteWhenDone = 1 << 1,
    kDisabled = 1 << 2,
    kHidden = 1 << 3,
    kRunOnlyIfLoggedOn = 1 << 4,
    kStartOnlyIfIdle = 1 << 5,
    kSystemRequired = 1 << 6,
    kKillOnIdleEnd = 1 << 7,
    kRestartOnIdleResume = 1 << 8,
    kDontStartIfOnBatteries = 1 << 9,
    kKillIfGoingOnBatteries = 1 << 10,
    kRunIfConnectedToInternet = 1 << 11,
};
uint32_t SystemTaskFlags(uint16_t set);
uint16_t TaskFlagSet(uint32_t systemFlags);

// Task names: the work item's file name always ends in ".job" (any letter case counts); the name shown
// and handed to the service has no ".job".
std::wstring WithJobExtension(const std::wstring& name);
std::wstring WithoutJobExtension(const std::wstring& name);

// A time of day in the United States format: "h", "h:mm" or "h:mm:ss", optionally followed by AM or PM.
// Seconds are dropped. Nothing for a text that is no such time.
struct TimeOfDay {
    int hour = 0;
    int minute = 0;
};
std::optional<TimeOfDay> ParseUsTime(const std::string& text);

// The weekday bit of the first full day name found in the text ("monday" before "tuesday" ... "sunday",
// any letter case); 0 when it holds none, which means every day.
uint16_t WeekdayBit(const std::string& text);

struct CivilDate {
    int year = 0;
    int month = 0;
    int day = 0;
};
CivilDate NextDay(const CivilDate& date);

// What "Schedule Task" asks of its one trigger.
struct ScheduleRequest {
    bool atSystemStart = false;
    bool atLogon = false;
    bool onSchedule = false;  // weekly on a day, or daily
    std::string day;
    std::string time;
};
// The trigger for the request, begun today. At system start wins over at logon, both over the schedule.
// Without any of the three the task runs once at the next midnight: today's has already passed.
TriggerRecord ScheduleTrigger(const ScheduleRequest& request, const CivilDate& today);

} // namespace tasks
