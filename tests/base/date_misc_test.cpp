// Calendar routines and the date format language.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <ctime>
#include <string>

#include "base/date_misc.h"
#include "zone_scope.h"

namespace {

// Writes a date by a format: parse_date_format turns the text into items, and date_to_string walks
// them. The result is copied by its length, not up to a zero byte.
std::string formatted(Tdatetime d, const char* format) {
    TDateFormatItem items[kMaxDateFormatItems];
    int count = 0;
    parse_date_format(items, count, format);
    VunString text = date_to_string(d, items, count);
    return std::string(text.cs(), static_cast<size_t>(text.length()));
}

// Reads `text` by `format`; "-" when refused, else "d.m.y h:u:s".
std::string read(const char* text, const char* format) {
    TDateFormatItem items[kMaxDateFormatItems];
    int count = 0;
    parse_date_format(items, count, format);
    Tdatetime d{};
    // Parts the format does not name come out as day 1, month 1, year 0 and midnight, which is why
    // rows holding only a time expect "1.1.0" in front.
    if (!string_to_date_by_format(text, &d, items, count)) return "-";
    return std::to_string(d.day) + "." + std::to_string(d.month) + "." + std::to_string(d.year) +
           " " + std::to_string(d.hour) + ":" + std::to_string(d.minute) + ":" +
           std::to_string(d.second);
}

// Uses the same layout as read, so results of both compare with one kind of expected string. The
// small fields print as numbers, since to_string has no overload for characters.
std::string text(const Tdatetime& d) {
    return std::to_string(d.day) + "." + std::to_string(d.month) + "." + std::to_string(d.year) +
           " " + std::to_string(d.hour) + ":" + std::to_string(d.minute) + ":" +
           std::to_string(d.second);
}

// February follows the century rule: 1900 and 2100 have 28 days, 1600, 2000 and 2400 have 29. A
// month that does not exist, such as 13, has 0 days and is not an error.
TEST(DateMisc, MonthDaysAndDayNumbers) {
    struct Row {
        int month, year, days;
    } rows[] = {{2, 2000, 29}, {2, 2004, 29}, {2, 100, 28},  {2, 1900, 28}, {2, 1600, 29},
                {2, 2400, 29}, {2, 2100, 28}, {2, 2001, 28}, {13, 2001, 0}, {4, 2001, 30}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.month) + "/" + std::to_string(row.year));
        EXPECT_EQ(month_days(row.month, row.year), row.days);
    }
    // The arguments run year, month, day, the reverse of Tdatetime's fields. The remainder by 7 is
    // the weekday with Sunday as 0: 1 January 2000 has number 36525, which leaves 6, a Saturday.
    EXPECT_EQ(days_up_to_date(2000, 1, 1) % 7, 6);
    EXPECT_EQ(days_up_to_date(1901, 1, 1) % 7, 2);
    EXPECT_EQ(day_of_the_year(Tdatetime{1, 1, 2004, 0, 0, 0}), 1);
    // Counted from 1, with the leap day included: 31 + 29 + 1 = 61 for 1 March 2004.
    EXPECT_EQ(day_of_the_year(Tdatetime{1, 3, 2004, 0, 0, 0}), 61);
}

// Doubling a letter pads numbers to two digits (%MM gives 03, %M gives 3) but asks for the full
// name with %mm, where %m gives the short one. %YY is the year's last two digits. Case matters: %M
// is the month as a number and %m its name, %HH the 24-hour clock and %hh the 12-hour one.
TEST(DateMisc, Writing) {
    Tdatetime d{5, 3, 2001, 13, 7, 9};
    EXPECT_EQ(formatted(d, "%MM/%DD/%Y"), "03/05/2001");
    EXPECT_EQ(formatted(d, "%D.%M.%YY %hh:%UU %pm"), "5.3.01 01:07 pm");
    EXPECT_EQ(formatted(d, "%W, %mm %D"), "Monday, March 5");
    EXPECT_EQ(formatted(d, "%w %m %HH:%SS"), "Mon Mar 13:09");
    // Hour 0 is written as 12 am; there is no hour 0 on the 12-hour clock.
    EXPECT_EQ(formatted(Tdatetime{5, 3, 2001, 0, 0, 0}, "%hh %h %pm"), "12 12 am");
}

