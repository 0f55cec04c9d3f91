// The body of the fuzz targets for binary readers of objects that write
// themselves back: objects are read from the input one after another until
// a read fails; each one read is written, that form read back and written
// again, and the two written forms must be the same bytes. A mismatch ends
// the process, which the fuzzer reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "base/ubinstream.h"

namespace fuzzhost {

template <class T>
void checkBinaryRoundTrip(const T& object) {
    OBinStream first;
    if (!object.writeBinary(&first)) std::abort();
    IBinStream in(first.data());
    const std::unique_ptr<T> back(T::createFromBinary(&in));
    if (!back || in.bytesLeft() != 0) std::abort();
    OBinStream second;
    if (!back->writeBinary(&second) || !(second.data() == first.data())) std::abort();
}

// Reads every object of the input; `check` runs on each before its round
// trip.
template <class T, class Check>
int readEachAndRoundTrip(const uint8_t* data, size_t size, Check check) {
    IBinStream in(reinterpret_cast<const char*>(data), long(size));
    while (true) {
        const std::unique_ptr<T> object(T::createFromBinary(&in));
        if (!object) break;
        check(*object);
        checkBinaryRoundTrip(*object);
    }
    return 0;
}

}  // namespace fuzzhost
