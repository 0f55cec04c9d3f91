// Calendar routines: day counts, addition and differences in a unit, the
// system clock, and the date format language.
#include "base/date_misc.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

enum DateItemKind : int {
    kDay = 0,
    kDay2 = 1,
    kMonth = 2,
    kMonth2 = 3,
    kMonthAbbr = 4,
    kMonthName = 5,
    kYear = 6,
    kYear2 = 7,
    kYearShort = 8,
    kWeekdayName = 10,
    kWeekdayAbbr = 11,
    kHour2 = 12,
    kHour = 13,
    kHour12Two = 14,
    kHour12 = 15,
    kAmPm = 16,
    kMinute2 = 17,
    kMinute = 18,
    kSecond2 = 19,
    kSecond = 20,
    kZone = 21,
    kLiteral = 22,
};

const char* const kMonthNames[12] = {"January",   "February", "March",    "April",
                                     "May",       "June",     "July",     "August",
                                     "September", "October",  "November", "December"};
const char* const kWeekdayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                      "Thursday", "Friday", "Saturday"};

// The directive after "%" at `f`: its kind and the letters it takes; -1 for
// an unknown directive.
int directiveKind(const char* f, int& letters) {
    letters = 1;
    auto twoOr = [&](int two, int one) {
        if (f[1] == f[0]) {
            letters = 2;
            return two;
        }
        return one;
    };
    switch (f[0]) {
    case 'D': return twoOr(kDay2, kDay);
    case 'M': return twoOr(kMonth2, kMonth);
    case 'm': return twoOr(kMonthName, kMonthAbbr);
    case 'Y': return twoOr(kYear2, kYear);
    case 'y': return kYearShort;
    case 'W': return kWeekdayName;
    case 'w': return kWeekdayAbbr;
    case 'H': return twoOr(kHour2, kHour);
    case 'h': return twoOr(kHour12Two, kHour12);
    case 'U': return twoOr(kMinute2, kMinute);
    case 'S': return twoOr(kSecond2, kSecond);
    case 'Z':
    case 'z': return kZone;
    case 'p':
        if (f[1] != 'm') return -1;
        letters = 2;
        return kAmPm;
    default: return -1;
    }
}

void appendTwoDigits(VunString& out, int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%2d", v);
    if (buf[0] == ' ') buf[0] = '0';
    out.quickAdd(buf, 2);
}

void appendNumber(VunString& out, int v) {
    char buf[16];
    int n = std::snprintf(buf, sizeof buf, "%d", v);
    out.quickAdd(buf, n);
}

void appendText(VunString& out, const char* text, int n = -1) {
    out.quickAdd(text, n < 0 ? static_cast<int>(std::strlen(text)) : n);
}

const char* zoneName() {
    tzset();
    return daylight ? tzname[1] : tzname[0];
}

// ---- the reader ----

// Reads text from position `j` of the reader.
struct DateReader {
    const char* text;
    int j = 0;

    bool digit(int k) const { return std::isdigit(static_cast<unsigned char>(text[j + k])); }
    bool has(int n) const {
        for (int k = 0; k < n; ++k)
            if (text[j + k] == '\0') return false;
        return true;
    }
    // `n` digits exactly.
    bool fixed(int n, int& v) {
        if (!has(n)) return false;
        v = 0;
        for (int k = 0; k < n; ++k) {
            if (!digit(k)) return false;
            v = v * 10 + (text[j + k] - '0');
        }
        j += n;
        return true;
    }
    // One digit, or two when `second` accepts the next character.
    bool oneOrTwo(int& v, bool (*second)(char)) {
        if (!digit(0)) return false;
        return fixed(text[j + 1] != '\0' && second(text[j + 1]) ? 2 : 1, v);
    }
    // The run of letters from j, upper-cased.
    VunString letters() {
        VunString run("");
        while (std::isalpha(static_cast<unsigned char>(text[j])))
            run.append(static_cast<char>(std::toupper(static_cast<unsigned char>(text[j++]))));
        return run;
    }
    // `n` characters upper-cased; null when the text ends first.
    VunString upper(int n) {
        if (!has(n)) return VunString();
        VunString run("");
        for (int k = 0; k < n; ++k)
            run.append(static_cast<char>(std::toupper(static_cast<unsigned char>(text[j + k]))));
        j += n;
        return run;
    }
};

