// The scheduled task's parts that need no service: the trigger record's layout, the flag set, task names,
// and the trigger a script's English texts ask for.
#include "services/task_trigger.h"

#include <windows.h>

#include <mstask.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

namespace {

using namespace tasks;

// Fills a record with a different value in nearly each field, turns it into bytes and lays those
// over the SDK's own TASK_TRIGGER. A field that is shifted or has the wrong width then shows up as
// a wrong value on the system's side.
TEST(TriggerRecord, HasTheSystemsLayout) {
    // Eight 16-bit words come before wStartHour (size, reserved, three for the begin date, three
    // for the end date), so its offset is 8 * 2 = 16. If the SDK struct were packed differently,
    // the comparison below would mean nothing, so the build stops here.
    static_assert(offsetof(TASK_TRIGGER, wStartHour) == 16);
    TriggerRecord record;
    record.beginYear = 2027;
    record.beginMonth = 3;
    record.beginDay = 14;
    record.startHour = 21;
    record.startMinute = 30;
    // Four different bytes, so that swapped bytes or words cannot pass unnoticed.
    record.minutesInterval = 0x11223344;
    record.flags = 4;
    SetTriggerType(record, kTriggerWeekly);
    // The first word is the interval in weeks, the second the day bits. Sunday is 0x01, so Monday
    // is 0x02.
    record.typeData = WeeklyTypeData(1, 0x02);
    record.randomMinutesInterval = 7;

    const auto bytes = TriggerBytes(record);
    TASK_TRIGGER system;
    // The copy reads sizeof(TASK_TRIGGER) bytes, so TriggerBytes has to yield at least that many.
    // Copying also avoids the alignment questions a pointer cast would raise.
    std::memcpy(&system, bytes.data(), sizeof system);
    EXPECT_EQ(system.cbTriggerSize, 48);
    EXPECT_EQ(system.wBeginYear, 2027);
    EXPECT_EQ(system.wBeginMonth, 3);
    EXPECT_EQ(system.wBeginDay, 14);
    EXPECT_EQ(system.wStartHour, 21);
    EXPECT_EQ(system.wStartMinute, 30);
    EXPECT_EQ(system.MinutesInterval, 0x11223344u);
    EXPECT_EQ(system.rgFlags, 4u);
    EXPECT_EQ(system.TriggerType, TASK_TIME_TRIGGER_WEEKLY);
    EXPECT_EQ(system.Type.Weekly.WeeksInterval, 1);
    EXPECT_EQ(system.Type.Weekly.rgfDaysOfTheWeek, TASK_MONDAY);
    EXPECT_EQ(system.wRandomMinutesInterval, 7);

    const std::optional<TriggerRecord> back = TriggerFromBytes(bytes.data(), bytes.size());
    ASSERT_TRUE(back);
    // Comparing the bytes and not single fields also covers the parts not set above, such as the
    // end date.
    EXPECT_EQ(TriggerBytes(*back), bytes);
    // One byte less than the 48 of a full record is refused, not read as a partial trigger.
    EXPECT_FALSE(TriggerFromBytes(bytes.data(), 47));
}

TEST(TriggerRecord, TypeIsWrittenAsOneByte) {
    TriggerRecord record;
    // The upper three bytes hold a pattern because only the low byte may change: 0xAABBCC00
    // becomes 0xAABBCC07. Code that assigned the whole 32-bit field would lose 0xAABBCC.
    record.type = 0xAABBCC00;
    SetTriggerType(record, kTriggerAtLogon);
    EXPECT_EQ(record.type, 0xAABBCC07u);
}

TEST(TaskFlags, SetElementsMapToTheSystemsBits) {
    // The position in this table is the element's number in the set, the value is the system's
    // bit. Element 3, for example, is 1 << 3 = 8 in the set and 0x200 for the system, so the order
    // of the entries matters. A new flag needs an entry here, or the loop runs past the table.
    const uint32_t bits[] = {0x1, 0x2, 0x4, 0x200, 0x2000, 0x10, 0x1000, 0x20, 0x800, 0x40, 0x80, 0x400};
    for (int i = 0; i < kTaskFlagCount; ++i) {
        EXPECT_EQ(SystemTaskFlags(static_cast<uint16_t>(1 << i)), bits[i]) << i;
        EXPECT_EQ(TaskFlagSet(bits[i]), 1 << i) << i;
    }
    EXPECT_EQ(SystemTaskFlags(kDontStartIfOnBatteries | kKillIfGoingOnBatteries), 0xC0u);
    // 0x2401 is 0x2000 + 0x400 + 0x1, which are elements 4, 11 and 0. The bit 0x100000 has no
    // element and is dropped without an error.
    EXPECT_EQ(TaskFlagSet(0x2401 | 0x100000), kInteractive | kRunOnlyIfLoggedOn | kRunIfConnectedToInternet);
}

// The extension is compared without regard to case, and a name that already has it keeps its
// spelling. Only a complete ".job" at the end counts: "a.jobs" gets a second ending, and "job"
// without the dot is left whole.
TEST(TaskNames, JobExtensionIsAddedOnceAndDroppedForDisplay) {
    EXPECT_EQ(WithJobExtension(L"Backup"), L"Backup.job");
    EXPECT_EQ(WithJobExtension(L"Backup.job"), L"Backup.job");
    EXPECT_EQ(WithJobExtension(L"backup.JOB"), L"backup.JOB");
    EXPECT_EQ(WithJobExtension(L"a.jobs"), L"a.jobs.job");
    EXPECT_EQ(WithoutJobExtension(L"Backup.Job"), L"Backup");
    EXPECT_EQ(WithoutJobExtension(L"job"), L"job");
    EXPECT_EQ(WithoutJobExtension(L".job"), L"");
}

TEST(UsTime, ReadsTheUnitedStatesFormat) {
    struct Case {
        const char* text;
        int hour, minute;  // -1: not a time
    };
    // With AM or PM the hour has to lie in 1 to 12, and 12 AM is hour 0; without them the 24-hour
    // clock applies up to 23. Seconds are accepted but not kept, a lone hour means minute 0, and
    // text left over after the time makes the whole string invalid.
    const Case cases[] = {
        {"9:30 PM", 21, 30}, {"9:30 pm", 21, 30}, {"12:00 AM", 0, 0},   {"12:15 PM", 12, 15},
        {"1:05:59 AM", 1, 5}, {"21:30", 21, 30},   {"7", 7, 0},          {"  6:45AM", 6, 45},
        {"13:00 PM", -1, 0}, {"0:10 AM", -1, 0},  {"24:00", -1, 0},     {"9:60", -1, 0},
        {"noon", -1, 0},     {"", -1, 0},         {"9:30 PM later", -1, 0}, {"9:", -1, 0},
    };
    for (const Case& c : cases) {
        const std::optional<TimeOfDay> time = ParseUsTime(c.text);
        if (c.hour < 0) {
            EXPECT_FALSE(time) << c.text;
            // No time was expected, so there is nothing to dereference below.
            continue;
        }
        // ASSERT leaves the test here, since reading an empty optional is undefined.
        ASSERT_TRUE(time) << c.text;
        EXPECT_EQ(time->hour, c.hour) << c.text;
        EXPECT_EQ(time->minute, c.minute) << c.text;
    }
}

TEST(Weekday, FirstFullNameInFixedOrderWins) {
    // The order of the search decides, not the order in the text: "Sunday and Monday" gives
    // Monday's 0x02 because Monday is tried before Sunday. Short names such as "Sat" do not count
    // and give 0.
    const std::pair<const char*, uint16_t> cases[] = {
        {"Every Monday", 0x02}, {"tuesday", 0x04},   {"WEDNESDAY", 0x08},       {"on Thursday", 0x10},
        {"friday", 0x20},       {"Saturday", 0x40},  {"sunday", 0x01},          {"Sunday and Monday", 0x02},
        {"Sat and Sun", 0},     {"every day", 0},    {"", 0},
    };
    for (const auto& [text, bit] : cases) EXPECT_EQ(WeekdayBit(text), bit) << text;
}

TEST(CivilDates, NextDayRollsOverMonthsYearsAndLeapDays) {
    // 2100 is divisible by 100 but not by 400, so February ends on the 28th; 2000 is divisible by
    // 400 and has a 29th.
    const std::pair<CivilDate, CivilDate> cases[] = {
        {{2026, 12, 17}, {2026, 12, 18}}, {{2026, 4, 30}, {2026, 5, 1}}, {{2026, 12, 31}, {2027, 1, 1}},
        {{2028, 2, 28}, {2028, 2, 29}},   {{2027, 2, 28}, {2027, 3, 1}}, {{2100, 2, 28}, {2100, 3, 1}},
        {{2000, 2, 28}, {2000, 2, 29}},
    };
    for (const auto& [day, next] : cases) {
        const CivilDate got = NextDay(day);
        EXPECT_EQ(got.year, next.year);
        EXPECT_EQ(got.month, next.month);
        EXPECT_EQ(got.day, next.day);
    }
}

TEST(ScheduleTrigger, EnglishTextsGiveTheirTrigger) {
    struct Case {
        const char* name;
        ScheduleRequest request;
        int type;
        int hour, minute;
        uint16_t interval, days;  // type data words
        int beginDay;
    };
    const CivilDate today{2026, 12, 17};
    // The three flags stand for start, logon and schedule, and the first one set decides the type.
    // A schedule is weekly if its text names a weekday and daily if not, so "Sat and Sun" becomes
    // daily. Start and logon triggers still carry the schedule's time and days when its flag is
    // set as well; with no flag set the trigger runs once.
    const Case cases[] = {
        {"weekly", {false, false, true, "Every Monday", "9:30 PM"}, kTriggerWeekly, 21, 30, 1, 0x02, 17},
        {"daily", {false, false, true, "every day", "6:00 AM"}, kTriggerDaily, 6, 0, 1, 0, 17},
        {"short names are daily", {false, false, true, "Sat and Sun", "8:15 PM"}, kTriggerDaily, 20, 15, 1, 0, 17},
        {"unreadable time", {false, false, true, "friday", "soon"}, kTriggerWeekly, 0, 0, 1, 0x20, 17},
        {"logon over schedule", {false, true, true, "friday", "1:00 PM"}, kTriggerAtLogon, 13, 0, 1, 0x20, 17},
        {"start over all", {true, true, true, "friday", "1:00 PM"}, kTriggerAtSystemStart, 13, 0, 1, 0x20, 17},
        {"start alone", {true, false, false, "", ""}, kTriggerAtSystemStart, 0, 0, 0, 0, 17},
        // Today's midnight is over: the one-time trigger starts at the next one.
        {"once", {false, false, false, "monday", "9:30 PM"}, kTriggerOnce, 0, 0, 0, 0, 18},
    };
    for (const Case& c : cases) {
        const TriggerRecord record = ScheduleTrigger(c.request, today);
        EXPECT_EQ(record.size, 48) << c.name;
        EXPECT_EQ(static_cast<int>(record.type), c.type) << c.name;
        EXPECT_EQ(record.startHour, c.hour) << c.name;
        EXPECT_EQ(record.startMinute, c.minute) << c.name;
        // The type data is a byte array with the low byte first. For Friday, typeData[2] is 0x20
        // and typeData[3] is 0, which gives 0x20 again.
        EXPECT_EQ(record.typeData[0] | (record.typeData[1] << 8), c.interval) << c.name;
        EXPECT_EQ(record.typeData[2] | (record.typeData[3] << 8), c.days) << c.name;
        EXPECT_EQ(record.beginYear, 2026) << c.name;
        EXPECT_EQ(record.beginMonth, 12) << c.name;
        EXPECT_EQ(record.beginDay, c.beginDay) << c.name;
    }
}

} // namespace