// The whole text must match the whole format: "x" against an empty format is refused, and so is
// "5" against "%D.%M". Names are read in either case, but a cut one such as "Mond" is not.
// Two-digit years fall in two centuries, 99 being 1999 and 49 being 2049. A zone name is accepted
// without shifting the hour.
TEST(DateMisc, Reading) {
    struct Row {
        const char* text;
        const char* format;
        std::string expected;
    } rows[] = {
        {"03/05/2001", "%MM/%DD/%Y", "5.3.2001 0:0:0"},
        {"3/5/2001 and more", "%MM/%DD/%Y", "-"},
        {"13/05/2001", "%MM/%DD/%Y", "-"},
        {"01-mar-99", "%DD-%m-%YY", "1.3.1999 0:0:0"},
        {"01-mar-49", "%DD-%m-%YY", "1.3.2049 0:0:0"},
        {"07:30 PM", "%HH:%UU %pm", "1.1.0 7:30:0"},
        {"07:30 PM", "%hh:%UU %pm", "1.1.0 19:30:0"},
        {"PM 7:30", "%pm %h:%UU", "1.1.0 19:30:0"},
        {"Monday 5 March 2001", "%W %D %mm %Y", "5.3.2001 0:0:0"},
        {"Mond 5", "%W %D", "-"},
        {"12:00:61", "%HH:%UU:%SS", "-"},
        {"10 CET", "%H %Z", "1.1.0 10:0:0"},
        {"", "%D", "-"},
        {"", "", "1.1.0 0:0:0"},
        {"x", "", "-"},
        {"5", "%D.%M", "-"},
        // A day past its month's end is refused, as python's strptime refuses
        // it; without a year (year 0, a leap year) 29 February reads.
        {"02/30/2001", "%MM/%DD/%Y", "-"},
        {"04/31/2001", "%MM/%DD/%Y", "-"},
        {"02/29/2001", "%MM/%DD/%Y", "-"},
        {"02/29/1900", "%MM/%DD/%Y", "-"},
        {"02/29/2000", "%MM/%DD/%Y", "29.2.2000 0:0:0"},
        {"02/29/2400", "%MM/%DD/%Y", "29.2.2400 0:0:0"},
        {"04/30/2001", "%MM/%DD/%Y", "30.4.2001 0:0:0"},
        {"31-Dec-99", "%DD-%m-%YY", "31.12.1999 0:0:0"},
        {"31 June", "%D %mm", "-"},
        {"29.02", "%DD.%MM", "29.2.0 0:0:0"},
        {"31", "%DD", "31.1.0 0:0:0"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.text) + " | " + row.format);
        // "-" stands for a refusal, so a row expecting it fails if the reader accepts the text,
        // whatever date it makes of it.
        EXPECT_EQ(read(row.text, row.format), row.expected);
    }
}

// The 12-hour clock: midnight is 12 am and noon 12 pm, written and read back.
// The texts are python's datetime strftime("%I:%M %p") (lower-cased) and
// str(int(strftime("%I"))) for the hours of 5 March 2001 at minute 7.
TEST(DateMisc, TwelveHourClockWritesAndReadsEveryHour) {
    // The rows sit at the edges of the two half-days: the 12 o'clock hours, the hours after them
    // and the last hour of each half.
    struct Row {
        int hour;
        const char* twoDigits;  // %hh:%UU %pm
        const char* plain;      // %h %pm
    } rows[] = {
        {0, "12:07 am", "12 am"},  {1, "01:07 am", "1 am"},  {11, "11:07 am", "11 am"},
        {12, "12:07 pm", "12 pm"}, {13, "01:07 pm", "1 pm"}, {23, "11:07 pm", "11 pm"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.hour);
        Tdatetime d{5, 3, 2001, static_cast<unsigned char>(row.hour), 7, 0};
        EXPECT_EQ(formatted(d, "%hh:%UU %pm"), row.twoDigits);
        EXPECT_EQ(formatted(d, "%h %pm"), row.plain);
        // Only the time survives the round trip, as the formats carry no date; the day, month and
        // year fall back to 1.1.0.
        const std::string minutes = "1.1.0 " + std::to_string(row.hour) + ":7:0";
        // "%h %pm" writes no minutes, so the 7 minutes of the date are lost and read back as 0.
        const std::string hourOnly = "1.1.0 " + std::to_string(row.hour) + ":0:0";
        EXPECT_EQ(read(row.twoDigits, "%hh:%UU %pm"), minutes);
        EXPECT_EQ(read(row.plain, "%h %pm"), hourOnly);
    }
    // %pm before the hour, in upper case, as python's strptime("%p %I:%M") reads.
    EXPECT_EQ(read("AM 12:05", "%pm %hh:%UU"), "1.1.0 0:5:0");
    // 12 counts as 0 before the afternoon's 12 hours are added, so 12 pm is hour 12 and not 24.
    // The marker comes first in the text, so the reader has to hold it until the hour is known.
    EXPECT_EQ(read("PM 12:05", "%pm %hh:%UU"), "1.1.0 12:5:0");
    EXPECT_EQ(read("PM 11:05", "%pm %h:%UU"), "1.1.0 23:5:0");
    // Without %pm a 12-hour reading is the morning's; the 24-hour items ignore it.
    EXPECT_EQ(read("12:05", "%hh:%UU"), "1.1.0 0:5:0");
    // With %HH the hour is already complete. Adding 12 for the PM would give 24, which is no hour.
    EXPECT_EQ(read("12:05 PM", "%HH:%UU %pm"), "1.1.0 12:5:0");
}

