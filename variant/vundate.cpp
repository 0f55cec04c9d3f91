// Date values: calendar conversions, text and binary forms, arithmetic,
// vectors of dates and the compact date TCDate.
#include "variant/vundate.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "base/debug_env.h"
#include "base/ubinstream.h"
#include "base/vunstringvector.h"

namespace {

// The longest text fromString reads: "YYYY-MM-DD HH:MM:SS".
// The longest text of a date: a year of a sign and five digits, "-MM-DD"
// and " HH:MM:SS".
constexpr int kMaxYearText = 6;
constexpr int kMaxDateText = kMaxYearText + 6 + 9;

bool isLeapYear(long year) { return year % 400 == 0 || (year % 4 == 0 && year % 100 != 0); }

// Whether the numbers (month and day 0-based) form a date that the fields
// hold exactly. Checked before anything is stored, so that no number is
// cut to its field's width first (a month of 257 would become 1).
bool formsDate(long year, long month, long day, long hour, long minute, long second) {
    if (year < INT16_MIN || year > INT16_MAX || month < 0 || month > 11) return false;
    if (day < 0 || day >= VunDate::monthDays(isLeapYear(year), unsigned(month))) return false;
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

VunDate makeDate(long year, long month, long day, long hour, long minute, long second) {
    VunDate date;
    date.year = int16_t(year);
    date.month = uint8_t(month);
    date.day = uint8_t(day);
    date.hour = uint8_t(hour);
    date.minute = uint8_t(minute);
    date.second = uint8_t(second);
    return date;
}

bool holdsNul(const VunString& text) {
    return text.length() > 0 && std::memchr(text.cs(), '\0', size_t(text.length())) != nullptr;
}

bool isNullText(const VunString& text) {
    return text.length() == 4 && std::memcmp(text.cs(), "null", 4) == 0;
}

// The field of the C calendar structure that `part` counts; null for a
// code above 5.
int* fieldOf(tm& parts, VunDate::Part part) {
    switch (part) {
    case VunDate::Part::Second: return &parts.tm_sec;
    case VunDate::Part::Minute: return &parts.tm_min;
    case VunDate::Part::Hour: return &parts.tm_hour;
    case VunDate::Part::Day: return &parts.tm_mday;
    case VunDate::Part::Month: return &parts.tm_mon;
    case VunDate::Part::Year: return &parts.tm_year;
    }
    return nullptr;
}

// Normalises `parts` as local time, daylight saving decided by the library.
// False when the C library cannot represent the time (the structure is then
// not normalised); mktime fills the weekday only on success.
bool normaliseLocal(tm& parts) {
    parts.tm_isdst = -1;
    parts.tm_wday = -1;
    std::mktime(&parts);
    return parts.tm_wday >= 0;
}

}  // namespace

const VunString VunDate::nullString("null");

const char* getDateFormat() { return "%Y-%m-%d %H:%M"; }

bool VunDate::leapYear(short year) { return isLeapYear(year); }

int VunDate::monthDays(bool leap, unsigned month) {
    switch (month) {
    case 1: return leap ? 29 : 28;
    case 3:
    case 5:
    case 8:
    case 10: return 30;
    default: return 31;
    }
}

VunDate VunDate::system() {
    const time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    VunDate date;
    date.year = static_cast<int16_t>(local.tm_year + 1900);
    date.month = static_cast<uint8_t>(local.tm_mon);
    date.day = static_cast<uint8_t>(local.tm_mday - 1);
    date.hour = static_cast<uint8_t>(local.tm_hour);
    date.minute = static_cast<uint8_t>(local.tm_min);
    date.second = static_cast<uint8_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
    return date;
}

tm* VunDate::to_tm(tm* out, int yearOffset) const {
    std::memset(out, 0, sizeof *out);
    out->tm_sec = second;
    out->tm_min = minute;
    out->tm_hour = hour;
    out->tm_mday = day + 1;
    out->tm_mon = month;
    out->tm_year = year + yearOffset - 1900;
    return out;
}

VunDate& VunDate::from_tm(const tm* in, int yearOffset) {
    if (in == nullptr) return *this;
    *this = makeDate(in->tm_year + 1900L - yearOffset, in->tm_mon, in->tm_mday - 1L, in->tm_hour,
                     in->tm_min, in->tm_sec);
    return *this;
}

tm* VunDate::to_tm_localtime(tm* out, int) const {
    tm parts;
    to_tm(&parts, 0);
    // A 16-bit year is always within the range of the C library's times.
    parts.tm_isdst = -1;
    const time_t t = std::mktime(&parts);
    if (localtime_r(&t, out) == nullptr) *out = parts;
    return out;
}

VunDate& VunDate::add(int n, Part part) {
    tm parts;
    to_tm(&parts, 0);
    if (int* field = fieldOf(parts, part)) {
        const long sum = long(*field) + n;
        if (sum < INT_MIN || sum > INT_MAX) return *this;
        *field = int(sum);
    }
    if (!normaliseLocal(parts) || parts.tm_year + 1900L < INT16_MIN ||
        parts.tm_year + 1900L > INT16_MAX)
        return *this;
    return from_tm(&parts, 0);
}

VunString VunDate::toString() const {
    if (isNull()) return nullString;
    char text[48];
    int length;
    if (year == 0 && month == 0 && day == 0) {
        length = std::snprintf(text, sizeof text, "0000-00-00");
    } else {
        length = std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month + 1, day + 1);
    }
    if (hour != 0 || minute != 0 || second != 0) {
        length += std::snprintf(text + length, sizeof text - static_cast<size_t>(length),
                                " %02d:%02d:%02d", hour, minute, second);
    }
    return VunString(text, length);
}

