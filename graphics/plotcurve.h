// The plot curve, an editable transfer curve through control points drawn
// straight or as a natural cubic spline, and the routines over tabulated
// curves: the spline's second derivatives, evaluation at an abscissa, the
// inverse evaluation, and the cubic segments of one coordinate.
#pragma once

#include "base/vunstring.h"
#include "containers/ugvector.h"
#include "containers/uvector.h"
#include "graphics/wgeometry.h"

class VunBitSet;

// The text form: "linear" or "spline", then "/x:y" for each point in the
// default real text.
class PlotCurve {
public:
    // Linear through (0, 0), (0.3, 0.3), (0.7, 0.7), (1, 1).
    static PlotCurve makeDefault();

    int npoints() const { return x.size(); }
    WRect boundingRect() const;
    // The rectangle of the points whose bit is set; a flat axis is widened
    // by 5 % of the decade of its value each way.
    WRect subsetBoundingRect(const VunBitSet& pts) const;
    // Indexes of the shortest and the longest segment (squared lengths; the
    // shortest starts from 1.0, the longest from 0).
    void findRange(int* shortest, int* longest) const;
    // Splits the longest segment at its middle (nothing at 200 points or
    // with fewer than two).
    void addPoint();
    // Removes the start of the shortest segment, never the first point
    // (nothing at exactly 3 points or with fewer than two).
    void removePoint();

    VunString toString() const;
    // Replaces kind and points; unreadable numbers read as 0 and parts with
    // other than two fields are skipped. True unless the split gives nothing.
    bool fromString(const VunString& text);

    // The curve's value at `v` (straight or cubic; a spline of two points or
    // fewer with second derivatives 0).
    double valueAt(double v) const;
    // The abscissa at which the straight curve takes `w`.
    double inverseAt(double w) const;

    bool operator==(const PlotCurve&) const = default;

    NumVector<double> x;
    NumVector<double> y;
    NumVector<double> y2;
    bool isSpline = false;

private:
    void updateSecondDerivatives();
};

// One cubic segment: c0 + c1·u + c2·u² + c3·u³ for u in [0, 1].
struct CubicPoly {
    double c0 = 0, c1 = 0, c2 = 0, c3 = 0;
    bool operator==(const CubicPoly&) const = default;
};

// The second derivatives of the natural cubic spline through (xs, ys) into
// d2s (resized to the size of xs, at least 2). The two ends are always
// natural: the middle arguments are not read.
void spline(const NumVector<double>& xs, const NumVector<double>& ys, double, double,
            NumVector<double>& d2s);
// The tabulated curve at `x`: segment `seg` or, for −1, the one found by
// bisection; straight when `linear`, else cubic with d2s. A zero-width
// segment gives the mean of its two ordinates.
double splint(const NumVector<double>& xs, const NumVector<double>& ys,
              const NumVector<double>& d2s, double x, int seg, bool linear);
// splint written to *out, dividing by the width (no zero test in the
// straight form; 0 for a zero-width cubic segment).
void splinv(const NumVector<double>& xs, const NumVector<double>& ys, const NumVector<double>& d2s,
            double x, double* out, int seg, bool linear);
// The abscissa where the straight curve takes `y` (the segment search runs
// over ys); `linear` is not read.
double splinv(const NumVector<double>& xs, const NumVector<double>& ys, double y, int seg,
              bool linear);
// The natural cubic segments through `values` (at least two), one per pair
// of neighbours.
void calcNaturalCubic(const NumVector<double>& values, GVector<CubicPoly>& out);

extern template class GVector<CubicPoly>;
