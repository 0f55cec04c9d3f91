// Plot curves and the routines over tabulated curves.
#include "graphics/plotcurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include "base/vunbitset.h"
#include "failed_check_pattern.h"

namespace {

// Curves are built either from their text form or straight from coordinate lists, then parsed,
// evaluated, edited and measured against values worked out by hand. The two routes differ: reading
// a spline text of three points also fills the second derivatives y2, while a curve put together
// from lists has only x and y. The free routines splint, splinv and calcNaturalCubic are checked
// on plain vectors, and where possible against valueAt on the same curve.
NumVector<double> values(std::initializer_list<double> list) {
    NumVector<double> v(int(list.size()));
    int k = 0;
    for (double d : list) v.r(k++) = d;
    return v;
}

// Sets the fields directly, so y2 stays empty even when isSpline is true.
PlotCurve curveOf(bool isSpline, std::initializer_list<double> xs,
                  std::initializer_list<double> ys) {
    PlotCurve c;
    c.isSpline = isSpline;
    c.x = values(xs);
    c.y = values(ys);
    return c;
}

}  // namespace

TEST(PlotCurve, TextForms) {
    EXPECT_EQ(PlotCurve::makeDefault().toString(), VunString("linear/0.:0./0.3:0.3/0.7:0.7/1.:1."));
    PlotCurve c;
    ASSERT_TRUE(c.fromString("spline/0:0/0.5:0.8/1:1"));
    EXPECT_TRUE(c.isSpline);
    ASSERT_EQ(c.npoints(), 3);
    ASSERT_EQ(c.y2.size(), 3);
    EXPECT_NEAR(c.y2[0], 0, 1e-12);
    // For a natural spline with both steps 0.5, the middle value solves y2 * (0.5 + 0.5) / 3 = 0.4
    // - 1.6 (the slope after minus the slope before), which gives -3.6.
    EXPECT_NEAR(c.y2[1], -3.6, 1e-12);
    EXPECT_NEAR(c.y2[2], 0, 1e-12);
    EXPECT_EQ(c.toString(), VunString("spline/0.:0./0.5:0.8/1.:1."));

    // The keyword is case sensitive, so "Spline" reads as linear. Reading stops at the first part
    // that is not a pair: "0:0/word/1" keeps one point and "1:2:3" none. Words inside a pair do
    // count as a point, with both numbers 0.
    const struct {
        const char* text;
        bool isSpline;
        int points;
    } cases[] = {{"Spline/0:0/0.5:0.8/1:1", false, 3}, {"linear/0:0/word/1", false, 1},
                 {"linear/1:2:3", false, 0},           {"", false, 0},
                 {"spline/0:0/1:1", true, 2},          {"linear/x:y", false, 1}};
    for (const auto& t : cases) {
        SCOPED_TRACE(t.text);
        // Starts from a filled curve with the opposite flag, so that anything fromString fails to
        // overwrite shows up.
        PlotCurve p = PlotCurve::makeDefault();
        p.isSpline = true;
        // Malformed text still returns true; only the flag and the point count tell what was read.
        EXPECT_TRUE(p.fromString(t.text));
        EXPECT_EQ(p.isSpline, t.isSpline);
        EXPECT_EQ(p.npoints(), t.points);
        EXPECT_EQ(p.y2.size(), 0);
    }
    PlotCurve words;
    words.fromString("linear/x:y");
    EXPECT_EQ(words.x[0], 0);
    EXPECT_EQ(words.y[0], 0);
    EXPECT_EQ(PlotCurve().toString(), VunString("linear"));
}

TEST(PlotCurve, Evaluation) {
    const PlotCurve lin = PlotCurve::makeDefault();
    for (double v : {0.0, 0.15, 0.3, 0.5, 0.9, 1.0}) EXPECT_NEAR(lin.valueAt(v), v, 1e-6) << v;
    EXPECT_NEAR(lin.valueAt(2), 2, 1e-6);  // extrapolated from the last segment
    PlotCurve sp;
    sp.fromString("spline/0:0/0.5:0.8/1:1");
    EXPECT_NEAR(sp.valueAt(0.5), 0.8, 1e-6);  // an inner control point
    EXPECT_NEAR(splint(sp.x, sp.y, sp.y2, 0.5, -1, true), 0.8, 1e-6);
    EXPECT_NEAR(splint(sp.x, sp.y, sp.y2, 0.25, 0, false), sp.valueAt(0.25), 1e-12);
    // A spline of two points evaluates with second derivatives 0: straight.
    PlotCurve two;
    two.fromString("spline/0:0/1:2");
    EXPECT_NEAR(two.valueAt(0.25), 0.5, 1e-6);
    const PlotCurve one = curveOf(true, {0.5}, {0.7});
    // With a single point the curve is constant: 0.7 everywhere, here asked left of the point.
    EXPECT_NEAR(one.valueAt(0.1), 0.7, 1e-12);

    const NumVector<double> same = values({1, 1}), ys = values({2, 4}), none;
    EXPECT_EQ(splint(same, ys, none, 1, -1, true), 3);  // equal abscissae: the mean
    EXPECT_EQ(splinv(ys, same, 1, -1, true), 3);        // equal ordinates: the mean
    // The inverse: on the line from (0, 0) to (1, 2) the ordinate 1 is reached at 0.5.
    EXPECT_NEAR(splinv(values({0, 1}), values({0, 2}), 1.0, -1, true), 0.5, 1e-7);
    double out = -1;
    // This overload evaluates forwards despite its name: at x = 1 on the line from (0, 0) to (2,
    // 4) it writes 2.
    splinv(values({0, 2}), values({0, 4}), values({0, 0}), 1, &out, -1, true);
    EXPECT_NEAR(out, 2, 1e-6);
    splinv(same, ys, values({0, 0}), 1, &out, -1, false);
    // Equal abscissae write 0 in this overload, not the mean; out held 2 before the call.
    EXPECT_EQ(out, 0);
    splinv(sp.x, sp.y, sp.y2, 0.25, &out, -1, false);
    EXPECT_NEAR(out, sp.valueAt(0.25), 1e-6);
}

