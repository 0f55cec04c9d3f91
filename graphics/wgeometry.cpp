// Points, rectangles and point lists: line normals and angles, rectangle
// set operations and crossings with lines and segments, extremes, mean and
// the polygon test of a point list.
#include "graphics/wgeometry.h"

#include <algorithm>
#include <cmath>

#include "base/debug_env.h"
#include "containers/vunmath.h"
#include "containers/vunnorm.h"

// Treats points, rectangles and point lists as single-precision plane geometry. Rectangle set
// operations normalise their inputs and then choose a start and an end for each axis. Clipping
// builds up in layers: lineThrough2D turns two points into a normal and a constant,
// intersectWithLine turns these into two boundary crossings, and boundaryPoint and
// intersectAreaWithSegment choose and order the crossings by the ends of the segment. The point
// list reads its own memory as a flat run of floats with stride 3, which holds only while a point
// is exactly three packed floats.
static_assert(sizeof(WPoint) == 3 * sizeof(float), "a point list is read as floats, three a point");

namespace {

// Compared with the product of two lengths, not with either length alone, so two short vectors can
// fall below it together.
constexpr double kAboutZero = 1.1920928955078125e-7;  // 2^-23
constexpr double kSameSpot = 1e-10;

}  // namespace

// ---- WPoint -------------------------------------------------------------------------

WPoint WPoint::lineThrough2D(const WPoint& a, const WPoint& b, float* c) {
    const WPoint n(-(b.y_ - a.y_), b.x_ - a.x_, 0);
    // Both points give the same constant: a = (1, 2), b = (4, 6) yield n = (-4, 3) and c = -4 + 6
    // = 2, and b gives -16 + 18 = 2.
    if (c) *c = n.x_ * a.x_ + n.y_ * a.y_ + 0 * a.z_;
    return n;
}

// Divides the dot product by the product of the lengths. The threshold prevents a division by
// zero, and its result 0 reads as a right angle to a caller that takes the arc cosine, as arc
// does.
double WPoint::angleBetween(const WPoint& a, const WPoint& b) {
    const float dot = a.x_ * b.x_ + a.y_ * b.y_ + a.z_ * b.z_;
    const float la = a.x_ * a.x_ + a.y_ * a.y_ + a.z_ * a.z_;
    const float lb = b.x_ * b.x_ + b.y_ * b.y_ + b.z_ * b.z_;
    const double d = std::sqrt(double(la)) * std::sqrt(double(lb));
    return d > kAboutZero ? dot / d : 0;
}

// ---- WRect --------------------------------------------------------------------------

WRect WRect::normalized() const {
    WRect r = *this;
    // The corner must move before the sign flips: x = 5, w = -3 becomes x = 2, w = 3. The other
    // order would move it the wrong way.
    if (r.w < 0) r.x += r.w, r.w = -r.w;
    if (r.h < 0) r.y += r.h, r.h = -r.h;
    return r;
}

bool WRect::contains(const WPoint& p) const {
    VUN_CHECK(w>=0 && h>=0);
    return x <= p.x() && p.x() <= x + w && y <= p.y() && p.y() <= y + h;
}

bool WRect::containsX(float v) const {
    VUN_CHECK(w>0);
    return x <= v && v <= x + w;
}

namespace {

// The rectangle whose edges, per axis, are the start chosen by `start` and
// the end chosen by `end` of two rectangles, both normalised first.
template <class Pick>
WRect spanOf(const WRect& first, const WRect& second, Pick start, Pick end) {
    // Picking starts and ends, not sizes, lets one body serve both operators. Intersecting [0, 4]
    // with [6, 9] picks start 6 and end 4, which gives the size -2 that marks disjoint rectangles.
    const WRect a = first.normalized(), b = second.normalized();
    WRect r;
    r.x = start(a.x, b.x);
    r.y = start(a.y, b.y);
    r.w = end(a.x + a.w, b.x + b.w) - r.x;
    r.h = end(a.y + a.h, b.y + b.h) - r.y;
    return r;
}

float lower(float a, float b) { return std::min(a, b); }
float higher(float a, float b) { return std::max(a, b); }

}  // namespace

WRect WRect::operator&(const WRect& o) const {
    // Empty means both sizes are zero, so a rectangle flat in one axis only still takes part.
    if (isEmpty() || o.isEmpty()) return WRect();
    return spanOf(*this, o, higher, lower);
}

