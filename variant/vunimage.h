// The image value: the encoded bytes of a PNG or JPEG file, stored as they
// come, with pixel size, name, optional PNG preview and offset; its
// description, HTML inline form, binary form and type tables. Beside it the
// operations on raw pixel arrays: rescaling (nearest, bilinear, filtered
// with the bell kernel), target sizes, blending and uniform or alternating
// arrays (vunimagescale.cpp).
#pragma once

#include "base/vunstring.h"
#include "containers/ugvector.h"
#include "containers/uvector.h"

class IBinStream;
class OBinStream;
class VunColor;
enum VunFileFormat : int;

enum VunImageType : int {
    VunImageUnknown = 0,
    VunImagePNG = 1,
    VunImageJPEG = 2,
    VunImageNoType = 3,  // no extension matched; accepted by the reader
};

enum VunPixelFormat : int {
    VunPixelRGB = 1,   // 3 bytes a pixel
    VunPixelRGBA = 2,  // 4 bytes a pixel
};

// Rescaling methods; other values act as nearest neighbour.
enum VunImageFilter : int {
    VunFilterNearest = 0,
    VunFilterBilinear = 1,
    VunFilterBell = 2,
};

// Bits of the type text of imageTypeAsString.
enum VunImageTypeBits : unsigned {
    VunImageAlpha = 1,
    VunImageColor = 2,
    VunImagePalette = 4,
    VunImageInterlaced = 16,
    VunImageNonInterlaced = 32,
};

// "<bits>-bit " and "palette", "color" or "gray", "-alpha" when the alpha bit
// is set, then `separator` and "interlaced" or "non-interlaced" by the bits.
VunString imageTypeAsString(int bits, unsigned typeBits, const VunString& separator);

class VunImage {
public:
    VunImage() = default;

    // Table texts of a type; null for 3 and above.
    static VunString typeName(VunImageType t);
    static VunString stdExtension(VunImageType t);
    static VunString altExtension(VunImageType t);
    // The type of a file format (its basic format): PNG, JPEG or unknown.
    static VunImageType imageType(VunFileFormat format);
    // The first type whose standard extension equals `name` exactly
    // (case-sensitive); VunImageNoType when none does.
    static VunImageType name2type(const VunString& name);

    VunImageType type() const { return type_; }
    bool isNull() const { return type_ == VunImageUnknown; }
    // "PNG", "JPEG", or null for other types.
    const char* imageFormatName() const;

    // An image cannot be made from a string alone: false, nothing changes.
    bool setImage(const VunString& text);
    // Resets the image and stores the encoded `bytes`, which must begin with
    // the signature of `ty`, and the pixel size.
    void setImage(VunImageType ty, int w, int h, const VunString& bytes);
    void setPreviewPng(int w, int h, const VunString& png);
    void setOffset(double x, double y);
    // Exactly 1 byte, 6 reals, 4 ints and 4 strings; new slots 0 or null.
    void expandFields();
    // Clears the type and the preview; the other slots stay.
    void resetImage();
    // Clears the type and releases every vector.
    void nullify();

    // "name,ext,WxH".
    VunString describe() const;
    // <img src="data:MIME;base64,..."> of a PNG or JPEG image.
    VunString toHtmlInlineImage() const;

    // Version 1: version, an 8-byte size of the rest, type, then bytes_,
    // reals_, ints_, strings_. The reader refuses every count and the size
    // that run past the bytes left; on failure the image keeps what was read.
    bool writeBinary(OBinStream* o) const;
    bool readBinary(IBinStream* i);

    bool operator==(const VunImage&) const = default;

    const NumVector<double>& reals() const { return reals_; }
    const NumVector<int>& ints() const { return ints_; }
    const NumVector<unsigned char>& bytes() const { return bytes_; }
    const GVector<VunString>& strings() const { return strings_; }

    // ---- Pixel arrays (vunimagescale.cpp) ------------------------------------
    // A pixel array holds w·h·ncomp bytes, row after row, each pixel red,
    // green, blue (and alpha).

