// Fuzz target: the binary readers of the graphics values. The first byte
// chooses the reader (0 image, 1 colour in the old form, 2 colour in four
// bytes, 3 pen); the rest is read as values of that kind, one after another,
// until a read fails. An image read is written again and that form read
// back: written once more, it must come out the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/ubinstream.h"
#include "variant/vuncolor.h"
#include "variant/vunimage.h"

namespace {

// Ends the process when writing `img`, reading it back and writing again
// does not give the same bytes.
void checkImageRoundTrip(const VunImage& img) {
    OBinStream first;
    if (!img.writeBinary(&first)) std::abort();
    VunImage back;
    IBinStream in(first.data());
    if (!back.readBinary(&in)) std::abort();
    OBinStream second;
    if (!back.writeBinary(&second) || !(second.data() == first.data())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    IBinStream in(reinterpret_cast<const char*>(data + 1), long(size - 1));
    switch (data[0] % 4) {
    case 0: {
        VunImage img;
        while (img.readBinary(&in)) checkImageRoundTrip(img);
        break;
    }
    case 1: {
        VunColor c;
        while (c.readBinary_old(&in)) {
        }
        break;
    }
    case 2: {
        VunColor c;
        while (c.readBinary4(&in)) {
        }
        break;
    }
    default: {
        VunPen pen;
        while (pen.readBinary(&in)) {
        }
        break;
    }
    }
    return 0;
}
