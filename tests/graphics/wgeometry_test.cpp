// Points, rectangles, point lists and the polygon test.
#include "graphics/wgeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "containers/vunnorm.h"
#include "failed_check_pattern.h"

namespace {

// Points, rectangles and polygons are compared mostly through a short text form, which keeps the
// tables of cases readable and hides the sign of a zero coordinate in points. Lines are given as a
// normal n and a constant c, with n.x * x + n.y * y = c, and the result of lineThrough2D feeds
// intersectWithLine in that form. Rectangles may have negative sizes as an intermediate result,
// but several calls require a normalised or non-empty one and stop the process through a check,
// which the death tests pin down.
std::string text(const WRect& r) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "(%g, %g, %g, %g)", r.x, r.y, r.w, r.h);
    return buf;
}

// Negative zeros print as zeros (adding +0 turns -0 into +0).
std::string text(const WPoint& p) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%g, %g)", p.x() + 0.0f, p.y() + 0.0f);
    return buf;
}

WPointVector points(std::initializer_list<WPoint> list) {
    WPointVector v;
    for (const WPoint& p : list) v.append(p);
    return v;
}

// On the boundary of `r` within a tolerance of single-precision rounding.
bool onBoundary(const WRect& r, const WPoint& p) {
    // The tolerance grows with the longer side but is at least 1e-4: a 10 by 10 rectangle gets
    // 1e-3.
    const float eps = 1e-4f * std::max(1.0f, std::max(std::fabs(r.w), std::fabs(r.h)));
    const bool insideX = p.x() >= r.x - eps && p.x() <= r.x + r.w + eps;
    const bool insideY = p.y() >= r.y - eps && p.y() <= r.y + r.h + eps;
    const bool onX = std::fabs(p.x() - r.x) <= eps || std::fabs(p.x() - (r.x + r.w)) <= eps;
    const bool onY = std::fabs(p.y() - r.y) <= eps || std::fabs(p.y() - (r.y + r.h)) <= eps;
    // Being level with an edge is not enough, since a point past a corner is too; it must also lie
    // within both extents.
    return insideX && insideY && (onX || onY);
}

}  // namespace

TEST(WPoint, NormalsAndAngles) {
    float c = 0;
    const WPoint n = WPoint::lineThrough2D(WPoint(1, 2), WPoint(4, 6), &c);
    // The direction is (3, 4), so the normal is (-4, 3), and c is its product with either point:
    // -4 * 1 + 3 * 2 = 2, also -4 * 4 + 3 * 6.
    EXPECT_EQ(n, WPoint(-4, 3, 0));
    EXPECT_EQ(c, -4 + 6);
    // The result is the cosine, not an angle: 0 for perpendicular vectors and 1 for parallel ones.
    // A zero vector gives 0 as well, not NaN.
    EXPECT_EQ(WPoint::angleBetween(WPoint(1, 0, 0), WPoint(0, 1, 0)), 0);
    EXPECT_EQ(WPoint::angleBetween(WPoint(1, 0, 0), WPoint(2, 0, 0)), 1);
    EXPECT_EQ(WPoint::angleBetween(WPoint(1, 0, 0), WPoint(0, 0, 0)), 0);
}

