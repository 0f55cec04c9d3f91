// Tests of dates: text and template forms, arithmetic in a time zone, the
// binary form with a replay of damaged bytes, vectors of dates and TCDate.
#include "variant/vundate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>

#include "base/ubinstream.h"
#include "base/vunstringvector.h"
#include "failed_check_pattern.h"
#include "hex_bytes.h"
#include "mutation_replay.h"
#include "zone_scope.h"

namespace vundate_test {

namespace {

// Month and day count from 0, so 7 March 2024 is (2024, 2, 6). The casts cut the numbers to the
// field widths without a check, so callers must pass values that fit.
VunDate makeDate(int year, int month, int day, int hour, int minute, int second) {
    VunDate d;
    d.year = static_cast<int16_t>(year);
    d.month = static_cast<uint8_t>(month);
    d.day = static_cast<uint8_t>(day);
    d.hour = static_cast<uint8_t>(hour);
    d.minute = static_cast<uint8_t>(minute);
    d.second = static_cast<uint8_t>(second);
    return d;
}

// 2024-03-07 14:05:09 in the 0-based fields.
const VunDate kThursday = makeDate(2024, 2, 6, 14, 5, 9);

// Gives the written bytes as hex text, so that a mismatch shows the bytes themselves.
std::string binaryOf(const VunDate& d) {
    OBinStream out;
    EXPECT_TRUE(d.writeBinary(&out));
    return hexBytes(out.data());
}

TEST(VunDate, TextForms) {
    // The date with all fields zero is the null date. The time is printed only when it is not
    // midnight, and the year takes at least four characters with its sign, so -5 becomes -005.
    struct Row {
        VunDate date;
        const char* text;
    } rows[] = {
        {makeDate(0, 0, 0, 0, 0, 0), "null"},
        {makeDate(2024, 2, 6, 0, 0, 0), "2024-03-07"},
        {makeDate(2024, 2, 6, 0, 0, 1), "2024-03-07 00:00:01"},
        {makeDate(2024, 2, 6, 14, 5, 9), "2024-03-07 14:05:09"},
        {makeDate(0, 0, 0, 8, 0, 0), "0000-00-00 08:00:00"},
        {makeDate(2024, 11, 30, 0, 0, 1), "2024-12-31 00:00:01"},
        {makeDate(-5, 0, 0, 0, 0, 0), "-005-01-01"},
        // Years of five digits, years below -999 and 1 January of the year 0
        // (its date part prints as 0000-00-00) once printed texts that did
        // not read back.
        {makeDate(12345, 0, 0, 0, 0, 0), "12345-01-01"},
        {makeDate(32767, 11, 30, 23, 59, 59), "32767-12-31 23:59:59"},
        {makeDate(-1200, 5, 14, 10, 20, 30), "-1200-06-15 10:20:30"},
        {makeDate(-32768, 0, 0, 0, 0, 1), "-32768-01-01 00:00:01"},
        {makeDate(-1200, 1, 28, 0, 0, 0), "-1200-02-29"},
        {makeDate(0, 0, 1, 0, 0, 0), "0000-01-02"},
        {makeDate(-5, 0, 0, 23, 0, 0), "-005-01-01 23:00:00"},
    };
    // Every text a date prints reads back as that date.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_STREQ(row.date.toString().cs(), row.text);
        // Starts from another date than the rows hold, so a parse that stored nothing cannot pass.
        VunDate back = kThursday;
        EXPECT_TRUE(back.fromString(VunString(row.text)));
        EXPECT_EQ(back, row.date);
    }
}

TEST(VunDate, SystemIsNowInLocalTime) {
    const time_t before = time(nullptr);
    const VunDate now = VunDate::system();
    struct tm local;
    localtime_r(&before, &local);
    // tm_year counts from 1900, while the year of a date is the full number.
    EXPECT_EQ(now.year, local.tm_year + 1900);
    // struct tm allows a second of 60, a date does not. The limits 11 and 30 for month and day
    // follow from counting both from 0.
    EXPECT_LE(now.second, 59);
    EXPECT_LE(now.month, 11);
    EXPECT_LE(now.day, 30);
}

TEST(VunDate, ReadsItsTextForm) {
    // Fixes the time zone, so the results do not depend on the machine that runs the test.
    ZoneScope zone("UTC");
    // A failed parse must leave its target as it was. This value differs from the date of each
    // good row, so a partial write would show.
    const VunDate untouched = makeDate(1999, 11, 30, 23, 59, 58);
    // The text is a VunString and not a char pointer, so that rows can hold a null string and
    // texts with a zero byte inside.
    struct Row {
        VunString text;
        bool ok;
        VunDate date;
    } rows[] = {
        {"2024-3-7", true, makeDate(2024, 2, 6, 0, 0, 0)},
        {"2024-02-29", true, makeDate(2024, 1, 28, 0, 0, 0)},
        {"2024-03-07 14:05:09", true, kThursday},
        {"2024-12-31 23:59:59", true, makeDate(2024, 11, 30, 23, 59, 59)},
        {"-5-1-1", true, makeDate(-5, 0, 0, 0, 0, 0)},
        {"null", true, VunDate()},
        {"2024-03-07 14:05", false, untouched},
        {"2024-03-07 ", false, untouched},
        {"2024-02-30", false, untouched},
        {"2023-02-29", false, untouched},
        {"2024-13-01", false, untouched},
        {"2024-00-10", false, untouched},
        {"2024-03-00", false, untouched},
        {"2024-03-07x", false, untouched},
        {"NULL", false, untouched},
        {"", false, untouched},
        {VunString(), false, untouched},
        {"2024-03-07 14:05:09 ", false, untouched},  // a blank at the end
        {"12345-03-07 14:05:09\t", false, untouched},
        {"2024-003-007 1:2:3", false, untouched},  // date part beyond 10
        {"2024-3-7 24:00:00", false, untouched},
        {"2024-3-7 23:60:00", false, untouched},
        {"2024-3-7 23:00:60", false, untouched},
        {"2024-3-7 -1:00:00", false, untouched},
        // Numbers are checked before they are cut to their fields: a month
        // of 258 would otherwise be read as February, an hour of 256 as 0.
        {"2024-258-01", false, untouched},
        {"2024-3-7 256:0:0", false, untouched},
        {"70000-1-1", false, untouched},
        {"12345-001-01 00:00:01", false, untouched},  // month of three digits
        {"-123456-01-01 00:00:01", false, untouched},
        {VunString("2024-03-07\0x", 12), false, untouched},
        {VunString("2024-3-7\0", 9), false, untouched},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text.isNull() ? "(null)" : row.text.cs());
        VunDate d = untouched;
        EXPECT_EQ(d.fromString(row.text), row.ok);
        EXPECT_EQ(d, row.date);
        // The printed form may differ from the text read: "2024-3-7" prints as "2024-03-07". What
        // must hold is that it reads back as the same date.
        if (row.ok) {
            VunDate back = untouched;
            EXPECT_TRUE(back.fromString(d.toString()));
            EXPECT_EQ(back, d);
        }
    }
}

