/*
 * Keeps a calendar date and time of day in plain 16-bit fields. It converts them to and from the
 * pickers' floating-point day count, Unix seconds, text and a fixed binary file form. Day counts
 * pass through two integer conversions between a civil date and days since 1 January 1970, with
 * the 30 December 1899 epoch then added or subtracted. SetDate and the conversions to a date-time
 * first run ValidateDate or ValidateTime, which replace an out-of-range field with a default
 * rather than reject it. The Read methods store nothing until the whole form has been read.
 */
#include "core/TNTime.h"

#include "core/TNCommon.h"
#include "core/TNFile.h"
#include "core/TNString.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Scales the time-of-day fraction: 0.5 of a day is 43,200,000 ms, which is 12:00.
constexpr std::int64_t kMsPerDay = 86'400'000;
constexpr std::int64_t kMsPerSecond = 1000;

// 1900 is divisible by 100 but not by 400, so it is not a leap year; 2000 is.
bool IsLeapYear(unsigned year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1-12 because it indexes kDays, which is why ValidateDate corrects the month
// before calling this.
int DaysInMonth(unsigned month, unsigned year) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days since 1 January 1970 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
constexpr std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March so the leap day falls at the end of a counted year; January and
    // February belong to the year before.
    y -= m <= 2;
    // Rounds the era toward minus infinity for negative years, so the year of the era stays 0-399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the year counted from 1 March: March 1 gives (0 + 2) / 5 + 0 = 0, and April 1 gives
    // (153 + 2) / 5 + 0 = 31.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct CivilDate {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

// Reverses DaysFromCivil. It shifts the count to the same era origin, splits it into era and day
// of era, and recovers the March-based year, day of year, month and day.
CivilDate CivilFromDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned day = doy - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    // January and February were counted inside the March-based year that started the year before,
    // so they add one to the year.
    return {static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2), month, day};
}

// The framework's date-time counts days from 30 December 1899.
constexpr std::int64_t kEpochDays = DaysFromCivil(1899, 12, 30);
// The days it can hold: 1 January 0001 to 31 December 9999.
constexpr std::int64_t kFirstDay = DaysFromCivil(1, 1, 1);
constexpr std::int64_t kLastDay = DaysFromCivil(9999, 12, 31);

// The whole part is the day; the fraction, taken without sign, is the time of day (so -1.25
// is 29 December 1899, 6:00).
std::int64_t DayOf(double dateTime) {
    return static_cast<std::int64_t>(std::trunc(dateTime)) + kEpochDays;
}

// Rejects NaN, infinities and any value whose day falls outside years 1-9999, so a converted year
// always fits the 16-bit field.
bool IsValidDateTime(double dateTime) {
    constexpr double kFarBeyond = 1e9; // keeps the conversion to an integer defined
    if (!std::isfinite(dateTime) || std::fabs(dateTime) > kFarBeyond)
        return false;
    const std::int64_t day = DayOf(dateTime);
    return day >= kFirstDay && day <= kLastDay;
}

std::int64_t MsOfDay(double dateTime) {
    // Taking the fraction without sign makes 1.25 and -1.25 both a quarter day, 6:00.
    const double fraction = std::fabs(dateTime - std::trunc(dateTime));
    const auto ms = static_cast<std::int64_t>(std::llround(fraction * kMsPerDay));
    // Rounding can reach a whole day; a fraction of 0.999999999999 gives 86,400,000. That is
    // clamped to 86,399,999, so the hour never becomes 24.
    return ms < kMsPerDay ? ms : kMsPerDay - 1;
}

// A value outside 0-65535 cannot be stored and becomes 0, which the validation then replaces.
std::uint16_t Narrow(int value) {
    return value >= 0 && value <= 0xFFFF ? static_cast<std::uint16_t>(value) : 0;
}

// The characters text[first .. first + count - 1].
std::string Slice(const char* text, int first, int count) {
    // The caller keeps first + count within the text; no terminator is looked for.
    return std::string(text + first, static_cast<std::size_t>(count));
}