TEST(WRect, NormalisedAndSetOperations) {
    // A negative size reaches left and up from the corner: x from 10 - 4 to 10 and y from 10 - 6
    // to 10.
    EXPECT_EQ(text(WRect(10, 10, -4, -6).normalized()), "(6, 4, 4, 6)");
    // Disjoint rectangles intersect to negative sizes: the left edge is max(0, 5) = 5, the right
    // one min(1, 6) = 1, the width -4. Joining with an empty rectangle returns the other one
    // untouched, even when its size is negative.
    const struct {
        const char* name;
        WRect result;
        const char* expected;
    } cases[] = {
        {"overlap", WRect(0, 0, 4, 4) & WRect(2, 2, 4, 4), "(2, 2, 2, 2)"},
        {"disjoint", WRect(0, 0, 1, 1) & WRect(5, 5, 1, 1), "(5, 5, -4, -4)"},
        {"and empty", WRect(0, 0, 1, 1) & WRect(), "(0, 0, 0, 0)"},
        {"empty or", WRect() | WRect(1, 1, -1, -1), "(1, 1, -1, -1)"},
        {"or empty", WRect(1, 1, -1, -1) | WRect(), "(1, 1, -1, -1)"},
        {"union", WRect(0, 0, 1, 1) | WRect(2, 3, 1, 1), "(0, 0, 3, 4)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text(c.result), c.expected);
    }
    WRect a(0, 0, 0, 5);
    // A rectangle of zero width has no x extent to keep, so it takes over the range 2 to 7 instead
    // of growing from 0 to 7.
    a.expandToContainX(RRange(2, 7));
    EXPECT_EQ(text(a), "(2, 0, 5, 5)");
    WRect b(0, 0, 1, 5);
    // With a width of 1 it is a real union: 0 to 1 and -1 to 3 give -1 to 3.
    b.expandToContainX(RRange(-1, 3));
    EXPECT_EQ(text(b), "(-1, 0, 4, 5)");
    WRect d(0, 0, 1, 5);
    d.expandToContainY(RRange(-2, 1));
    EXPECT_EQ(text(d), "(0, -2, 1, 7)");
    // The right edge belongs to the rectangle.
    EXPECT_TRUE(WRect(0, 0, 10, 10).contains(WPoint(10, 0)));
    EXPECT_FALSE(WRect(0, 0, 10, 10).contains(WPoint(10.5f, 0)));
    EXPECT_TRUE(WRect(0, 0, 10, 10).containsX(0));
    EXPECT_DEATH(WRect(0, 0, -1, 1).contains(WPoint()), failedCheck("w>=0 && h>=0", "contains"));
    // containsX needs a positive width, while contains accepts zero sizes.
    EXPECT_DEATH(WRect(0, 0, 0, 1).containsX(0), failedCheck("w>0", "containsX"));
    EXPECT_DEATH(WRect(0, 0, -1, 1).expandToContainX(RRange(0, 1)),
                 failedCheck("isNormalized()", "expandToContainX"));
}

TEST(WRect, IntersectWithLine) {
    const WRect r(0, 0, 10, 10);
    const struct {
        const char* name;
        WPoint n;
        float c;
        bool hit;
        const char *p1, *p2;
    } cases[] = {
        {"X = 5", WPoint(1, 0), 5, true, "(5, 0)", "(5, 10)"},
        {"Y = 5", WPoint(0, 1), 5, true, "(10, 5)", "(0, 5)"},
        {"X - Y = 0", WPoint(1, -1), 0, true, "(0, 0)", "(10, 10)"},
        {"X = 11", WPoint(1, 0), 11, false, "", ""},
        {"above", WPoint(0, 1), -1, false, "", ""},
        {"X + Y = 15", WPoint(1, 1), 15, true, "(10, 5)", "(5, 10)"},
        {"X + Y = 5", WPoint(1, 1), 5, true, "(5, 0)", "(0, 5)"},
        {"steep", WPoint(4, -1), 20, true, "(5, 0)", "(7.5, 10)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Preset with a z of its own, so that a write to it would show.
        WPoint p1(-7, -7, 3), p2(-7, -7, 3);
        ASSERT_EQ(r.intersectWithLine(c.n, c.c, p1, p2), c.hit);
        if (!c.hit) continue;
        EXPECT_EQ(text(p1), c.p1);
        EXPECT_EQ(text(p2), c.p2);
        EXPECT_EQ(p1.z(), 3);  // only x and y are written
    }
    WPoint p1, p2;
    EXPECT_DEATH(WRect(0, 0, 0, 1).intersectWithLine(WPoint(1, 0), 0, p1, p2),
                 failedCheck("isValid()", "intersectWithLine"));
    // A zero normal describes no line, and the check stops it before a division.
    EXPECT_DEATH(r.intersectWithLine(WPoint(0, 0), 0, p1, p2),
                 failedCheck("VUNABS(n.x())>REAL_MIN_INVERTIBLE", "intersectWithLine"));
}

// Lines through the corners at awkward slopes: rounding can put a top or
// bottom crossing just outside the edge; it is held on the edge, so no check
// fires and every crossing lies on the boundary.
TEST(WRect, CornerLinesStayOnTheBoundary) {
    // The second rectangle has sides that single precision can not hold exactly, so its sums
    // round.
    const WRect rects[] = {WRect(0, 0, 10, 10), WRect(0.1f, 0.1f, 0.3f, 0.7f)};
    const double slopes[] = {1.0 / 3, 3, 7.0 / 11, -1.0 / 3, -3, -7.0 / 11};
    for (const WRect& r : rects) {
        const WPoint corners[] = {WPoint(r.x, r.y), WPoint(r.x + r.w, r.y), WPoint(r.x, r.y + r.h),
                                  WPoint(r.x + r.w, r.y + r.h)};
        for (const WPoint& corner : corners) {
            for (double slope : slopes) {
                SCOPED_TRACE(text(r) + " " + text(corner) + " " + std::to_string(slope));
                // A second point one unit to the right fixes the slope; the line is then rebuilt
                // from two rounded points.
                const WPoint other(float(corner.x() + 1), float(corner.y() + slope));
                float c = 0;
                const WPoint n = WPoint::lineThrough2D(corner, other, &c);
                WPoint p1, p2;
                // A line may only touch the corner, and rounding can then make it a miss, which is
                // accepted.
                if (!r.intersectWithLine(n, c, p1, p2)) continue;
                EXPECT_TRUE(onBoundary(r, p1)) << text(p1);
                EXPECT_TRUE(onBoundary(r, p2)) << text(p2);
                // x is compared without tolerance, unlike in onBoundary: a crossing may not stick
                // out sideways even by a rounding step.
                EXPECT_GE(p1.x(), r.x);
                EXPECT_LE(p1.x(), r.x + r.w);
                EXPECT_GE(p2.x(), r.x);
                EXPECT_LE(p2.x(), r.x + r.w);
            }
        }
    }
}

TEST(WRect, BoundaryPointAndSegments) {
    const WRect r(0, 0, 10, 10);
    // Going from the inner point (5, 5) to the outer (15, 5), the edge x = 10 is crossed at y = 5.
    const WPoint b = r.boundaryPoint(WPoint(5, 5), WPoint(15, 5));
    EXPECT_EQ(b, WPoint(10, 5, 0));
    // The order of the results is not always that of the ends: a segment crossing fully from right
    // to left comes back left point first, while "upwards" and "into" keep the order from a to b.
    // An end inside the rectangle is returned as it is, and a segment of no length outside is a
    // miss.
    const struct {
        const char* name;
        WPoint a, b;
        bool hit;
        const char *q1, *q2;
    } cases[] = {
        {"across", WPoint(-5, 5), WPoint(15, 5), true, "(0, 5)", "(10, 5)"},
        {"across backwards", WPoint(15, 5), WPoint(-5, 5), true, "(0, 5)", "(10, 5)"},
        {"downwards", WPoint(5, -5), WPoint(5, 15), true, "(5, 0)", "(5, 10)"},
        {"upwards", WPoint(5, 15), WPoint(5, -5), true, "(5, 10)", "(5, 0)"},
        {"from inside", WPoint(5, 5), WPoint(15, 5), true, "(5, 5)", "(10, 5)"},
        {"into", WPoint(15, 5), WPoint(5, 5), true, "(10, 5)", "(5, 5)"},
        {"inside", WPoint(1, 2), WPoint(3, 4), true, "(1, 2)", "(3, 4)"},
        {"left of it", WPoint(-5, -5), WPoint(-1, 20), false, "", ""},
        {"one spot", WPoint(-5, 20), WPoint(-5, 20), false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WPoint q1, q2;
        ASSERT_EQ(r.intersectAreaWithSegment(c.a, c.b, q1, q2), c.hit);
        if (!c.hit) continue;
        EXPECT_EQ(text(q1), c.q1);
        EXPECT_EQ(text(q2), c.q2);
    }
    EXPECT_DEATH(r.boundaryPoint(WPoint(15, 5), WPoint(20, 5)),
                 failedCheck("contains(innerPoint)", "boundaryPoint"));
    // The outer point has to be really outside, otherwise no edge lies between the two.
    EXPECT_DEATH(r.boundaryPoint(WPoint(5, 5), WPoint(6, 5)),
                 failedCheck("!contains(outerPoint)", "boundaryPoint"));
}

TEST(WPointVector, PolygonTestAndExtremes) {
    // The same square as flat x, y pairs, hence the step of 2 passed below; both forms must answer
    // alike.
    const float square[] = {0, 0, 10, 0, 10, 10, 0, 10};
    const WPointVector sq = points({WPoint(0, 0), WPoint(10, 0), WPoint(10, 10), WPoint(0, 10)});
    // Points on the left and top edges count as inside, those on the right and bottom edges as
    // outside: (0, 5) is in and (10, 5) is not. Testing just one edge of each pair would miss
    // this.
    const struct {
        float x, y;
        bool inside;
    } cases[] = {{5, 5, true}, {15, 5, false}, {0, 5, true},   {10, 5, false},
                 {5, 0, true}, {5, 10, false}, {-1, 5, false}, {5, -0.5f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(text(WPoint(c.x, c.y)));
        EXPECT_EQ(testPolyInclusion(c.x, c.y, 4, square, 2), c.inside);
        EXPECT_EQ(sq.polygonContains(WPoint(c.x, c.y)), c.inside);
    }
    // Fewer than two corners enclose nothing and must not fail.
    EXPECT_FALSE(testPolyInclusion(0.0f, 0.0f, 0, square, 2));
    EXPECT_FALSE(testPolyInclusion(0.0f, 0.0f, 1, square, 2));
    // A concave polygon (a U shape): the notch is outside.
    const WPointVector u = points({WPoint(0, 0), WPoint(3, 0), WPoint(3, 3), WPoint(2, 3),
                                   WPoint(2, 1), WPoint(1, 1), WPoint(1, 3), WPoint(0, 3)});
    EXPECT_TRUE(u.polygonContains(WPoint(0.5f, 2)));
    // At y = 2 the arms span x from 0 to 1 and from 2 to 3, so 1.5 falls between them.
    EXPECT_FALSE(u.polygonContains(WPoint(1.5f, 2)));
    EXPECT_TRUE(u.polygonContains(WPoint(2.5f, 2)));

    EXPECT_EQ(sq.centroid(), WPoint(5, 5, 0));
    // top is the smallest y and bottom the largest, as y grows downwards.
    EXPECT_EQ(sq.top(), 0);
    EXPECT_EQ(sq.bottom(), 10);
    EXPECT_EQ(sq.left(), 0);
    EXPECT_EQ(sq.right(), 10);
    // The NaN coordinate is skipped, so x still runs from -2 to 3, and y from -1 to 4.
    EXPECT_EQ(text(points({WPoint(3, -1), WPoint(-2, 4), WPoint(NAN, 1)}).boundingRect()),
              "(-2, -1, 5, 5)");
    EXPECT_EQ(text(WPointVector().boundingRect()), "(0, 0, 0, 0)");
    // Unlike boundingRect, a single extreme has no answer for an empty list and fails the check.
    EXPECT_DEATH((void)WPointVector(0).left(), failedCheck("n > 0", "vunFindMin"));
}