bool VunDate::fromString(const VunString& text) {
    if (isNullText(text)) {
        *this = VunDate();
        return true;
    }
    const int length = text.length();
    if (length > kMaxDateText || holdsNul(text)) return false;
    // Nothing may follow the last number, not even a blank.
    if (length > 0 && std::isspace(static_cast<unsigned char>(text.cs()[length - 1])) != 0)
        return false;
    char date[kMaxDateText + 1];
    std::memcpy(date, text.cs(), size_t(length));
    date[length] = '\0';
    char* blank = std::strchr(date, ' ');
    if (blank != nullptr) {
        // Before a time, month and day take at most their two digits each;
        // the year may be longer than four digits, or negative.
        const char* yearEnd = std::strchr(date + 1, '-');
        if (yearEnd == nullptr || yearEnd > blank || yearEnd - date > kMaxYearText ||
            blank - yearEnd > dateLen - 4)
            return false;
        *blank = '\0';
    }
    // The rest field catches any text behind the numbers; it never holds
    // more than the text itself.
    char rest[kMaxDateText + 1];
    int y = 0, m = 0, d = 0;
    if (std::sscanf(date, "%d-%d-%d%s", &y, &m, &d, rest) != 3) return false;
    int h = 0, mi = 0, s = 0;
    if (blank != nullptr && std::sscanf(blank + 1, "%d:%d:%d%s", &h, &mi, &s, rest) != 3)
        return false;
    // "0000-00-00" is how 1 January of the year 0 prints.
    if (y == 0 && m == 0 && d == 0) m = d = 1;
    if (!formsDate(y, m - 1L, d - 1L, h, mi, s)) return false;
    *this = makeDate(y, m - 1L, d - 1L, h, mi, s);
    return true;
}

VunString VunDate::toStringFmt(const char* format) const {
    if (isNull()) return nullString;
    if (format == nullptr) format = getDateFormat();
    tm parts;
    to_tm_localtime(&parts, 0);
    const size_t room = 4 * std::strlen(format) + 1;
    char small[256];
    std::unique_ptr<char[]> large;
    char* buffer = small;
    if (room > sizeof small) {
        large.reset(new char[room]);
        buffer = large.get();
    }
    const size_t n = std::strftime(buffer, room, format, &parts);
    return VunString(buffer, int(n));
}

bool VunDate::fromStringFmt(const VunString& text, const char* format) {
    if (isNullText(text)) {
        *this = VunDate();
        return true;
    }
    if (holdsNul(text)) return false;
    tm parts;
    std::memset(&parts, 0, sizeof parts);
    parts.tm_mday = 1;
    if (strptime(text.cs(), format != nullptr ? format : getDateFormat(), &parts) == nullptr)
        return false;
    if (!formsDate(parts.tm_year + 1900L, parts.tm_mon, parts.tm_mday - 1L, parts.tm_hour,
                   parts.tm_min, parts.tm_sec))
        return false;
    from_tm(&parts, 0);
    return true;
}

bool VunDate::writeBinary(OBinStream* bo) const {
    VUN_CHECK(bo);
    const auto y = uint16_t(year);
    const char bytes[kBinarySize] = {char(y & 0xFF), char(y >> 8), char(month),  char(day),
                                     char(hour),     char(minute), char(second), 0};
    return bo->writeBytes(kBinarySize, bytes);
}

bool VunDate::readBinary(IBinStream* bi) {
    VUN_CHECK(bi);
    unsigned char b[kBinarySize];
    if (bi->sgetn(reinterpret_cast<char*>(b), kBinarySize) != kBinarySize) return false;
    const long y = int16_t(uint16_t(b[0] | b[1] << 8));
    if (!formsDate(y, b[2], b[3], b[4], b[5], b[6])) return false;
    *this = makeDate(y, b[2], b[3], b[4], b[5], b[6]);
    return true;
}

VunStringVector VunDateVector::toSVector() const {
    const int n = size();
    VunStringVector list(n);
    for (int i = 0; i < n; ++i) list.setAt(i, at(i).toString());
    return list;
}

bool VunDateVector::fromSVector(const VunStringVector& list) {
    const time_t beforeEpoch = -1;
    tm parts;
    gmtime_r(&beforeEpoch, &parts);
    VunDate fill;
    fill.from_tm(&parts, 0);
    const int n = list.size();
    GVector<VunDate>::operator=(GVector<VunDate>(n, fill));
    for (int i = 0; i < n; ++i) {
        VunDate date;
        if (!date.fromString(list[i])) return false;
        setAt(i, date);
    }
    return true;
}

