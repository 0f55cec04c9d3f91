// The image value: type tables, setting and describing an image, its data
// URL and its binary form.
#include "variant/vunimage.h"

#include "base/debug_env.h"
#include "base/ubinstream.h"
#include "base/vundir.h"
#include "base/vunstringrep.h"
#include "base/vunstringvector.h"

#include <climits>

namespace {

// Written ahead of the sized chunk and compared for equality by readBinary, so changing it makes
// every image stored under the old number unreadable.
constexpr int kImageFormVersion = 1;

// Slots of the field vectors.
constexpr int kWidth = 0, kHeight = 1, kPreviewWidth = 2, kPreviewHeight = 3;
constexpr int kOffsetX = 1, kOffsetY = 2;
// Slots of strings_. writeBinary stores the vectors whole, by position, so renumbering a slot
// changes the meaning of images already stored.
constexpr int kName = 0, kEncoded = 2, kPreview = 3;

// One table of texts per type, built on first use and kept to the end.
const char* kTypeNames[] = {"Unknown image", "PNG image", "JPEG image", nullptr};
const char* kStdExtensions[] = {"", "png", "jpeg", nullptr};
// Indexed by the VunImageType value, like the two tables above, so a new type needs its row at the
// same position in all three.
const char* kAltExtensions[] = {"", "", "jpg", nullptr};

VunString tableText(const VunStringVector& table, int i) {
    VUN_CHECK_TEXT(i >= 0, "isGoodPos(i)");
    return i < table.size() ? table[i] : VunString();
}

const char* mimeType(VunImageType t) { return t == VunImagePNG ? "image/png" : "image/jpeg"; }

// Grows `v` to at least `n` elements, new ones `fill`.
template <class V, class T>
void growTo(V& v, int n, const T& fill) {
    // Growing only, never cutting, keeps slots beyond `n` that expandFields or a reader has
    // already made.
    if (v.size() < n) v.resizeDataSafe(n, fill);
}

// A vector of strings: the header, then each string in its binary form.
bool readStrings(IBinStream* i, GVector<VunString>& v) {
    if (!readBinaryGVectorHeader(i, v)) return false;
    // The loop bound is the size the header reader gave `v`; when a string fails, those before it
    // stay in `v`.
    for (int k = 0; k < v.size(); ++k)
        if (!v.r(k).readBinary(i)) return false;
    return true;
}

}  // namespace

VunString imageTypeAsString(int bits, unsigned typeBits, const VunString& separator) {
    VunString s = VunStringRep("%1-bit ").arg(bits).s();
    // Palette is tested before color and wins when both bits are set: 8 bits with typeBits 7
    // (palette, color, alpha) gives "8-bit palette-alpha".
    if (typeBits & VunImagePalette)
        s += "palette";
    else if (typeBits & VunImageColor)
        s += "color";
    else
        s += "gray";
    if (typeBits & VunImageAlpha) s += "-alpha";
    if (typeBits & VunImageInterlaced) s += separator + "interlaced";
    if (typeBits & VunImageNonInterlaced) {
        VUN_CHECK(!(typeBits&VunImageInterlaced));
        s += separator + "non-interlaced";
    }
    return s;
}

VunString VunImage::typeName(VunImageType t) {
    static const VunStringVector table = VunStringVector::copyFromList(kTypeNames);
    return tableText(table, t);
}

VunString VunImage::stdExtension(VunImageType t) {
    static const VunStringVector table = VunStringVector::copyFromList(kStdExtensions);
    return tableText(table, t);
}

VunString VunImage::altExtension(VunImageType t) {
    static const VunStringVector table = VunStringVector::copyFromList(kAltExtensions);
    return tableText(table, t);
}

VunImageType VunImage::imageType(VunFileFormat format) {
    switch (VunDir::simpleFormat(format)) {
    case FormatPng: return VunImagePNG;
    case FormatJpeg: return VunImageJPEG;
    default: return VunImageUnknown;
    }
}

VunImageType VunImage::name2type(const VunString& name) {
    // Only standard extensions are compared: "jpeg" finds VunImageJPEG, while "jpg" ends as
    // VunImageNoType.
    for (int t = VunImageUnknown; t < VunImageNoType; ++t)
        if (stdExtension(VunImageType(t)) == name) return VunImageType(t);
    return VunImageNoType;
}

const char* VunImage::imageFormatName() const {
    if (type_ == VunImagePNG) return "PNG";
    if (type_ == VunImageJPEG) return "JPEG";
    return nullptr;
}

bool VunImage::setImage(const VunString&) { return false; }

