// The date-time value: calendar fields in local time, one-second resolution.
#pragma once

#include <cstdint>

#include "base/vunstring.h"
#include "containers/ugvector.h"

class VunDate {
public:
    int16_t year = 0;    // the full year
    uint8_t month = 0;   // 0 to 11
    uint8_t day = 0;     // day of the month minus 1
    uint8_t hour = 0;
    uint8_t minute = 0;
    uint8_t second = 0;  // 0 to 59

    // The text of the null date.
    static const VunString nullString;

    // Now, in local time; a leap second reads as 59.
    static VunDate system();

    bool operator==(const VunDate& o) const = default;

    bool isNull() const {
        return year == 0 && month == 0 && day == 0 && hour == 0 && minute == 0 && second == 0;
    }

    // "YYYY-MM-DD" followed by " HH:MM:SS" unless the time is 00:00:00;
    // "null" for the null date, "0000-00-00" as the date part when year,
    // month and day are all 0.
    VunString toString() const;
};

// A vector of dates: the payload of a DateVector variant, shared
// copy-on-write.
class VunDateVector : public GVector<VunDate> {
public:
    VunDateVector() noexcept = default;
    VunDateVector(const GVector<VunDate>& v) noexcept : GVector<VunDate>(v) {}
    // `n` all-zero dates in an exact block.
    explicit VunDateVector(int n) : GVector<VunDate>(n) {}
};
