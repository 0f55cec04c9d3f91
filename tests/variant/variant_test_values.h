// Short makers of variants for the variant tests.
#pragma once

#include "base/vunregex.h"
#include "base/vunstringvector.h"
#include "containers/umatrix.h"
#include "containers/uvector.h"
#include "variant/vunvariant.h"

namespace testvalues {

// The cast picks the 64-bit integer constructor whatever type `long` is on the platform.
inline VunVariant I(long v) { return VunVariant(static_cast<int64_t>(v)); }
inline VunVariant R(double x, E_DBSPEC kind = DBSPEC_NUMBER) {
    VunVariant v(x);
    // The value goes in first and the kind is then set on it, also for a plain number.
    v.setXrealSpec(kind);
    return v;
}
inline VunVariant S(const char* text) { return VunVariant(VunString(text)); }
inline VunVariant B(bool b) { return VunVariant(b); }

inline VunVariant C(std::initializer_list<VunVariant> items) {
    // Without items this stays a default-constructed vector, which makes a null collection and not
    // an empty one.
    VunVariantVector v;
    for (const VunVariant& x : items) v.append(x);
    return VunVariant(v);
}

inline VunVariant SV(std::initializer_list<const char*> items) {
    // The items go straight into the variant's own vector through qSVector. Without items the
    // result is what createEmpty made, a null vector.
    VunVariant v = VunVariant::createEmpty(vvSVector);
    for (const char* s : items) v.qSVector().append(VunString(s));
    return v;
}

inline VunVariant IV(std::initializer_list<int> items) {
    VunVariant v = VunVariant::createEmpty(vvIVector);
    for (int x : items) v.qIVector().append(x);
    return v;
}

inline VunVariant RV(std::initializer_list<double> items) {
    VunVariant v = VunVariant::createEmpty(vvRVector);
    for (double x : items) v.qRVector().append(x);
    return v;
}

inline VunVariant NV(long count) {
    VunVariant v = VunVariant::createEmpty(vvNullVector);
    // Only the count is stored, so a large `count` costs no memory for elements.
    v.qNullVector().count_ = count;
    return v;
}

inline VunVariant M(std::initializer_list<std::pair<const char*, VunVariant>> items) {
    VunVariant v = VunVariant::createEmpty(vvMap);
    for (const auto& [k, x] : items) v.qMap().insert(VunString(k), x);
    return v;
}

inline VunDate date(int y, int mo, int d, int h, int mi, int s) {
    VunDate t;
    t.year = static_cast<int16_t>(y);
    // The caller counts months and days from 1, the fields from 0: date(2024, 3, 7, ...) stores 2
    // and 6. Nothing is range-checked, and a month of 0 would become 255.
    t.month = static_cast<uint8_t>(mo - 1);
    t.day = static_cast<uint8_t>(d - 1);
    t.hour = static_cast<uint8_t>(h);
    t.minute = static_cast<uint8_t>(mi);
    t.second = static_cast<uint8_t>(s);
    return t;
}

// The bits as "0" and "1" characters.
inline VunString bits01(const VunBitSet& bits) {
    VunString out;
    // Bit 0 comes first, so the text reads in index order.
    for (int i = 0; i < bits.size(); ++i) out += bits.at(i) ? "1" : "0";
    return out;
}

}  // namespace testvalues
