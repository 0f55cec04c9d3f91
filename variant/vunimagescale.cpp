// Raw pixel arrays: rescaling by nearest neighbour, bilinearly or filtered
// with a reconstruction kernel (per output position a list of weighted
// source pixels, applied horizontally then vertically), target sizes,
// blending, uniform arrays and masks.
#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

#include "base/debug_env.h"
#include "containers/vunmath.h"
#include "variant/vuncolor.h"
#include "variant/vunimage.h"

namespace {

constexpr double kPi = 3.141592653589793;
// bell_filter is zero from a distance of 1.5 on, so a window of this half-width holds all of its
// non-zero weights. The two must change together.
constexpr double kBellSupport = 1.5;

// A byte count a vector can hold: the product is formed in 64 bits.
int pixelBytes(int ncomp, int w, int h) {
    const long n = long(ncomp) * w * h;
    VUN_CHECK(n <= INT_MAX);
    return int(n);
}

// The source index of window position `j`: mirrored at the edges. A source
// too narrow for the kernel's window would mirror past the other edge; the
// index is then held at the nearest edge so that no read leaves the row.
int mirroredIndex(int j, int srcSize) {
    // With srcSize 5, index -2 reads 2, while 5 reads 4 and 6 reads 3: the left mirror passes over
    // the edge pixel, the right one repeats it. The right test runs on the result of the left one,
    // so with srcSize 2 an index of -5 becomes 5, then -2, and the clamp holds it at 0.
    if (j < 0) j = -j;
    if (j >= srcSize) j = 2 * srcSize - j - 1;
    return std::clamp(j, 0, srcSize - 1);
}

// A weighted sum clamped to 0..255, then truncated toward zero.
unsigned char clampedByte(double v) {
    // The clamp must come before the cast, because converting a double outside the range of the
    // target type is undefined. A sum of 254.9 becomes 254.
    return static_cast<unsigned char>(std::clamp(v, 0.0, 255.0));
}

// The filtered rescaling of one component with the caller's scratch array
// of origh·w bytes, so one array serves every component.
void scaleComponentWith(const unsigned char* src, int origw, int origh, unsigned char* dst, int w,
                        int h, int ncomp, int comp, const ContribTable& contribX,
                        const ContribTable& contribY, unsigned char* scratch) {
    // Two passes: the rows are first resampled to the new width into the scratch array, which
    // keeps the old height, and the scratch columns are then resampled to the new height. The
    // lists of contribX hold source columns, those of contribY hold scratch rows.
    const GVector<CONTRIB>* columns = contribX.getData();
    for (int row = 0; row < origh; ++row) {
        // Points at this component in the first pixel of the row, so that steps of ncomp reach the
        // same component of the other pixels.
        const unsigned char* in = src + long(row) * origw * ncomp + comp;
        for (int j = 0; j < w; ++j) {
            const CONTRIB* c = columns[j].getData();
            double sum = 0;
            for (int t = 0, n = columns[j].size(); t < n; ++t)
                sum += in[long(c[t].pixel) * ncomp] * c[t].weight;
            // The first pass writes every scratch byte before the second reads one, so the array
            // needs no clearing between components. The intermediate is a byte as well, so a value
            // is truncated once in each pass.
            scratch[long(row) * w + j] = clampedByte(sum);
        }
    }
    // Output row by output row, so the few scratch rows of each sum are read
    // in order.
    for (int k = 0; k < h; ++k) {
        const CONTRIB* c = contribY[k].getData();
        const int n = contribY[k].size();
        unsigned char* out = dst + long(k) * w * ncomp + comp;
        for (int j = 0; j < w; ++j) {
            double sum = 0;
            for (int t = 0; t < n; ++t) sum += scratch[long(c[t].pixel) * w + j] * c[t].weight;
            out[long(j) * ncomp] = clampedByte(sum);
        }
    }
}

// The step between the source positions of neighbouring output positions,
// so that the first and the last positions meet the source's.
double stepOf(int orig, int size) { return double(orig - 1) / std::max(size - 1, 1); }

}  // namespace

// ---- Kernels ----------------------------------------------------------------

