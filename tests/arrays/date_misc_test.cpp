// Calendar routines and the date format language.
#include <gtest/gtest.h>

#include <string>

#include "arrays/date_misc.h"

namespace {

// Writes `d` by `format` in two steps. The parser turns the format into items and sets `count`,
// and the writer then walks exactly that many items, so both calls must share one buffer and one
// count.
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
    // The fields start at zero. An expected "1.1.0" therefore shows that a successful read
    // supplies day 1 and month 1 when the format names neither, while the year stays 0.
    Tdatetime d{};
    if (!string_to_date_by_format(text, &d, items, count)) return "-";
    return std::to_string(d.day) + "." + std::to_string(d.month) + "." + std::to_string(d.year) +
           " " + std::to_string(d.hour) + ":" + std::to_string(d.minute) + ":" +
           std::to_string(d.second);
}

TEST(DateMisc, MonthDaysAndDayNumbers) {
    struct Row {
        int month, year, days;
    } rows[] = {{2, 2000, 29}, {2, 2004, 29}, {2, 100, 29}, {2, 1900, 28},
                {2, 2100, 28}, {2, 2001, 28}, {13, 2001, 0}, {4, 2001, 30}};
    // Month 13 has to answer 0 days instead of failing, and year 100 counts 29 days in February
    // while 1900 and 2100 count 28.
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.month) + "/" + std::to_string(row.year));
        EXPECT_EQ(month_days(row.month, row.year), row.days);
    }
    // The remainder by 7 gives the weekday, with Sunday as 0: 1 January 2000 was a Saturday (6)
    // and 1 January 1901 a Tuesday (2).
    EXPECT_EQ(days_up_to_date(2000, 1, 1) % 7, 6);
    EXPECT_EQ(days_up_to_date(1901, 1, 1) % 7, 2);
    EXPECT_EQ(day_of_the_year(Tdatetime{1, 1, 2004, 0, 0, 0}), 1);
    // 2004 is a leap year, so 1 March is day 31 + 29 + 1 = 61.
    EXPECT_EQ(day_of_the_year(Tdatetime{1, 3, 2004, 0, 0, 0}), 61);
}

TEST(DateMisc, Writing) {
    Tdatetime d{5, 3, 2001, 13, 7, 9};
    EXPECT_EQ(formatted(d, "%MM/%DD/%Y"), "03/05/2001");
    EXPECT_EQ(formatted(d, "%D.%M.%YY %hh:%UU %pm"), "5.3.01 01:07 pm");
    EXPECT_EQ(formatted(d, "%W, %mm %D"), "Monday, March 5");
    EXPECT_EQ(formatted(d, "%w %m %HH:%SS"), "Mon Mar 13:09");
    // At midnight the padded %hh writes 12, but the unpadded %h writes 0.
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
    // Two-digit years split between centuries: 99 reads as 1999 and 49 as 2049. The pm mark adds
    // 12 only to an hour read by %hh or %h, even when it comes first, and leaves an %HH hour
    // alone. Text left over after the format, or format left over after the text, refuses the
    // whole read.
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.text) + " | " + row.format);
        EXPECT_EQ(read(row.text, row.format), row.expected);
    }
}

TEST(DateMisc, ParseStopsAtAnUnknownDirective) {
    TDateFormatItem items[kMaxDateFormatItems];
    int count = 0;
    parse_date_format(items, count, "%Y-%Q-%D");
    // The year and the first dash are kept, and nothing from %Q onwards is stored, not even the
    // valid %D.
    ASSERT_EQ(count, 2);
    EXPECT_EQ(items[0].kind, 6);
    EXPECT_EQ(items[1].kind, 22);
    EXPECT_EQ(items[1].literal, '-');
    // `count` still holds 2 from the parse above, so the 0 below also proves that the parser
    // resets it.
    parse_date_format(items, count, "%p");
    EXPECT_EQ(count, 0);
}

TEST(DateMisc, ParseStoresAtMostTwoHundredItems) {
    std::string format(450, 'x');
    TDateFormatItem items[kMaxDateFormatItems + 1];
    // The extra last item is a sentinel. Each literal character takes an item of its own, so 450
    // of them would run past the limit, and a changed kind here would reveal the overrun.
    items[kMaxDateFormatItems].kind = -5;
    int count = 0;
    parse_date_format(items, count, format.c_str());
    EXPECT_EQ(count, kMaxDateFormatItems);
    EXPECT_EQ(items[kMaxDateFormatItems].kind, -5);
}

}  // namespace
