// Calendar routines and the date format language.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "base/date_misc.h"
#include "zone_scope.h"

namespace {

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
    if (!string_to_date_by_format(text, &d, items, count)) return "-";
    return std::to_string(d.day) + "." + std::to_string(d.month) + "." + std::to_string(d.year) +
           " " + std::to_string(d.hour) + ":" + std::to_string(d.minute) + ":" +
           std::to_string(d.second);
}

std::string text(const Tdatetime& d) {
    return std::to_string(d.day) + "." + std::to_string(d.month) + "." + std::to_string(d.year) +
           " " + std::to_string(d.hour) + ":" + std::to_string(d.minute) + ":" +
           std::to_string(d.second);
}

TEST(DateMisc, MonthDaysAndDayNumbers) {
    struct Row {
        int month, year, days;
    } rows[] = {{2, 2000, 29}, {2, 2004, 29}, {2, 100, 29},  {2, 1900, 28},
                {2, 2100, 28}, {2, 2001, 28}, {13, 2001, 0}, {4, 2001, 30}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.month) + "/" + std::to_string(row.year));
        EXPECT_EQ(month_days(row.month, row.year), row.days);
    }
    EXPECT_EQ(days_up_to_date(2000, 1, 1) % 7, 6);
    EXPECT_EQ(days_up_to_date(1901, 1, 1) % 7, 2);
    EXPECT_EQ(day_of_the_year(Tdatetime{1, 1, 2004, 0, 0, 0}), 1);
    EXPECT_EQ(day_of_the_year(Tdatetime{1, 3, 2004, 0, 0, 0}), 61);
}

TEST(DateMisc, Writing) {
    Tdatetime d{5, 3, 2001, 13, 7, 9};
    EXPECT_EQ(formatted(d, "%MM/%DD/%Y"), "03/05/2001");
    EXPECT_EQ(formatted(d, "%D.%M.%YY %hh:%UU %pm"), "5.3.01 01:07 pm");
    EXPECT_EQ(formatted(d, "%W, %mm %D"), "Monday, March 5");
    EXPECT_EQ(formatted(d, "%w %m %HH:%SS"), "Mon Mar 13:09");
    EXPECT_EQ(formatted(Tdatetime{5, 3, 2001, 0, 0, 0}, "%hh %h %pm"), "12 0 am");
}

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
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.text) + " | " + row.format);
        EXPECT_EQ(read(row.text, row.format), row.expected);
    }
}

TEST(DateMisc, AddingInEachUnit) {
    struct Row {
        Tdatetime date;
        int unit, amount;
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
        // Sums leave the int range by wrapping, not by overflow.
        {{1, 1, 2147483647, 0, 0, 0}, kDateYear, 1, "1.1.-2147483648 0:0:0"},
        {{1, 1, 2000, 0, 0, 0}, kDateSecond, 2147483647, "19.1.2068 3:14:7"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(text(row.date) + " unit " + std::to_string(row.unit) + " amount " +
                     std::to_string(row.amount));
        EXPECT_EQ(text(add_date(row.date, row.unit, row.amount)), row.expected);
    }
}

// Whole years are skipped by counting their days: a large amount of days
// lands where walking one calendar day at a time lands, across the leap
// rules (2000 and 100 are leap years, other whole centuries are not) and
// into negative years; and it takes a few steps whatever the amount (a
// loop up to a date limit computes the limit at every pass).
TEST(DateMisc, LargeDayAmountsLandWhereSingleDaysLand) {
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
        Tdatetime walked = row.from;
        const int step = row.amount > 0 ? 1 : -1;
        for (int i = 0; i != row.amount; i += step) {
            walked.day = static_cast<unsigned char>(walked.day + step);
            if (walked.day < 1) {
                if (--walked.month < 1) {
                    walked.month = 12;
                    --walked.year;
                }
                walked.day = static_cast<unsigned char>(month_days(walked.month, walked.year));
            } else if (walked.day > month_days(walked.month, walked.year)) {
                walked.day = 1;
                if (++walked.month > 12) {
                    walked.month = 1;
                    ++walked.year;
                }
            }
        }
        EXPECT_EQ(text(add_date(row.from, kDateDay, row.amount)), text(walked));
    }
    EXPECT_EQ(
        text(add_date({1, 1, 2000, 0, 0, 0}, kDateDay, 2147483647)),
        text(add_date(add_date({1, 1, 2000, 0, 0, 0}, kDateDay, 2147480000), kDateDay, 3647)));
    // Stepping month by month this was about 10^11 steps.
    Tdatetime d{1, 1, 2000, 0, 0, 0};
    for (int i = 0; i < 1000; ++i)
        d = add_date(add_date(d, kDateDay, 2000000000), kDateDay, -2000000000);
    EXPECT_EQ(text(d), "1.1.2000 0:0:0");
}