double filter(double x) {
    // The cubic 2a³ - 3a² + 1 falls from 1 at 0 through 0.5 at 0.5 to 0 at 1. The weights of two
    // neighbours at distances a and 1 - a add up to 1.
    const double a = std::fabs(x);
    return a < 1 ? (2 * a - 3) * a * a + 1 : 0;
}

// The interval is open on one side only, so a position halfway between two source pixels counts
// one of them and not both.
double box_filter(double x) { return x > -0.5 && x <= 0.5 ? 1 : 0; }

double triangle_filter(double x) {
    const double a = std::fabs(x);
    return a < 1 ? 1 - a : 0;
}

double bell_filter(double x) {
    const double a = std::fabs(x);
    // The two pieces meet at 0.5, where both give 0.5, and the outer one reaches 0 at 1.5.
    if (a < 0.5) return 0.75 - a * a;
    if (a < 1.5) return 0.5 * (a - 1.5) * (a - 1.5);
    return 0;
}

double B_spline_filter(double x) {
    const double a = std::fabs(x);
    // Both pieces give 1/6 at distance 1. The weight at 0 is 2/3 and not 1, so even a position
    // that falls on a source pixel is mixed with its two neighbours.
    if (a < 1) return 0.5 * a * a * a - a * a + 2.0 / 3;
    if (a < 2) return (2 - a) * (2 - a) * (2 - a) / 6;
    return 0;
}

double Mitchell_filter(double x) {
    const double a = std::fabs(x);
    // Both pieces give 1/18 at distance 1. The outer one is negative over part of its range, about
    // -0.035 at 1.5, so a weighted sum can leave 0..255 and needs clamping.
    if (a < 1) return (7 * a * a * a - 12 * a * a + 16.0 / 3) / 6;
    if (a < 2) return (-7.0 / 3 * a * a * a + 12 * a * a - 20 * a + 32.0 / 3) / 6;
    return 0;
}

double sinc(double x) {
    // The limit at 0 is 1; the quotient itself would be 0 / 0 there.
    if (x == 0) return 1;
    return std::sin(kPi * x) / (kPi * x);
}

double Lanczos3_filter(double x) {
    const double a = std::fabs(x);
    // The second sinc is a window that brings the first smoothly down to 0 at distance 3.
    return a < 3 ? sinc(a) * sinc(a / 3) : 0;
}

// ---- Integer helpers ----------------------------------------------------------

bool isPowerOfTwo(int a) {
    // Zero has to be refused here, since 0 & -1 is 0 and would pass the bit test below.
    VUN_CHECK(a>0);
    // Subtracting 1 flips the lowest set bit and those under it, so only a single-bit number
    // leaves nothing: 8 & 7 is 0, 12 & 11 is 8.
    return (a & (a - 1)) == 0;
}

int iLog2(int a) {
    VUN_CHECK(a>=0);
    // Looks for the highest non-zero byte from the top down and adds its bit position to the table
    // entry of that byte. For 1000 the first hit is at shift 8, with entry 3. Below 256 no shift
    // hits and the number itself is the index; zero gives entry 0.
    for (int shift = 24; shift > 0; shift -= 8)
        if (a >> shift) return CharLog2Table[(a >> shift) & 0xFF] + shift;
    return CharLog2Table[a];
}

int iFloorMultipleOf(int a, int mul) {
    VUN_CHECK(mul);
    // The floor goes down for negative numbers too: with mul 4, 10 gives 8 and -5 gives -8, where
    // integer division would give -4.
    return static_cast<int>(mul * std::floor(double(a) / mul));
}

int iRoundMultipleOf(double x, int mul) {
    VUN_CHECK(mul);
    // Halves go up: with mul 4, 10 gives 12, 9 gives 8, and 1 gives 0.
    return static_cast<int>(mul * std::floor(x / mul + 0.5));
}

// ---- Rescaling -------------------------------------------------------------------

