#include "variant/vundate.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

namespace {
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
}  // namespace

TEST(VunDate, TextForms) {
    struct Row {
        VunDate date;
        const char* text;
    } rows[] = {
        {makeDate(0, 0, 0, 0, 0, 0), "null"},
        {makeDate(2024, 2, 6, 0, 0, 0), "2024-03-07"},
        {makeDate(2024, 2, 6, 14, 5, 9), "2024-03-07 14:05:09"},
        {makeDate(0, 0, 0, 8, 0, 0), "0000-00-00 08:00:00"},
        {makeDate(2024, 11, 30, 0, 0, 1), "2024-12-31 00:00:01"},
        {makeDate(-5, 0, 0, 0, 0, 0), "-005-01-01"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_STREQ(row.date.toString().cs(), row.text);
    }
}

TEST(VunDate, SystemIsNowInLocalTime) {
    const time_t before = time(nullptr);
    const VunDate now = VunDate::system();
    struct tm local;
    localtime_r(&before, &local);
    EXPECT_EQ(now.year, local.tm_year + 1900);
    EXPECT_LE(now.second, 59);
    EXPECT_LE(now.month, 11);
    EXPECT_LE(now.day, 30);
}
