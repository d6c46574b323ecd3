/*
 * Exercises TNTime, a calendar value with day, month, year, hour, minute, second and millisecond
 * fields plus the derived weekday, weekdayName, unixTime and hhmm. Values are built with Make and
 * checked through their Czech and ISO text. The tests cover validation that resets each bad field
 * on its own, ISO parsing, field-by-field comparison and its sort key, and filling from Unix time
 * in a chosen TZ. They also cover day counts from 30 December 1899 with the time of day as the
 * fraction, and a byte layout written and read through TNFile. The TimeZone fixture restores TZ
 * after each test, and the TimeFile fixture gives each test its own temporary folder.
 */
#include "core/TNTime.h"
#include "core/TNFile.h"
#include "core/TNString.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Casts each int straight into the uint16_t fields without validation, so a test can build values
// outside the calendar, such as hour 25.
TNTime Make(int day, int month, int year, int hour = 12, int minute = 0, int second = 0,
            int millisecond = 0) {
    TNTime t;
    t.day = static_cast<std::uint16_t>(day);
    t.month = static_cast<std::uint16_t>(month);
    t.year = static_cast<std::uint16_t>(year);
    t.hour = static_cast<std::uint16_t>(hour);
    t.minute = static_cast<std::uint16_t>(minute);
    t.second = static_cast<std::uint16_t>(second);
    t.millisecond = static_cast<std::uint16_t>(millisecond);
    return t;
}

std::string Czech(const TNTime& t) {
    TNString text;
    t.FormatCzech(text);
    return text.str();
}

std::string Iso(const TNTime& t) {
    TNString text;
    t.FormatIsoDate(text);
    return text.str();
}

TEST(TNTime, NewValueIsNoonOfFirstJanuary1980) {
    const TNTime t;
    EXPECT_EQ(Czech(t), "01.01.1980 12:00:00");
    EXPECT_EQ(Iso(t), "1980-01-01");
    EXPECT_EQ(t.millisecond, 0);
    EXPECT_EQ(t.weekday, 0);
    EXPECT_EQ(t.unixTime, 0u);
    EXPECT_EQ(t.hhmm, 0u);
    EXPECT_STREQ(t.weekdayName, "");
}

TEST(TNTime, FormatsPadFields) {
    EXPECT_EQ(Czech(Make(7, 5, 2013, 14, 3, 9)), "07.05.2013 14:03:09");
    EXPECT_EQ(Iso(Make(7, 5, 33)), "0033-05-07");
}

// Each bad field falls back on its own: day to 1, month to 1, year to 1980. So {5, 13, 0} keeps
// the day and gives 1980-01-05, and the valid year range shown is 1 to 9999.
TEST(TNTime, SetDateValidatesEachField) {
    struct Case {
        int day, month, year;
        const char* expected;
    };
    // 65536 + 2013 would truncate to 2013 in a uint16_t, so range checks must happen on the int
    // before narrowing.
    const Case cases[] = {
        {29, 2, 2012, "2012-02-29"}, // leap year
        {29, 2, 2013, "2013-02-01"}, // day beyond the month
        {29, 2, 2000, "2000-02-29"}, // divisible by 400
        {29, 2, 1900, "1900-02-01"}, // divisible by 100 only
        {31, 4, 2013, "2013-04-01"},
        {31, 12, 9999, "9999-12-31"},
        {5, 13, 0, "1980-01-05"},
        {0, 0, 10000, "1980-01-01"},
        {1, 1, 1, "0001-01-01"},
        // Values that do not fit the fields must not wrap into valid ones.
        {1, 1, 65536 + 2013, "1980-01-01"},
        {-1, -1, -1, "1980-01-01"},
    };
    for (const Case& c : cases) {
        TNTime t;
        t.SetDate(c.day, c.month, c.year);
        EXPECT_EQ(Iso(t), c.expected) << c.day << "." << c.month << "." << c.year;
    }
}

// The returned length is that of the month after correction. Month 13 becomes January (31), and
// year 0 becomes 1980, a leap year, so February gives 29.
TEST(TNTime, ValidateDateReturnsTheLengthOfTheCorrectedMonth) {
    struct Case {
        int month, year, days;
    };
    const Case cases[] = {{2, 2012, 29}, {2, 2013, 28},  {2, 2100, 28},  {2, 2000, 29},
                          {4, 2013, 30}, {12, 2013, 31}, {13, 2013, 31}, {2, 0, 29}};
    for (const Case& c : cases) {
        TNTime t = Make(1, c.month, c.year);
        EXPECT_EQ(t.ValidateDate(), c.days) << c.month << "/" << c.year;
    }
}