ContribTable calculateContributions(double (*kernel)(double), double support, int srcSize,
                                    int dstSize) {
    ContribTable table(dstSize);
    const double scale = double(dstSize) / srcSize;
    const bool shrinking = scale < 1;
    // When shrinking, the kernel is stretched by 1 / scale so that the source pixels between two
    // output positions take part as well. From 8 to 4 pixels with support 1.5 the scale is 0.5 and
    // the half-width 3; output 1 has its center at 2 and takes source positions -1 to 5.
    const double width = shrinking ? support / scale : support;
    for (int i = 0; i < dstSize; ++i) {
        const double center = i / scale;
        const int first = static_cast<int>(std::ceil(center - width));
        const int last = static_cast<int>(std::floor(center + width));
        GVector<CONTRIB>& list = table.r(i);
        list.reserve(last - first + 1);
        for (int j = first; j <= last; ++j) {
            // The factor scale makes up for the larger number of terms of a stretched kernel. For
            // the bell kernel at scale 0.5 the pixel at the center weighs 0.75 * 0.5 = 0.375, and
            // the whole window adds up to 1.
            const double weight =
                shrinking ? kernel((center - j) * scale) * scale : kernel(center - j);
            // The weight belongs to the unmirrored position, only the pixel read is mirrored. One
            // pixel may therefore appear twice in a list, and its weights add up in the sum.
            list.append(CONTRIB{mirroredIndex(j, srcSize), weight});
        }
    }
    return table;
}

// contribX must have been calculated for origw to w and contribY for origh to h, as the lists are
// used without a check. Each call allocates its own scratch array; scaleImageFiltered shares one
// among the components instead.
void scaleImageComponent(const unsigned char* src, int origw, int origh, unsigned char* dst, int w,
                         int h, int ncomp, int comp, const ContribTable& contribX,
                         const ContribTable& contribY) {
    std::unique_ptr<unsigned char[]> scratch(new unsigned char[size_t(origh) * size_t(w)]);
    scaleComponentWith(src, origw, origh, dst, w, h, ncomp, comp, contribX, contribY,
                       scratch.get());
}

void scaleImageComponentBilinear(const unsigned char* src, int origw, int origh, unsigned char* dst,
                                 int w, int h, int ncomp, int comp) {
    const double xstep = stepOf(origw, w), ystep = stepOf(origh, h);
    auto at = [&](int x, int y) { return double(src[(long(y) * origw + x) * ncomp + comp]); };
    for (int i = 0; i < h; ++i) {
        const double sy = i * ystep;
        const int y0 = static_cast<int>(std::floor(sy));
        const double fy = sy - y0;
        for (int j = 0; j < w; ++j) {
            const double sx = j * xstep;
            const int x0 = static_cast<int>(std::floor(sx));
            const double fx = sx - x0;
            // The last row and column have no further neighbour. The positions end on them, where
            // the fraction is 0 and the omitted terms carry no weight, so the tests only keep the
            // reads inside the array.
            const bool below = y0 + 1 < origh, right = x0 + 1 < origw;
            double v = (1 - fy) * (1 - fx) * at(x0, y0);
            if (below) v += fy * (1 - fx) * at(x0, y0 + 1);
            if (right) v += (1 - fy) * fx * at(x0 + 1, y0);
            if (below && right) v += fx * fy * at(x0 + 1, y0 + 1);
            // The four weights are at least 0 and add up to 1, so the sum needs no clamp; its
            // fraction is cut off. Source pixels 10 and 20 widened to three give 10, 15 and 20.
            dst[(long(i) * w + j) * ncomp + comp] = static_cast<unsigned char>(v);
        }
    }
}

void scaleImageComponentNearest(const unsigned char* src, int origw, int origh, unsigned char* dst,
                                int w, int h, int ncomp, int comp) {
    const double xstep = stepOf(origw, w), ystep = stepOf(origh, h);
    for (int i = 0; i < h; ++i) {
        // Rounds to the nearest source row, halves up, and the columns below do the same. From 4
        // to 3 positions the step is 1.5, so 0, 1.5 and 3 read 0, 2 and 3.
        const long y = static_cast<long>(std::floor(i * ystep + 0.5));
        for (int j = 0; j < w; ++j) {
            const long x = static_cast<long>(std::floor(j * xstep + 0.5));
            dst[(long(i) * w + j) * ncomp + comp] = src[(y * origw + x) * ncomp + comp];
        }
    }
}

