/*
 * Packs and unpacks the trigger record byte by byte, maps the task flag set to system flags and
 * back, and turns schedule texts into a finished record. ScheduleTrigger is where the parsing
 * helpers meet: it takes the start from ParseUsTime and the day from WeekdayBit, then fills the
 * type, its data and the begin date. TriggerFromBytes and TriggerBytes share one table of offsets,
 * so a changed offset moves the field in both directions. No function keeps state between calls.
 */
#include "services/task_trigger.h"

#include <cctype>
#include <cstring>

namespace tasks {

namespace {

// Byte offsets of the record's fields.
constexpr size_t kSizeAt = 0, kReserved1At = 2, kBeginAt = 4, kEndAt = 10, kStartAt = 16, kDurationAt = 20,
                 kIntervalAt = 24, kFlagsAt = 28, kTypeAt = 32, kTypeDataAt = 36, kReserved2At = 44,
                 kRandomAt = 46;

// Low byte first whatever the host's byte order, with no alignment needed: the bytes 30 00 (hex)
// give 48.
uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// The high word is widened to 32 bits before the shift; as a promoted int, 0x8000 and above would
// run into the sign bit.
uint32_t Dword(const uint8_t* p) {
    return static_cast<uint32_t>(Word(p)) | (static_cast<uint32_t>(Word(p + 2)) << 16);
}
void PutWord(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void PutDword(uint8_t* p, uint32_t v) {
    PutWord(p, static_cast<uint16_t>(v));
    PutWord(p + 2, static_cast<uint16_t>(v >> 16));
}

// The cast to unsigned char matters: tolower is undefined for the negative values a plain char may
// hold.
std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Century years count only when divisible by 400: 2000 is a leap year, 1900 is not.
bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// A month outside 1 to 12 answers 31, which keeps the table index in bounds.
int DaysInMonth(int year, int month) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 31;
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Up to two digits at pos; -1 when there is none.
int ReadTwoDigits(const std::string& text, size_t& pos) {
    // Starting from -1 keeps "no digit here" apart from a real 0.
    int value = -1;
    // Stops after two digits and leaves pos on the third: in "123" it reads 12, and ParseUsTime
    // then rejects the leftover "3".
    for (int n = 0; n < 2 && pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])); ++n, ++pos)
        value = (value < 0 ? 0 : value * 10) + (text[pos] - '0');
    return value;
}

void SkipBlanks(const std::string& text, size_t& pos) {
    while (pos < text.size() && text[pos] == ' ') ++pos;
}

} // namespace

// Bytes beyond the 48th are ignored, and the stored size field is copied without being compared
// with size.
std::optional<TriggerRecord> TriggerFromBytes(const uint8_t* data, size_t size) {
    if (size < kTriggerRecordSize) return std::nullopt;
    TriggerRecord r;
    r.size = Word(data + kSizeAt);
    r.reserved1 = Word(data + kReserved1At);
    r.beginYear = Word(data + kBeginAt);
    r.beginMonth = Word(data + kBeginAt + 2);
    r.beginDay = Word(data + kBeginAt + 4);
    r.endYear = Word(data + kEndAt);
    r.endMonth = Word(data + kEndAt + 2);
    r.endDay = Word(data + kEndAt + 4);
    r.startHour = Word(data + kStartAt);
    r.startMinute = Word(data + kStartAt + 2);
    r.minutesDuration = Dword(data + kDurationAt);
    r.minutesInterval = Dword(data + kIntervalAt);
    r.flags = Dword(data + kFlagsAt);
    r.type = Dword(data + kTypeAt);
    std::memcpy(r.typeData.data(), data + kTypeDataAt, r.typeData.size());
    r.reserved2 = Word(data + kReserved2At);
    r.randomMinutesInterval = Word(data + kRandomAt);
    return r;
}

