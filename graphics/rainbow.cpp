// Colour maps: reading and writing the rainbow text, pinwheel colours, and
// mapping a value to a position and a colour.
#include "graphics/rainbow.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/debug_env.h"
#include "base/vunstringrep.h"
#include "base/vunstringvector.h"

namespace {

// This is passed to makeRainbow as a whole rainbow text, so it may hold "/" between colours but no
// comma, which would start the range field.
const char* const kPastelColors =
    "#ffffa0/#aff0fa/#ffa5ff/#e6f0cd/#fffaa0/#b9fff0/#faffa0/#ffbee1/#fabef0/#faf5aa/#a0fffa/"
    "#e6c8eb/#fffaaf/#b4f0f5/#ffb9e6/#ebfac3/#fab4fa/#b9faeb/#ffd7c3/#b4ffeb/#ffaff0/#cde1fa/"
    "#faa5ff/#ffdcd2/#b4faeb/#c8ebfa/#ebafff/#faffa5/#b4faf0/#f5a5ff/#aff0ff/#faa5fa/#f0e6c8/"
    "#b9fafa/#e6c3f0/#e6ffb9/#facde1/#befae1/#ffaffa/#f0cde1/#faf0af/#aafff0/#d2d7f5/#ffc8d7";

const RRange kUnitRange(0, 1);

// Fields of the rainbow text.
constexpr int kColorField = 0, kRangeField = 1, kWordField = 2, kFirstOption = 3;

// The colour list of field 0: names or "#" forms separated by "/"; one that
// names nothing is opaque black.
GVector<VunColor> readColorList(const VunString& field, bool light) {
    const VunStringVector parts = field.split('/', KeepEmptyParts);
    GVector<VunColor> list(parts.size());
    for (int k = 0; k < parts.size(); ++k) {
        VunColor c = VunColor::fromString(parts[k]);
        // The black that replaces an unknown name is not lightened, and the entry keeps its place,
        // so later colours do not shift.
        if (c.isNoColor())
            c = VunColor(0xFF000000u);
        else if (light)
            c = c.light();
        list.r(k) = c;
    }
    return list;
}

// The range of a "min:max" field into `range`; false when there is none or
// it is inverted.
bool readRange(const VunString& field, RRange& range) {
    const int colon = field.index(':', 0);
    if (field.length() == 0 || colon < 0) return false;
    const double max = std::strtod(field.cs() + colon + 1, nullptr);
    const double min = std::strtod(field.mid(0, colon).cs(), nullptr);
    // Written as a negated test so that NaN is refused too. Equal ends are accepted, and on
    // refusal `range` keeps the caller's value.
    if (!(max >= min)) return false;
    range = RRange(min, max);
    return true;
}

// Opaque colours from `n` red, green, blue triples in [0, 1].
GVector<VunColor> fromRgbf(float* const* c, int n) {
    GVector<VunColor> list(n);
    for (int k = 0; k < n; ++k)
        list.r(k) =
            VunColor::argbOpaque(VunColor::componentByte(c[k][0]), VunColor::componentByte(c[k][1]),
                                 VunColor::componentByte(c[k][2]));
    return list;
}

// The channels turned once: red takes blue, green red, blue green; opaque.
VunColor rotatedChannels(const VunColor& c) {
    // Starting from pure red, one turn gives pure green and a second gives pure blue.
    return VunColor(VunColor::argbOpaque(c.blue(), c.red(), c.green()));
}

}  // namespace

ColorInterpolator::ColorInterpolator() { initRainbow(); }

ColorInterpolator::ColorInterpolator(const VunString& text) {
    makeRainbow(text, false, kUnitRange, 0);
}

ColorInterpolator::ColorInterpolator(bool isDiscrete, const VunString& text) {
    // The flag must be set before makeRainbow runs, since allocRainbow reads it to decide whether
    // the range is applied.
    discrete = isDiscrete;
    makeRainbow(text, false, kUnitRange, 0);
}

ColorInterpolator::ColorInterpolator(bool isDiscrete, const VunString& text, int count) {
    discrete = isDiscrete;
    // The count matters only to a text whose second field is "pinwheel"; otherwise the listed
    // colours are the whole map.
    makeRainbow(text, false, kUnitRange, count);
}

ColorInterpolator::ColorInterpolator(const VunString& text, const RRange& r, bool keepRange) {
    // With keepRange the text's range field is ignored and `r` holds; without it `r` is the
    // fallback for a text that has no usable range.
    makeRainbow(text, keepRange, r, 0);
}

ColorInterpolator::ColorInterpolator(Palette palette) {
    discrete = true;
    if (palette == PastelPalette) makeRainbow(kPastelColors, false, kUnitRange, 0);
}

ColorInterpolator::~ColorInterpolator() { freeRainbow(); }

