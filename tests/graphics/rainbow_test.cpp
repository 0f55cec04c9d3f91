// Colour maps: reading the rainbow text, mapping values, pinwheels and the
// text written back.
#include "graphics/rainbow.h"

#include <gtest/gtest.h>

#include <string>

#include "failed_check_pattern.h"

namespace {

// Maps are built from rainbow texts, flags, palettes or colour lists, then asked for colours,
// mapped positions and their own text. A continuous map scales a value by invSpan to a position
// between colours, while a discrete one picks a colour by whole number, so the two kinds are
// tested apart. Colours are mostly compared as hexadecimal words, which makes a failure readable.
// The text written by a map is also read back, since a pinwheel map must survive that trip
// unchanged.
std::string hexWord(const VunColor& c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", c.word());
    return buf;
}

// Every field of two maps agrees.
void expectSameMap(const ColorInterpolator& a, const ColorInterpolator& b) {
    EXPECT_EQ(a.range.low(), b.range.low());
    EXPECT_EQ(a.range.high(), b.range.high());
    EXPECT_EQ(a.invSpan, b.invSpan);
    EXPECT_EQ(a.discrete, b.discrete);
    EXPECT_EQ(a.pinwheel, b.pinwheel);
    EXPECT_EQ(a.rangeGiven, b.rangeGiven);
    EXPECT_TRUE(a.colors == b.colors);
    EXPECT_EQ(a.curve.toString(), b.curve.toString());
}

}  // namespace

TEST(ColorInterpolator, ContinuousMap) {
    const ColorInterpolator map("red/blue,0:10");
    EXPECT_TRUE(map.rangeGiven);
    // invSpan is one over the width of the range: 1 / (10 - 0).
    EXPECT_EQ(map.invSpan, 0.1);
    // 5 is halfway, so red and blue each come to 127.5, rounded to 0x80. Values outside 0 to 10
    // take the nearest end colour.
    const struct {
        double value;
        unsigned int word;
    } cases[] = {{5, 0xFF800080u},
                 {-1, 0xFFFF0000u},
                 {0, 0xFFFF0000u},
                 {11, 0xFF0000FFu},
                 {10, 0xFF0000FFu}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(hexWord(map.getColor(c.value)), hexWord(VunColor(c.word)));
    }
    float rgba[4];
    ASSERT_TRUE(map.getColorRgbaf(5, rgba));
    // The float form is not rounded to a byte first: 0x80 / 255 would be about 0.502.
    EXPECT_FLOAT_EQ(rgba[0], 0.5f);
    EXPECT_FLOAT_EQ(rgba[3], 1);
    const ColorInterpolator flat("red/blue", RRange(3, 3), false);
    // A range of zero width gets 0 instead of a division by zero, so any value lands on the first
    // colour.
    EXPECT_EQ(flat.invSpan, 0);
    EXPECT_EQ(hexWord(flat.getColor(7)), hexWord(VunColor(0xFFFF0000u)));
    const ColorInterpolator three("red/lime/blue,0:10");
    // Positions count colours, from 0 to n - 1: the second of three colours is position 1 and lies
    // at half of the range, 5.
    EXPECT_DOUBLE_EQ(three.unmapValue(1), 5);
    EXPECT_DOUBLE_EQ(three.mapValue(5), 1);
    const GVector<VunColor> colors = map.getColors(NumVector<double>(GVector<double>::make(0, 10)));
    ASSERT_EQ(colors.size(), 2);
    EXPECT_EQ(colors[1], VunColor(0xFF0000FFu));
    // No values give a null vector, not a failure.
    EXPECT_TRUE(map.getColors(NumVector<double>()).isNull());
}