// Hour 24 becomes 12, and minute 60 and second 60 become 0, matching the default noon.
// Milliseconds are left as they are.
TEST(TNTime, ValidateTimeReplacesEachOutOfRangeField) {
    TNTime t = Make(1, 1, 2000, 24, 60, 60, 1500);
    t.ValidateTime();
    EXPECT_EQ(Czech(t), "01.01.2000 12:00:00");
    EXPECT_EQ(t.millisecond, 1500) << "milliseconds are not normalised";

    TNTime valid = Make(1, 1, 2000, 23, 59, 59);
    valid.ValidateTime();
    EXPECT_EQ(Czech(valid), "01.01.2000 23:59:59");
}

// The text must be exactly ten characters, and only the digit positions are read. On false the
// value keeps its earlier date (Make gives 2000-06-15). A parsed but impossible date returns true
// after validation, so 2012-02-30 becomes 2012-02-01.
TEST(TNTime, ParseIsoDate) {
    struct Case {
        const char* text;
        bool ok;
        const char* expected;
    };
    const Case cases[] = {
        {"2013-05-07", true, "2013-05-07"},
        {"2013/05/07", true, "2013-05-07"}, // separators are not checked
        {"2012-02-30", true, "2012-02-01"},
        {"abcd-ef-gh", true, "1980-01-01"}, // non-digits read as 0, then validated
        {"2013-5-7", false, "2000-06-15"},
        {"2013-05-07 ", false, "2000-06-15"},
        {"", false, "2000-06-15"},
        {nullptr, false, "2000-06-15"},
    };
    for (const Case& c : cases) {
        TNTime t = Make(15, 6, 2000);
        EXPECT_EQ(t.ParseIsoDate(c.text), c.ok) << (c.text ? c.text : "(null)");
        EXPECT_EQ(Iso(t), c.expected) << (c.text ? c.text : "(null)");
    }
}