bool ColorInterpolator::makeRainbow(const VunString& text, bool keepRange, const RRange& r,
                                    int count) {
    RRange given = r;  // `r` may be this map's own range
    // This resets only the range and the colours. A discrete flag set by a constructor survives
    // it, as those constructors need.
    initRainbow();
    const VunStringVector fields = text.split(',', KeepEmptyParts);
    bool light = false;
    for (int k = kFirstOption; k < fields.size(); ++k)
        if (fields[k] == VunString("light")) light = true;
    const GVector<VunColor> list = readColorList(fields[kColorField], light);
    // In the range field the word asks for `count` colours to be generated from the listed ones.
    // This path returns early, so the range stays 0 to 1 and later fields other than "light" have
    // no effect.
    if (fields.size() > kRangeField && fields[kRangeField] == VunString("pinwheel")) {
        pinwheel = discrete = true;
        makePinwheel(list, count);
        return true;
    }
    if (!keepRange && fields.size() > kRangeField && readRange(fields[kRangeField], given))
        rangeGiven = true;
    if (fields.size() > kWordField && fields[kWordField].length() > 0) {
        const VunString& word = fields[kWordField];
        if (word == VunString("discrete")) {
            discrete = true;
        } else if (word == VunString("pinwheel")) {
            // The word toString writes for a pinwheel map: its colours are
            // listed already, so they are taken as they are.
            pinwheel = discrete = true;
        } else {
            // Any other word is taken as the text form of a transfer curve, such as
            // "spline/0:0/0.5:0.2/1:1".
            curve.fromString(word);
        }
    }
    // The word field has to be read before this call, because allocRainbow skips the range once
    // discrete is set.
    allocRainbow(list, given);
    return true;
}

// The present range serves as the fallback, so a text without a range field keeps it.
bool ColorInterpolator::update(const VunString& text) { return makeRainbow(text, false, range, 0); }

// Runs the current colours and range through allocRainbow again, which recomputes invSpan unless
// the map is discrete.
void ColorInterpolator::update() { allocRainbow(colors, range); }

void ColorInterpolator::allocRainbow(const GVector<VunColor>& list, const RRange& r) {
    colors = list;
    if (!discrete) setRange(r);
}

void ColorInterpolator::setRange(const RRange& r) {
    range = r;
    const double span = r.high() - r.low();
    // A range without width gets 0 instead of a division by zero, so mapValue then starts from
    // fraction 0 for each value. A range of 2 to 6 gives 0.25.
    invSpan = std::fabs(span) <= kVunRealEpsilon ? 0 : 1 / span;
}

void ColorInterpolator::initRainbow() {
    range = kUnitRange;
    colors.destroy();
}

void ColorInterpolator::freeRainbow() { initRainbow(); }

void ColorInterpolator::initFrom(const ColorInterpolator& other) {
    discrete = other.discrete;
    rangeGiven = other.rangeGiven;
    colors = other.colors;
    curve = other.curve;
    range = other.range;
    invSpan = other.invSpan;
}

void ColorInterpolator::makeRainbowRgbf(float* c1, float* c2, const RRange& r) {
    float* c[] = {c1, c2};
    allocRainbow(fromRgbf(c, 2), r);
}

void ColorInterpolator::makeRainbowRgbf(float* c1, float* c2, float* c3, const RRange& r) {
    float* c[] = {c1, c2, c3};
    allocRainbow(fromRgbf(c, 3), r);
}

void ColorInterpolator::makePinwheel(const GVector<VunColor>& base, int count) {
    const int nb = base.size();
    colors.resizeExactDataSafe(count, VunColor());
    // Zero or a negative count ends here, before it could divide the full circle below.
    if (count <= 0) return;
    // Up to three colours from a single base are made by turning the channels, without going
    // through HSV. The first keeps the base's own alpha; the turned ones are opaque.
    if (count <= 3 && nb == 1) {
        colors.r(0) = base[0];
        for (int k = 1; k < count; ++k) colors.r(k) = rotatedChannels(colors[k - 1]);
        return;
    }
    VUN_CHECK(nb>=1);
    // Each round repeats the whole base list with its hues moved on by one turn. Two bases and a
    // count of 6 give a turn of 120 degrees, so base 0 fills places 0, 2 and 4 at hues h, h + 120
    // and h + 240.
    const double turn = nb * 360.0 / count;
    // The extra round covers a count that is no multiple of nb: 5 colours from 2 bases take 3
    // rounds, the last cut short by the inner test. When the count divides evenly, that round
    // writes nothing.
    for (int i = 0; i < count / nb + 1; ++i) {
        for (int j = 0; j < nb && i * nb + j < count; ++j) {
            double h, s, v;
            base[j].toHsv(&h, &s, &v);
            VunColor& c = colors.r(i * nb + j);
            // The remainder brings a hue that has passed the full circle back below 360.
            c.fromHsv(std::fmod(h + i * turn, 360), s, v);
            c.setAlpha(255);
        }
    }
}