bool isDigitChar(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
bool isZeroToThree(char c) { return c >= '0' && c <= '3'; }

// The index of `word` among the upper-cased names (first `n` letters of
// each when n > 0); -1 when none.
int nameIndex(const VunString& word, const char* const* names, int count, int n) {
    for (int i = 0; i < count; ++i) {
        VunString name = n > 0 ? VunString(names[i], n) : VunString(names[i]);
        char* b = name.chars();
        for (int k = 0; k < name.length(); ++k)
            b[k] = static_cast<char>(std::toupper(static_cast<unsigned char>(b[k])));
        if (word.equals(name)) return i;
    }
    return -1;
}

bool inRange(int v, int low, int high) { return v >= low && v <= high; }

// ---- addition ----

// Floor division by a positive `d`.
long floorDiv(long n, long d) {
    const long q = n / d;
    return n % d < 0 ? q - 1 : q;
}

// Adds `amount` to `field` and brings it into 0 .. `base` - 1; the
// quotient, the amount carried into the next unit, is returned. The amount
// is split first, so that no sum passes the 64-bit range.
long carry(int& field, long amount, long base) {
    const long whole = floorDiv(amount, base);
    long rest = amount % base;  // amount - whole * base, which may not fit
    if (rest < 0) rest += base;
    const long sum = field + rest;
    const long q = floorDiv(sum, base);
    field = static_cast<int>(sum - q * base);
    return whole + q;
}

bool fitsYear(long year) { return year >= INT_MIN && year <= INT_MAX; }

// `a` + `b` cut to 32 bits, for the year of the system clock's record.
int wrapped(long a, long b) { return static_cast<int>(a + b); }

// The month brought into 1 to 12, the whole years carried into the year;
// false when the year leaves the int range.
bool normaliseMonth(long& year, long& month) {
    const long years = floorDiv(month - 1, 12);
    month -= years * 12;
    year += years;
    return fitsYear(year);
}

// A day past the month's end becomes its last day.
void clampDay(tmpTdatetime& d) {
    int last = month_days(d.month, d.year);
    if (d.day > last) d.day = last;
}

// 86400 (1440, 24, 1) for seconds (minutes, hours, days): whole days of
// the unit, then the day's part from the time fields.
long timeOfDay(const Tdatetime& d, int unit) {
    switch (unit) {
    case kDateSecond: return 3600L * d.hour + 60L * d.minute + d.second;
    case kDateMinute: return 60L * d.hour + d.minute;
    case kDateHour: return d.hour;
    default: return 0;
    }
}

// Days from 1 January 1970 of a date of the proleptic Gregorian calendar;
// `month` in 1 to 12, any `day` (day 0 is the day before the first).
long civilDays(long year, long month, long day) {
    year -= month <= 2 ? 1 : 0;
    const long era = floorDiv(year, 400);
    const long yearOfEra = year - era * 400;
    const long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// The date of a day count of civilDays.
void civilDate(long days, long& year, int& month, int& day) {
    days += 719468;
    const long era = floorDiv(days, 146097);
    const long dayOfEra = days - era * 146097;
    const long yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long shifted = (5 * dayOfYear + 2) / 153;  // months from March
    day = static_cast<int>(dayOfYear - (153 * shifted + 2) / 5 + 1);
    month = static_cast<int>(shifted < 10 ? shifted + 3 : shifted - 9);
    year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

// Day 0 is Sunday 31 December 1899, so that the numbers of dates from
// 1 March 1900 on are the ones the system has always used, and modulo 7 they
// give the weekday.
constexpr long kDayZero = -25568;

// The day number of days_up_to_date without its 32-bit cut; a month
// outside 1 to 12 is first carried into the year.
long dayNumber(long year, long month, long day) {
    normaliseMonth(year, month);
    return civilDays(year, month, day) - kDayZero;
}

// The record moved `days` days; false (the record unchanged) when the
// year leaves the int range.
bool addDays(tmpTdatetime& d, long days) {
    long number = 0;
    if (__builtin_add_overflow(dayNumber(d.year, d.month, d.day), days, &number)) return false;
    // Beyond about 5.9e11 days from day 0 no int year is left.
    constexpr long kFarthest = 800000000000L;
    if (number > kFarthest || number < -kFarthest) return false;
    long year = 0;
    int month = 0;
    int day = 0;
    civilDate(number + kDayZero, year, month, day);
    if (!fitsYear(year)) return false;
    d.year = static_cast<int>(year);
    d.month = month;
    d.day = day;
    return true;
}

}  // namespace

int month_days(int month, int year) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    // The Gregorian rule, as the day numbers follow it for every year: every
    // fourth year, the centuries only when they divide by 400.
    if (month == 2 && year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)) return 29;
    return kDays[month - 1];
}