TEST(VunDate, AddWithoutDaylightSaving) {
    ZoneScope zone("UTC");
    // The part is added to its field and the result is then carried over. 31 March less a month is
    // 31 February, which in a leap year runs on to 2 March. 29 February plus a year becomes 1
    // March 2025.
    struct Row {
        VunDate from;
        int n;
        VunDate::Part part;
        VunDate to;
    } rows[] = {
        {makeDate(2024, 1, 27, 0, 0, 0), 1, VunDate::Part::Day, makeDate(2024, 1, 28, 0, 0, 0)},
        {makeDate(2023, 1, 27, 0, 0, 0), 1, VunDate::Part::Day, makeDate(2023, 2, 0, 0, 0, 0)},
        {makeDate(2024, 2, 30, 0, 0, 0), -1, VunDate::Part::Month, makeDate(2024, 2, 1, 0, 0, 0)},
        {makeDate(2024, 2, 6, 23, 59, 0), 90, VunDate::Part::Second,
         makeDate(2024, 2, 7, 0, 0, 30)},
        {makeDate(2024, 0, 30, 0, 0, 0), 1, VunDate::Part::Month, makeDate(2024, 2, 1, 0, 0, 0)},
        {makeDate(2024, 1, 28, 12, 0, 0), 1, VunDate::Part::Year, makeDate(2025, 2, 0, 12, 0, 0)},
        {makeDate(2024, 0, 0, 0, 30, 0), -90, VunDate::Part::Minute,
         makeDate(2023, 11, 30, 23, 0, 0)},
        {makeDate(2024, 2, 6, 10, 0, 0), 25, VunDate::Part::Hour, makeDate(2024, 2, 7, 11, 0, 0)},
        // A code above 5 only normalises.
        {kThursday, 7, static_cast<VunDate::Part>(6), kThursday},
        // A result beyond the 16-bit year, or a field sum beyond an int,
        // leaves the date as it was.
        {kThursday, 40000, VunDate::Part::Year, kThursday},
        {kThursday, 2147483647, VunDate::Part::Second, kThursday},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.from.toString().cs() + std::string(" + ") + std::to_string(row.n));
        VunDate d = row.from;
        // add returns the date it was called on, so calls can be chained.
        EXPECT_EQ(&d.add(row.n, row.part), &d);
        EXPECT_EQ(d, row.to);
    }
}