    // 3 for RGB, 4 for RGBA.
    static int nofComponents(VunPixelFormat format);
    // Mixes `b` into `a` with weight `bratio` in [0, 1]; RGB and RGBA may mix
    // (a's alpha stays, b's is ignored). Always true.
    static bool blend(NumVector<unsigned char>& a, VunPixelFormat fa,
                      const NumVector<unsigned char>& b, VunPixelFormat fb, double bratio);
    // w·h pixels of `color`.
    static NumVector<unsigned char> monochrome(int w, int h, const VunColor& color,
                                               VunPixelFormat format);
    // w·h bytes: 0xFF at even positions, 0 at odd ones.
    static NumVector<unsigned char> oddEvenMask(int w, int h);
    // Completes a missing (< 1) width or height from the aspect of
    // origw × origh; true when nothing was missing.
    static bool autoCorrectSizes(int* w, int* h, int origw, int origh);

private:
    VunImageType type_ = VunImageUnknown;
    NumVector<double> reals_;
    NumVector<int> ints_;
    NumVector<unsigned char> bytes_;
    GVector<VunString> strings_;
};

// One source pixel along an axis and its weight.
struct CONTRIB {
    int pixel = 0;
    double weight = 0;
    bool operator==(const CONTRIB&) const = default;
};
using ContribTable = GVector<GVector<CONTRIB>>;

// Rescales `src` (origw × origh, `ncomp` bytes a pixel) to w × h; the same
// size returns `src` itself (shared).
NumVector<unsigned char> scaleImageFiltered(const NumVector<unsigned char>& src, int ncomp,
                                            int origw, int origh, int w, int h,
                                            VunImageFilter filter);
// Each side to the nearest power of two (in the logarithm), at most maxSize
// (−1: no limit), by nearest neighbour; the size goes to *w, *h when given.
NumVector<unsigned char> scaleImageToPowersOfTwo(const NumVector<unsigned char>& src, int ncomp,
                                                 int origw, int origh, int maxSize, int* w, int* h);
// The longer side cut to maxSize (a multiple of 4), the other by the aspect,
// by nearest neighbour; the source itself when it fits already.
NumVector<unsigned char> scaleImageNotToExceed(int maxSize, const NumVector<unsigned char>& src,
                                               int ncomp, int origw, int origh, int* w, int* h);
// Per output position, the source pixels (mirrored at the edges) and their
// kernel weights, not normalised.
ContribTable calculateContributions(double (*kernel)(double), double support, int srcSize,
                                    int dstSize);
// Component `comp` of every pixel of dst (w × h) from that of src
// (origw × origh), by the two tables (one horizontal pass into a scratch
// array of origh·w bytes, then a vertical one), bilinearly, or nearest.
void scaleImageComponent(const unsigned char* src, int origw, int origh, unsigned char* dst, int w,
                         int h, int ncomp, int comp, const ContribTable& contribX,
                         const ContribTable& contribY);
void scaleImageComponentBilinear(const unsigned char* src, int origw, int origh, unsigned char* dst,
                                 int w, int h, int ncomp, int comp);
void scaleImageComponentNearest(const unsigned char* src, int origw, int origh, unsigned char* dst,
                                int w, int h, int ncomp, int comp);

// Reconstruction kernels of the filtered rescaling (support in brackets):
// cubic Hermite (1), box (0.5), triangle (1), bell (1.5), B-spline (2),
// Mitchell with B = C = 1/3 (2), Lanczos 3 (3); sinc(x) = sin(πx)/(πx).
double filter(double x);
double box_filter(double x);
double triangle_filter(double x);
double bell_filter(double x);
double B_spline_filter(double x);
double Mitchell_filter(double x);
double Lanczos3_filter(double x);
double sinc(double x);

// a > 0 is a power of two.
bool isPowerOfTwo(int a);
// floor(log2 a) for a >= 0, 0 for 0.
int iLog2(int a);
// mul·floor(a/mul) and mul·floor(x/mul + 0.5); mul must not be 0.
int iFloorMultipleOf(int a, int mul);
int iRoundMultipleOf(double x, int mul);

extern template class GVector<CONTRIB>;
extern template class GVector<GVector<CONTRIB>>;
extern template class GVector<VunImage>;