double ColorInterpolator::mapValue(double value) const {
    VUN_CHECK(isValid());
    const int n = colors.size();
    if (discrete) {
        // In double, so a value beyond the int range cannot overflow.
        const double i = std::floor(value);
        // A discrete map takes the value as an index, which must not be negative.
        VUN_CHECK(i>=0);
        // Indexes past the end start over: 7.4 with 5 colours becomes 7, then position 2.
        return std::fmod(i, n);
    }
    // Values outside the range take the colour of the nearer end. With range 0 to 10 and 5
    // colours, 5 gives t = 0.5 and position 2, the middle colour.
    const double v = std::clamp(value, range.low(), range.high());
    double t = (v - range.low()) * invSpan;
    // A curve may leave 0 to 1, as a spline can overshoot its points. The clamp keeps the position
    // between 0 and n - 1, which getColorRgbaf relies on when it indexes the colours.
    if (curve.npoints() >= 1) t = std::clamp(curve.valueAt(t), 0.0, 1.0);
    return (n - 1) * t;
}

double ColorInterpolator::unmapValue(double position) const {
    const int n = colors.size();
    // With one colour the division by n - 1 below would be by zero, so there is a fixed answer.
    if (n <= 1) return 0;
    if (discrete) return position;
    double t = position / (n - 1);
    // The steps of mapValue are undone in reverse, first the curve and then the range. Position 2
    // of 5 colours over 0 to 10 gives t = 0.5 and the value 5 when there is no curve.
    if (curve.npoints() >= 1) t = std::clamp(curve.inverseAt(t), 0.0, 1.0);
    return range.low() + (range.high() - range.low()) * t;
}

bool ColorInterpolator::getColorRgbaf(double value, float* rgba) const {
    if (!isValid()) {
        // The caller supplies room for four floats; they are filled even on failure.
        std::fill(rgba, rgba + 4, 0.0f);
        return false;
    }
    const double p = mapValue(value);
    const int i = static_cast<int>(std::floor(p));
    const VunColor& a = colors[i];
    const int ca[4] = {a.red(), a.green(), a.blue(), a.alpha()};
    // The last colour has no right-hand neighbour to blend with, so it is returned alone.
    if (i == colors.size() - 1) {
        for (int k = 0; k < 4; ++k) rgba[k] = float(ca[k] * VunColor::kComponentScale);
        return true;
    }
    const VunColor& b = colors[i + 1];
    const int cb[4] = {b.red(), b.green(), b.blue(), b.alpha()};
    // t is the weight of the right-hand colour: position 1.25 takes 0.75 of colour 1 and 0.25 of
    // colour 2. Discrete positions are whole numbers, so t is 0 and the colour comes out unmixed.
    const double t = p - i;
    for (int k = 0; k < 4; ++k)
        rgba[k] = float((1 - t) * ca[k] * VunColor::kComponentScale +
                        t * cb[k] * VunColor::kComponentScale);
    return true;
}

VunColor ColorInterpolator::getColor(double value) const {
    float rgba[4];
    if (!getColorRgbaf(value, rgba)) return VunColor();
    return VunColor(
        VunColor::argb(VunColor::componentByte(rgba[0]), VunColor::componentByte(rgba[1]),
                       VunColor::componentByte(rgba[2]), VunColor::componentByte(rgba[3])));
}

GVector<VunColor> ColorInterpolator::getColors(const NumVector<double>& values) const {
    if (values.isNull()) return GVector<VunColor>();
    GVector<VunColor> out(values.size());
    for (int k = 0; k < values.size(); ++k) out.r(k) = getColor(values[k]);
    return out;
}

VunString ColorInterpolator::toString() const {
    VunString s;
    for (int k = 0; k < colors.size(); ++k) {
        if (k > 0) s += "/";
        // The colours are written as stored, with any "light" option already applied, so the
        // option itself is not written and reading the text back does not lighten them twice.
        s += colors[k].niceName();
    }
    if (rangeGiven) {
        // A discrete map does not use its range, so the span of its indexes, 0 to the number of
        // colours, is written in its place.
        const double lo = discrete ? 0 : range.low();
        const double hi = discrete ? colors.size() : range.high();
        s += VunStringRep(",%1:%2").arg(lo, "").arg(hi, "").s();
    }
    // Pinwheel is tested first because makeRainbow sets discrete along with it. Either word takes
    // the place of the curve, since they share one field.
    const char* word = pinwheel ? ",pinwheel" : discrete ? ",discrete" : nullptr;
    if (word || curve.npoints() >= 1) {
        // Without a range its field is still written, empty, so that the word stays the third
        // field, as in "red/blue,,discrete".
        if (!rangeGiven) s += ",";
        if (word) {
            s += word;
        } else {
            s += ",";
            s += curve.toString();
        }
    }
    return s;
}
