// The parts of the vector binary form that do not depend on the element
// type: the header, and the item writers of the element types that have an
// item.
#include "containers/ugvector.h"

#include "base/ubinstream.h"
#include "base/vunstring.h"

#include <algorithm>
#include <bit>

namespace {

// On a little-endian host an item of int, float, double or a char type is
// the element's own memory bytes, so whole runs of elements go out in one
// write (in runs whose byte count fits an int).
constexpr bool kItemsAreMemory = std::endian::native == std::endian::little;

template <class T>
bool writeMemory(OBinStream* o, const T* items, int n) {
    constexpr int kRun = (1 << 30) / int(sizeof(T));
    for (int k = 0; k < n; k += kRun) {
        const int m = std::min(kRun, n - k);
        if (!o->writeBytes(m * int(sizeof(T)), reinterpret_cast<const char*>(items + k)))
            return false;
    }
    return true;
}

// Writes every item through `write`; false at the first write that fails.
template <class T, class Write>
bool writeEach(const T* items, int n, Write write) {
    for (int k = 0; k < n; ++k)
        if (!write(items[k])) return false;
    return true;
}

}  // namespace

bool writeBinaryVectorHeader(OBinStream* o, bool isNull, int n) {
    return isNull ? o->writePackedNull() : o->writePackedLength(n);
}

bool writeBinaryVectorItems(OBinStream* o, const signed char* items, int n) {
    if constexpr (kItemsAreMemory) return writeMemory(o, items, n);
    return writeEach(items, n, [o](signed char x) { return o->write1(x); });
}

bool writeBinaryVectorItems(OBinStream* o, const unsigned char* items, int n) {
    if constexpr (kItemsAreMemory) return writeMemory(o, items, n);
    return writeEach(items, n, [o](unsigned char x) { return o->write1(x); });
}

bool writeBinaryVectorItems(OBinStream* o, const int* items, int n) {
    if constexpr (kItemsAreMemory) return writeMemory(o, items, n);
    return writeEach(items, n, [o](int x) { return o->write(x); });
}

bool writeBinaryVectorItems(OBinStream* o, const long* items, int n) {
    return writeEach(items, n, [o](long x) { return o->write(x); });
}

bool writeBinaryVectorItems(OBinStream* o, const float* items, int n) {
    if constexpr (kItemsAreMemory) return writeMemory(o, items, n);
    return writeEach(items, n, [o](float x) { return o->write4(x); });
}

bool writeBinaryVectorItems(OBinStream* o, const double* items, int n) {
    if constexpr (kItemsAreMemory) return writeMemory(o, items, n);
    return writeEach(items, n, [o](double x) { return o->write8(x); });
}

bool writeBinaryVectorItems(OBinStream* o, const VunString* items, int n) {
    return writeEach(items, n, [o](const VunString& x) { return x.writeBinary(o); });
}

bool readBinaryVectorHeader(IBinStream* i, int itemSize, int& n, bool& isNull) {
    int length = 0;
    bool null = false;
    if (!i->readPackedLength(length, &null)) return false;
    if (length < 0) return false;
    // The length comes from outside: before anything is sized for it, the
    // input must hold that many items.
    const long left = i->bytesLeft();
    if (long(length) * itemSize > left) return false;
    n = length;
    isNull = null;
    return true;
}
