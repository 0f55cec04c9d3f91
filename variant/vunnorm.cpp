// Norm names of the scripts, and the text form and outlier range of real
// ranges.
#include "variant/vunnorm.h"

#include "base/vunstring.h"
#include "base/vunts.h"
#include "containers/trimsmart.h"

#include <cstdlib>
#include <cstring>

VunNormType normTypeByName(const VunString& name) {
    static const struct {
        const char* name;
        VunNormType type;
    } kNames[] = {
        {"range", VunNormRange},    {"rmsd", VunNormRmsd}, {"linf", VunNormLinf},
        {"linfinity", VunNormLinf}, {"l1", VunNormL1},     {"cityblock", VunNormL1},
        {"manhattan", VunNormL1},   {"l2", VunNormL2},     {"euclidean", VunNormL2},
    };
    const int n = name.length();
    for (const auto& entry : kNames) {
        if (int(std::strlen(entry.name)) != n) continue;
        bool same = true;
        for (int i = 0; i < n && same; ++i) same = LowcaseChar(name.cs()[i]) == entry.name[i];
        if (same) return entry.type;
    }
    return VunNormNone;
}

RRange& RRange::fromString(const VunString& text, char separator) {
    *this = invalid();
    const int sep = text.index(separator);
    if (sep <= 0) return *this;
    const char* start = text.cs();
    const char* end = start + text.length();
    char* stop = nullptr;
    const double low = std::strtod(start, &stop);
    if (stop != start + sep) return *this;
    const char* second = start + sep + 1;
    if (second == end) return *this;
    const double high = std::strtod(second, &stop);
    // Stopping at the end also refuses a NUL inside the text.
    if (stop != end || !(low <= high)) return *this;
    min_ = low;
    max_ = high;
    return *this;
}

VunString RRange::toString(char separator) const {
    if (!isValid()) return VunString();
    VunString text = ftoa(min_);
    text.append(separator);
    text += ftoa(max_);
    return text;
}

RRange& RRange::rangeWithoutOutliers(int n, const double* values) {
    *this = invalid();
    if (n == 0) return *this;
    double low = 0.0;
    double high = 0.0;
    trimSmart(n, values, nullptr, 0.1, 0.1, 0, &low, &high);
    // NaN or infinite values can leave limits that form no range; the
    // invalid range says so instead of ending the process.
    if (low <= high) {
        min_ = low;
        max_ = high;
    }
    return *this;
}