NumVector<unsigned char> scaleImageFiltered(const NumVector<unsigned char>& src, int ncomp,
                                            int origw, int origh, int w, int h,
                                            VunImageFilter filter) {
    VUN_CHECK(origw>0 && origh>0);
    VUN_CHECK(w>0 && h>0);
    // The loops below index raw pointers from the sizes alone, so the array must match them
    // exactly.
    VUN_CHECK_TEXT(src.size() == long(ncomp) * origw * origh, "src.size()==ncomp*origw*origh");
    // With the size unchanged no kernel is applied, so the bell filter does not smooth such an
    // image.
    if (w == origw && h == origh) return src;
    NumVector<unsigned char> out(pixelBytes(ncomp, w, h));
    const unsigned char* in = src.getData();
    unsigned char* dst = out.refData();
    if (filter == VunFilterBell) {
        // The contributions depend on the sizes only, so one pair of tables serves all components.
        const ContribTable contribX = calculateContributions(bell_filter, kBellSupport, origw, w);
        const ContribTable contribY = calculateContributions(bell_filter, kBellSupport, origh, h);
        std::unique_ptr<unsigned char[]> scratch(new unsigned char[size_t(origh) * size_t(w)]);
        for (int c = 0; c < ncomp; ++c)
            scaleComponentWith(in, origw, origh, dst, w, h, ncomp, c, contribX, contribY,
                               scratch.get());
    } else {
        for (int c = 0; c < ncomp; ++c) {
            // Every filter value other than bell and bilinear ends up as nearest neighbour.
            if (filter == VunFilterBilinear)
                scaleImageComponentBilinear(in, origw, origh, dst, w, h, ncomp, c);
            else
                scaleImageComponentNearest(in, origw, origh, dst, w, h, ncomp, c);
        }
    }
    return out;
}

NumVector<unsigned char> scaleImageToPowersOfTwo(const NumVector<unsigned char>& src, int ncomp,
                                                 int origw, int origh, int maxSize, int* pw,
                                                 int* ph) {
    VUN_CHECK(origw>0 && origh>0);
    auto nearestPower = [](int side) {
        // Rounds the exponent, not the side, so the limit between 64 and 128 lies near 90.5: a
        // side of 90 gives 64, 91 gives 128.
        return 1 << static_cast<int>(std::floor(std::log2(double(side)) + 0.5));
    };
    int w = nearestPower(origw), h = nearestPower(origh);
    // A limit of -1 means none; zero and the other negative values fail the check in isPowerOfTwo.
    // Any other limit is first turned into a power of two, so that the smaller of limit and side
    // is one too.
    if (maxSize != -1) {
        if (!isPowerOfTwo(maxSize)) maxSize = 1 << iLog2(maxSize);
        w = std::min(maxSize, w);
        h = std::min(maxSize, h);
    }
    VUN_CHECK(w>0 && h>0);
    // The sizes are stored before the early return, so a caller gets them for an unscaled image as
    // well. Either pointer may be null.
    if (pw) *pw = w;
    if (ph) *ph = h;
    if (w == origw && h == origh) return src;
    return scaleImageFiltered(src, ncomp, origw, origh, w, h, VunFilterNearest);
}

NumVector<unsigned char> scaleImageNotToExceed(int maxSize, const NumVector<unsigned char>& src,
                                               int ncomp, int origw, int origh, int* pw, int* ph) {
    VUN_CHECK(origw>0 && origh>0);
    // The limit is taken down to a multiple of 4 and compared with the longer side. For a limit of
    // 130 and an image of 200 by 100 it is 128; the width becomes 128 and the height 100 * 128 /
    // 200 = 64. An image whose longer side is within the reduced limit keeps its size.
    const int m = iFloorMultipleOf(maxSize, 4);
    int w = origw, h = origh;
    if (origh < origw) {
        if (m < origw) {
            w = m;
            h = iRoundMultipleOf(double(origh) * m / origw, 4);
        }
    } else if (m < origh) {
        h = m;
        w = iRoundMultipleOf(double(origw) * m / origh, 4);
    }
    if (pw) *pw = w;
    if (ph) *ph = h;
    if (w == origw && h == origh) return src;
    return scaleImageFiltered(src, ncomp, origw, origh, w, h, VunFilterNearest);
}

// ---- Whole-image helpers of VunImage ----------------------------------------------

