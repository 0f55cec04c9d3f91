// The calendar routines under the date value: the broken-down date-time
// record, day counts, addition and differences in a unit, conversion to and
// from the system clock, and the date format language with its parser,
// writer and reader. Local times without a zone; free functions without
// state.
#pragma once

#include <ctime>

#include "base/vunstring.h"

// A local date and time; the empty date has every field 0.
struct Tdatetime {
    unsigned char day;    // 1 to 31
    unsigned char month;  // 1 to 12
    int year;             // the full year
    unsigned char hour;   // 0 to 24
    unsigned char minute;
    unsigned char second;
};

// The fields of a date as plain integers, so that they may leave their
// ranges while an amount is added, before they are brought back.
struct tmpTdatetime {
    int day;
    int month;
    int year;
    int hour;
    int minute;
    int second;
};

// Units of addition and difference.
enum DateUnit : int {
    kDateSecond = 1,
    kDateMinute = 2,
    kDateHour = 3,
    kDateDay = 4,
    kDateMonth = 5,
    kDateYear = 6,
};

// The unit that choice `choice` (0-based) of "year|month|day|hour|min|sec"
// names: year (0) is kDateYear down to sec (5), kDateSecond; 0 for any
// other choice.
inline int dateUnitOfChoice(int choice) {
    return choice >= 0 && choice < kDateYear ? kDateYear - choice : 0;
}

// One item of a parsed date format: its kind (0 to 22, see
// parse_date_format) and, for kind 22, the literal character.
struct TDateFormatItem {
    int kind;
    char literal;
};

// Items a parsed format holds at most.
inline constexpr int kMaxDateFormatItems = 200;

// Days of `month` of the full `year` (0 for a month outside 1 to 12), by
// the Gregorian rule: February has 29 in every fourth year, in the
// centuries only when they divide by 400.
int month_days(int month, int year);
// The day number of a date of the proleptic Gregorian calendar: days from
// Sunday 31 December 1899 (day 0), negative before it, so that differences
// are day differences and the number modulo 7 (floored) is the weekday,
// 0 Sunday. A month outside 1 to 12 is carried into the year. Cut to int:
// exact for years within about 5.8 million of 1900.
int days_up_to_date(int year, int month, int day);
// The same without the cut, for every date the record holds.
long dayNumberOf(const Tdatetime& date);
// 1 for 1 January.
int day_of_the_year(const Tdatetime& date);
// 0 Sunday to 6 Saturday.
int day_of_the_week(const Tdatetime& date);
// 1, 0 or -1 as `a` is later than, equal to or earlier than `b`.
int cmp_dates(const Tdatetime& a, const Tdatetime& b);

// Adds `amount` (negative allowed) in `unit` (DateUnit) to `date`; false,
// with `date` unchanged, when the result's year is not an int. An unknown
// unit leaves the date as it is. See _add_date_.
[[nodiscard]] bool addDate(Tdatetime& date, int unit, long amount);
// `date` with `amount` added, or `date` itself when the result does not fit
// (see addDate).
Tdatetime add_date(Tdatetime date, int unit, long amount);
// Adds `amount` in `unit` to the integer record and brings its fields back
// into their ranges. A month outside 1 to 12 (a date's parts are stored
// unchecked) is first brought into them, carrying into the year. Seconds,
// minutes and hours carry by floor division into the next unit up; days
// move the day number; months carry into the year and then lower a day
// past the month's end to its last day, as years do. False, with the
// record unchanged, when the year would leave the int range. O(1).
[[nodiscard]] bool _add_date_(tmpTdatetime& date, int unit, long amount);
// `to` minus `from` in `unit`, 64-bit: seconds, minutes, hours and days by
// day numbers and the time fields (minutes ignore seconds, days the
// times); months by 12 year + month, one less when the day of `to` is
// before the day of `from` in another month; years by the year. 0 for any
// other unit.
long dates_diff(const Tdatetime& from, const Tdatetime& to, int unit);

// The system time of the local date and time, daylight saving taken as not
// in effect (mktime).
time_t convertDateTime_toTIME(const Tdatetime& date);
// The local date and time of the system time `t` (localtime).
void convertTIME_TtoDateTime(time_t t, Tdatetime& date);
// The current local date and time.
void get_system_date_time(Tdatetime& date);

// Parses `format` into `items` (room for kMaxDateFormatItems): "%D" day,
// "%DD" two-digit day, "%M"/"%MM" month, "%m"/"%mm" month abbreviation and
// name, "%Y" full year, "%YY"/"%y" two-digit year, "%W"/"%w" weekday name
// and abbreviation, "%HH"/"%H" hour, "%hh"/"%h" 12-hour clock, "%pm",
// "%UU"/"%U" minute, "%SS"/"%S" second, "%Z"/"%z" time zone, any other
// character itself. An unknown directive, "%p" without "m", a "%" at the
// end, or a full item list ends the parse; `count` holds the items made.
void parse_date_format(TDateFormatItem* items, int& count, const char* format);
// The text of `date` written by the items.
VunString date_to_string(Tdatetime date, const TDateFormatItem* items, int count);
// Reads a date by the items; true when the whole text was read. Fields no
// item sets keep 1 January of year 0, 00:00:00. With no items, true only
// for an empty text.
bool string_to_date_by_format(const char* text, Tdatetime* date, const TDateFormatItem* items,
                              int count);