// A field of the ctime text, read with the signed digit reader (leading spaces are skipped).
std::uint16_t FieldAt(const char* text, int first, int count) {
    return static_cast<std::uint16_t>(TNCommon::ParseInt(Slice(text, first, count).c_str()));
}

// Indexed by tm_wday, where 0 is Sunday.
constexpr const char* kWeekdays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
// Shared by the ctime text and MonthFromName, so the names written are exactly the names read
// back.
constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The 24-character text of ctime(), with English names whatever the process's locale is.
std::string CtimeText(const std::tm& t) {
    char text[64];
    // The fixed layout places the weekday at 0-2, the month at 4-6, the day right-aligned in 7-9
    // (a day of 5 prints as two spaces and 5), the time at 11-18 and the year from 20. These are
    // the offsets SetFromUnixTime reads. The modulo keeps both table indexes in range.
    std::snprintf(text, sizeof text, "%.3s %.3s%3d %.2d:%.2d:%.2d %d", kWeekdays[t.tm_wday % 7],
                  kMonths[t.tm_mon % 12], t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                  1900 + t.tm_year);
    return text;
}

// Compares only the first three characters and counts Monday as 1 through Sunday as 7; an unknown
// name gives 0.
int WeekdayFromName(const char* name) {
    static constexpr const char* kMondayFirst[7] = {"Mon", "Tue", "Wed", "Thu",
                                                    "Fri", "Sat", "Sun"};
    for (int i = 0; i < 7; ++i) {
        if (std::strncmp(name, kMondayFirst[i], 3) == 0)
            return i + 1;
    }
    return 0;
}

} // namespace

// Year and month are corrected before the day because the day limit depends on both. For example,
// 29 February 1900 becomes 1 February 1900, since that February has 28 days.
int TNTime::ValidateDate() {
    if (year == 0 || year > 9999)
        year = 1980;
    if (month == 0 || month > 12)
        month = 1;
    const int days = DaysInMonth(month, year);
    if (day == 0 || day > days)
        day = 1;
    return days;
}

// An hour of 24 or more becomes 12, and minutes or seconds of 60 or more become 0; milliseconds
// are not checked.
void TNTime::ValidateTime() {
    if (hour > 23)
        hour = 12;
    if (minute > 59)
        minute = 0;
    if (second > 59)
        second = 0;
}

void TNTime::SetDate(int newDay, int newMonth, int newYear) {
    // A value such as 70,000 narrows to 0, and ValidateDate then turns a zero month into 1 and a
    // zero year into 1980.
    day = Narrow(newDay);
    month = Narrow(newMonth);
    year = Narrow(newYear);
    ValidateDate();
}

bool TNTime::ParseIsoDate(const char* text) {
    // Only the length is checked. The separators at positions 4 and 7 are not, and any
    // ten-character text returns true, with its fields corrected by SetDate.
    if (text == nullptr || std::strlen(text) != 10)
        return false;
    const auto part = [text](int first, int count) {
        return static_cast<int>(TNCommon::ParseDigits(Slice(text, first, count).c_str()));
    };
    SetDate(part(8, 2), part(5, 2), part(0, 4));
    return true;
}

void TNTime::SetDateFromDateTime(double dateTime) {
    // A value the framework could not decode leaves the date as it was.
    if (!IsValidDateTime(dateTime))
        return;
    const CivilDate date = CivilFromDays(DayOf(dateTime));
    day = static_cast<std::uint16_t>(date.day);
    month = static_cast<std::uint16_t>(date.month);
    year = static_cast<std::uint16_t>(date.year);
}