void VunImage::setImage(VunImageType ty, int w, int h, const VunString& bytes) {
    resetImage();
    // Makes the width, height and encoded slots exist before setAt writes to them. A name or
    // offset set earlier carries over to the new image.
    expandFields();
    VUN_CHECK(ty!=VunImageUnknown);
    type_ = ty;
    ints_.setAt(kWidth, w);
    ints_.setAt(kHeight, h);
    // imageType yields only PNG, JPEG or unknown, so VunImageNoType cannot pass this check either.
    VUN_CHECK_TEXT(imageType(VunDir::guessTypeByFirstBytes(bytes)) == type_,
                   "imageType (VunDir::guessTypeByFirstBytes (bytes)) == type_");
    strings_.setAt(kEncoded, bytes);
}

void VunImage::setPreviewPng(int w, int h, const VunString& png) {
    // Growing first lets this run on an image with empty vectors, as resetImage does on a new one;
    // width and height then appear as 0.
    growTo(ints_, kPreviewHeight + 1, 0);
    ints_.setAt(kPreviewWidth, w);
    ints_.setAt(kPreviewHeight, h);
    growTo(strings_, kPreview + 1, VunString());
    strings_.setAt(kPreview, png);
}

void VunImage::setOffset(double x, double y) {
    growTo(reals_, kOffsetY + 1, 0.0);
    reals_.setAt(kOffsetX, x);
    reals_.setAt(kOffsetY, y);
}

void VunImage::expandFields() {
    // These sizes are exact in both directions: a longer vector, such as one read from a stream,
    // loses its tail.
    bytes_.resizeExactDataSafe(1, 0);
    reals_.resizeExactDataSafe(6, 0.0);
    ints_.resizeExactDataSafe(4, 0);
    strings_.resizeExactDataSafe(4, VunString());
}

void VunImage::resetImage() {
    type_ = VunImageUnknown;
    // This also grows ints_ and strings_ to 4 slots, so a reset image is null but, unlike after
    // nullify, its vectors are not empty.
    setPreviewPng(0, 0, VunString());
    VUN_CHECK(isNull());
}

void VunImage::nullify() {
    type_ = VunImageUnknown;
    reals_.destroy();
    ints_.destroy();
    bytes_.destroy();
    strings_.destroy();
    VUN_CHECK(isNull());
}

VunString VunImage::describe() const {
    // A new or nullified image has empty vectors, hence the size tests before each slot. A 640 by
    // 480 PNG named "logo" gives "logo,png,640x480".
    VunString s = strings_.size() > kName ? strings_[kName] : VunString();
    s += ",";
    s += stdExtension(type_);
    const int w = ints_.size() > kWidth ? ints_[kWidth] : 0;
    const int h = ints_.size() > kHeight ? ints_[kHeight] : 0;
    s += VunStringRep(",%1x%2").arg(w).arg(h).s();
    return s;
}

VunString VunImage::toHtmlInlineImage() const {
    // mimeType answers "image/jpeg" for everything but PNG, so other types have to be stopped
    // here.
    VUN_CHECK(type() == VunImagePNG || type() == VunImageJPEG);
    const VunString encoded = strings_.size() > kEncoded ? strings_[kEncoded] : VunString();
    return VunStringRep("<img src=\"data:%1;base64,%2\">")
        .arg(VunString(mimeType(type_)))
        .arg(encoded.toBase64(nullptr, INT_MAX))
        .s();
}

bool VunImage::writeBinary(OBinStream* o) const {
    // The chain stops at the first failed write. The vectors must go out in the order readBinary
    // takes them, and the version stays outside the chunk so that it can be checked before the
    // size.
    BinSizeTag size;
    return o->write4(kImageFormVersion) && size.write8BeginChunk(o) &&
           o->write4(static_cast<int>(type_)) && bytes_.writeBinary(o) && reals_.writeBinary(o) &&
           ints_.writeBinary(o) && writeBinaryGVector(o, strings_) && size.update8EndChunk(o);
}

bool VunImage::readBinary(IBinStream* i) {
    // The old type and preview go before anything is read, so even a refused version leaves a null
    // image.
    resetImage();
    int version = 0;
    if (!i->read4(version) || version != kImageFormVersion) return false;
    // The section compares its stored size with the bytes left and, at the
    // end, moves past the whole chunk whatever the vectors took.
    BinSectionReader section(i);
    if (!section.isOpen()) return false;
    int type = 0;
    if (!i->read4(type) || type < VunImageUnknown || type > VunImageNoType) return false;
    // Set before the vectors are read, so a failure further on can leave a non-null image with
    // only some of its vectors replaced.
    type_ = VunImageType(type);
    if (!bytes_.readBinary(i) || !reals_.readBinary(i) || !ints_.readBinary(i) ||
        !readStrings(i, strings_))
        return false;
    // Stored counts may differ from the usual slot counts; this restores them for a typed image.
    // An unknown one keeps the lengths it was read with.
    if (type_ != VunImageUnknown) expandFields();
    return section.finish();
}

template class GVector<VunImage>;