// The fields cover all 48 bytes, so a record read by TriggerFromBytes comes back byte for byte,
// reserved words included.
std::array<uint8_t, kTriggerRecordSize> TriggerBytes(const TriggerRecord& r) {
    std::array<uint8_t, kTriggerRecordSize> out = {};
    uint8_t* p = out.data();
    PutWord(p + kSizeAt, r.size);
    PutWord(p + kReserved1At, r.reserved1);
    PutWord(p + kBeginAt, r.beginYear);
    PutWord(p + kBeginAt + 2, r.beginMonth);
    PutWord(p + kBeginAt + 4, r.beginDay);
    PutWord(p + kEndAt, r.endYear);
    PutWord(p + kEndAt + 2, r.endMonth);
    PutWord(p + kEndAt + 4, r.endDay);
    PutWord(p + kStartAt, r.startHour);
    PutWord(p + kStartAt + 2, r.startMinute);
    PutDword(p + kDurationAt, r.minutesDuration);
    PutDword(p + kIntervalAt, r.minutesInterval);
    PutDword(p + kFlagsAt, r.flags);
    PutDword(p + kTypeAt, r.type);
    std::memcpy(p + kTypeDataAt, r.typeData.data(), r.typeData.size());
    PutWord(p + kReserved2At, r.reserved2);
    PutWord(p + kRandomAt, r.randomMinutesInterval);
    return out;
}

// Only the low byte of type is kept: a field of 0x0102 set to type 1 becomes 0x0101.
void SetTriggerType(TriggerRecord& record, int type) {
    record.type = (record.type & ~0xFFu) | static_cast<uint8_t>(type);
}

// Weeks go into bytes 0 and 1, the day bits into bytes 2 and 3, the rest stays zero: one week on
// Wednesday (0x08) is 01 00 08 00 and four zero bytes.
std::array<uint8_t, 8> WeeklyTypeData(uint16_t weeks, uint16_t dayBits) {
    std::array<uint8_t, 8> data = {};
    PutWord(data.data(), weeks);
    PutWord(data.data() + 2, dayBits);
    return data;
}

std::array<uint8_t, 8> DailyTypeData(uint16_t days) {
    std::array<uint8_t, 8> data = {};
    PutWord(data.data(), days);
    return data;
}

// Bits 12 to 15 of the set have no table entry and are ignored. Bit 3, for example, becomes 0x200.
uint32_t SystemTaskFlags(uint16_t set) {
    uint32_t flags = 0;
    for (int i = 0; i < kTaskFlagCount; ++i)
        if (set & (1u << i)) flags |= kTaskFlagBits[i];
    return flags;
}

// System flags outside the table are dropped, so a trip through the set and back loses them.
// 0x2000 sits at index 4 and gives 0x10.
uint16_t TaskFlagSet(uint32_t systemFlags) {
    uint16_t set = 0;
    for (int i = 0; i < kTaskFlagCount; ++i)
        if (systemFlags & kTaskFlagBits[i]) set = static_cast<uint16_t>(set | (1u << i));
    return set;
}

std::wstring WithJobExtension(const std::wstring& name) {
    return WithoutJobExtension(name) == name ? name + L".job" : name;
}

// Removes one extension at most: "a.job.job" becomes "a.job", and the bare name ".job" becomes
// empty. WithJobExtension relies on an unchanged result to tell that the extension is absent.
std::wstring WithoutJobExtension(const std::wstring& name) {
    if (name.size() < 4) return name;
    const std::wstring tail = name.substr(name.size() - 4);
    const bool isJob = tail[0] == L'.' && (tail[1] == L'j' || tail[1] == L'J') && (tail[2] == L'o' || tail[2] == L'O') &&
                       (tail[3] == L'b' || tail[3] == L'B');
    return isJob ? name.substr(0, name.size() - 4) : name;
}

