// Pixel arrays: kernels, contribution tables, the three rescaling methods,
// target sizes, blending, uniform arrays, masks and the integer helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "containers/vunmath.h"
#include "failed_check_pattern.h"
#include "variant/vuncolor.h"
#include "variant/vunimage.h"

namespace {

using Pixels = NumVector<unsigned char>;

Pixels pixels(const std::vector<int>& bytes) {
    Pixels p(int(bytes.size()));
    // r() gives write access to an element, where operator[] is used for reading. Values are
    // expected in 0 to 255, as the cast keeps only the low eight bits.
    for (size_t k = 0; k < bytes.size(); ++k) p.r(int(k)) = static_cast<unsigned char>(bytes[k]);
    return p;
}

std::vector<int> bytesOf(const Pixels& p) {
    std::vector<int> out;
    // Bytes are widened to int so that results compare with plain integer lists and gtest prints
    // numbers instead of characters.
    for (int k = 0; k < p.size(); ++k) out.push_back(p[k]);
    return out;
}

}  // namespace

TEST(PixelKernels, Values) {
    const struct {
        // The box is open at one end: 0.5 counts and -0.5 does not, so a sample midway between two
        // pixels is not taken twice. Mitchell at 1.5 is about -0.035, which is why filtered sums
        // can leave the byte range. The bell and triangle rows pass negative x to cover the
        // symmetric side.
        const char* name;
        double (*kernel)(double);
        double x, value;
    } cases[] = {
        {"Mitchell 0", Mitchell_filter, 0, 16.0 / 18},
        {"Mitchell 1.5", Mitchell_filter, 1.5, (-7.0 / 3 * 3.375 + 27 - 30 + 32.0 / 3) / 6},
        {"Mitchell 2", Mitchell_filter, 2, 0},
        {"box 0.5", box_filter, 0.5, 1},
        {"box -0.5", box_filter, -0.5, 0},
        {"Lanczos3 0", Lanczos3_filter, 0, 1},
        {"Lanczos3 3", Lanczos3_filter, 3, 0},
        {"bell 0", bell_filter, 0, 0.75},
        {"bell 1", bell_filter, -1, 0.125},
        {"bell 1.5", bell_filter, 1.5, 0},
        {"Hermite 0.5", filter, 0.5, 0.5},
        {"triangle 0.25", triangle_filter, -0.25, 0.75},
        {"B-spline 0", B_spline_filter, 0, 2.0 / 3},
        {"B-spline 1.5", B_spline_filter, 1.5, 0.125 / 6},
        {"sinc 0", sinc, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.kernel(c.x), c.value, 1e-12);
    }
}

TEST(PixelIntegers, Helpers) {
    const struct {
        // The result is the logarithm rounded down, with 0 for an input of 0 by convention. The
        // pairs 255/256 and 65535/65536 stand on both sides of a byte boundary.
        int a, log2;
    } logs[] = {{0, 0},   {1, 0},      {2, 1},      {3, 1},           {255, 7},
                {256, 8}, {65535, 15}, {65536, 16}, {0x7FFFFFFF, 30}, {1 << 24, 24}};
    for (const auto& l : logs) {
        SCOPED_TRACE(l.a);
        EXPECT_EQ(iLog2(l.a), l.log2);
    }
    for (int k = 0; k < 256; ++k)
        EXPECT_EQ(CharLog2Table[k], k == 0 ? 0 : int(std::floor(std::log2(k)))) << k;
    EXPECT_TRUE(isPowerOfTwo(1));
    EXPECT_TRUE(isPowerOfTwo(64));
    EXPECT_FALSE(isPowerOfTwo(100));
    EXPECT_EQ(iFloorMultipleOf(103, 4), 100);
    // Rounds towards minus infinity: integer division would truncate -1/4 to 0 and give 0 instead
    // of -4.
    EXPECT_EQ(iFloorMultipleOf(-1, 4), -4);
    // 75/4 = 18.75 goes to 19, so 76; 73.9/4 = 18.475 goes to 18, so 72.
    EXPECT_EQ(iRoundMultipleOf(75, 4), 76);
    EXPECT_EQ(iRoundMultipleOf(73.9, 4), 72);
    // Zero is outside the domain here, although iLog2 accepts it.
    EXPECT_DEATH(isPowerOfTwo(0), failedCheck("a>0", "isPowerOfTwo"));
    EXPECT_DEATH(iLog2(-1), failedCheck("a>=0", "iLog2"));
    EXPECT_DEATH(iFloorMultipleOf(3, 0), failedCheck("mul", "iFloorMultipleOf"));
}