WRect WRect::operator|(const WRect& o) const {
    // Without these early returns an all-zero rectangle would count as the point (0, 0) and
    // stretch the union to the origin.
    if (isEmpty()) return o;
    if (o.isEmpty()) return *this;
    return spanOf(*this, o, lower, higher);
}

namespace {

// Widens the extent [pos, pos + size] of one axis to hold [low, high].
void expandAxis(float& pos, float& size, double low, double high) {
    // A zero size stands for no extent yet, so the old position is dropped: pos 5, size 0 with [7,
    // 9] becomes pos 7, size 2.
    if (size == 0) {
        pos = float(low);
        size = float(high - low);
        return;
    }
    if (low < pos) {
        // Moving the start must leave the end where it was, hence the saved position. [2, 5]
        // widened by [0, 7] first becomes pos 0, size 5, and the test of the end below then raises
        // the size to 7.
        const float old = pos;
        pos = float(low);
        size += old - pos;
    }
    if (high > double(pos + size)) size = float(high) - pos;
}

}  // namespace

void WRect::expandToContainX(const RRange& r) {
    VUN_CHECK(isNormalized());
    expandAxis(x, w, r.low(), r.high());
}

void WRect::expandToContainY(const RRange& r) {
    VUN_CHECK(isNormalized());
    expandAxis(y, h, r.low(), r.high());
}

// Finds the line's y at the left and right edges, then sorts each against the top and bottom to
// learn which two edges are crossed. For the rectangle (0, 0, 4, 2) and the line y = x, n = (-1,
// 1) and c = 0 give yl = 0 and yr = 4. The right value lies past the bottom, so p1 = (0, 0) and p2
// = (2, 2).
bool WRect::intersectWithLine(const WPoint& n, float c, WPoint& p1, WPoint& p2) const {
    VUN_CHECK(isValid());
    const float L = x, R = x + w, T = y, B = y + h;
    auto set = [](WPoint& p, float px, float py) {
        p.setX(px);
        p.setY(py);
    };
    // A vertical line has no single y at an edge, and the divisions by n.y below would fail, so it
    // is handled by its x alone.
    if (std::fabs(n.y()) < REAL_MIN_INVERTIBLE) {
        VUN_CHECK_TEXT(std::fabs(n.x()) > REAL_MIN_INVERTIBLE, "VUNABS(n.x())>REAL_MIN_INVERTIBLE");
        const float X = c / n.x();
        if (X < L || X > R) return false;
        set(p1, X, T);
        set(p2, X, B);
        return true;
    }
    const float yl = (c - n.x() * L) / n.y();
    const float yr = (c - n.x() * R) / n.y();
    // The crossings of the top and bottom edges; near a corner rounding can
    // put them just outside [L, R], so they are held on the edge.
    auto xT = [&] { return std::clamp((c - T * n.y()) / n.x(), L, R); };
    // Both crossings are lambdas because they divide by n.x, which is zero for a horizontal line.
    // They are called only in branches where yl and yr fall on different sides of an edge, so the
    // line must slope.
    auto xB = [&] { return std::clamp((c - B * n.y()) / n.x(), L, R); };
    const double dl = yl, dr = yr;
    if (dl < T) {
        // A straight line above the top at both side edges is above it everywhere between them.
        // The tests are strict, so touching a corner counts as a crossing.
        if (dr < T) return false;
        set(p1, xT(), T);
        if (dr > B)
            set(p2, xB(), B);
        else
            set(p2, R, yr);
    } else if (dl > B) {
        if (dr > B) return false;
        if (dr < T) {
            set(p1, xT(), T);
            set(p2, xB(), B);
        } else {
            set(p1, R, yr);
            set(p2, xB(), B);
        }
    } else if (dr < T) {
        set(p1, xT(), T);
        set(p2, L, yl);
    } else if (dr > B) {
        set(p1, L, yl);
        set(p2, xB(), B);
    } else if (yr > yl) {
        set(p1, L, yl);
        set(p2, R, yr);
    } else {
        set(p1, R, yr);
        set(p2, L, yl);
    }
    return true;
}