TEST(VunDate, AddKeepsTheClockTimeAcrossDaylightSaving) {
    ZoneScope zone("Europe/Berlin");
    VunDate d = makeDate(2024, 2, 29, 12, 0, 0);  // the day before summer time
    // Summer time begins in the following night. Adding 24 hours would give 13:00; adding to the
    // day field keeps 12:00.
    d.add(1, VunDate::Part::Day);
    EXPECT_STREQ(d.toString().cs(), "2024-03-31 12:00:00");
    VunDate summer = makeDate(2024, 6, 1, 12, 0, 0);
    tm parts;
    // The local form also fills in the summer time flag, which is 1 for 2 July in Berlin.
    summer.to_tm_localtime(&parts, 0);
    EXPECT_EQ(parts.tm_hour, 12);
    EXPECT_EQ(parts.tm_isdst, 1);
}

TEST(VunDate, CalendarStructures) {
    ZoneScope zone("UTC");
    tm parts;
    // Fills the structure with junk, so a field that to_tm did not write would be noticed.
    std::memset(&parts, 0x55, sizeof parts);
    EXPECT_EQ(kThursday.to_tm(&parts, 0), &parts);
    // 2024 - 1900 = 124. The month counts from 0 in both structures, but tm_mday counts from 1, so
    // the day field 6 becomes 7.
    EXPECT_EQ(parts.tm_year, 124);
    EXPECT_EQ(parts.tm_mon, 2);
    EXPECT_EQ(parts.tm_mday, 7);
    EXPECT_EQ(parts.tm_hour, 14);
    EXPECT_EQ(parts.tm_min, 5);
    EXPECT_EQ(parts.tm_sec, 9);
    EXPECT_EQ(parts.tm_wday, 0);  // cleared
    // The second argument shifts the years: 124 + 10 = 134. from_tm takes the same number off
    // again, so both calls must be given the same shift.
    kThursday.to_tm(&parts, 10);
    EXPECT_EQ(parts.tm_year, 134);
    VunDate back;
    back.from_tm(&parts, 10);
    EXPECT_EQ(back, kThursday);
    // A null pointer leaves the date unchanged.
    EXPECT_EQ(back.from_tm(nullptr, 0), kThursday);

    // Unlike to_tm, which leaves the weekday at 0, this call works out the weekday and the day of
    // the year.
    kThursday.to_tm_localtime(&parts, 0);
    EXPECT_EQ(parts.tm_wday, 4);   // Thursday
    EXPECT_EQ(parts.tm_yday, 66);  // 31 + 29 + 6
    EXPECT_EQ(parts.tm_hour, 14);

    // A year that divides by 100 is a leap year only if it also divides by 400: 2000 is one, 1900
    // is not.
    EXPECT_TRUE(VunDate::leapYear(2000));
    EXPECT_TRUE(VunDate::leapYear(2024));
    EXPECT_FALSE(VunDate::leapYear(1900));
    EXPECT_FALSE(VunDate::leapYear(2023));
    const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month argument counts from 0, so 1 is February.
    for (unsigned m = 0; m < 12; ++m) EXPECT_EQ(VunDate::monthDays(false, m), days[m]) << m;
    EXPECT_EQ(VunDate::monthDays(true, 1), 29);
}