int days_up_to_date(int year, int month, int day) {
    return static_cast<int>(dayNumber(year, month, day));
}

long dayNumberOf(const Tdatetime& date) { return dayNumber(date.year, date.month, date.day); }

int day_of_the_year(const Tdatetime& date) {
    int days = date.day;
    for (int m = 1; m < date.month; ++m) days += month_days(m, date.year);
    return days;
}

int day_of_the_week(const Tdatetime& date) {
    return static_cast<int>(dayNumberOf(date) - floorDiv(dayNumberOf(date), 7) * 7);
}

int cmp_dates(const Tdatetime& a, const Tdatetime& b) {
    const int left[6] = {a.year, a.month, a.day, a.hour, a.minute, a.second};
    const int right[6] = {b.year, b.month, b.day, b.hour, b.minute, b.second};
    for (int i = 0; i < 6; ++i)
        if (left[i] != right[i]) return left[i] > right[i] ? 1 : -1;
    return 0;
}

bool _add_date_(tmpTdatetime& date, int unit, long amount) {
    if (unit < kDateSecond || unit > kDateYear) return true;
    // Parts are stored unchecked: a month outside 1 to 12 is carried into
    // the year first.
    long year = date.year;
    long month = date.month;
    if (!normaliseMonth(year, month)) return false;
    tmpTdatetime d = date;
    d.year = static_cast<int>(year);
    d.month = static_cast<int>(month);
    long days = amount;
    switch (unit) {
    case kDateSecond:
        days = carry(d.hour, carry(d.minute, carry(d.second, amount, 60), 60), 24);
        break;
    case kDateMinute: days = carry(d.hour, carry(d.minute, amount, 60), 24); break;
    case kDateHour: days = carry(d.hour, amount, 24); break;
    case kDateDay: break;
    case kDateMonth:
        // A month count past the years an int holds cannot land on a date.
        if (amount > 12L * INT_MAX || amount < 12L * INT_MIN) return false;
        month += amount;
        if (!normaliseMonth(year, month)) return false;
        d.year = static_cast<int>(year);
        d.month = static_cast<int>(month);
        clampDay(d);
        date = d;
        return true;
    default:
        if (amount > INT_MAX - year || amount < INT_MIN - year) return false;
        d.year = static_cast<int>(year + amount);
        clampDay(d);
        date = d;
        return true;
    }
    if (!addDays(d, days)) return false;
    date = d;
    return true;
}

bool addDate(Tdatetime& date, int unit, long amount) {
    tmpTdatetime t{date.day, date.month, date.year, date.hour, date.minute, date.second};
    if (!_add_date_(t, unit, amount)) return false;
    date = Tdatetime{static_cast<unsigned char>(t.day),
                     static_cast<unsigned char>(t.month),
                     t.year,
                     static_cast<unsigned char>(t.hour),
                     static_cast<unsigned char>(t.minute),
                     static_cast<unsigned char>(t.second)};
    return true;
}

Tdatetime add_date(Tdatetime date, int unit, long amount) {
    Tdatetime moved = date;
    return addDate(moved, unit, amount) ? moved : date;
}

