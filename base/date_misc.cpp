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

// `a` + `b` wrapped to 32 bits: a date's year and parts are stored
// unchecked, so a sum may leave the int range.
int wrapped(long a, long b) { return static_cast<int>(a + b); }

// Floor division by a positive `d`.
long floorDiv(long n, long d) { return n >= 0 ? n / d : -((-n + d - 1) / d); }

// Adds `amount` to `field` and brings it into 0 .. `base` - 1; the
// quotient, the amount carried into the next unit, is returned.
long carry(int& field, long amount, long base) {
    long sum = field + amount;
    long q = floorDiv(sum, base);
    field = static_cast<int>(sum - q * base);
    return q;
}

// The month brought into 1 to 12, the whole years carried into the year.
void normaliseMonth(tmpTdatetime& d) {
    long zeroBased = static_cast<long>(d.month) - 1;
    long years = floorDiv(zeroBased, 12);
    d.month = static_cast<int>(zeroBased - years * 12 + 1);
    d.year = wrapped(d.year, years);
}

// A day past the month's end becomes its last day.
void clampDay(tmpTdatetime& d) {
    int last = month_days(d.month, d.year);
    if (d.day > last) d.day = last;
}

// Adds days month by month; the month is in 1 to 12, so each step moves at
// least 28 days. Kept for years so near the int limits that the year wraps.
void addDaysByMonths(tmpTdatetime& d, long amount) {
    long day = d.day + amount;
    while (day < 1) {
        if (--d.month < 1) {
            d.month = 12;
            d.year = wrapped(d.year, -1);
        }
        day += month_days(d.month, d.year);
    }
    for (int length = month_days(d.month, d.year); day > length;
         length = month_days(d.month, d.year)) {
        day -= length;
        if (++d.month > 12) {
            d.month = 1;
            d.year = wrapped(d.year, 1);
        }
    }
    d.day = static_cast<int>(day);
}

// The multiples of `m` in `from` .. `to` - 1.
long multiplesIn(long from, long to, long m) { return floorDiv(to - 1, m) - floorDiv(from - 1, m); }

// The days of the years `from` .. `to` - 1 by the calendar of month_days:
// every fourth year is a leap year except the whole centuries, of which
// only 100 and 2000 are.
long daysOfYears(long from, long to) {
    long leaps = multiplesIn(from, to, 4) - multiplesIn(from, to, 100);
    if (from <= 100 && 100 < to) ++leaps;
    if (from <= 2000 && 2000 < to) ++leaps;
    return 365 * (to - from) + leaps;
}

// Adds days by whole years first, counting their days, then month by month
// inside the year reached: a few steps whatever the amount, where stepping
// month by month cost one step per 28 days (and a loop up to a date limit
// computed afresh at each pass became quadratic).
void addDays(tmpTdatetime& d, long amount) {
    constexpr long kYearMargin = 1L << 24;  // years an int amount of days can move, and more
    if (d.year > INT_MAX - kYearMargin || d.year < INT_MIN + kYearMargin ||
        amount > kYearMargin * 365 || amount < -kYearMargin * 365) {
        addDaysByMonths(d, amount);
        return;
    }
    long year = d.year;
    long day = d.day + amount;  // day of the year, 1 on the first of January
    for (int m = 1; m < d.month; ++m) day += month_days(m, d.year);
    while (day < 1) {
        const long back = (1 - day) / 366 + 1;
        day += daysOfYears(year - back, year);
        year -= back;
    }
    while (day > daysOfYears(year, year + 1)) {
        const long ahead = std::max(1L, (day - 1) / 366);
        day -= daysOfYears(year, year + ahead);
        year += ahead;
    }
    d.year = static_cast<int>(year);
    d.month = 1;
    for (int length = month_days(1, d.year); day > length; length = month_days(d.month, d.year)) {
        day -= length;
        ++d.month;
    }
    d.day = static_cast<int>(day);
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

// The day number of days_up_to_date without its 32-bit cut.
long dayNumber(long year, int month, int day) {
    long y = year >= 1900 ? year - 1900 : year;
    long c = y / 4;
    long days = y % 4 == 0 ? 1461 * c : 365 * y + c + 1;
    for (int m = 1; m < month; ++m) days += month_days(m, static_cast<int>(y));
    return days + day - 1;
}

}  // namespace

