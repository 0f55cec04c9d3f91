// Colour maps: a real value placed in a range, optionally bent by a plot
// curve, then picked from an ordered list of colours by interpolation
// (continuous) or by index (discrete). A map reads and writes its short
// rainbow text: "colour/colour/...,min:max,word-or-curve,options", the word
// being "discrete" or "pinwheel" (hue-rotated copies of the base colours).
#pragma once

#include "base/vunstring.h"
#include "containers/ugvector.h"
#include "containers/uvector.h"
#include "containers/vunnorm.h"
#include "graphics/plotcurve.h"
#include "variant/vuncolor.h"

class ColorInterpolator {
public:
    enum Palette : int {
        PastelPalette = 0,  // 44 light colours, discrete
    };

    // The range (0, 1), no colours.
    ColorInterpolator();
    explicit ColorInterpolator(const VunString& text);
    ColorInterpolator(bool discrete, const VunString& text);
    // `count` colours when the text asks for a pinwheel.
    ColorInterpolator(bool discrete, const VunString& text, int count);
    // The text's range is ignored when `keepRange`; `range` serves then.
    ColorInterpolator(const VunString& text, const RRange& range, bool keepRange);
    explicit ColorInterpolator(Palette palette);
    virtual ~ColorInterpolator();

    // Reads a rainbow text; colours naming nothing become opaque black, an
    // unreadable or inverted range is ignored. Always true.
    bool makeRainbow(const VunString& text, bool keepRange, const RRange& range, int count);
    // makeRainbow with the current range.
    bool update(const VunString& text);
    // Recomputes the span from the current range.
    void update();
    // Takes `colors` (shared) and, unless discrete, the range.
    void allocRainbow(const GVector<VunColor>& colors, const RRange& range);
    void setRange(const RRange& range);
    // The range (0, 1) and no colours; flags, span and curve stay.
    void initRainbow();
    void freeRainbow();
    // Copies everything but the pinwheel flag.
    void initFrom(const ColorInterpolator& other);
    // Colours from red, green, blue triples in [0, 1].
    void makeRainbowRgbf(float* c1, float* c2, const RRange& range);
    void makeRainbowRgbf(float* c1, float* c2, float* c3, const RRange& range);
    // `count` colours: the base colours' hues turned round the circle.
    void makePinwheel(const GVector<VunColor>& base, int count);

    // The position of `value` in the colour list, and back.
    double mapValue(double value) const;
    double unmapValue(double position) const;
    // Red, green, blue, alpha in [0, 1]; false (all 0) without colours.
    virtual bool getColorRgbaf(double value, float* rgba) const;
    // No colour without colours.
    VunColor getColor(double value) const;
    // One colour per value; null for a null input.
    GVector<VunColor> getColors(const NumVector<double>& values) const;

    VunString toString() const;

    // Has at least one colour.
    bool isValid() const { return colors.size() > 0; }

    RRange range = RRange::invalid();
    double invSpan = 0;
    bool discrete = false;
    bool pinwheel = false;
    bool rangeGiven = false;
    GVector<VunColor> colors;
    PlotCurve curve;
};