// "9:30 PM" gives hour 9, minute 30 and marker "pm", hence 21:30. Whatever follows the numbers
// must be exactly the marker or nothing.
std::optional<TimeOfDay> ParseUsTime(const std::string& text) {
    size_t pos = 0;
    SkipBlanks(text, pos);
    int hour = ReadTwoDigits(text, pos);
    if (hour < 0) return std::nullopt;
    int minute = 0;
    // At most two colon parts are read; a third colon is left over and fails the marker test.
    // Seconds are held to 0 to 59 before they are dropped.
    for (int part = 0; part < 2 && pos < text.size() && text[pos] == ':'; ++part) {
        ++pos;
        const int value = ReadTwoDigits(text, pos);
        if (value < 0 || value > 59) return std::nullopt;
        if (part == 0) minute = value;
    }
    SkipBlanks(text, pos);
    const std::string marker = Lower(text.substr(pos));
    if (marker == "am" || marker == "pm") {
        if (hour < 1 || hour > 12) return std::nullopt;
        // The remainder turns 12 into 0 before the afternoon is added: 12 AM is 0, 12 PM is 12, 9
        // PM is 21.
        hour = hour % 12 + (marker == "pm" ? 12 : 0);
    } else if (!marker.empty() || hour > 23) {
        return std::nullopt;
    }
    return TimeOfDay{hour, minute};
}

uint16_t WeekdayBit(const std::string& text) {
    struct Day {
        const char* name;
        uint16_t bit;
    };
    // Table order decides, not the position in the text: "Sunday or Monday" gives Monday's 0x02.
    static const Day kDays[] = {{"monday", 0x02},   {"tuesday", 0x04},  {"wednesday", 0x08}, {"thursday", 0x10},
                                {"friday", 0x20},   {"saturday", 0x40}, {"sunday", 0x01}};
    const std::string lower = Lower(text);
    for (const Day& day : kDays)
        if (lower.find(day.name) != std::string::npos) return day.bit;
    return 0;
}

// Carries only as far as needed: 2024-02-28 becomes 2024-02-29, and 2023-12-31 becomes 2024-01-01.
CivilDate NextDay(const CivilDate& date) {
    CivilDate next = date;
    if (++next.day <= DaysInMonth(next.year, next.month)) return next;
    next.day = 1;
    if (++next.month <= 12) return next;
    next.month = 1;
    ++next.year;
    return next;
}

// On schedule with "Wednesday" and "9:30 PM", the record starts at 21:30, is weekly, and holds
// week 1 with day bits 0x08.
TriggerRecord ScheduleTrigger(const ScheduleRequest& request, const CivilDate& today) {
    TriggerRecord record;
    SetTriggerType(record, kTriggerOnce);
    CivilDate begin = today;
    bool once = true;
    if (request.onSchedule) {
        // A time that cannot be read falls back to the default TimeOfDay, 00:00.
        const TimeOfDay start = ParseUsTime(request.time).value_or(TimeOfDay{});
        record.startHour = static_cast<uint16_t>(start.hour);
        record.startMinute = static_cast<uint16_t>(start.minute);
        const uint16_t day = WeekdayBit(request.day);
        SetTriggerType(record, day ? kTriggerWeekly : kTriggerDaily);
        record.typeData = day ? WeeklyTypeData(1, day) : DailyTypeData(1);
        once = false;
    }
    // These two lines overwrite the type in turn, so their order sets the precedence. A start time
    // and type data from the schedule stay in the record.
    if (request.atLogon) SetTriggerType(record, kTriggerAtLogon), once = false;
    if (request.atSystemStart) SetTriggerType(record, kTriggerAtSystemStart), once = false;
    // On this path the start time is still 00:00, hence the move to the following day.
    if (once) begin = NextDay(today);
    record.beginYear = static_cast<uint16_t>(begin.year);
    record.beginMonth = static_cast<uint16_t>(begin.month);
    record.beginDay = static_cast<uint16_t>(begin.day);
    return record;
}

} // namespace tasks