// Month and year steps keep the day and cut it to the month's length, so 31 January plus a month
// is 28 or 29 February. Smaller units carry upward. Units outside the known ones leave the date
// unchanged. An unchecked month is folded into years first: 255 is 21 years and 3 months, so month
// 255 of 2001 becomes March 2022.
TEST(DateMisc, AddingInEachUnit) {
    struct Row {
        Tdatetime date;
        int unit;
        long amount;
        const char* expected;
    } rows[] = {
        {{31, 1, 2001, 0, 0, 0}, kDateMonth, 1, "28.2.2001 0:0:0"},
        {{31, 1, 2000, 0, 0, 0}, kDateMonth, 1, "29.2.2000 0:0:0"},
        {{15, 12, 2000, 0, 0, 0}, kDateMonth, 12, "15.12.2001 0:0:0"},
        {{15, 1, 2000, 0, 0, 0}, kDateMonth, -13, "15.12.1998 0:0:0"},
        {{1, 1, 2000, 10, 0, 0}, kDateSecond, -60, "1.1.2000 9:59:0"},
        {{1, 1, 2000, 0, 0, 0}, kDateSecond, -1, "31.12.1999 23:59:59"},
        {{31, 12, 1999, 23, 59, 30}, kDateSecond, 45, "1.1.2000 0:0:15"},
        {{1, 1, 2000, 0, 0, 0}, kDateMinute, 1500, "2.1.2000 1:0:0"},
        {{1, 1, 2000, 0, 0, 0}, kDateHour, -24, "31.12.1999 0:0:0"},
        {{1, 1, 2000, 0, 0, 0}, kDateDay, -1, "31.12.1999 0:0:0"},
        {{28, 2, 2000, 0, 0, 0}, kDateDay, 1, "29.2.2000 0:0:0"},
        {{28, 2, 2001, 0, 0, 0}, kDateDay, 366, "1.3.2002 0:0:0"},
        {{5, 3, 2001, 0, 0, 0}, kDateDay, -3650, "8.3.1991 0:0:0"},
        {{29, 2, 2000, 0, 0, 0}, kDateYear, 1, "28.2.2001 0:0:0"},
        {{29, 2, 2000, 0, 0, 0}, kDateYear, -4, "29.2.1996 0:0:0"},
        {{5, 3, 2001, 1, 2, 3}, 0, 5, "5.3.2001 1:2:3"},
        {{5, 3, 2001, 1, 2, 3}, 7, 5, "5.3.2001 1:2:3"},
        // Parts stored unchecked: the month is brought into 1 to 12 first,
        // so the day loop ends.
        {{5, 13, 2001, 0, 0, 0}, kDateDay, 1, "6.1.2002 0:0:0"},
        {{5, 0, 2001, 0, 0, 0}, kDateDay, 1, "6.12.2000 0:0:0"},
        {{5, 255, 2001, 0, 0, 0}, kDateSecond, 0, "5.3.2022 0:0:0"},
        {{40, 1, 2001, 0, 0, 0}, kDateDay, 0, "9.2.2001 0:0:0"},
        {{0, 0, 0, 0, 0, 0}, kDateDay, 1, "1.12.-1 0:0:0"},
        // A year past the int range is refused: the date stays as it was.
        {{1, 1, 2147483647, 0, 0, 0}, kDateYear, 1, "1.1.2147483647 0:0:0"},
        {{1, 1, 2000, 0, 0, 0}, kDateSecond, 2147483647, "19.1.2068 3:14:7"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(text(row.date) + " unit " + std::to_string(row.unit) + " amount " +
                     std::to_string(row.amount));
        // add_date hands back a new date and has no way to signal a refusal; the row past the int
        // range shows that it then returns the date it was given. addDate reports it.
        EXPECT_EQ(text(add_date(row.date, row.unit, row.amount)), row.expected);
    }
}

// Whole years are skipped by counting their days: a large amount of days
// lands where walking one calendar day at a time lands, across the leap
// rules (2000 and 100 are leap years, other whole centuries are not) and
// into negative years; and it takes a few steps whatever the amount (a
// loop up to a date limit computes the limit at every pass).
TEST(DateMisc, LargeDayAmountsLandWhereSingleDaysLand) {
    // The amounts run in both directions and start on both sides of leap days and century ends, so
    // the year skipping meets each rule from either side.
    struct Row {
        Tdatetime from;
        int amount;
    };
    const Row rows[] = {
        {{1, 1, 2000, 0, 0, 0}, 1000000},  {{31, 12, 1899, 0, 0, 0}, 80000},
        {{29, 2, 2000, 0, 0, 0}, -800000}, {{15, 6, 50, 0, 0, 0}, 60000},
        {{15, 6, 50, 0, 0, 0}, -60000},    {{1, 3, 2100, 0, 0, 0}, 146100},
        {{31, 1, 1, 0, 0, 0}, -400},       {{28, 2, 1999, 0, 0, 0}, 365 * 4 + 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(text(row.from) + " amount " + std::to_string(row.amount));
        // The slow reference: one calendar day per pass, using nothing but month_days, so it
        // shares no year-skipping code with add_date.
        Tdatetime walked = row.from;
        const int step = row.amount > 0 ? 1 : -1;
        // The loop counts toward the amount from either side, which is why it tests for inequality
        // and not for less than.
        for (int i = 0; i != row.amount; i += step) {
            // The field is an unsigned char. It never has to go below 0, because the branch below
            // repairs a 0 in the same pass.
            walked.day = static_cast<unsigned char>(walked.day + step);
            if (walked.day < 1) {
                // Month and year must move before the day is set, since the new day is the length
                // of the month just entered. Going back from 1 March 2000, the day becomes 0, the
                // month 2 and the day then 29.
                if (--walked.month < 1) {
                    walked.month = 12;
                    --walked.year;
                }
                walked.day = static_cast<unsigned char>(month_days(walked.month, walked.year));
            } else if (walked.day > month_days(walked.month, walked.year)) {
                walked.day = 1;
                // Past December the year turns; otherwise month_days would be asked for month 13
                // and answer 0 on the next pass.
                if (++walked.month > 12) {
                    walked.month = 1;
                    ++walked.year;
                }
            }
        }
        EXPECT_EQ(text(add_date(row.from, kDateDay, row.amount)), text(walked));
    }
    // One jump must equal the same distance in two: 2147480000 + 3647 = 2147483647, the largest
    // int.
    EXPECT_EQ(
        text(add_date({1, 1, 2000, 0, 0, 0}, kDateDay, 2147483647)),
        text(add_date(add_date({1, 1, 2000, 0, 0, 0}, kDateDay, 2147480000), kDateDay, 3647)));
    // Stepping month by month this was about 10^11 steps.
    Tdatetime d{1, 1, 2000, 0, 0, 0};
    // Each pass goes out about 5.5 million years and returns. An error of a single day in either
    // direction would add up over the thousand passes and show in the final date.
    for (int i = 0; i < 1000; ++i)
        d = add_date(add_date(d, kDateDay, 2000000000), kDateDay, -2000000000);
    EXPECT_EQ(text(d), "1.1.2000 0:0:0");
}

// _add_date_ changes the record in place and returns whether it could. One second carries through
// minute, hour and day into the next month.
TEST(DateMisc, IntegerRecordAddition) {
    tmpTdatetime t{31, 1, 2001, 23, 59, 59};
    ASSERT_TRUE(_add_date_(t, kDateSecond, 1));
    EXPECT_EQ(t.day, 1);
    EXPECT_EQ(t.month, 2);
    EXPECT_EQ(t.hour, 0);
    EXPECT_EQ(t.minute, 0);
    EXPECT_EQ(t.second, 0);
    // Goes on from 1 February 2001, the result of the first step. The way back crosses 29 February
    // 2000, so 366 days are exactly one year.
    ASSERT_TRUE(_add_date_(t, kDateDay, -366));
    EXPECT_EQ(t.day, 1);
    EXPECT_EQ(t.month, 2);
    EXPECT_EQ(t.year, 2000);
}

// The result is positive when the second date is the later one. Days are counted between dates
// with the time left out, so 5 March 23:00 to 1 March 1:00 is -4. Minutes leave out the seconds:
// 10:20:59 to 10:21:00 is 1. Years are the plain difference of the year numbers, so 31 December
// 1999 to 1 January 2001 is 2. An unknown unit gives 0.
TEST(DateMisc, DifferencesInEachUnit) {
    struct Row {
        Tdatetime from, to;
        int unit;
        // Seconds need more than 32 bits here: 1900 to 2000 is 36524 days of 86400 seconds,
        // 3155673600.
        long expected;
    } rows[] = {
        {{15, 1, 2000, 0, 0, 0}, {10, 3, 2000, 0, 0, 0}, kDateMonth, 1},
        {{15, 1, 2000, 0, 0, 0}, {10, 1, 2001, 0, 0, 0}, kDateMonth, 12},
        {{10, 3, 2000, 0, 0, 0}, {15, 1, 2000, 0, 0, 0}, kDateMonth, -2},
        {{1, 3, 2001, 0, 0, 0}, {5, 3, 2001, 0, 0, 0}, kDateDay, 4},
        {{5, 3, 2001, 23, 0, 0}, {1, 3, 2001, 1, 0, 0}, kDateDay, -4},
        {{31, 12, 1999, 0, 0, 0}, {1, 1, 2000, 0, 0, 0}, kDateDay, 1},
        {{31, 12, 1999, 23, 0, 0}, {1, 1, 2000, 1, 0, 0}, kDateHour, 2},
        {{1, 1, 2000, 10, 20, 59}, {1, 1, 2000, 10, 21, 0}, kDateMinute, 1},
        {{1, 1, 2000, 10, 20, 59}, {2, 1, 2000, 10, 20, 58}, kDateSecond, 86399},
        {{31, 12, 1999, 0, 0, 0}, {1, 1, 2001, 0, 0, 0}, kDateYear, 2},
        {{1, 1, 2000, 0, 0, 0}, {1, 1, 2001, 0, 0, 0}, 9, 0},
        {{1, 1, 2000, 0, 0, 0}, {1, 1, 2001, 0, 0, 0}, 0, 0},
        // Regression: differences past 32 bits wrapped round (this one gave
        // -1139207296).
        {{1, 1, 1900, 0, 0, 0}, {1, 1, 2000, 0, 0, 0}, kDateSecond, 3155673600L},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(text(row.from) + " to " + text(row.to) + " unit " + std::to_string(row.unit));
        EXPECT_EQ(dates_diff(row.from, row.to, row.unit), row.expected);
    }
}

TEST(DateMisc, SystemClockRoundTrip) {
    // Conversion to and from time_t goes through the local zone, so the zone is fixed first; the
    // number below holds only for UTC.
    ZoneScope zone("UTC");
    Tdatetime d{5, 3, 2001, 13, 7, 9};
    const time_t t = convertDateTime_toTIME(d);
    // 5 March 2001 is 11386 days after 1 January 1970, and 13:07:09 is 47229 seconds: 11386 *
    // 86400 + 47229 = 983797629.
    EXPECT_EQ(t, 983797629);
    Tdatetime back{};
    convertTIME_TtoDateTime(t, back);
    EXPECT_EQ(text(back), "5.3.2001 13:7:9");
    Tdatetime now{};
    // The clock is read before and after, and the result has to lie between the two. Comparing
    // with a single reading would fail whenever a second ticks over in between.
    const time_t before = std::time(nullptr);
    get_system_date_time(now);
    const time_t after = std::time(nullptr);
    const time_t seen = convertDateTime_toTIME(now);
    EXPECT_GE(seen, before);
    EXPECT_LE(seen, after);
}

// The name depends on the zone and not on the date: 15 January in Berlin gives CEST, although
// winter time is in force then. A zone without daylight time gives its only name.
TEST(DateMisc, ZoneNameIsTheDaylightNameWhenTheZoneHasOne) {
    struct Row {
        const char* zone;
        Tdatetime date;
        const char* expected;
    } rows[] = {
        {"UTC", {15, 1, 2001, 0, 0, 0}, "UTC"},
        {"UTC", {15, 7, 2001, 0, 0, 0}, "UTC"},
        {"Europe/Berlin", {15, 1, 2001, 0, 0, 0}, "CEST"},
        {"Europe/Berlin", {15, 7, 2001, 0, 0, 0}, "CEST"},
        {"America/New_York", {15, 1, 2001, 0, 0, 0}, "EDT"},
        {"America/New_York", {15, 7, 2001, 12, 30, 0}, "EDT"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.zone) + " " + text(row.date));
        // Set before any formatting and alive for one pass, so each row is written under its own
        // zone.
        ZoneScope zone(row.zone);
        EXPECT_EQ(formatted(row.date, "%Z"), row.expected);
        // %z gives the same name as %Z, and the brackets are ordinary characters copied as they
        // stand.
        EXPECT_EQ(formatted(row.date, "[%z]"), "[" + std::string(row.expected) + "]");
    }
}

TEST(DateMisc, ParseStopsAtAnUnknownDirective) {
    TDateFormatItem items[kMaxDateFormatItems];
    int count = 0;
    parse_date_format(items, count, "%Y-%Q-%D");
    // Only the year and the first '-' are kept. Parsing ends at %Q, and the valid "-%D" behind it
    // is dropped too, without any error being returned.
    ASSERT_EQ(count, 2);
    EXPECT_EQ(items[0].kind, 6);
    // Ordinary text is stored one character per item, with this kind and the character in literal.
    EXPECT_EQ(items[1].kind, 22);
    EXPECT_EQ(items[1].literal, '-');
    parse_date_format(items, count, "%p");
    // 'p' is a directive only together with 'm'. The count goes from 2 back to 0, so a parse
    // starts over and does not append to earlier items.
    EXPECT_EQ(count, 0);
}

TEST(DateMisc, ParseStoresAtMostTwoHundredItems) {
    std::string format(450, 'x');
    // One item more than the parser may fill. It is marked below with a kind of -5, so a write
    // past the limit would show.
    TDateFormatItem items[kMaxDateFormatItems + 1];
    items[kMaxDateFormatItems].kind = -5;
    int count = 0;
    parse_date_format(items, count, format.c_str());
    // 450 plain characters would need 450 items; the surplus is dropped silently and the count
    // stops at the limit.
    EXPECT_EQ(count, kMaxDateFormatItems);
    EXPECT_EQ(items[kMaxDateFormatItems].kind, -5);
}

// Day numbers, weekdays, differences and additions against python's
// datetime (the proleptic Gregorian calendar) from year 1 to 9999.
// Regression: years below 1900 were taken as offsets from 1900, so 31
// December 1899 to 1 January 1900 was -693974 days, and amounts were cut to
// 32 bits (1950 to 2024 in seconds gave -1959748096).
TEST(DateMisc, CalendarMatchesTheProlepticGregorianOne) {
    // Each row gives the difference from `from` to `to`, negative when `to` is earlier. The days
    // compare dates only, while the seconds include the time of day, so the seconds are not simply
    // the days times 86400.
    struct Row {
        Tdatetime from, to;
        long days, seconds;
        int weekday;  // of `from`, 0 Sunday
    } rows[] = {
        {{1, 1, 1950, 0, 0, 0}, {1, 1, 2024, 0, 0, 0}, 27028L, 2335219200L, 0},
        {{31, 12, 1899, 0, 0, 0}, {1, 1, 1900, 0, 0, 0}, 1L, 86400L, 0},
        {{4, 7, 1850, 0, 0, 0}, {4, 7, 1850, 0, 0, 0}, 0L, 0L, 4},
        {{1, 1, 1, 0, 0, 0}, {31, 12, 9999, 23, 59, 59}, 3652058L, 315537897599L, 1},
        {{28, 2, 1900, 0, 0, 0}, {1, 3, 1900, 0, 0, 0}, 1L, 86400L, 3},
        {{29, 2, 1600, 12, 0, 0}, {1, 3, 1700, 0, 0, 0}, 36525L, 3155716800L, 2},
        {{1, 1, 1970, 0, 0, 0}, {24, 1, 2065, 5, 20, 0}, 34722L, 3000000000L, 4},
        {{13, 8, 6072, 6, 58, 19}, {27, 7, 865, 7, 18, 19}, -1901835L, -164318542800L, 6},
        {{8, 8, 7180, 2, 21, 54}, {11, 4, 4947, 17, 3, 0}, -815706L, -70476945534L, 5},
        {{20, 10, 6767, 12, 47, 15}, {15, 9, 5440, 0, 4, 42}, -484711L, -41879076153L, 5},
        {{4, 3, 6596, 7, 40, 59}, {23, 12, 1437, 9, 43, 36}, -1883993L, -162776987843L, 5},
        {{17, 12, 1725, 3, 0, 1}, {16, 8, 3432, 5, 39, 38}, 623346L, 53857103977L, 1},
        {{18, 8, 6674, 13, 11, 59}, {21, 10, 176, 15, 24, 56}, -2373281L, -205051470423L, 2},
        {{25, 8, 3278, 18, 23, 27}, {20, 9, 2549, 5, 38, 37}, -266236L, -23002836290L, 4},
        {{5, 1, 9346, 17, 7, 38}, {20, 1, 9985, 4, 5, 33}, 233405L, 20166145075L, 3},
        {{13, 7, 8534, 12, 46, 7}, {18, 1, 2452, 1, 31, 4}, -2221581L, -191944638903L, 2},
        {{23, 1, 3591, 21, 39, 50}, {25, 8, 4996, 18, 5, 53}, 513381L, 44356105563L, 3},
        {{26, 2, 8227, 1, 20, 43}, {4, 2, 5258, 13, 57, 58}, -1084426L, -93694360965L, 1},
        {{12, 2, 2015, 13, 54, 25}, {11, 8, 8089, 19, 23, 59}, 2218664L, 191692589374L, 4},
        {{13, 5, 778, 20, 52, 34}, {11, 4, 572, 3, 47, 14}, -75271L, -6503475920L, 6},
        {{14, 4, 7944, 9, 33, 51}, {17, 3, 4959, 9, 47, 53}, -1090277L, -94199931958L, 5},
        {{1, 9, 7305, 6, 34, 44}, {23, 7, 8168, 15, 33, 43}, 315165L, 27230288339L, 2},
        {{14, 2, 3528, 9, 45, 41}, {16, 11, 7426, 3, 7, 10}, 1423991L, 123032798489L, 2},
        {{7, 5, 3610, 23, 32, 35}, {28, 5, 8050, 14, 43, 32}, 1621698L, 140114675457L, 5},
        {{3, 3, 8579, 23, 54, 29}, {15, 3, 4235, 15, 45, 20}, -1586602L, -137082442149L, 3},
        {{1, 3, 3939, 3, 31, 49}, {25, 7, 1504, 9, 36, 1}, -889219L, -76828499748L, 3},
        {{9, 2, 6655, 7, 58, 38}, {5, 3, 5836, 4, 54, 5}, -299109L, -25843028673L, 5},
        {{1, 4, 996, 19, 22, 43}, {14, 8, 2536, 5, 42, 2}, 562608L, 48609281959L, 5},
        {{17, 5, 6079, 4, 26, 22}, {18, 11, 2108, 16, 32, 15}, -1450193L, -125296631647L, 3},
        {{10, 11, 8956, 7, 18, 37}, {25, 8, 691, 18, 33, 42}, -3018807L, -260824884295L, 3},
        {{16, 3, 2294, 15, 50, 1}, {8, 11, 8524, 4, 44, 6}, 2275698L, 196620267245L, 5},
        {{10, 10, 5431, 20, 10, 40}, {15, 5, 4459, 12, 44, 16}, -355163L, -30686109984L, 1},
        {{12, 12, 6978, 10, 17, 36}, {3, 11, 5180, 20, 27, 37}, -656745L, -56742731399L, 6},
        {{27, 3, 4779, 8, 27, 50}, {26, 1, 1155, 18, 47, 5}, -1323699L, -114367556445L, 2},
        {{27, 1, 913, 23, 5, 4}, {3, 3, 70, 13, 19, 42}, -307864L, -26599484722L, 5},
        {{14, 9, 4068, 22, 41, 30}, {20, 3, 7877, 22, 30, 38}, 1391030L, 120184991348L, 5},
        {{5, 2, 8651, 21, 58, 37}, {25, 9, 1971, 11, 57, 34}, -2439588L, -210780439263L, 3},
        {{11, 1, 5122, 10, 58, 44}, {26, 12, 5606, 7, 32, 54}, 177127L, 15303760450L, 3},
        {{18, 10, 2539, 19, 51, 48}, {18, 3, 9899, 1, 19, 47}, 2687971L, 232240627679L, 0},
        {{17, 11, 2318, 5, 10, 49}, {24, 2, 5268, 5, 15, 38}, 1077200L, 93070080289L, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(text(row.from) + " to " + text(row.to));
        EXPECT_EQ(dates_diff(row.from, row.to, kDateDay), row.days);
        EXPECT_EQ(dates_diff(row.from, row.to, kDateSecond), row.seconds);
        // Taking each end back to its full minute makes the division exact, so rounding of
        // negative values plays no part. From year 1 to the end of 9999: 315537897599 + 0 - 59 =
        // 315537897540, which is 5258964959 minutes.
        EXPECT_EQ(dates_diff(row.from, row.to, kDateMinute),
                  (row.seconds + row.from.second - row.to.second) / 60);
        EXPECT_EQ(day_of_the_week(row.from), row.weekday);
        // dayNumberOf must count without gaps over the whole range, as the day difference is
        // checked here as a plain subtraction.
        EXPECT_EQ(dayNumberOf(row.to) - dayNumberOf(row.from), row.days);
        Tdatetime moved = row.from;
        // Closes the circle: adding the difference in seconds to the first date has to land on the
        // second one exactly, time included.
        ASSERT_TRUE(addDate(moved, kDateSecond, row.seconds));
        EXPECT_EQ(text(moved), text(row.to));
        // addDate changed the date in place, so the second check starts again from the row's first
        // date.
        moved = row.from;
        ASSERT_TRUE(addDate(moved, kDateDay, row.days));
        // Adding days moves the date alone; the time of day stays that of the start, not of `to`.
        EXPECT_EQ(text(moved), text(Tdatetime{row.to.day, row.to.month, row.to.year, row.from.hour,
                                              row.from.minute, row.from.second}));
    }
    // Day 0 is Sunday 31 December 1899; from 1 March 1900 on the numbers
    // are the ones the spreadsheet form and stored data have always used.
    EXPECT_EQ(days_up_to_date(1899, 12, 31), 0);
    // With 1 January 1900 as day 1, this is 31 + 28 + 1 = 60: 1900 has no 29 February.
    EXPECT_EQ(days_up_to_date(1900, 3, 1), 60);
    // 100 years of 365 days and 24 leap days from 1904 to 1996 make 36524, and counting from 1
    // adds the last one.
    EXPECT_EQ(days_up_to_date(2000, 1, 1), 36525);
}

// The year has to fit an int. From 2000, INT_MAX - 2000 years end exactly at INT_MAX and fit; one
// year more is refused. The LONG_MAX and LONG_MIN rows check that the arithmetic on the way does
// not overflow before the limit is tested. 700000000000 days are about 1.9 thousand million years
// and still fit.
TEST(DateMisc, AmountsPastTheYearsADateHoldsAreRefused) {
    const Tdatetime start{1, 1, 2000, 0, 0, 0};
    struct Row {
        int unit;
        long amount;
        bool fits;
    } rows[] = {
        {kDateSecond, 3000000000L, true},    {kDateSecond, LONG_MAX, false},
        {kDateSecond, LONG_MIN, false},      {kDateDay, LONG_MAX, false},
        {kDateDay, LONG_MIN, false},         {kDateDay, 700000000000L, true},
        {kDateHour, LONG_MAX, false},        {kDateMonth, 12L * INT_MAX, false},
        {kDateMonth, -12L * 2000, true},     {kDateYear, INT_MAX - 2000L, true},
        {kDateYear, INT_MAX - 1999L, false}, {kDateYear, LONG_MIN, false},
        {kDateMinute, LONG_MIN, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.unit) + " " + std::to_string(row.amount));
        // A fresh copy for each row, as an accepted amount changes the date.
        Tdatetime d = start;
        EXPECT_EQ(addDate(d, row.unit, row.amount), row.fits);
        if (!row.fits) {
            // A refusal must leave no partly changed date behind, so a caller may go on using its
            // value after a false result.
            EXPECT_EQ(text(d), text(start));
        }
    }
}

}  // namespace
