// Date values: current time and text form.
#include "variant/vundate.h"

#include "containers/ugvector.h"

#include <cstdio>
#include <ctime>

const VunString VunDate::nullString("null");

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

// Vectors of dates, compiled once here.
template class GVector<VunDate>;
