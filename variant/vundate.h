// The date-time value: calendar fields in local time, one-second resolution,
// with its text forms, arithmetic and 8-byte binary form; vectors of dates
// with their string-list forms; the compact day-month-year date TCDate.
#pragma once

#include <cstdint>

#include "base/vunstring.h"
#include "containers/ugvector.h"

struct tm;
class IBinStream;
class OBinStream;
class VunStringVector;

// The default template of the template text forms: "%Y-%m-%d %H:%M".
const char* getDateFormat();

// A date and time. Every text and binary reader stores a date only after
// checking its fields (month 0 to 11, day below the month's length, hour 0 to
// 23, minute and second 0 to 59, the year within 16 bits); a refused text or
// byte sequence leaves the date unchanged.
class VunDate {
public:
    int16_t year = 0;   // the full year
    uint8_t month = 0;  // 0 to 11
    uint8_t day = 0;    // day of the month minus 1
    uint8_t hour = 0;
    uint8_t minute = 0;
    uint8_t second = 0;  // 0 to 59

    // The unit of `add`.
    enum class Part : int { Second = 0, Minute = 1, Hour = 2, Day = 3, Month = 4, Year = 5 };

    // The text of the null date.
    static const VunString nullString;
    // The longest date part that the text form accepts before a blank.
    static constexpr int dateLen = 10;
    // Bytes of the binary form.
    static constexpr int kBinarySize = 8;

    // Now, in local time; a leap second reads as 59.
    static VunDate system();

    bool operator==(const VunDate& o) const = default;

    bool isNull() const {
        return year == 0 && month == 0 && day == 0 && hour == 0 && minute == 0 && second == 0;
    }

    // True for years divisible by 400, or by 4 and not by 100.
    static bool leapYear(short year);
    // Days of the 0-based `month`: 30 for April, June, September, November,
    // 29 or 28 for February by `leap`, 31 for any other value.
    static int monthDays(bool leap, unsigned month);

    // Clears `out`, then fills seconds to month and tm_year = year +
    // `yearOffset` - 1900. Returns `out`.
    tm* to_tm(tm* out, int yearOffset) const;
    // The inverse of to_tm, each value cut to its field's width; a null `in`
    // leaves the date unchanged.
    VunDate& from_tm(const tm* in, int yearOffset);
    // to_tm, normalised by mktime (the library decides daylight saving) and
    // brought back by localtime_r, so that weekday, day of the year and the
    // daylight-saving flag are filled. The int is not used.
    tm* to_tm_localtime(tm* out, int) const;

    // Adds `n` (negative moves back) to the field `part` and normalises the
    // calendar by mktime in local time, daylight saving decided by the
    // library: 31 January plus one month is 2 or 3 March. A `part` above 5
    // only normalises. A result the C library or the 16-bit year cannot hold
    // leaves the date unchanged.
    VunDate& add(int n, Part part);

    // "YYYY-MM-DD" followed by " HH:MM:SS" unless the time is 00:00:00;
    // "null" for the null date, "0000-00-00" as the date part when year,
    // month and day are all 0.
    VunString toString() const;
    // Reads "null" or "Y-M-D" with an optional " h:m:s" (seconds required):
    // every text toString makes, years of five digits and negative years
    // included ("0000-00-00" is 1 January of the year 0), at most 21 bytes,
    // at most dateLen - 4 bytes of "-M-D" before the blank; false for
    // anything else, a NUL byte included.
    bool fromString(const VunString& text);

    // The text strftime makes from the template (null: getDateFormat()) of
    // the local calendar fields; "null" for the null date; the empty string
    // when strftime produces nothing.
    VunString toStringFmt(const char* format) const;
    // "null", or a text strptime reads with the template (null:
    // getDateFormat()); what follows the matched part is ignored, fields the
    // template leaves out are 1900-01-01 00:00:00. False (date unchanged) for
    // a text strptime refuses, a NUL byte, or fields that form no date.
    bool fromStringFmt(const VunString& text, const char* format);

    // The 8 bytes: year (2, little-endian), month, day, hour, minute,
    // second, a reserved 0. A null stream is a failed check.
    bool writeBinary(OBinStream* out) const;
    // Reads the 8 bytes (the last one ignored); false for a short read or
    // fields that form no date, the date then unchanged. A null stream is
    // a failed check.
    bool readBinary(IBinStream* in);
};

// A vector of dates with its string-list forms; the payload of a DateVector
// variant, shared copy-on-write.
class VunDateVector : public GVector<VunDate> {
public:
    VunDateVector() noexcept = default;
    VunDateVector(const GVector<VunDate>& v) noexcept : GVector<VunDate>(v) {}
    // `n` all-zero dates in an exact block.
    explicit VunDateVector(int n) : GVector<VunDate>(n) {}

    // The toString() of every date.
    VunStringVector toSVector() const;
    // Makes the vector as long as `list` and reads its strings in order;
    // at the first that fails, false, that element and all after it holding
    // 1969-12-31 23:59:59 (the time value -1 in UTC).
    bool fromSVector(const VunStringVector& list);
};

// A compact calendar date: day 1 to 31, month 1 to 12, the full year.
class TCDate {
public:
    uint8_t day = 0;
    uint8_t month = 0;
    uint16_t year = 0;

    TCDate() = default;
    TCDate(uint8_t d, uint8_t m, uint16_t y) : day(d), month(m), year(y) {}

    void copy(const TCDate* other);

    // Day (bits 0-4), month (5-8), (year - 1999) mod 512 (9-17), `gap`
    // mod 128 (18-24).
    unsigned long packWithGap(int gap) const;
    // Sets the three fields from that packing and returns the gap.
    int unpackWithGap(unsigned long v);
    // Day (bits 0-4), month (5-8), (year - 1900) mod 2048 (9-19).
    unsigned long packTo20Bits() const;
    // Sets the three fields from that packing; true when the day is not 0
    // and the month 1 to 12.
    bool unpack20Bits(unsigned long v);

    // Adds `n` months in 8 bits, carrying whole years.
    void addm(uint8_t n);
    bool isLeap(int year) const;
    // Days of the 1-based `month` of `year`; 30 for a value outside 1 to 12.
    int daysInMonth(int month, int year) const;
    // Today, in local time.
    void system();

    // "MM/DD/YYYY" into `buffer` (at least 14 bytes).
    void toStr(char* buffer) const;
    // Reads "DD/MM/YYYY": 10 characters, two-digit day 1 to 31 and month 1
    // to 12, a four-digit year other than 0, the day within the month.
    // False (fields unchanged) otherwise.
    bool fromStr(const char* text);
    // "D-mon-YYYY" with the month's lower-case English abbreviation into
    // `buffer` (at least 14 bytes); the month must be 1 to 12.
    void tostr(char* buffer) const;
    // Reads that form: a day 1 to 31, a month abbreviation, a year 1 to
    // 65535 (1 to 99 meaning 1901 to 1999), the day within the month. A day
    // or month part longer than 23 characters, a missing '-' or anything
    // else: false, fields unchanged.
    bool fromstr(const char* text);

    bool operator==(const TCDate& o) const = default;
    bool operator<(const TCDate& o) const { return key() < o.key(); }
    bool operator>(const TCDate& o) const { return key() > o.key(); }
    bool operator<=(const TCDate& o) const { return key() <= o.key(); }
    bool operator>=(const TCDate& o) const { return key() >= o.key(); }

private:
    // Orders by year, then month, then day.
    unsigned long key() const { return (unsigned long)year << 16 | month << 8 | day; }
};