void TNTime::SetTimeFromDateTime(double dateTime) {
    if (!IsValidDateTime(dateTime))
        return;
    // 0.75 of a day is 64,800,000 ms, which splits into 18 hours, 0 minutes, 0 seconds and 0
    // milliseconds.
    const std::int64_t ms = MsOfDay(dateTime);
    hour = static_cast<std::uint16_t>(ms / 3'600'000);
    minute = static_cast<std::uint16_t>(ms / 60'000 % 60);
    second = static_cast<std::uint16_t>(ms / kMsPerSecond % 60);
    millisecond = static_cast<std::uint16_t>(ms % kMsPerSecond);
}

void TNTime::SetFromDateTime(double dateTime) {
    // Each half checks validity itself, so an invalid value changes neither the date nor the time.
    SetDateFromDateTime(dateTime);
    SetTimeFromDateTime(dateTime);
}

double TNTime::DateToDateTime() {
    // The fields are validated in place, so they may change. 31 December 1899 gives 1 and 1
    // January 1900 gives 2.
    ValidateDate();
    return static_cast<double>(DaysFromCivil(year, month, day) - kEpochDays);
}

double TNTime::TimeToDateTime(bool withSeconds, bool withMilliseconds) {
    // Validates hour, minute and second in place. 18:00 gives 64,800,000 / 86,400,000 = 0.75.
    // Without withSeconds the seconds are dropped, not rounded.
    ValidateTime();
    std::int64_t ms = (hour * 60 + minute) * 60 * kMsPerSecond;
    if (withSeconds)
        ms += second * kMsPerSecond;
    // Milliseconds are never normalised; one beyond 999 is not a time of day and counts as 0.
    if (withMilliseconds && millisecond < kMsPerSecond)
        ms += millisecond;
    return static_cast<double>(ms) / static_cast<double>(kMsPerDay);
}

void TNTime::SetFromUnixTime(std::time_t seconds) {
    // Stored before the conversion, so when localtime_r fails unixTime changes and no other field
    // does.
    unixTime = static_cast<std::uint32_t>(seconds);
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr)
        return;
    // The fields are read back from the ctime-style text at fixed offsets, not from the tm
    // structure directly.
    const std::string text = CtimeText(local);
    const char* c = text.c_str();

    std::memcpy(weekdayName, c, 3);
    // Two zeros after the three letters keep the name terminated.
    weekdayName[3] = weekdayName[4] = '\0';
    weekday = WeekdayFromName(c);
    month = static_cast<std::uint16_t>(MonthFromName(Slice(c, 4, 3).c_str()));
    day = FieldAt(c, 8, 2);
    year = FieldAt(c, 20, 4);
    hour = FieldAt(c, 11, 2);
    minute = FieldAt(c, 14, 2);
    second = FieldAt(c, 17, 2);
    // 14:07 gives 1407.
    hhmm = static_cast<std::uint32_t>(hour) * 100 + minute;
    // Seconds carry no milliseconds, so any earlier value is cleared.
    millisecond = 0;
}

void TNTime::SetNow() {
    SetFromUnixTime(std::time(nullptr));
}

void TNTime::CopyFrom(const TNTime& other) {
    // hhmm, weekdayName, weekday and unixTime keep their own values.
    day = other.day;
    month = other.month;
    year = other.year;
    hour = other.hour;
    minute = other.minute;
    second = other.second;
    millisecond = other.millisecond;
}

// Fields are compared from year down to second; the result is the field's position plus one. A
// later month in the same year returns +2. Milliseconds are ignored.
int TNTime::Compare(const TNTime& other) const {
    const std::uint16_t mine[6] = {year, month, day, hour, minute, second};
    const std::uint16_t theirs[6] = {other.year, other.month,  other.day,
                                     other.hour, other.minute, other.second};
    for (int k = 0; k < 6; ++k) {
        if (mine[k] != theirs[k])
            return mine[k] > theirs[k] ? k + 1 : -(k + 1);
    }
    return 0;
}

TNTime::OrderKey TNTime::Key() const {
    // Each field sits in its own 16-bit slot, so a larger year in the top bits outranks every
    // lower field, matching Compare's order.
    const auto wide = [](std::uint16_t field, int shift) { return std::uint64_t{field} << shift; };
    return {wide(year, 48) | wide(month, 32) | wide(day, 16) | hour,
            (std::uint32_t{minute} << 16) | second};
}

