// CompressedVector: a byte vector kept in the compressed form of the item
// compressor, the bytes seen as groups of `groupBy` (the item size), so that
// repeated records compress well; with its own binary form (the packed
// length of the uncompressed vector, then the compressed bytes as a string).
// The same groupBy must be given to decompress as to compress; it is not
// stored.
#pragma once

#include "base/debug_env.h"
#include "base/ubinstream.h"
#include "base/vunstring.h"
#include "containers/memcompress.h"
#include "containers/ugvector.h"

template <class T>
class CompressedVector {
    static_assert(sizeof(T) == 1, "a vector of bytes");

public:
    // n elements of v in nGr = n / groupBy items; n must be a multiple of
    // groupBy. The bytes are the null string when compression failed.
    static CompressedVector compress(const GVector<T>& v, int groupBy) {
        const int n = v.size();
        const int nGr = n / groupBy;
        VUN_CHECK(nGr * groupBy == v.size());
        CompressedVector cv;
        cv.nOrig_ = n;
        cv.bytes_ = MemCompress::compress(nGr, v.getData(), size_t(groupBy), 0, 1);
        return cv;
    }
    // A new vector of exactly nOrig_ elements (empty, not null, for 0); the
    // null vector when the bytes do not decompress.
    static GVector<T> decompress(const CompressedVector& cv, int groupBy) {
        const int nGr = cv.nOrig_ / groupBy;
        VUN_CHECK_TEXT(nGr * groupBy == cv.nOrig_, "nGr * groupBy == v.size()");
        GVector<T> v(cv.nOrig_);
        if (cv.nOrig_ == 0) return v;
        if (!MemCompress::decompress(cv.bytes_, nGr, v.refData(), size_t(groupBy), 0, 1))
            return GVector<T>();
        return v;
    }

    bool writeBinary(OBinStream* o) const {
        return o->writePackedLength(nOrig_) && bytes_.writeBinary(o);
    }
    // Reads both fields; the packed null in place of the length is true and
    // changes nothing. False, object unchanged, when the form does not fit.
    bool readBinary(IBinStream* in) {
        int n = 0;
        bool isNull = false;
        if (!in->readPackedLength(n, &isNull)) return false;
        if (isNull) return true;
        VunString bytes;
        if (n < 0 || !bytes.readBinary(in)) return false;
        nOrig_ = n;
        bytes_ = bytes;
        return true;
    }

    int nOrig() const { return nOrig_; }
    const VunString& bytes() const { return bytes_; }

private:
    int nOrig_ = 0;
    VunString bytes_;
};
