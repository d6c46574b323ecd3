#pragma once

#include <compare>
#include <cstdint>
#include <ctime>

class TNFile;
class TNString;

// Broken-down local date and time with its own validation, comparison, text and file forms.
// The floating-point date-time of the pickers counts whole days since 30 December 1899, the
// fraction being the time of day.
class TNTime {
public:
    std::uint16_t day = 1;
    std::uint16_t month = 1;
    std::uint16_t year = 1980;
    std::uint16_t hour = 12;
    std::uint16_t minute = 0;
    std::uint16_t second = 0;
    std::uint16_t millisecond = 0;
    std::uint32_t hhmm = 0;     // filled only by SetFromUnixTime
    char weekdayName[5] = {};   // "Mon".."Sun", filled only by SetFromUnixTime
    std::int32_t weekday = 0;   // 1 = Mon .. 7 = Sun, 0 when not set
    std::uint32_t unixTime = 0; // last value given to SetFromUnixTime

    // Returns the number of days of the (corrected) month.
    int ValidateDate();
    void ValidateTime();
    void SetDate(int day, int month, int year);
    bool ParseIsoDate(const char* text);

    void SetDateFromDateTime(double dateTime);
    void SetTimeFromDateTime(double dateTime);
    void SetFromDateTime(double dateTime);
    double DateToDateTime();
    double TimeToDateTime(bool withSeconds, bool withMilliseconds);

    void SetFromUnixTime(std::time_t seconds);
    void SetNow();
    // Copies the seven calendar fields only.
    void CopyFrom(const TNTime& other);
    // +k / -k for the first differing field (1 year .. 6 second), 0 when equal.
    int Compare(const TNTime& other) const;
    // The moment as a key whose order is Compare's (year first, down to the second), for sorting
    // many times without comparing them field by field.
    struct OrderKey {
        std::uint64_t high; // year, month, day, hour: 16 bits each
        std::uint32_t low;  // minute, second
        auto operator<=>(const OrderKey&) const = default;
    };
    OrderKey Key() const;

    void FormatCzech(TNString& output) const;   // "%02u.%02u.%04u %02u:%02u:%02u"
    void FormatIsoDate(TNString& output) const; // "%04u-%02u-%02u"
    static int MonthFromName(const char* name);

    bool WriteDate(TNFile& file) const;
    bool WriteTime(TNFile& file, bool withSeconds, bool withMilliseconds) const;
    bool WriteDateTime(TNFile& file, bool withSeconds, bool withMilliseconds) const;
    bool ReadDate(TNFile& file);
    bool ReadTime(TNFile& file, bool withSeconds, bool withMilliseconds);
    bool ReadDateTime(TNFile& file, bool withSeconds, bool withMilliseconds);
};
