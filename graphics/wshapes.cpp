// Outline builders: cross, diamond, regular triangle, pentagon and hexagon,
// ellipse, circular arc and the rectangle with rounded corners.
#include <cmath>
#include <initializer_list>

#include "graphics/wgeometry.h"

namespace {

// Computes outlines as lists of points around the origin, or around given corners for the rounded
// rectangle. The fixed shapes derive their lengths in double, snap each one when asked, and
// convert to float last through fromPairs. Curves come from repeated turning: arc applies one
// small WMatrix rotation again and again, and roundedRect joins four such arcs with straight
// edges.
constexpr double kSqrt3 = 1.7320508075688772;
constexpr double kTwoPi = 6.283185307179586;

// floor(v + 0.5) when rounding, else v.
double snapped(double v, bool round) { return round ? std::floor(v + 0.5) : v; }

WPointVector fromPairs(std::initializer_list<std::pair<double, double>> pairs) {
    WPointVector v(int(pairs.size()));
    int k = 0;
    for (const auto& [px, py] : pairs) v.r(k++) = WPoint(float(px), float(py), 0);
    return v;
}

}  // namespace

WPointVector WPointVector::cross2D(double s, bool round) {
    // Taken from the unrounded s, so the order of these two lines matters: s = 3.6 gives 1.44 and
    // snaps to 1, while the snapped s = 4 would give 1.6 and snap to 2.
    const double a = snapped(0.4 * s, round);
    s = snapped(s, round);
    return fromPairs({{a, a},
                      {a, s},
                      {-a, s},
                      {-a, a},
                      {-s, a},
                      {-s, -a},
                      {-a, -a},
                      {-a, -s},
                      {a, -s},
                      {a, -a},
                      {s, -a},
                      {s, a}});
}

WPointVector WPointVector::diamond2D(double s, bool round) {
    s = snapped(s, round);
    return fromPairs({{-s, 0}, {0, s}, {s, 0}, {0, -s}});
}

WPointVector WPointVector::triangle2D(double s, bool round) {
    const double a = 0.5 * s;
    // Uses the unrounded half: s = 10 gives b = 8.66, snapped to 9, and the points (-9, 5), (9,
    // 5), (0, -10). The last one is the apex, at the top since y grows downwards.
    const double b = snapped(a * kSqrt3, round);
    return fromPairs({{-b, snapped(a, round)}, {b, snapped(a, round)}, {0, -snapped(s, round)}});
}

WPointVector WPointVector::pentagon2D(double s, bool round) {
    // The lengths all scale from the unrounded s and are snapped separately. For s = 10, q is 2.5
    // and b, c, d, e snap to 3, 8, 10, 6.
    const double q = 0.25 * s;
    const double b = snapped(q * 1.2360679774997898, round);
    const double c = snapped(q * 3.23606797749979, round);
    const double d = snapped(q * 3.804226065180614, round);
    const double e = snapped(q * 2.3511410091698925, round);
    s = snapped(s, round);
    return fromPairs({{-d, -b}, {-e, c}, {e, c}, {d, -b}, {0, -s}});
}

WPointVector WPointVector::hexagon2D(double s, bool round) {
    const double a = 0.5 * s;
    const double b = snapped(a * kSqrt3, round);
    // Kept apart from a so that b is not built on a rounded value: s = 5 gives b = 4.33, snapped
    // to 4, where the snapped half 3 would give 5.
    const double ra = snapped(a, round);
    s = snapped(s, round);
    return fromPairs({{-b, -ra}, {-b, ra}, {0, s}, {b, ra}, {b, -ra}, {0, -s}});
}

// The step is added n times from 0, so the first point is (rx, 0) and is not repeated at the end.
// The last parameter has no effect.
WPointVector WPointVector::ellipse2D(double rx, double ry, int n, bool) {
    WPointVector v(n);
    double angle = 0;
    for (int k = 0; k < n; ++k, angle += kTwoPi / n)
        v.r(k) = WPoint(float(std::cos(angle) * rx), float(std::sin(angle) * ry), 0);
    return v;
}

// Only `from` sets the radius; `to` serves just to measure the angle, which lies between 0 and π.
// The last point therefore meets `to`, up to rounding, only if both are equally far from the
// center and the fixed turning direction leads there.
WPointVector arc(const WPoint& center, const WPoint& from, const WPoint& to, int n) {
    WPointVector points(0);
    // Leaves before the divisions by n below.
    if (n <= 0) return points;
    WPoint v = from - center;
    const double angle = std::acos(WPoint::angleBetween(v, to - center));
    WMatrix step;
    // A positive sine would turn x towards y, so it is negated to turn y towards x.
    step.rotateZ(std::cos(angle / n), -std::sin(angle / n));
    points.reserve(n);
    for (int k = 0; k < n; ++k) {
        v = WMatrix::map(step.matrix, v);
        points.append(center + v);
    }
    return points;
}

// Walks the outline so that each corner turns in the one direction arc supports. For p1 = (0, 4),
// p2 = (6, 0), r = 1 it runs from (1, 4) to (5, 4), then round (5, 3) to (6, 3). Each arc ends
// where the next edge starts, so with n > 0 that point occurs twice, up to rounding.
WPointVector WRect::roundedRect(const WPoint& p1, const WPoint& p2, float r, int n) {
    const float x1 = p1.x(), y1 = p1.y(), x2 = p2.x(), y2 = p2.y();
    WPointVector out(0);
    out.reserve(9 + 4 * n);
    auto corner = [&](WPoint c, WPoint from, WPoint to) { out.append(arc(c, from, to, n)); };
    out << WPoint(x1 + r, y1) << WPoint(x2 - r, y1);
    corner({x2 - r, y1 - r}, {x2 - r, y1}, {x2, y1 - r});
    out << WPoint(x2, y1 - r) << WPoint(x2, y2 + r);
    corner({x2 - r, y2 + r}, {x2, y2 + r}, {x2 - r, y2});
    out << WPoint(x2 - r, y2) << WPoint(x1 + r, y2);
    corner({x1 + r, y2 + r}, {x1 + r, y2}, {x1, y2 + r});
    out << WPoint(x1, y2 + r) << WPoint(x1, y1 - r);
    corner({x1 + r, y1 - r}, {x1, y1 - r}, {x1 + r, y1});
    // Repeats the very first point exactly, which closes the outline without relying on the
    // rounded end of the last arc.
    out << WPoint(x1 + r, y1);
    return out;
}