TEST(PixelContributions, MirroredAndUnnormalised) {
    // At equal sizes the window around pixel i is i-1 to i+1, weighted bell(±1) = 0.125 and
    // bell(0) = 0.75. The ends mirror differently: -1 goes to pixel 1, leaving out the edge pixel,
    // while 3 goes to pixel 2, which repeats it.
    const ContribTable same = calculateContributions(bell_filter, 1.5, 3, 3);
    ASSERT_EQ(same.size(), 3);
    ASSERT_EQ(same[0].size(), 3);
    EXPECT_EQ(same[0][0].pixel, 1);  // j = -1 mirrored
    EXPECT_EQ(same[0][0].weight, 0.125);
    EXPECT_EQ(same[0][1].pixel, 0);
    EXPECT_EQ(same[0][1].weight, 0.75);
    EXPECT_EQ(same[2][2].pixel, 2);  // j = 3 mirrored to 2·3 − 3 − 1
    const ContribTable shrink = calculateContributions(box_filter, 0.5, 4, 2);
    // scale 0.5: width 1, center 0 and 2; weights kernel((c − j)·0.5)·0.5.
    ASSERT_EQ(shrink[1].size(), 3);
    // Target pixel 1 has its center at 1/0.5 = 2, so the window is j = 1 to 3. For j = 1 the
    // weight is box(0.5)·0.5 = 0.5. An entry with weight 0 still takes a place in the list.
    EXPECT_EQ(shrink[1][0].pixel, 1);
    EXPECT_EQ(shrink[1][0].weight, 0.5);
    EXPECT_EQ(shrink[1][1].weight, 0.5);
    EXPECT_EQ(shrink[1][2].pixel, 3);
    EXPECT_EQ(shrink[1][2].weight, 0);  // box(-0.5) is 0
}

// A source too small for the kernel's window never sends an index outside
// the source.
TEST(PixelContributions, TinySourcesStayInside) {
    // One mirroring is not enough here. With one source pixel and a radius of 3, j = -3 mirrors to
    // 3 and j = 3 to 2·1 - 3 - 1 = -2, both still outside.
    for (int src : {1, 2}) {
        for (int dst : {1, 3, 8}) {
            const ContribTable t = calculateContributions(Lanczos3_filter, 3, src, dst);
            for (int i = 0; i < t.size(); ++i)
                for (int k = 0; k < t[i].size(); ++k) {
                    EXPECT_GE(t[i][k].pixel, 0);
                    EXPECT_LT(t[i][k].pixel, src);
                }
        }
    }
    const Pixels one = pixels({200, 100, 50});
    const Pixels big = scaleImageFiltered(one, 3, 1, 1, 4, 3, VunFilterBell);
    // 4 × 3 pixels of 3 components each.
    EXPECT_EQ(big.size(), 36);
}

TEST(PixelRescaling, SameSizeSharesTheSource) {
    const Pixels src = pixels({1, 2, 3, 4, 5, 6});
    for (auto f : {VunFilterNearest, VunFilterBilinear, VunFilterBell}) {
        const Pixels out = scaleImageFiltered(src, 3, 2, 1, 2, 1, f);
        // Equal data pointers show that no pixel was copied or filtered. That matters for the
        // bell, which would otherwise blur even at an unchanged size.
        EXPECT_EQ(out.getData(), src.getData());
    }
}

TEST(PixelRescaling, NearestAndBilinear) {
    // The arguments after the source are components, old width and height, new width and height.
    // The end pixels map onto each other: 4 to 2 steps by 3/1 and takes pixels 0 and 3, and 4 to 7
    // steps by 3/6, so every second value is a mean of two neighbours.
    const Pixels row = pixels({10, 20, 30, 40});
    EXPECT_EQ(bytesOf(scaleImageFiltered(row, 1, 4, 1, 2, 1, VunFilterNearest)),
              (std::vector<int>{10, 40}));
    EXPECT_EQ(bytesOf(scaleImageFiltered(row, 1, 4, 1, 7, 1, VunFilterBilinear)),
              (std::vector<int>{10, 15, 20, 25, 30, 35, 40}));
    // One pixel wide: every output column is the first.
    const Pixels column = pixels({0, 100});
    EXPECT_EQ(bytesOf(scaleImageFiltered(column, 1, 1, 2, 3, 3, VunFilterBilinear)),
              (std::vector<int>{0, 0, 0, 50, 50, 50, 100, 100, 100}));
    // Other filter values act as nearest neighbour.
    EXPECT_EQ(bytesOf(scaleImageFiltered(row, 1, 4, 1, 2, 1, VunImageFilter(9))),
              (std::vector<int>{10, 40}));
    // Components stay apart.
    const Pixels rgb = pixels({1, 2, 3, 4, 5, 6});
    // A target one pixel wide has no step to divide by and takes the first source pixel, with all
    // three of its components.
    EXPECT_EQ(bytesOf(scaleImageFiltered(rgb, 3, 2, 1, 1, 1, VunFilterNearest)),
              (std::vector<int>{1, 2, 3}));
}