TEST(VunDate, TemplateForms) {
    ZoneScope zone("UTC");
    const VunDate march7 = makeDate(2024, 2, 6, 0, 0, 0);
    EXPECT_STREQ(march7.toStringFmt("%d.%m.%Y").cs(), "07.03.2024");
    // Without a template the form is date, hour and minute; the seconds (9 here) are dropped.
    EXPECT_STREQ(kThursday.toStringFmt(nullptr).cs(), "2024-03-07 14:05");
    // An empty template gives a string that is empty but not null, so callers can tell the two
    // apart.
    const VunString empty = march7.toStringFmt("");
    EXPECT_FALSE(empty.isNull());
    EXPECT_EQ(empty.length(), 0);
    // The null date prints as "null" whatever the template is.
    EXPECT_STREQ(VunDate().toStringFmt("%Y").cs(), "null");
    std::string longTemplate;
    std::string longText;
    // A hundred years of four digits make 400 characters, to show that a long result is not cut
    // off.
    for (int i = 0; i < 100; ++i) {
        longTemplate += "%Y";
        longText += "2024";
    }
    EXPECT_STREQ(march7.toStringFmt(longTemplate.c_str()).cs(), longText.c_str());

    const VunDate untouched = makeDate(1999, 11, 30, 23, 59, 58);
    // Text left over after the template is accepted, but a zero byte in it is not. Fields the
    // template does not name are taken from 1 January 1900, as in the row with %H:%M. A day such
    // as 31.02. fits the template and is still refused.
    struct Row {
        VunString text;
        const char* format;
        bool ok;
        VunDate date;
    } rows[] = {
        {"07.03.2024", "%d.%m.%Y", true, march7},
        {"2024-03-07 14:05", nullptr, true, makeDate(2024, 2, 6, 14, 5, 0)},
        {"2024-03-07 14:05 and more", nullptr, true, makeDate(2024, 2, 6, 14, 5, 0)},
        {"14:05", "%H:%M", true, makeDate(1900, 0, 0, 14, 5, 0)},
        {"null", "%d.%m.%Y", true, VunDate()},
        {"2024-03-07", nullptr, false, untouched},
        {"31.02.2024", "%d.%m.%Y", false, untouched},  // no such day
        {"xx", "%d.%m.%Y", false, untouched},
        {VunString("07.03\0.2024", 11), "%d.%m", false, untouched},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text.cs());
        VunDate d = untouched;
        EXPECT_EQ(d.fromStringFmt(row.text, row.format), row.ok);
        EXPECT_EQ(d, row.date);
    }
}

TEST(VunDate, BinaryForm) {
    // Two bytes of year, low one first (0x07E8 = 2024), then month, day, hour, minute and second
    // in a byte each, and a reserved zero. Month and day stay 0-based.
    EXPECT_EQ(binaryOf(kThursday), "E8 07 02 06 0E 05 09 00");
    EXPECT_EQ(binaryOf(VunDate()), "00 00 00 00 00 00 00 00");
    // The year is signed: -5 is 0xFFFB, written as FB FF.
    EXPECT_EQ(binaryOf(makeDate(-5, 11, 30, 23, 59, 59)), "FB FF 0B 1E 17 3B 3B 00");

    const VunDate untouched = makeDate(1999, 11, 30, 23, 59, 58);
    // The reserved byte may hold anything when read. Each field is checked against its range, and
    // the day against its month: 0x1D is the 0-based 29, so with month 1 it means 30 February,
    // which even the leap year 2024 lacks.
    struct Row {
        std::string bytes;
        bool ok;
        VunDate date;
    } rows[] = {
        {std::string("\xE8\x07\x02\x06\x0E\x05\x09\x00", 8), true, kThursday},
        {std::string("\xE8\x07\x02\x06\x0E\x05\x09\xAB", 8), true, kThursday},  // reserved
        {std::string("\xFB\xFF\x0B\x1E\x17\x3B\x3B\x00", 8), true,
         makeDate(-5, 11, 30, 23, 59, 59)},
        {std::string("\x00\x00\x00\x00\x08\x00\x00\x00", 8), true, makeDate(0, 0, 0, 8, 0, 0)},
        {std::string("\xE8\x07\x02\x06\x0E\x05\x09", 7), false, untouched},      // short
        {std::string("\xE8\x07\x0C\x06\x0E\x05\x09\x00", 8), false, untouched},  // month 12
        {std::string("\xE8\x07\x01\x1D\x0E\x05\x09\x00", 8), false, untouched},  // 30 Feb
        {std::string("\xE8\x07\x02\x06\x18\x05\x09\x00", 8), false, untouched},  // hour 24
        {std::string("\xE8\x07\x02\x06\x0E\x05\x3C\x00", 8), false, untouched},  // second 60
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(hexBytes(VunString(row.bytes.data(), int(row.bytes.size()))));
        IBinStream in(row.bytes.data(), long(row.bytes.size()));
        // A refused form must leave the date alone, just like a refused text.
        VunDate d = untouched;
        EXPECT_EQ(d.readBinary(&in), row.ok);
        EXPECT_EQ(d, row.date);
    }
}