long dates_diff(const Tdatetime& from, const Tdatetime& to, int unit) {
    const long days = dayNumberOf(to) - dayNumberOf(from);
    switch (unit) {
    case kDateSecond:
    case kDateMinute:
    case kDateHour: {
        const long perDay = unit == kDateSecond ? 86400 : unit == kDateMinute ? 1440 : 24;
        return perDay * days + timeOfDay(to, unit) - timeOfDay(from, unit);
    }
    case kDateDay: return days;
    case kDateMonth: {
        long months = (12L * to.year + to.month) - (12L * from.year + from.month);
        if (to.day < from.day && to.month != from.month) --months;
        return months;
    }
    case kDateYear: return static_cast<long>(to.year) - from.year;
    default: return 0;
    }
}

time_t convertDateTime_toTIME(const Tdatetime& date) {
    std::tm parts{};
    parts.tm_mday = date.day;
    parts.tm_mon = date.month - 1;
    parts.tm_year = wrapped(date.year, -1900);
    parts.tm_hour = date.hour;
    parts.tm_min = date.minute;
    parts.tm_sec = date.second;
    parts.tm_isdst = 0;
    return std::mktime(&parts);
}

void convertTIME_TtoDateTime(time_t t, Tdatetime& date) {
    std::tm parts{};
    if (localtime_r(&t, &parts) == nullptr) {
        date = Tdatetime{0, 0, 0, 0, 0, 0};
        return;
    }
    date.day = static_cast<unsigned char>(parts.tm_mday);
    date.month = static_cast<unsigned char>(parts.tm_mon + 1);
    date.year = wrapped(parts.tm_year, 1900);
    date.hour = static_cast<unsigned char>(parts.tm_hour);
    date.minute = static_cast<unsigned char>(parts.tm_min);
    date.second = static_cast<unsigned char>(parts.tm_sec);
}

void get_system_date_time(Tdatetime& date) { convertTIME_TtoDateTime(std::time(nullptr), date); }

void parse_date_format(TDateFormatItem* items, int& count, const char* format) {
    count = 0;
    const char* f = format;
    while (*f != '\0' && count < kMaxDateFormatItems) {
        if (*f != '%') {
            items[count++] = {kLiteral, *f++};
            continue;
        }
        if (f[1] == '\0') return;
        int letters = 0;
        int kind = directiveKind(f + 1, letters);
        if (kind < 0) return;
        items[count++] = {kind, 0};
        f += 1 + letters;
    }
}

VunString date_to_string(Tdatetime date, const TDateFormatItem* items, int count) {
    VunString out("");
    // The 12-hour clock: noon and midnight are 12 (12 pm, 12 am), as a reader of
    // the text (ours included) expects; 13 to 23 are 1 to 11 pm.
    int hour12 = date.hour % 12 == 0 ? 12 : date.hour % 12;
    for (int i = 0; i < count; ++i) {
        switch (items[i].kind) {
        case kDay: appendNumber(out, date.day); break;
        case kDay2: appendTwoDigits(out, date.day); break;
        case kMonth: appendNumber(out, date.month); break;
        case kMonth2: appendTwoDigits(out, date.month); break;
        case kMonthAbbr:
        case kMonthName:
            if (inRange(date.month, 1, 12))
                appendText(out, kMonthNames[date.month - 1], items[i].kind == kMonthAbbr ? 3 : -1);
            break;
        case kYear: appendNumber(out, date.year); break;
        case kYear2:
        case kYearShort: appendTwoDigits(out, date.year % 100); break;
        case kWeekdayName:
        case kWeekdayAbbr: {
            int w = day_of_the_week(date);
            if (inRange(w, 0, 6))
                appendText(out, kWeekdayNames[w], items[i].kind == kWeekdayAbbr ? 3 : -1);
            break;
        }
        case kHour2: appendTwoDigits(out, date.hour); break;
        case kHour: appendNumber(out, date.hour); break;
        case kHour12Two: appendTwoDigits(out, hour12); break;
        case kHour12: appendNumber(out, hour12); break;
        case kAmPm: appendText(out, date.hour < 12 ? "am" : "pm"); break;
        case kMinute2: appendTwoDigits(out, date.minute); break;
        case kMinute: appendNumber(out, date.minute); break;
        case kSecond2: appendTwoDigits(out, date.second); break;
        case kSecond: appendNumber(out, date.second); break;
        case kZone: appendText(out, zoneName()); break;
        default: out.append(items[i].literal); break;
        }
    }
    return out;
}