// ---- TCDate ----------------------------------------------------------------

namespace {

// The month names of the "D-mon-YYYY" form, January first.
const char* const Months[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                "jul", "aug", "sep", "oct", "nov", "dec"};

// Room of the day and month-name parts of "D-mon-YYYY", their NUL included.
constexpr long kPartRoom = 24;
// The largest year the compact date holds.
constexpr int kMaxYear = 65535;

// The `n` >= 1 characters at `p` as a decimal number, all of them digits;
// false otherwise or when the value passes kMaxYear.
bool readDigits(const char* p, long n, int& value) {
    if (n < 1) return false;
    int v = 0;
    for (long i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9') return false;
        v = v * 10 + (p[i] - '0');
        if (v > kMaxYear) return false;
    }
    value = v;
    return true;
}

// The 1-based month of an exact lower-case abbreviation of `n` characters;
// 0 when there is none.
int monthOfName(const char* p, long n) {
    for (int m = 0; m < 12; ++m)
        if (n == 3 && std::memcmp(p, Months[m], 3) == 0) return m + 1;
    return 0;
}

}  // namespace

void TCDate::copy(const TCDate* other) {
    day = other->day;
    month = other->month;
    year = other->year;
}

unsigned long TCDate::packWithGap(int gap) const {
    return (day & 0x1FUL) | (month & 0xFUL) << 5 | ((unsigned long)(year - 1999) & 0x1FF) << 9 |
           ((unsigned long)gap & 0x7F) << 18;
}

int TCDate::unpackWithGap(unsigned long v) {
    day = uint8_t(v & 0x1F);
    month = uint8_t(v >> 5 & 0xF);
    year = uint16_t((v >> 9 & 0x1FF) + 1999);
    return int(v >> 18 & 0x7F);
}

unsigned long TCDate::packTo20Bits() const {
    return (day & 0x1FUL) | (month & 0xFUL) << 5 | ((unsigned long)(year - 1900) & 0x7FF) << 9;
}

bool TCDate::unpack20Bits(unsigned long v) {
    day = uint8_t(v & 0x1F);
    month = uint8_t(v >> 5 & 0xF);
    year = uint16_t((v >> 9 & 0x7FF) + 1900);
    return day != 0 && month >= 1 && month <= 12;
}

void TCDate::addm(uint8_t n) {
    month = uint8_t(month + n);
    while (month > 12) {
        month = uint8_t(month - 12);
        year = uint16_t(year + 1);
    }
}

bool TCDate::isLeap(int y) const { return isLeapYear(y); }

int TCDate::daysInMonth(int m, int y) const {
    if (m < 1 || m > 12) return 30;
    return VunDate::monthDays(isLeapYear(y), unsigned(m - 1));
}

void TCDate::system() {
    const time_t now = time(nullptr);
    tm local;
    localtime_r(&now, &local);
    day = uint8_t(local.tm_mday);
    month = uint8_t(local.tm_mon + 1);
    year = uint16_t(local.tm_year + 1900);
}

void TCDate::toStr(char* buffer) const {
    std::snprintf(buffer, 14, "%02d/%02d/%d", month, day, year);
}

bool TCDate::fromStr(const char* text) {
    if (text == nullptr || strnlen(text, 11) != 10 || text[2] != '/' || text[5] != '/')
        return false;
    int d = 0, m = 0, y = 0;
    if (!readDigits(text, 2, d) || !readDigits(text + 3, 2, m) || !readDigits(text + 6, 4, y))
        return false;
    if (d < 1 || d > 31 || m < 1 || m > 12 || y == 0 || d > daysInMonth(m, y)) return false;
    *this = TCDate(uint8_t(d), uint8_t(m), uint16_t(y));
    return true;
}

void TCDate::tostr(char* buffer) const {
    VUN_CHECK(month >= 1 && month <= 12);
    std::snprintf(buffer, 14, "%d-%s-%d", day, Months[month - 1], year);
}

bool TCDate::fromstr(const char* text) {
    if (text == nullptr) return false;
    const char* first = std::strchr(text, '-');
    const char* second = first != nullptr ? std::strchr(first + 1, '-') : nullptr;
    if (second == nullptr || first - text >= kPartRoom || second - first - 1 >= kPartRoom)
        return false;
    int d = 0, y = 0;
    const int m = monthOfName(first + 1, second - first - 1);
    if (!readDigits(text, first - text, d) || m == 0 ||
        !readDigits(second + 1, long(std::strlen(second + 1)), y))
        return false;
    if (y >= 1 && y <= 99) y += 1900;
    if (d < 1 || d > 31 || y == 0 || d > daysInMonth(m, y)) return false;
    *this = TCDate(uint8_t(d), uint8_t(m), uint16_t(y));
    return true;
}

// Vectors of dates, compiled once here.
template class GVector<VunDate>;