// GoogleTest runs suites whose name ends in DeathTest before the others, which keeps their child
// processes apart from what other tests set up.
TEST(VunDateDeathTest, NullStreams) {
    VunDate d;
    EXPECT_DEATH(d.writeBinary(nullptr), failedCheck("bo", "writeBinary"));
    EXPECT_DEATH(d.readBinary(nullptr), failedCheck("bi", "readBinary"));
}

// Damaged binary forms: every read fails or gives a date that writes back
// to what was read.
TEST(VunDateReplay, BinaryForm) {
    // Writes four forms of 8 bytes one after the other, so the damaged input holds several dates
    // and a read can also fail in the middle of the run.
    OBinStream good;
    for (const VunDate& d :
         {kThursday, VunDate(), makeDate(-5, 11, 30, 23, 59, 59), makeDate(2024, 1, 28, 0, 0, 0)})
        ASSERT_TRUE(d.writeBinary(&good));
    replayMutations(good.data(), [](IBinStream& in, long) {
        VunDate d;
        // Each good read takes 8 bytes, so the loop ends at the latest when the input runs out.
        while (d.readBinary(&in)) {
            OBinStream again;
            ASSERT_TRUE(d.writeBinary(&again));
            IBinStream back(again.data());
            VunDate second;
            ASSERT_TRUE(second.readBinary(&back));
            // Compares the dates and not the bytes, since a damaged reserved byte is accepted but
            // not written back.
            ASSERT_EQ(second, d);
        }
    });
}

// A date read from a text must write a text that reads back as the same
// date, except where the form itself cannot: a year beyond four digits with
// a time passes the 19 characters, and 1 January of the year 0 with a time
// prints its date part as "0000-00-00".
void expectTextRoundTrip(const VunDate& d) {
    const VunString text = d.toString();
    // The null date also has these three fields at zero, but it prints as "null" and reads back,
    // so it stays in the check.
    const bool dayZero = d.year == 0 && d.month == 0 && d.day == 0 && !d.isNull();
    VunDate back;
    if (text.length() <= 19 && !dayZero) {
        // The ASSERT macros return from the function they stand in, which is why this helper has
        // to return void.
        ASSERT_TRUE(back.fromString(text)) << text.cs();
        ASSERT_EQ(back, d);
    }
}

// Damaged texts: every parse fails or gives a date that is whole.
TEST(VunDateReplay, TextForms) {
    ZoneScope zone("UTC");
    for (const char* text : {"2024-03-07 14:05:09", "2024-2-29", "null", "-5-12-31 23:59:59"}) {
        SCOPED_TRACE(text);
        // The callback gets each damaged text as a stream with its length. The string is sized
        // first and then filled by count, so zero bytes from the damage reach the parser too.
        replayMutations(VunString(text), [](IBinStream& in, long length) {
            std::string bytes(size_t(length), '\0');
            in.sgetn(bytes.data(), length);
            const VunString input(bytes.data(), int(length));
            VunDate d;
            if (d.fromString(input)) expectTextRoundTrip(d);
            VunDate f;
            // The same bytes also go through the template parser, and a date from either one must
            // pass the text round trip.
            if (f.fromStringFmt(input, "%Y-%m-%d %H:%M:%S")) expectTextRoundTrip(f);
        });
    }
}