bool string_to_date_by_format(const char* text, Tdatetime* date, const TDateFormatItem* items,
                              int count) {
    *date = Tdatetime{1, 1, 0, 0, 0, 0};
    if (text == nullptr) text = "";
    if (count == 0 || items == nullptr) return *text == '\0';
    if (*text == '\0') return false;
    DateReader r{text};
    // The 12-hour items and %pm may come in either order, so the hour they
    // make is set once both are known: 12 am is midnight (0), 12 pm noon.
    int clock12 = 0;  // the 12-hour clock's reading, 1 to 12; 0 when none
    bool pmSeen = false;
    for (int i = 0; i < count; ++i) {
        int v = 0;
        switch (items[i].kind) {
        case kDay:
        case kDay2:
            if (!r.oneOrTwo(v, isDigitChar) || !inRange(v, 1, 31)) return false;
            date->day = static_cast<unsigned char>(v);
            break;
        case kMonth:
        case kMonth2:
            if (!r.oneOrTwo(v, isDigitChar) || !inRange(v, 1, 12)) return false;
            date->month = static_cast<unsigned char>(v);
            break;
        case kMonthAbbr:
        case kMonthName: {
            VunString word = items[i].kind == kMonthAbbr ? r.upper(3) : r.letters();
            int m = nameIndex(word, kMonthNames, 12, items[i].kind == kMonthAbbr ? 3 : 0);
            if (m < 0) return false;
            date->month = static_cast<unsigned char>(m + 1);
            break;
        }
        case kYear:
            if (!r.fixed(4, v)) return false;
            date->year = v;
            break;
        case kYear2:
        case kYearShort:
            if (!r.fixed(2, v)) return false;
            date->year = v <= 50 ? 2000 + v : 1900 + v;
            break;
        case kWeekdayName:
        case kWeekdayAbbr: {
            bool abbr = items[i].kind == kWeekdayAbbr;
            if (nameIndex(abbr ? r.upper(3) : r.letters(), kWeekdayNames, 7, abbr ? 3 : 0) < 0)
                return false;
            break;
        }
        case kHour2:
        case kHour:
            if (!(items[i].kind == kHour2 ? r.fixed(2, v) : r.oneOrTwo(v, isDigitChar)) ||
                !inRange(v, 0, 24))
                return false;
            date->hour = static_cast<unsigned char>(v);
            break;
        case kHour12Two:
        case kHour12:
            if (!(items[i].kind == kHour12Two ? r.fixed(2, v) : r.oneOrTwo(v, isZeroToThree)) ||
                !inRange(v, 1, 12))
                return false;
            clock12 = v;
            break;
        case kAmPm: {
            VunString word = r.upper(2);
            if (word.equals(VunString("PM")))
                pmSeen = true;
            else if (!word.equals(VunString("AM")))
                return false;
            break;
        }
        case kMinute2:
        case kMinute:
        case kSecond2:
        case kSecond: {
            bool two = items[i].kind == kMinute2 || items[i].kind == kSecond2;
            if (!(two ? r.fixed(2, v) : r.oneOrTwo(v, isDigitChar)) || !inRange(v, 0, 59))
                return false;
            bool minute = items[i].kind == kMinute2 || items[i].kind == kMinute;
            (minute ? date->minute : date->second) = static_cast<unsigned char>(v);
            break;
        }
        case kZone: r.letters(); break;
        default:
            if (text[r.j] != items[i].literal || text[r.j] == '\0') return false;
            ++r.j;
            break;
        }
    }
    if (clock12 != 0) date->hour = static_cast<unsigned char>(clock12 % 12 + (pmSeen ? 12 : 0));
    // A day past its month's end (30 February, 31 April) is no date: held as
    // read it would show as written but count as a day of the next month.
    // Without a year in the format the year is 0, a leap year, so 29
    // February reads.
    if (date->day > month_days(date->month, date->year)) return false;
    return text[r.j] == '\0';
}