TEST(ColorInterpolator, DiscreteMaps) {
    const ColorInterpolator map("red/lime/blue,,discrete");
    EXPECT_TRUE(map.discrete);
    // The whole part picks the colour, modulo their number: 4 % 3 is 1, lime.
    EXPECT_EQ(hexWord(map.getColor(4.7)), hexWord(VunColor(0xFF00FF00u)));
    // A value beyond the int range picks its colour all the same.
    EXPECT_EQ(hexWord(map.getColor(3e9 + 1)), hexWord(VunColor(0xFF00FF00u)));
    EXPECT_EQ(map.unmapValue(2.5), 2.5);
    // The value is rounded down, not towards zero: -0.5 becomes -1 and fails the check.
    EXPECT_DEATH(map.mapValue(-0.5), failedCheck("i>=0", "mapValue"));
    // The flag alone makes the map discrete; the written text then says so itself.
    const ColorInterpolator flagged(true, "red/blue");
    EXPECT_EQ(flagged.toString(), VunString("#FF0000/#0000FF,,discrete"));
    const ColorInterpolator pastel(ColorInterpolator::PastelPalette);
    EXPECT_EQ(pastel.colors.size(), 44);
    EXPECT_TRUE(pastel.discrete);
    EXPECT_EQ(pastel.colors[43], VunColor(0xFFFFC8D7u));
    const ColorInterpolator other(ColorInterpolator::Palette(1));
    // A palette number that is not known leaves no colours and an invalid range.
    EXPECT_EQ(other.colors.size(), 0);
    EXPECT_EQ(other.range.low(), RRange::kInvalidLow);
}

TEST(ColorInterpolator, ReadingTheText) {
    const ColorInterpolator inverted("red/blue,5:1");
    // A range whose low end is above its high end is ignored and 0 to 1 stays.
    EXPECT_FALSE(inverted.rangeGiven);
    EXPECT_EQ(inverted.range.low(), 0);
    EXPECT_EQ(inverted.range.high(), 1);
    // With true as the last argument the range passed in wins over the one in the text, which then
    // does not count as given.
    const ColorInterpolator kept("red/blue,0:10", RRange(2, 4), true);
    EXPECT_FALSE(kept.rangeGiven);
    EXPECT_EQ(kept.range.low(), 2);
    EXPECT_EQ(kept.range.high(), 4);
    const ColorInterpolator empty("");
    // Even an empty text yields one colour, opaque black, so the map can be asked for colours.
    ASSERT_EQ(empty.colors.size(), 1);
    EXPECT_EQ(empty.colors[0], VunColor(0xFF000000u));
    const ColorInterpolator unknown("red/nothing,,,light");
    // "light" moves red halfway to white. The black that replaces an unknown name is not
    // lightened.
    EXPECT_EQ(unknown.colors[0], VunColor(0xFFFF8080u));
    EXPECT_EQ(unknown.colors[1], VunColor(0xFF000000u));
    const ColorInterpolator bent("white/black,,spline/0:0/0.5:0.8/1:1");
    EXPECT_EQ(bent.curve.npoints(), 3);
    EXPECT_EQ(bent.range.high(), 1);
    // With two colours the positions run from 0 to 1, so the curve's value is the position itself,
    // and unmapValue has to invert the curve.
    EXPECT_NEAR(bent.mapValue(0.5), 0.8, 1e-6);
    EXPECT_NEAR(bent.unmapValue(0.8), 0.5, 1e-6);
    const ColorInterpolator twoPoints("white/black,,spline/0:0/1:1");
    EXPECT_NEAR(twoPoints.mapValue(0.25), 0.25, 1e-6);

    ColorInterpolator updated("red/blue,0:10");
    updated.update("lime/red");
    EXPECT_EQ(updated.range.high(), 10);  // the map's own range
    updated.setRange(RRange(0, 4));
    // setRange also renews invSpan: 1 / 4.
    EXPECT_EQ(updated.invSpan, 0.25);
}