TEST(VunDateVector, StringLists) {
    ZoneScope zone("UTC");
    VunDateVector dates;
    // The list ends at the null pointer.
    const char* withBad[] = {"2024-01-01", "bad", "2024-01-03", nullptr};
    // One bad text makes the whole call return false. The size is still that of the list, but from
    // the bad entry on each date is a filler one second before 1970, so the valid third text is
    // not used either.
    EXPECT_FALSE(dates.fromSVector(VunStringVector::copyFromList(withBad)));
    ASSERT_EQ(dates.size(), 3);
    EXPECT_STREQ(dates[0].toString().cs(), "2024-01-01");
    EXPECT_STREQ(dates[1].toString().cs(), "1969-12-31 23:59:59");
    EXPECT_STREQ(dates[2].toString().cs(), "1969-12-31 23:59:59");

    const char* good[] = {"2024-03-07 14:05:09", "null", "2024-2-29", nullptr};
    const VunStringVector texts = VunStringVector::copyFromList(good);
    // The vector still holds the three dates of the failed call; they are replaced, not added to.
    EXPECT_TRUE(dates.fromSVector(texts));
    ASSERT_EQ(dates.size(), 3);
    EXPECT_EQ(dates[0], kThursday);
    EXPECT_TRUE(dates[1].isNull());
    const VunStringVector back = dates.toSVector();
    ASSERT_EQ(back.size(), 3);
    EXPECT_STREQ(back[0].cs(), "2024-03-07 14:05:09");
    EXPECT_STREQ(back[1].cs(), "null");
    // The lists are not copied through unchanged: "2024-2-29" went in, and the padded form comes
    // out.
    EXPECT_STREQ(back[2].cs(), "2024-02-29");

    // An empty list is a success and clears the dates read before.
    EXPECT_TRUE(dates.fromSVector(VunStringVector()));
    EXPECT_EQ(dates.size(), 0);
}

TEST(TCDate, SlashForms) {
    // The longest text written in these tests is "31-dec-65535", 12 characters and the closing
    // zero, which fits in 14.
    char text[14];
    // Here day and month count from 1 and the arguments run day, month, year, unlike the fields of
    // VunDate.
    TCDate(7, 3, 2024).toStr(text);
    EXPECT_STREQ(text, "03/07/2024");
    const TCDate untouched(9, 9, 1999);
    // fromStr takes the day first: 03/07/2024 is 3 July. The text must be exactly ten characters
    // with two digits, two digits and four digits between slashes, so 3/07/2024 and a blank in the
    // year both fail.
    struct Row {
        const char* text;
        bool ok;
        TCDate date;
    } rows[] = {
        {"03/07/2024", true, TCDate(3, 7, 2024)},
        {"29/02/2024", true, TCDate(29, 2, 2024)},
        {"31/12/0001", true, TCDate(31, 12, 1)},
        {"29/02/2023", false, untouched},
        {"31/04/2024", false, untouched},
        {"00/07/2024", false, untouched},
        {"03/13/2024", false, untouched},
        {"03/00/2024", false, untouched},
        {"03/07/0000", false, untouched},
        {"3/07/2024", false, untouched},
        {"03/07/20245", false, untouched},
        {"03-07-2024", false, untouched},
        {"0x/07/2024", false, untouched},
        {"03/07/ 024", false, untouched},
        {"", false, untouched},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        TCDate d = untouched;
        EXPECT_EQ(d.fromStr(row.text), row.ok);
        EXPECT_EQ(d, row.date);
    }
}

TEST(TCDate, MonthNameForms) {
    char text[14];
    TCDate(7, 3, 2024).tostr(text);
    EXPECT_STREQ(text, "7-mar-2024");
    // 65535 is the largest year accepted; the rows below refuse 65536.
    TCDate(31, 12, 65535).tostr(text);
    EXPECT_STREQ(text, "31-dec-65535");
    const TCDate untouched(9, 9, 1999);
    // Leading zeros are allowed in the day up to a limit: 22 zeros and the 7 make 23 characters
    // and pass, one more zero fails.
    const std::string longDay = std::string(22, '0') + "7-mar-2024";  // 23 characters
    const std::string tooLongDay = std::string(23, '0') + "7-mar-2024";
    // A year below 100 gets 1900 added, so 99 is 1999 and 1 is 1901, while 100 stays 100. The year
    // 0 is refused before that rule could make it 1900. Month names are three lower case letters.
    struct Row {
        std::string text;
        bool ok;
        TCDate date;
    } rows[] = {
        {"7-mar-2024", true, TCDate(7, 3, 2024)},
        {"7-mar-99", true, TCDate(7, 3, 1999)},
        {"1-jan-1", true, TCDate(1, 1, 1901)},
        {"29-feb-2024", true, TCDate(29, 2, 2024)},
        {"31-dec-100", true, TCDate(31, 12, 100)},
        {longDay, true, TCDate(7, 3, 2024)},
        {tooLongDay, false, untouched},
        {"31-apr-2024", false, untouched},
        {"29-feb-2023", false, untouched},
        {"0-mar-2024", false, untouched},
        {"32-mar-2024", false, untouched},
        {"7-Mar-2024", false, untouched},
        {"7-march-2024", false, untouched},
        {"7-mar-0", false, untouched},
        {"7-mar-65536", false, untouched},
        {"7-mar-", false, untouched},
        {"7-mar", false, untouched},
        {"7mar2024", false, untouched},
        {"-mar-2024", false, untouched},
        {"x-mar-2024", false, untouched},
        {"7-mar-2024x", false, untouched},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        TCDate d = untouched;
        EXPECT_EQ(d.fromstr(row.text.c_str()), row.ok);
        EXPECT_EQ(d, row.date);
    }
}