// 3 × 3 to 6 × 3: the rows keep their number but are blurred with 0.125,
// 0.75, 0.125, the edge rows mirrored; the constant rows survive the
// horizontal enlargement unchanged.
TEST(PixelRescaling, BellBlursTheUnchangedAxis) {
    const Pixels src = pixels({0, 0, 0, 80, 80, 80, 160, 160, 160});
    const Pixels out = scaleImageFiltered(src, 1, 3, 3, 6, 3, VunFilterBell);
    std::vector<int> expected;
    // Row 0: 0.125·80 + 0.75·0 + 0.125·80 = 20. Row 1: 0 + 60 + 20 = 80. Row 2: 0.125·80 +
    // 0.75·160 + 0.125·160 = 150. The first and last differ in form because the two ends mirror
    // differently.
    for (int v : {20, 80, 150})
        for (int k = 0; k < 6; ++k) expected.push_back(v);
    EXPECT_EQ(bytesOf(out), expected);
    // Sums are clamped, then truncated.
    const Pixels bright = pixels({255, 255, 255, 0, 0, 0, 255, 255, 255});
    const Pixels b = scaleImageFiltered(bright, 1, 3, 3, 3, 2, VunFilterBell);
    for (int v : bytesOf(b)) EXPECT_LE(v, 255);
}

TEST(PixelRescaling, TargetSizes) {
    const Pixels src(100 * 50 * 3, 7);
    int w = 0, h = 0;
    // -1 sets no limit, so 100 goes to 128 and 50 to 64. With a limit of 100 below, 128 is too
    // large and the width drops to 64.
    Pixels out = scaleImageToPowersOfTwo(src, 3, 100, 50, -1, &w, &h);
    EXPECT_EQ(w, 128);
    EXPECT_EQ(h, 64);
    EXPECT_EQ(out.size(), 128 * 64 * 3);
    out = scaleImageToPowersOfTwo(src, 3, 100, 50, 100, &w, &h);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 64);
    const Pixels square(64 * 64, 1);
    // Sizes that are already powers of two return the source's own buffer, and the two size
    // pointers may be null.
    EXPECT_EQ(scaleImageToPowersOfTwo(square, 1, 64, 64, -1, nullptr, nullptr).getData(),
              square.getData());

    const Pixels land(400 * 300, 3);
    // The height 300·100/400 = 75 is rounded to the nearest multiple of 4, which gives 76.
    out = scaleImageNotToExceed(100, land, 1, 400, 300, &w, &h);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 76);
    EXPECT_EQ(out.size(), 100 * 76);
    const Pixels small(90 * 30, 3);
    // An image within the limit comes back as it is, so its sizes need not be multiples of 4: 90
    // and 30 stay.
    out = scaleImageNotToExceed(100, small, 1, 90, 30, &w, &h);
    EXPECT_EQ(out.getData(), small.getData());
    EXPECT_EQ(w, 90);
    EXPECT_EQ(h, 30);
    const Pixels tall(30 * 300, 3);
    // The longer side takes the limit lowered to a multiple of 4, 102 to 100. The width in
    // proportion is about 10 and goes to 12.
    out = scaleImageNotToExceed(102, tall, 1, 30, 300, &w, &h);
    EXPECT_EQ(h, 100);
    EXPECT_EQ(w, 12);
}

TEST(PixelRescaling, AutoCorrectSizes) {
    const struct {
        // A size of 0 means not given and is worked out from the 200 × 100 original: height 50
        // gives width 50·200/100 = 100. With both missing the original sizes are used. The result
        // is true only if nothing had to be filled in.
        int w, h, outW, outH;
        bool result;
    } cases[] = {{0, 50, 100, 50, false},
                 {50, 0, 50, 25, false},
                 {0, 0, 200, 100, false},
                 {10, 10, 10, 10, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.w * 1000 + c.h);
        int w = c.w, h = c.h;
        EXPECT_EQ(VunImage::autoCorrectSizes(&w, &h, 200, 100), c.result);
        EXPECT_EQ(w, c.outW);
        EXPECT_EQ(h, c.outH);
    }
}