int VunImage::nofComponents(VunPixelFormat format) {
    if (format == VunPixelRGB) return 3;
    if (format == VunPixelRGBA) return 4;
    VUN_FAIL("Error", "VunImage::nofComponents");
}

bool VunImage::blend(NumVector<unsigned char>& a, VunPixelFormat fa,
                     const NumVector<unsigned char>& b, VunPixelFormat fb, double bratio) {
    const int nca = nofComponents(fa), ncb = nofComponents(fb);
    // Compares pixel counts, not bytes, so RGB can be blended with RGBA.
    VUN_CHECK((a.size()/nca==b.size()/ncb));
    VUN_CHECK_TEXT(bratio >= 0. && bratio <= 1., "(isInRange(bratio,0.,1.))");
    auto mixed = [bratio](unsigned char x, unsigned char y) {
        // A ratio of 0 keeps the first value and 1 takes the second. The 0.5 rounds to nearest: 10
        // and 21 at ratio 0.5 give 16.
        return static_cast<unsigned char>(std::floor(x * (1 - bratio) + y * bratio + 0.5));
    };
    unsigned char* pa = a.refData();
    const unsigned char* pb = b.getData();
    // With equal pixel counts, equal byte counts mean equal component counts, so the arrays are
    // mixed byte by byte, alpha included.
    if (a.size() == b.size()) {
        for (int k = 0; k < a.size(); ++k) pa[k] = mixed(pa[k], pb[k]);
        return true;
    }
    VUN_CHECK_TEXT((nca == 3 && ncb == 4) || (nca == 4 && ncb == 3),
                   "nca==3 && ncb==4 || nca==4 && ncb==3");
    const int pixels = a.size() / nca;
    // Only the three colour components are mixed. The alpha of `a`, if it has one, stays as it is,
    // and that of `b` is ignored.
    for (int p = 0; p < pixels; ++p)
        for (int c = 0; c < 3; ++c) pa[p * nca + c] = mixed(pa[p * nca + c], pb[p * ncb + c]);
    return true;
}

NumVector<unsigned char> VunImage::monochrome(int w, int h, const VunColor& color,
                                              VunPixelFormat pfmt) {
    VUN_CHECK(pfmt==VunPixelRGB || pfmt==VunPixelRGBA);
    const int ncomp = nofComponents(pfmt);
    const long sz = long(w) * h * ncomp;
    VUN_CHECK(w>0 && h>0 && sz>0);
    NumVector<unsigned char> out(pixelBytes(ncomp, w, h));
    unsigned char* p = out.refData();
    const unsigned char pixel[4] = {
        static_cast<unsigned char>(color.red()), static_cast<unsigned char>(color.green()),
        static_cast<unsigned char>(color.blue()), static_cast<unsigned char>(color.alpha())};
    // The index modulo ncomp repeats the pixel; with three components the alpha entry is never
    // reached.
    for (long k = 0; k < sz; ++k) p[k] = pixel[k % ncomp];
    return out;
}

NumVector<unsigned char> VunImage::oddEvenMask(int w, int h) {
    NumVector<unsigned char> out(pixelBytes(1, w, h));
    unsigned char* p = out.refData();
    // The parity runs on through the whole array and not row by row. An odd width therefore shifts
    // each row by one and gives a checkerboard, while an even width gives vertical stripes.
    for (int k = 0; k < out.size(); ++k) p[k] = k % 2 == 0 ? 0xFF : 0;
    return out;
}

bool VunImage::autoCorrectSizes(int* w, int* h, int origw, int origh) {
    VUN_CHECK((w && h));
    VUN_CHECK((origw>0 && origh>0));
    // A size below 1 counts as not given. The result is true only when both were given and nothing
    // was changed. With width 100, no height and an original of 400 by 300, the height becomes 75.
    if (*w >= 1 && *h >= 1) return true;
    if (*w >= 1)
        *h = static_cast<int>(std::floor(double(*w) * origh / origw + 0.5));
    else if (*h >= 1)
        *w = static_cast<int>(std::floor(double(*h) * origw / origh + 0.5));
    else
        *w = origw, *h = origh;
    return false;
}

template class GVector<CONTRIB>;
template class GVector<GVector<CONTRIB>>;