TEST(PlotCurve, CalcNaturalCubic) {
    GVector<CubicPoly> segs;
    calcNaturalCubic(values({0, 1}), segs);
    ASSERT_EQ(segs.size(), 1);
    // Two values give one straight segment, 0 + 1 * t.
    EXPECT_EQ(segs[0], (CubicPoly{0, 1, 0, 0}));
    calcNaturalCubic(values({0, 1, 0, 2}), segs);
    ASSERT_EQ(segs.size(), 3);
    for (int k = 0; k < 3; ++k) {
        const CubicPoly& c = segs[k];
        // Each segment runs over t from 0 to 1, so the sum of its coefficients is its end value.
        // It must lie one data step from c0: +1, -1 and +2 for 0, 1, 0, 2.
        const double end = c.c0 + c.c1 + c.c2 + c.c3;
        EXPECT_NEAR(end, segs[k].c0 + (k == 0 ? 1 : k == 1 ? -1 : 2), 1e-12);
    }
}

TEST(PlotCurve, Editing) {
    PlotCurve c = PlotCurve::makeDefault();
    int shortest = -1, longest = -1;
    // The default segments are about 0.3, 0.4 and 0.3 long; the last one does not displace the
    // first as the shortest.
    c.findRange(&shortest, &longest);
    EXPECT_EQ(shortest, 0);
    EXPECT_EQ(longest, 1);
    // The longest segment, 0.3 to 0.7, is split at its middle, 0.5, with the ordinate taken on the
    // curve.
    c.addPoint();
    ASSERT_EQ(c.npoints(), 5);
    EXPECT_NEAR(c.x[2], 0.5, 1e-12);
    EXPECT_NEAR(c.y[2], 0.5, 1e-6);
    PlotCurve r = PlotCurve::makeDefault();
    r.removePoint();
    ASSERT_EQ(r.npoints(), 3);
    EXPECT_EQ(r.x[1], 0.7);  // (0.3, 0.3) went
    r.removePoint();         // three points: nothing
    EXPECT_EQ(r.npoints(), 3);

    PlotCurve wide = curveOf(false, {0, 2, 4}, {0, 0, 0});
    // Either result may be left out by passing null.
    wide.findRange(&shortest, nullptr);
    EXPECT_EQ(shortest, 0);  // no segment below 1.0

    PlotCurve full;
    for (int k = 0; k < 200; ++k) full.x.append(k), full.y.append(k);
    // 200 points is the limit; adding at the limit changes nothing.
    full.addPoint();
    EXPECT_EQ(full.npoints(), 200);

    // Fewer than two points: nothing changes.
    for (int n = 0; n < 2; ++n) {
        SCOPED_TRACE(n);
        PlotCurve tiny = n == 0 ? PlotCurve() : curveOf(true, {0.5}, {0.5});
        tiny.addPoint();
        EXPECT_EQ(tiny.npoints(), n);
        tiny.removePoint();
        EXPECT_EQ(tiny.npoints(), n);
    }
    // A spline of more than two points keeps its second derivatives.
    PlotCurve sp;
    sp.fromString("spline/0:0/0.5:0.8/1:1");
    sp.addPoint();
    EXPECT_EQ(sp.y2.size(), 4);
    PlotCurve two;
    two.fromString("spline/0:0/1:1");
    // A two-point spline has no second derivatives; the third point makes them necessary, and
    // addPoint fills them.
    two.addPoint();
    EXPECT_EQ(two.npoints(), 3);
    EXPECT_EQ(two.y2.size(), 3);
}

TEST(PlotCurve, BoundingRects) {
    const PlotCurve c = curveOf(false, {2, 2, 5, 0}, {1, 3, -1, 0});
    const WRect all = c.boundingRect();
    // x runs from 0 to 5 and y from -1 to 3, whatever the order of the points.
    EXPECT_EQ(all, WRect(0, -1, 5, 4));
    EXPECT_EQ(PlotCurve().boundingRect(), WRect());
    VunBitSet firstTwo(4, 0);
    firstTwo.qSetBit(0);
    firstTwo.qSetBit(1);
    const WRect sub = c.subsetBoundingRect(firstTwo);
    // Both chosen points have x = 2, so the zero width is widened to 0.1 around it, 1.95 to 2.05.
    // The height, 1 to 3, needs no widening.
    EXPECT_NEAR(sub.x, 1.95, 1e-6);
    EXPECT_NEAR(sub.w, 0.1, 1e-6);
    EXPECT_EQ(sub.y, 1);
    EXPECT_EQ(sub.h, 2);
    VunBitSet zero(4, 0);
    zero.qSetBit(3);
    // A single point at the origin gets no such widening.
    EXPECT_EQ(c.subsetBoundingRect(zero), WRect(0, 0, 0, 0));
    EXPECT_EQ(c.subsetBoundingRect(VunBitSet(4, 0)), WRect());
    // The set needs one bit per point: 3 bits against 4 points fail the check.
    EXPECT_DEATH(c.subsetBoundingRect(VunBitSet(3, 0)),
                 failedCheck("pts.size()==npoints()", "subsetBoundingRect"));
}