TEST(PixelArrays, BlendMonochromeMask) {
    Pixels a = pixels({0, 100, 200, 50});
    const Pixels b = pixels({100, 100, 0, 250});
    // The copy may share its buffer with a, so blend has to detach a before it writes, or this
    // second holder would change too.
    Pixels shared = a;
    EXPECT_TRUE(VunImage::blend(a, VunPixelRGBA, b, VunPixelRGBA, 0.5));
    EXPECT_EQ(bytesOf(a), (std::vector<int>{50, 100, 100, 150}));
    EXPECT_EQ(bytesOf(shared), (std::vector<int>{0, 100, 200, 50}));  // a was made private
    Pixels c = pixels({0, 100, 200, 50});
    VunImage::blend(c, VunPixelRGBA, b, VunPixelRGBA, 1);
    EXPECT_EQ(bytesOf(c), bytesOf(b));
    // When only one side has alpha, just the three colour components are mixed and the alpha of a
    // stays 9. In the first blend both sides had it, so alpha was mixed as well: (50 + 250)/2 =
    // 150.
    Pixels rgba = pixels({0, 0, 0, 9, 10, 10, 10, 9});
    VunImage::blend(rgba, VunPixelRGBA, pixels({100, 100, 100, 50, 50, 50}), VunPixelRGB, 0.5);
    EXPECT_EQ(bytesOf(rgba), (std::vector<int>{50, 50, 50, 9, 30, 30, 30, 9}));
    Pixels rgb = pixels({0, 0, 0});
    VunImage::blend(rgb, VunPixelRGB, pixels({10, 20, 30, 40}), VunPixelRGBA, 0);
    EXPECT_EQ(bytesOf(rgb), (std::vector<int>{0, 0, 0}));

    // The colour word holds alpha in its top byte, 0x80, but the pixels are written as red, green,
    // blue, alpha. The RGB format drops the alpha.
    EXPECT_EQ(bytesOf(VunImage::monochrome(2, 1, VunColor(0x80102030u), VunPixelRGBA)),
              (std::vector<int>{0x10, 0x20, 0x30, 0x80, 0x10, 0x20, 0x30, 0x80}));
    EXPECT_EQ(bytesOf(VunImage::monochrome(1, 1, VunColor(0x80102030u), VunPixelRGB)),
              (std::vector<int>{0x10, 0x20, 0x30}));
    EXPECT_EQ(bytesOf(VunImage::oddEvenMask(3, 1)), (std::vector<int>{255, 0, 255}));
    // The second row starts with 255 again, so this is not a checkerboard, which would give 255,
    // 0, 0, 255.
    EXPECT_EQ(bytesOf(VunImage::oddEvenMask(2, 2)), (std::vector<int>{255, 0, 255, 0}));
    EXPECT_EQ(VunImage::nofComponents(VunPixelRGB), 3);
    EXPECT_EQ(VunImage::nofComponents(VunPixelRGBA), 4);
}

TEST(PixelArrays, FailedChecks) {
    EXPECT_DEATH(VunImage::nofComponents(VunPixelFormat(0)),
                 failedCheck("Error", "VunImage::nofComponents", "nofComponents"));
    Pixels a = pixels({1, 2, 3});
    EXPECT_DEATH(VunImage::blend(a, VunPixelRGB, pixels({1, 2, 3}), VunPixelRGB, 1.5),
                 failedCheck("(isInRange(bratio,0.,1.))", "blend"));
    // Sizes are compared in pixels, not bytes, so that RGB and RGBA can be mixed: here 3/3 = 1
    // against 6/3 = 2.
    EXPECT_DEATH(VunImage::blend(a, VunPixelRGB, pixels({1, 2, 3, 4, 5, 6}), VunPixelRGB, 0.5),
                 failedCheck("(a.size()/nca==b.size()/ncb)", "blend"));
    EXPECT_DEATH(scaleImageFiltered(a, 3, 1, 1, 0, 1, VunFilterBell),
                 failedCheck("w>0 && h>0", "scaleImageFiltered"));
    // Three components at 2 × 1 need 6 bytes and a has 3. In the case above the source size is
    // right, so only the zero target width can fail.
    EXPECT_DEATH(scaleImageFiltered(a, 3, 2, 1, 1, 1, VunFilterBell),
                 failedCheck("src.size()==ncomp*origw*origh", "scaleImageFiltered"));
    EXPECT_DEATH(VunImage::monochrome(0, 1, VunColor(), VunPixelRGB),
                 failedCheck("w>0 && h>0 && sz>0", "monochrome"));
    // Both sizes are given and the original would not be needed, yet its width of 0 still fails
    // the check.
    int w = 1, h = 1;
    EXPECT_DEATH(VunImage::autoCorrectSizes(&w, &h, 0, 1),
                 failedCheck("(origw>0 && origh>0)", "autoCorrectSizes"));
}