// The whole line crosses the boundary twice, and the exit is the crossing nearer to the outer
// point. With (0, 0, 4, 2), inner (1, 1) and outer (6, 1) the crossings are (4, 1) and (0, 1), at
// distances 2 and 6, so (4, 1) is returned.
WPoint WRect::boundaryPoint(const WPoint& innerPoint, const WPoint& outerPoint) const {
    VUN_CHECK(w>=0 && h>=0);
    VUN_CHECK(contains(innerPoint));
    VUN_CHECK(!contains(outerPoint));
    float c = 0;
    const WPoint n = WPoint::lineThrough2D(innerPoint, outerPoint, &c);
    WPoint p1, p2;
    const bool crosses = intersectWithLine(n, c, p1, p2);
    VUN_CHECK_TEXT(crosses, "intersectWithLine(n,c,p1,p2)");
    // The sum of the axis distances is enough here: along one line it grows in proportion to the
    // true distance.
    const float s1 = std::fabs(p1.x() - outerPoint.x()) + std::fabs(p1.y() - outerPoint.y());
    const float s2 = std::fabs(p2.x() - outerPoint.x()) + std::fabs(p2.y() - outerPoint.y());
    const WPoint& near = s2 <= s1 ? p2 : p1;
    return WPoint(near.x(), near.y(), 0);
}

bool WRect::intersectAreaWithSegment(const WPoint& a, const WPoint& b, WPoint& q1,
                                     WPoint& q2) const {
    VUN_CHECK(isNormalized());
    const bool inA = contains(a), inB = contains(b);
    if (inA && inB) {
        q1 = a, q2 = b;
        return true;
    }
    if (inA) {
        q1 = a, q2 = boundaryPoint(a, b);
        return true;
    }
    // The inner point goes first in the call, yet the crossing is stored in q1, so the result
    // still runs from a to b.
    if (inB) {
        q1 = boundaryPoint(b, a), q2 = b;
        return true;
    }
    // Needed because intersectWithLine knows nothing of the segment's ends. Once both ends are
    // known not to lie beyond one common edge, a crossing of the whole line also lies between a
    // and b.
    if ((x > a.x() && x > b.x()) || (x + w < a.x() && x + w < b.x()) || (y > a.y() && y > b.y()) ||
        (y + h < a.y() && y + h < b.y()))
        return false;
    float c = 0;
    const WPoint n = WPoint::lineThrough2D(a, b, &c);
    // Ends that nearly coincide give a normal too short to define a direction, and a zero normal
    // would fail the check in intersectWithLine.
    if (std::fabs(n.x()) + std::fabs(n.y()) + std::fabs(n.z()) < kSameSpot) return false;
    WPoint p1, p2;
    if (!intersectWithLine(n, c, p1, p2)) return false;
    // The crossings come ordered by y, so p1 is the one nearer to a when the segment runs down,
    // and p2 when it runs up.
    const bool downwards = b.y() > a.y();
    const WPoint& first = downwards ? p1 : p2;
    const WPoint& second = downwards ? p2 : p1;
    q1.setX(first.x()), q1.setY(first.y());
    q2.setX(second.x()), q2.setY(second.y());
    return true;
}

// ---- WPointVector ---------------------------------------------------------------------

const float* WPointVector::coords() const { return reinterpret_cast<const float*>(getData()); }

// The extremes walk the shared float view three at a time, starting at offset 0 for x and at
// offset 1 for y.
float WPointVector::left() const { return vunFindMin(size(), coords(), nullptr, 3); }
float WPointVector::right() const { return vunFindMax(size(), coords(), nullptr, 3); }
float WPointVector::top() const { return vunFindMin(size(), coords() + 1, nullptr, 3); }
float WPointVector::bottom() const { return vunFindMax(size(), coords() + 1, nullptr, 3); }

WPoint WPointVector::centroid() const {
    return WPoint(float(vunMean(size(), coords(), true, 3)),
                  float(vunMean(size(), coords() + 1, true, 3)), 0);
}

WRect WPointVector::boundingRect() const {
    float minX = 0, maxX = 0, minY = 0, maxY = 0;
    // The two axes are scanned separately, and a failed scan of either one gives the all-zero
    // rectangle.
    if (!vunFindMinMaxNum(size(), coords(), &minX, &maxX, 3) ||
        !vunFindMinMaxNum(size(), coords() + 1, &minY, &maxY, 3))
        return WRect();
    return WRect(minX, minY, maxX - minX, maxY - minY);
}

// Ignores z. The edge from the last point back to the first is implied, so the first point need
// not be repeated, and an empty list contains nothing.
bool WPointVector::polygonContains(const WPoint& p) const {
    return testPolyInclusion(p.x(), p.y(), size(), coords(), 3);
}

// The header declares this instantiation extern, so the other users of the list rely on the one
// emitted here to link.
template class GVector<WPoint>;
