// Fuzz target: the binary forms of matrices, range lists and compressed byte
// vectors. The first byte chooses the form (modulo 5): an integer matrix, a
// real matrix, a range list, a compressed vector of single bytes or of
// groups of four. Forms are read from the rest one after another until a
// read fails; each one read is written, that form read back whole and
// written again, and the two written forms must be the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/ubinstream.h"
#include "containers/compressedvector.h"
#include "containers/rangelist.h"
#include "containers/umatrix.h"

namespace {

// Decompressing more than this many elements only takes time.
constexpr int kMaxDecompressed = 1 << 20;

template <class T>
struct MatrixForm {
    UMatrix<T> m;
    bool read(IBinStream* in) { return m.readBinary(in); }
    bool write(OBinStream* out) const { return m.writeBinary(out); }
    void use() const {}
};

struct RangeListForm {
    RangeList<int> r;
    bool read(IBinStream* in) { return r.readRangeList(in); }
    bool write(OBinStream* out) const { return r.writeRangeList(out); }
    void use() const {
        for (int i = 1; i < r.nData(); ++i)
            if (r.points()[i - 1] > r.points()[i]) std::abort();
        (void)r.toString();
    }
};

template <int GroupBy>
struct CompressedForm {
    CompressedVector<unsigned char> cv;
    bool read(IBinStream* in) { return cv.readBinary(in); }
    bool write(OBinStream* out) const { return cv.writeBinary(out); }
    void use() const {
        if (cv.nOrig() % GroupBy != 0 || cv.nOrig() > kMaxDecompressed) return;
        (void)CompressedVector<unsigned char>::decompress(cv, GroupBy);
    }
};

template <class Form>
void checkRoundTrip(const Form& form) {
    OBinStream first;
    if (!form.write(&first)) std::abort();
    IBinStream in(first.data());
    Form back;
    if (!back.read(&in) || in.bytesLeft() != 0) std::abort();
    OBinStream second;
    if (!back.write(&second) || !(second.data() == first.data())) std::abort();
}

template <class Form>
void readEach(const uint8_t* data, size_t size) {
    IBinStream in(reinterpret_cast<const char*>(data), static_cast<long>(size));
    while (in.bytesLeft() > 0) {
        Form form;
        if (!form.read(&in)) break;
        form.use();
        checkRoundTrip(form);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    switch (data[0] % 5) {
    case 0: readEach<MatrixForm<int>>(data + 1, size - 1); break;
    case 1: readEach<MatrixForm<double>>(data + 1, size - 1); break;
    case 2: readEach<RangeListForm>(data + 1, size - 1); break;
    case 3: readEach<CompressedForm<1>>(data + 1, size - 1); break;
    default: readEach<CompressedForm<4>>(data + 1, size - 1); break;
    }
    return 0;
}