TEST(ColorInterpolator, Pinwheels) {
    GVector<VunColor> base(1, VunColor(0xFF102030u));
    ColorInterpolator map;
    map.makePinwheel(base, 3);
    ASSERT_EQ(map.colors.size(), 3);
    // Three colours from one base are turns of the hue by 120 degrees, which here just rotates the
    // bytes 10, 20, 30 through red, green and blue.
    EXPECT_EQ(hexWord(map.colors[0]), "0xFF102030");
    EXPECT_EQ(hexWord(map.colors[1]), "0xFF301020");
    EXPECT_EQ(hexWord(map.colors[2]), "0xFF203010");

    GVector<VunColor> three;
    for (unsigned int w : {0xFFFF0000u, 0xFF00FF00u, 0x800000FFu}) three.append(VunColor(w));
    map.makePinwheel(three, 12);
    ASSERT_EQ(map.colors.size(), 12);
    for (int k = 0; k < 12; ++k) {
        double h, s, v;
        map.colors[k].toHsv(&h, &s, &v);
        // Twelve colours from three bases take four turns of 90 degrees. For k = 4 that is base 1
        // at 120 plus one turn, 210; for k = 11 it is 240 + 270, which wraps to 150. The tolerance
        // covers rounding to bytes.
        EXPECT_NEAR(h, std::fmod((k % 3) * 120 + (k / 3) * 90, 360), 1.5) << k;
        // The third base has alpha 0x80, yet the result is opaque.
        EXPECT_EQ(map.colors[k].alpha(), 255);
    }
    map.makePinwheel(three, 0);
    EXPECT_EQ(map.colors.size(), 0);
    EXPECT_FALSE(map.isValid());
    float rgba[4] = {1, 1, 1, 1};
    // Without colours the call reports false and still overwrites the caller's array.
    EXPECT_FALSE(map.getColorRgbaf(0, rgba));
    EXPECT_EQ(rgba[0], 0);
    EXPECT_TRUE(map.getColor(0).isNoColor());

    // The count argument sets how many colours the wheel gets from its single base; a pinwheel is
    // also discrete.
    const ColorInterpolator wheel(false, "#102030,pinwheel", 3);
    EXPECT_TRUE(wheel.pinwheel);
    EXPECT_TRUE(wheel.discrete);
    EXPECT_EQ(wheel.colors.size(), 3);
}

TEST(ColorInterpolator, WritingTheText) {
    EXPECT_EQ(ColorInterpolator("red/#0000ff,0:10").toString(),
              VunString("#FF0000/#0000FF,0.:10."));
    // A discrete map writes its number of colours as the end of the range, 2, not the 10 it was
    // read with.
    EXPECT_EQ(ColorInterpolator("red/#0000ff,0:10,discrete").toString(),
              VunString("#FF0000/#0000FF,0.:2.,discrete"));
    // A map without a given range leaves that field empty, so the curve stays in third place.
    EXPECT_EQ(ColorInterpolator("red/blue,,linear/0:0/1:1").toString(),
              VunString("#FF0000/#0000FF,,linear/0.:0./1.:1."));
    EXPECT_EQ(ColorInterpolator("red/blue").toString(), VunString("#FF0000/#0000FF"));

    // A pinwheel map's text reads back to an equal map.
    const ColorInterpolator wheel(false, "#102030/#405060,pinwheel", 5);
    EXPECT_EQ(wheel.toString().cs(),
              std::string(wheel.colors[0].niceName().cs()) + "/" + wheel.colors[1].niceName().cs() +
                  "/" + wheel.colors[2].niceName().cs() + "/" + wheel.colors[3].niceName().cs() +
                  "/" + wheel.colors[4].niceName().cs() + ",,pinwheel");
    // The text lists all five colours already turned, and no count is passed: reading must take
    // them as they are and not build a wheel from them again.
    const ColorInterpolator back(wheel.toString());
    expectSameMap(back, wheel);
    EXPECT_EQ(back.toString(), wheel.toString());
}

TEST(ColorInterpolator, CopiesAndBuilders) {
    const ColorInterpolator src("red/blue,0:10,spline/0:0/0.5:0.8/1:1");
    ColorInterpolator copy;
    // Set before the copy, because initFrom must leave this flag alone although the source has it
    // false.
    copy.pinwheel = true;
    copy.initFrom(src);
    EXPECT_TRUE(copy.pinwheel);  // kept
    EXPECT_EQ(copy.range.high(), 10);
    EXPECT_EQ(copy.curve.npoints(), 3);
    float c1[3] = {1, 0, 0}, c2[3] = {0, 0.5f, 1}, c3[3] = {0, 0, 0};
    ColorInterpolator rgbf;
    rgbf.makeRainbowRgbf(c1, c2, RRange(0, 2));
    // The second colour's 0.5 becomes 0x80.
    EXPECT_EQ(hexWord(rgbf.colors[1]), "0xFF0080FF");
    EXPECT_EQ(rgbf.invSpan, 0.5);
    rgbf.makeRainbowRgbf(c1, c2, c3, RRange(0, 2));
    EXPECT_EQ(rgbf.colors.size(), 3);
    rgbf.range = RRange(0, 8);
    // Assigning range directly leaves invSpan behind; update() brings it to 1 / 8.
    rgbf.update();
    EXPECT_EQ(rgbf.invSpan, 0.125);
    rgbf.initRainbow();
    EXPECT_TRUE(rgbf.colors.isNull());
    EXPECT_EQ(rgbf.range.high(), 1);
}