int month_days(int month, int year) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    if (month == 2 && (year == 100 || year == 2000 || (year % 4 == 0 && year % 100 != 0)))
        return 29;
    return kDays[month - 1];
}

int days_up_to_date(int year, int month, int day) {
    return static_cast<int>(dayNumber(year, month, day));
}

int day_of_the_year(const Tdatetime& date) {
    int days = date.day;
    for (int m = 1; m < date.month; ++m) days += month_days(m, date.year);
    return days;
}

int day_of_the_week(const Tdatetime& date) {
    return days_up_to_date(date.year, date.month, date.day) % 7;
}

int cmp_dates(const Tdatetime& a, const Tdatetime& b) {
    const int left[6] = {a.year, a.month, a.day, a.hour, a.minute, a.second};
    const int right[6] = {b.year, b.month, b.day, b.hour, b.minute, b.second};
    for (int i = 0; i < 6; ++i)
        if (left[i] != right[i]) return left[i] > right[i] ? 1 : -1;
    return 0;
}

void _add_date_(tmpTdatetime& date, int unit, int amount) {
    if (unit < kDateSecond || unit > kDateYear) return;
    // Parts are stored unchecked: a month outside 1 to 12 would give month
    // lengths of 0 and a day loop without end.
    normaliseMonth(date);
    long days = amount;
    switch (unit) {
    case kDateSecond:
        days = carry(date.hour, carry(date.minute, carry(date.second, amount, 60), 60), 24);
        break;
    case kDateMinute: days = carry(date.hour, carry(date.minute, amount, 60), 24); break;
    case kDateHour: days = carry(date.hour, amount, 24); break;
    case kDateDay: break;
    case kDateMonth:
        date.month = wrapped(date.month, amount);
        normaliseMonth(date);
        clampDay(date);
        return;
    default:
        date.year = wrapped(date.year, amount);
        clampDay(date);
        return;
    }
    addDays(date, days);
}

Tdatetime add_date(Tdatetime date, int unit, int amount) {
    tmpTdatetime t{date.day, date.month, date.year, date.hour, date.minute, date.second};
    _add_date_(t, unit, amount);
    return Tdatetime{static_cast<unsigned char>(t.day),
                     static_cast<unsigned char>(t.month),
                     t.year,
                     static_cast<unsigned char>(t.hour),
                     static_cast<unsigned char>(t.minute),
                     static_cast<unsigned char>(t.second)};
}

int dates_diff(const Tdatetime& from, const Tdatetime& to, int unit) {
    long days = dayNumber(to.year, to.month, to.day) - dayNumber(from.year, from.month, from.day);
    switch (unit) {
    case kDateSecond:
        return static_cast<int>(86400 * days + timeOfDay(to, unit) - timeOfDay(from, unit));
    case kDateMinute:
        return static_cast<int>(1440 * days + timeOfDay(to, unit) - timeOfDay(from, unit));
    case kDateHour:
        return static_cast<int>(24 * days + timeOfDay(to, unit) - timeOfDay(from, unit));
    case kDateDay: return static_cast<int>(days);
    case kDateMonth: {
        long months = (12L * to.year + to.month) - (12L * from.year + from.month);
        if (to.day < from.day && to.month != from.month) --months;
        return static_cast<int>(months);
    }
    case kDateYear: return wrapped(to.year, -static_cast<long>(from.year));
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
    int hour12 = date.hour > 12 ? date.hour - 12 : date.hour;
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
        case kHour12Two: appendTwoDigits(out, date.hour == 0 ? 12 : hour12); break;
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
    bool twelveHourRead = false, pmSeen = false;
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
            date->hour = static_cast<unsigned char>(pmSeen ? v + 12 : v);
            twelveHourRead = true;
            break;
        case kAmPm: {
            VunString word = r.upper(2);
            if (word.equals(VunString("PM"))) {
                pmSeen = true;
                if (twelveHourRead) date->hour = static_cast<unsigned char>(date->hour + 12);
            } else if (!word.equals(VunString("AM"))) {
                return false;
            }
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
    return text[r.j] == '\0';
}