TEST(DateMisc, IntegerRecordAddition) {
    tmpTdatetime t{31, 1, 2001, 23, 59, 59};
    _add_date_(t, kDateSecond, 1);
    EXPECT_EQ(t.day, 1);
    EXPECT_EQ(t.month, 2);
    EXPECT_EQ(t.hour, 0);
    EXPECT_EQ(t.minute, 0);
    EXPECT_EQ(t.second, 0);
    _add_date_(t, kDateDay, -366);
    EXPECT_EQ(t.day, 1);
    EXPECT_EQ(t.month, 2);
    EXPECT_EQ(t.year, 2000);
}

TEST(DateMisc, DifferencesInEachUnit) {
    struct Row {
        Tdatetime from, to;
        int unit, expected;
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
        // Beyond 32 bits the difference wraps.
        {{1, 1, 1900, 0, 0, 0}, {1, 1, 2000, 0, 0, 0}, kDateSecond, -1139207296},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(text(row.from) + " to " + text(row.to) + " unit " + std::to_string(row.unit));
        EXPECT_EQ(dates_diff(row.from, row.to, row.unit), row.expected);
    }
}

TEST(DateMisc, SystemClockRoundTrip) {
    ZoneScope zone("UTC");
    Tdatetime d{5, 3, 2001, 13, 7, 9};
    const time_t t = convertDateTime_toTIME(d);
    EXPECT_EQ(t, 983797629);
    Tdatetime back{};
    convertTIME_TtoDateTime(t, back);
    EXPECT_EQ(text(back), "5.3.2001 13:7:9");
    Tdatetime now{};
    const time_t before = std::time(nullptr);
    get_system_date_time(now);
    const time_t after = std::time(nullptr);
    const time_t seen = convertDateTime_toTIME(now);
    EXPECT_GE(seen, before);
    EXPECT_LE(seen, after);
}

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
        ZoneScope zone(row.zone);
        EXPECT_EQ(formatted(row.date, "%Z"), row.expected);
        EXPECT_EQ(formatted(row.date, "[%z]"), "[" + std::string(row.expected) + "]");
    }
}

TEST(DateMisc, ParseStopsAtAnUnknownDirective) {
    TDateFormatItem items[kMaxDateFormatItems];
    int count = 0;
    parse_date_format(items, count, "%Y-%Q-%D");
    ASSERT_EQ(count, 2);
    EXPECT_EQ(items[0].kind, 6);
    EXPECT_EQ(items[1].kind, 22);
    EXPECT_EQ(items[1].literal, '-');
    parse_date_format(items, count, "%p");
    EXPECT_EQ(count, 0);
}

TEST(DateMisc, ParseStoresAtMostTwoHundredItems) {
    std::string format(450, 'x');
    TDateFormatItem items[kMaxDateFormatItems + 1];
    items[kMaxDateFormatItems].kind = -5;
    int count = 0;
    parse_date_format(items, count, format.c_str());
    EXPECT_EQ(count, kMaxDateFormatItems);
    EXPECT_EQ(items[kMaxDateFormatItems].kind, -5);
}

}  // namespace