// The sign gives the direction and the magnitude gives the first differing field: 1 year, 2 month,
// 3 day, 4 hour, 5 minute, 6 second. Base 10:00 against 9:59 on the same day is +4, and
// milliseconds are ignored (999 ms still gives 0).
TEST(TNTime, CompareReportsTheFirstDifferingField) {
    const TNTime base = Make(1, 5, 2013, 10, 0, 0);
    struct Case {
        TNTime other;
        int expected;
    };
    const Case cases[] = {
        {Make(1, 5, 2014, 10, 0, 0), -1},     {Make(1, 5, 2012, 23, 59, 59), 1},
        {Make(1, 6, 2013, 0, 0, 0), -2},      {Make(1, 4, 2013, 10, 0, 0), 2},
        {Make(2, 5, 2013, 9, 0, 0), -3},      {Make(1, 5, 2013, 9, 59, 0), 4},
        {Make(1, 5, 2013, 10, 1, 0), -5},     {Make(1, 5, 2013, 10, 0, 1), -6},
        {Make(1, 5, 2013, 10, 0, 0, 999), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(base.Compare(c.other), c.expected) << Czech(c.other);
        EXPECT_EQ(c.other.Compare(base), -c.expected) << Czech(c.other);
        // The sort key orders as Compare does.
        EXPECT_EQ(base.Key() < c.other.Key(), c.expected < 0) << Czech(c.other);
        EXPECT_EQ(base.Key() == c.other.Key(), c.expected == 0) << Czech(c.other);
    }
    // A damaged file may hold fields past their calendar range; no field spills into the next.
    TNTime wide = base;
    // A second of 0xFFFF must still sort below minute 1, so Key must keep each field's full 16-bit
    // range apart from its neighbours.
    wide.second = 0xFFFF;
    TNTime nextMinute = base;
    nextMinute.minute = 1;
    EXPECT_LT(wide.Key(), nextMinute.Key());
    wide.hour = 0xFFFF;
    TNTime nextDay = base;
    nextDay.day = 2;
    EXPECT_LT(wide.Key(), nextDay.Key());
}

// Only the exact, case-sensitive three-letter English abbreviations map to 1 to 12. Anything else,
// including an empty string or null, gives -1.
TEST(TNTime, MonthFromNameIsExact) {
    const char* names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(TNTime::MonthFromName(names[i]), i + 1) << names[i];
    for (const char* other : {"jan", "JAN", "Ja", "January", "Dec ", "", "Mon"})
        EXPECT_EQ(TNTime::MonthFromName(other), -1) << other;
    EXPECT_EQ(TNTime::MonthFromName(nullptr), -1);
}

// CopyFrom takes the seven calendar fields, millisecond included. It leaves weekday, unixTime and
// hhmm at the target's own defaults.
TEST(TNTime, CopyFromTakesOnlyTheCalendarFields) {
    TNTime source = Make(7, 5, 2013, 14, 3, 9, 250);
    source.weekday = 2;
    source.unixTime = 123;
    source.hhmm = 1403;
    TNTime target;
    target.CopyFrom(source);
    EXPECT_EQ(target.Compare(source), 0);
    EXPECT_EQ(target.millisecond, 250);
    EXPECT_EQ(target.weekday, 0);
    EXPECT_EQ(target.unixTime, 0u);
    EXPECT_EQ(target.hhmm, 0u);
}

// tzset is called after every TZ change so that local-time conversions see the new zone, and
// TearDown puts the saved zone back, or unsets TZ, for later tests.
class TimeZone : public ::testing::Test {
protected:
    void Use(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
    }
    void TearDown() override {
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    // Initialised when the fixture is constructed, so it captures TZ before any call to Use.
    std::optional<std::string> saved_ =
        std::getenv("TZ") ? std::optional<std::string>(std::getenv("TZ")) : std::nullopt;
};

// 1367935389 is 14:03:09 UTC on 7 May 2013, a Tuesday, which gives weekday 2. hhmm is hour * 100 +
// minute, giving 1403, and millisecond is reset to 0.
TEST_F(TimeZone, SetFromUnixTimeFillsEveryFieldFromLocalTime) {
    Use("UTC0");
    TNTime t;
    t.millisecond = 500;
    t.SetFromUnixTime(1367935389);
    EXPECT_EQ(Czech(t), "07.05.2013 14:03:09");
    EXPECT_STREQ(t.weekdayName, "Tue");
    EXPECT_EQ(t.weekday, 2);
    EXPECT_EQ(t.hhmm, 1403u);
    EXPECT_EQ(t.unixTime, 1367935389u);
    EXPECT_EQ(t.millisecond, 0);

    // Central European summer time is two hours ahead.
    Use("CET-1CEST,M3.5.0,M10.5.0/3");
    t.SetFromUnixTime(1367935389);
    EXPECT_EQ(Czech(t), "07.05.2013 16:03:09");
    EXPECT_EQ(t.hhmm, 1603u);
}

TEST_F(TimeZone, SetFromUnixTimeCoversEveryWeekdayAndMonth) {
    Use("UTC0");
    const char* weekdays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    // Monday 5 January 1970 00:00:00, single-digit day.
    const std::time_t monday = 4 * 86400;
    for (int i = 0; i < 7; ++i) {
        TNTime t;
        t.SetFromUnixTime(monday + i * 86400 + 3600 * 9 + 7);
        EXPECT_STREQ(t.weekdayName, weekdays[i]);
        EXPECT_EQ(t.weekday, i + 1);
        const std::string day = (5 + i < 10 ? "0" : "") + std::to_string(5 + i);
        EXPECT_EQ(Czech(t), day + ".01.1970 09:00:07");
        EXPECT_EQ(t.hhmm, 900u);
    }
    // The 15th of every month of 2024 (a leap year), at midnight.
    const std::time_t firstOfYear = 1704067200; // 1 January 2024
    // Day-of-year offsets of each month's first day in a leap year. Adding 14 reaches the 15th, so
    // March is 60 + 14 = 74 days after 1 January 2024.
    const int monthStart[] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335};
    for (int m = 0; m < 12; ++m) {
        TNTime t;
        t.SetFromUnixTime(firstOfYear + (monthStart[m] + 14) * 86400);
        EXPECT_EQ(t.month, m + 1);
        EXPECT_EQ(t.day, 15);
        EXPECT_EQ(t.year, 2024);
        EXPECT_EQ(t.hhmm, 0u);
    }
}

// unixTime must lie between two std::time samples taken around the call, and a non-zero weekday
// shows the derived fields were filled too.
TEST(TNTime, SetNowTakesTheCurrentTime) {
    const std::time_t before = std::time(nullptr);
    TNTime t;
    t.SetNow();
    const std::time_t after = std::time(nullptr);
    EXPECT_GE(t.unixTime, static_cast<std::uint32_t>(before));
    EXPECT_LE(t.unixTime, static_cast<std::uint32_t>(after));
    EXPECT_NE(t.weekday, 0);
    EXPECT_GE(t.year, 2024);
}

// Counts whole days since 30 December 1899, so 1 January 1900 is 2. 1900 has no 29 February, so 1
// March 1900 is 61, and years 1 to 9999 span -693593 to 2958465.
TEST(TNTime, DateTimeCountsDaysFrom30December1899) {
    struct Case {
        int day, month, year;
        double value;
    };
    const Case cases[] = {{30, 12, 1899, 0},  {31, 12, 1899, 1},       {1, 1, 1900, 2},
                          {29, 12, 1899, -1}, {1, 3, 1900, 61},        {7, 5, 2013, 41401},
                          {1, 1, 1, -693593}, {31, 12, 9999, 2958465}, {29, 2, 2000, 36585}};
    for (const Case& c : cases) {
        TNTime t;
        t.SetDate(c.day, c.month, c.year);
        EXPECT_EQ(t.DateToDateTime(), c.value) << Iso(t);

        TNTime back = Make(2, 2, 2002, 1, 2, 3);
        // Before the epoch the time of day is counted away from zero: -1.75 is 29 December, 18:00.
        back.SetDateFromDateTime(c.value < 0 ? c.value - 0.75 : c.value + 0.75);
        EXPECT_EQ(Iso(back), Iso(t));
        EXPECT_EQ(back.hour, 1) << "the date decoder leaves the time alone";
    }
}

// Validation changes the object itself: 31 February becomes 1 February. That is 41401 - 95 = 41306
// days, counting back from 7 May 2013.
TEST(TNTime, DateToDateTimeValidatesFirst) {
    TNTime t = Make(31, 2, 2013);
    EXPECT_EQ(t.DateToDateTime(), 41306); // 1 February 2013
    EXPECT_EQ(Iso(t), "2013-02-01");
}

// The flags choose whether seconds and milliseconds are counted in the fraction of a day. Without
// seconds both are dropped, leaving 14:03 as 50580 / 86400.
TEST(TNTime, TimeOfDayIsTheFraction) {
    TNTime t = Make(1, 1, 2000, 14, 3, 9, 45);
    const double ms = (14 * 3600 + 3 * 60 + 9) * 1000.0;
    EXPECT_DOUBLE_EQ(t.TimeToDateTime(true, true), (ms + 45) / 86400000.0);
    EXPECT_DOUBLE_EQ(t.TimeToDateTime(true, false), ms / 86400000.0);
    EXPECT_DOUBLE_EQ(t.TimeToDateTime(false, false), (14 * 3600 + 3 * 60) / 86400.0);

    TNTime back;
    back.SetFromDateTime(41401 + t.TimeToDateTime(true, true));
    EXPECT_EQ(Czech(back), "07.05.2013 14:03:09");
    EXPECT_EQ(back.millisecond, 45);

    // The time is validated in place first: hour 25 becomes 12, minute 61 becomes 0, and second 30
    // is kept. The 4000 ms add nothing, giving (12 * 3600 + 30) / 86400.
    TNTime invalid = Make(1, 1, 2000, 25, 61, 30, 4000);
    EXPECT_DOUBLE_EQ(invalid.TimeToDateTime(true, true), (12 * 3600 + 30) / 86400.0);
    EXPECT_EQ(invalid.hour, 12);
}

TEST(TNTime, NegativeDateTimeKeepsTheTimeOfDayPositive) {
    TNTime t;
    // The whole part -1 gives 29 December 1899, and the 0.25 beyond it is read as 06:00 forward
    // from that day's midnight.
    t.SetFromDateTime(-1.25);
    EXPECT_EQ(Czech(t), "29.12.1899 06:00:00");
}

TEST(TNTime, AlmostMidnightRoundsWithinTheDay) {
    TNTime t;
    // 86399999.6 ms into the day stays on 7 May as 23:59:59 and 999 ms, rather than rolling over
    // to midnight of 8 May.
    t.SetFromDateTime(41401.0 + 86399999.6 / 86400000.0);
    EXPECT_EQ(Czech(t), "07.05.2013 23:59:59");
    EXPECT_EQ(t.millisecond, 999);
}

TEST(TNTime, UndecodableDateTimeLeavesTheValue) {
    // NaN, infinity and counts one day outside -693593 to 2958465 (years 1 to 9999) leave every
    // field unchanged.
    for (double bad : {std::nan(""), double(INFINITY), -693594.0, 2958466.0, 1e300}) {
        TNTime t = Make(7, 5, 2013, 14, 3, 9);
        t.SetFromDateTime(bad);
        EXPECT_EQ(Czech(t), "07.05.2013 14:03:09") << bad;
    }
}

class TimeFile : public ::testing::Test {
protected:
    fs::path File() const { return folder_ / "time.dat"; }

    std::vector<unsigned char> Bytes() const {
        const std::string bytes = folder_.Read("time.dat");
        return {bytes.begin(), bytes.end()};
    }
    void WriteBytes(const std::vector<unsigned char>& bytes) const {
        folder_.Write("time.dat", std::string(bytes.begin(), bytes.end()));
    }

private:
    TempFolder folder_;
};

// Layout: day and month take one byte each, the year takes two bytes little-endian (2013 is
// 0x07DD), then hour, minute and second take one byte each. Milliseconds are not written when
// their flag is false.
TEST_F(TimeFile, DateTimeWithSecondsIsSevenBytes) {
    {
        TNFile file(File(), TNFile::Mode::Write);
        ASSERT_TRUE(Make(7, 5, 2013, 14, 3, 9, 321).WriteDateTime(file, true, false));
        ASSERT_TRUE(file.Close());
    }
    EXPECT_EQ(Bytes(), (std::vector<unsigned char>{0x07, 0x05, 0xDD, 0x07, 0x0E, 0x03, 0x09}));

    TNFile file(File(), TNFile::Mode::Read);
    TNTime t;
    ASSERT_TRUE(t.ReadDateTime(file, true, false));
    EXPECT_EQ(Czech(t), "07.05.2013 14:03:09");
    EXPECT_TRUE(file.atEnd());
}

// Milliseconds take two bytes little-endian (321 is 0x0141). Reading without a flag leaves that
// field as it was, so it stays 1 from Make.
TEST_F(TimeFile, FormsFollowTheFlags) {
    struct Case {
        bool seconds, milliseconds;
        std::vector<unsigned char> time;
    };
    const Case cases[] = {
        {false, false, {0x0E, 0x03}},
        {true, false, {0x0E, 0x03, 0x09}},
        {false, true, {0x0E, 0x03, 0x41, 0x01}},
        {true, true, {0x0E, 0x03, 0x09, 0x41, 0x01}},
    };
    const TNTime source = Make(7, 5, 2013, 14, 3, 9, 321);
    for (const Case& c : cases) {
        {
            TNFile file(File(), TNFile::Mode::Write);
            ASSERT_TRUE(source.WriteDate(file));
            ASSERT_TRUE(source.WriteTime(file, c.seconds, c.milliseconds));
            ASSERT_TRUE(file.Close());
        }
        std::vector<unsigned char> expected = {0x07, 0x05, 0xDD, 0x07};
        expected.insert(expected.end(), c.time.begin(), c.time.end());
        EXPECT_EQ(Bytes(), expected) << c.seconds << c.milliseconds;

        TNFile file(File(), TNFile::Mode::Read);
        TNTime back = Make(1, 1, 2000, 1, 1, 1, 1);
        ASSERT_TRUE(back.ReadDateTime(file, c.seconds, c.milliseconds));
        EXPECT_EQ(back.hour, 14);
        EXPECT_EQ(back.minute, 3);
        EXPECT_EQ(back.second, c.seconds ? 9 : 1);
        EXPECT_EQ(back.millisecond, c.milliseconds ? 321 : 1);
        EXPECT_TRUE(file.atEnd());
    }
}

TEST_F(TimeFile, ReadingStoresValuesWithoutValidation) {
    // The bytes decode as day 32, month 13, year 0, hour 25 and minute 60, and they are stored
    // exactly as read.
    WriteBytes({0x20, 0x0D, 0x00, 0x00, 0x19, 0x3C});
    TNFile file(File(), TNFile::Mode::Read);
    TNTime t;
    ASSERT_TRUE(t.ReadDate(file));
    ASSERT_TRUE(t.ReadTime(file, false, false));
    EXPECT_EQ(t.day, 32);
    EXPECT_EQ(t.month, 13);
    EXPECT_EQ(t.year, 0);
    EXPECT_EQ(t.hour, 25);
    EXPECT_EQ(t.minute, 60);
}

TEST_F(TimeFile, ReadCutShortFailsAndLeavesTheValue) {
    const std::vector<unsigned char> full = {0x07, 0x05, 0xDD, 0x07, 0x0E, 0x03, 0x09};
    // Every truncation from 0 to 6 bytes must fail, leave all fields unchanged and leave the file
    // not ok, so a read applies all of its fields or none.
    for (std::size_t size = 0; size < full.size(); ++size) {
        WriteBytes(std::vector<unsigned char>(full.begin(), full.begin() + size));
        TNFile file(File(), TNFile::Mode::Read);
        TNTime t = Make(1, 2, 2003, 4, 5, 6);
        EXPECT_FALSE(t.ReadDateTime(file, true, false)) << size << " bytes";
        EXPECT_EQ(Czech(t), "01.02.2003 04:05:06") << size << " bytes";
        EXPECT_FALSE(file.ok());
    }
}

} // namespace