// Fields are printed as stored, without validation; day 5, month 3 prints as 05.03.
void TNTime::FormatCzech(TNString& output) const {
    char text[64];
    std::snprintf(text, sizeof text, "%02u.%02u.%04u %02u:%02u:%02u", unsigned{day},
                  unsigned{month}, unsigned{year}, unsigned{hour}, unsigned{minute},
                  unsigned{second});
    output.Assign(text);
}

void TNTime::FormatIsoDate(TNString& output) const {
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u", unsigned{year}, unsigned{month},
                  unsigned{day});
    output.Assign(text);
}

// Case-sensitive exact match on the three-letter English names: "Mar" gives 3, while "mar" or
// "March" give -1.
int TNTime::MonthFromName(const char* name) {
    if (name == nullptr)
        return -1;
    for (int i = 0; i < 12; ++i) {
        if (std::strcmp(name, kMonths[i]) == 0)
            return i + 1;
    }
    return -1;
}

bool TNTime::WriteDate(TNFile& file) const {
    // The form is day and month in one byte each, then the year in two bytes. ReadDate reads the
    // same order, so the two must change together.
    TNCommon::WriteUInt(day, 1, file);
    TNCommon::WriteUInt(month, 1, file);
    TNCommon::WriteUInt(year, 2, file);
    return file.ok();
}

bool TNTime::WriteTime(TNFile& file, bool withSeconds, bool withMilliseconds) const {
    TNCommon::WriteUInt(hour, 1, file);
    TNCommon::WriteUInt(minute, 1, file);
    // The optional parts carry no marker in the form, so the reader must pass the same flags.
    if (withSeconds)
        TNCommon::WriteUInt(second, 1, file);
    if (withMilliseconds)
        TNCommon::WriteUInt(millisecond, 2, file);
    return file.ok();
}

bool TNTime::WriteDateTime(TNFile& file, bool withSeconds, bool withMilliseconds) const {
    // A failed date write skips the time write.
    return WriteDate(file) && WriteTime(file, withSeconds, withMilliseconds);
}

// The reads store nothing unless every byte of the form was there.
bool TNTime::ReadDate(TNFile& file) {
    const auto newDay = TNCommon::ReadUInt(1, file);
    const auto newMonth = TNCommon::ReadUInt(1, file);
    const auto newYear = TNCommon::ReadUInt(2, file);
    if (!file.ok())
        return false;
    day = static_cast<std::uint16_t>(newDay);
    month = static_cast<std::uint16_t>(newMonth);
    year = static_cast<std::uint16_t>(newYear);
    return true;
}

bool TNTime::ReadTime(TNFile& file, bool withSeconds, bool withMilliseconds) {
    const auto newHour = TNCommon::ReadUInt(1, file);
    const auto newMinute = TNCommon::ReadUInt(1, file);
    // A part absent from the form keeps the current value.
    const auto newSecond = withSeconds ? TNCommon::ReadUInt(1, file) : second;
    const auto newMillisecond = withMilliseconds ? TNCommon::ReadUInt(2, file) : millisecond;
    if (!file.ok())
        return false;
    hour = static_cast<std::uint16_t>(newHour);
    minute = static_cast<std::uint16_t>(newMinute);
    second = static_cast<std::uint16_t>(newSecond);
    millisecond = static_cast<std::uint16_t>(newMillisecond);
    return true;
}

bool TNTime::ReadDateTime(TNFile& file, bool withSeconds, bool withMilliseconds) {
    // Works on a copy so that a failure in the time part also leaves the date untouched. CopyFrom
    // then takes only the seven calendar fields.
    TNTime copy = *this;
    if (!copy.ReadDate(file) || !copy.ReadTime(file, withSeconds, withMilliseconds))
        return false;
    CopyFrom(copy);
    return true;
}