TEST(TCDate, Packings) {
    TCDate d(7, 3, 2024);
    const unsigned long twenty = d.packTo20Bits();
    // Day in bits 0 to 4, month in bits 5 to 8, and from bit 9 the years since 1900, 124 for 2024.
    EXPECT_EQ(twenty, 7UL | 3UL << 5 | 124UL << 9);
    TCDate back;
    EXPECT_TRUE(back.unpack20Bits(twenty));
    EXPECT_EQ(back, d);
    // A word of 0 has day 0 and month 0 and is refused. Month 13 in the next line fits into its
    // four bits but is refused as well.
    EXPECT_FALSE(back.unpack20Bits(0));
    EXPECT_FALSE(back.unpack20Bits(7UL | 13UL << 5));

    const unsigned long gapped = d.packWithGap(5);
    // This packing counts years from 1999, so 2024 is 25. It takes nine bits from bit 9, and the
    // gap starts at bit 18.
    EXPECT_EQ(gapped, 7UL | 3UL << 5 | 25UL << 9 | 5UL << 18);
    // The gap is the return value, while the date is stored in the object itself.
    EXPECT_EQ(back.unpackWithGap(gapped), 5);
    EXPECT_EQ(back, d);
    // The year and the gap are kept modulo 512 and 128.
    EXPECT_EQ(back.unpackWithGap(TCDate(1, 1, 1998).packWithGap(130)), 2);
    EXPECT_EQ(back, TCDate(1, 1, 1999 + 511));
}

TEST(TCDate, MonthsLeapYearsAndOrder) {
    TCDate d(15, 3, 2024);
    // Month 3 + 11 = 14 passes the end of the year and becomes February 2025. The 24 months below
    // are the other edge: two whole years with the month unchanged.
    d.addm(11);
    EXPECT_EQ(d, TCDate(15, 2, 2025));
    d.addm(24);
    EXPECT_EQ(d, TCDate(15, 2, 2027));
    TCDate copied;
    copied.copy(&d);
    EXPECT_EQ(copied, d);

    // Months count from 1 here. The out-of-range months 0 and 13 give 30 days instead of failing a
    // check, so the function does not validate its argument.
    struct Row {
        int month, year, days;
    } rows[] = {{2, 2024, 29},  {2, 1900, 28},  {2, 2000, 29}, {4, 2024, 30},
                {12, 2023, 31}, {13, 2024, 30}, {0, 2024, 30}, {1, 2023, 31}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.month) + "/" + std::to_string(row.year));
        EXPECT_EQ(d.daysInMonth(row.month, row.year), row.days);
        // The length of February tells whether the year is a leap year; the other months say
        // nothing about it.
        if (row.month == 2) {
            EXPECT_EQ(d.isLeap(row.year), row.days == 29);
        }
    }

    // The days and months run against the years on purpose: a has the largest day and month and is
    // still the earliest, so the comparison must go by year, then month, then day.
    const TCDate a(31, 12, 2023), b(1, 1, 2024), c(2, 1, 2024);
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(b < c);
    EXPECT_TRUE(c > a);
    EXPECT_TRUE(b <= b);
    EXPECT_TRUE(c >= b);
    EXPECT_FALSE(b > c);
    EXPECT_FALSE(a == b);

    TCDate today;
    today.system();
    const time_t now = time(nullptr);
    tm local;
    localtime_r(&now, &local);
    EXPECT_EQ(today.year, local.tm_year + 1900);
    // The month counts from 1, so January must come out as 1 although tm_mon would give 0.
    EXPECT_GE(today.month, 1);
    EXPECT_LE(today.month, 12);
}

TEST(TCDateDeathTest, MonthNameNeedsAMonth) {
    char text[14];
    // Month 13 has no name to print, so tostr checks the month before it writes.
    EXPECT_DEATH(TCDate(1, 13, 2024).tostr(text),
                 failedCheck("month >= 1 && month <= 12", "tostr"));
}

}  // namespace

}  // namespace vundate_test
