// Plane and space geometry in single precision: the point WPoint, the
// axis-parallel rectangle WRect (y grows downwards: the top is the smallest
// y), the point list WPointVector with the even-odd polygon test, the 4×4
// transform WMatrix that keeps its own inverse (wmatrix.cpp), and the
// outline builders (wshapes.cpp). Some operations compute in double and
// round back to float.
//
// Map of the folder: README.md beside this file.
#pragma once

#include "base/vunstring.h"
#include "containers/ugvector.h"

class RRange;

// Below this magnitude a width, a normal or a determinant counts as zero.
inline constexpr double REAL_MIN_INVERTIBLE = 1e-100;

class WPoint {
public:
    constexpr WPoint() = default;
    constexpr WPoint(float x, float y, float z = 0) : x_(x), y_(y), z_(z) {}

    float x() const { return x_; }
    float y() const { return y_; }
    float z() const { return z_; }
    void setX(float v) { x_ = v; }
    void setY(float v) { y_ = v; }
    void setZ(float v) { z_ = v; }

    WPoint operator+(const WPoint& o) const { return {x_ + o.x_, y_ + o.y_, z_ + o.z_}; }
    WPoint operator-(const WPoint& o) const { return {x_ - o.x_, y_ - o.y_, z_ - o.z_}; }
    bool operator==(const WPoint&) const = default;

    // The normal n = (−(b.y − a.y), b.x − a.x, 0) of the line through a and
    // b; *c, when given, receives n·a, so the line is n.x·X + n.y·Y = c.
    static WPoint lineThrough2D(const WPoint& a, const WPoint& b, float* c);
    // The cosine of the angle between a and b; 0 when either is about zero.
    static double angleBetween(const WPoint& a, const WPoint& b);

    float x_ = 0, y_ = 0, z_ = 0;
};

class WPointVector;

// Corner (x, y), width w and height h; holds x ≤ px ≤ x + w, y ≤ py ≤ y + h.
class WRect {
public:
    constexpr WRect() = default;
    constexpr WRect(float x0, float y0, float w0, float h0) : x(x0), y(y0), w(w0), h(h0) {}

    bool isNormalized() const { return w >= 0 && h >= 0; }
    bool isValid() const { return w > 0 && h > 0; }
    bool isEmpty() const { return w == 0 && h == 0; }
    bool operator==(const WRect&) const = default;

    // The same area with non-negative sizes.
    WRect normalized() const;
    bool contains(const WPoint& p) const;
    bool containsX(float v) const;
    // Intersection (disjoint rectangles give a negative size) and union; an
    // empty rectangle gives the all-zero one, resp. the other unchanged.
    WRect operator&(const WRect& o) const;
    WRect operator|(const WRect& o) const;
    // Widen the rectangle to hold the closed range `r` in x, resp. y.
    void expandToContainX(const RRange& r);
    void expandToContainY(const RRange& r);
    // Where the line n.x·X + n.y·Y = c crosses the boundary: p1 the crossing
    // with the smaller y; false when the line misses. Only x and y are set.
    bool intersectWithLine(const WPoint& n, float c, WPoint& p1, WPoint& p2) const;
    // Where the line from an inner to an outer point leaves the rectangle.
    WPoint boundaryPoint(const WPoint& innerPoint, const WPoint& outerPoint) const;
    // The part of the segment a–b inside the rectangle (by the whole line
    // when both ends lie outside); false when it misses.
    bool intersectAreaWithSegment(const WPoint& a, const WPoint& b, WPoint& q1, WPoint& q2) const;

    // The outline of the rectangle between p1 (smaller x, larger y) and p2
    // with corners rounded by quarter circles of radius r, n points each;
    // 9 + 4·n points, first and last equal.
    static WPointVector roundedRect(const WPoint& p1, const WPoint& p2, float r, int n);

    float x = 0, y = 0, w = 0, h = 0;
};

// The even-odd test of (x, y) against the polygon of n vertices, vertex k at
// pts[k·stride], pts[k·stride + 1]. An edge counts when it spans the
// horizontal through the point (lower end included, upper excluded) and
// crosses it strictly to the right. One pass over the vertices.
template <class T>
bool testPolyInclusion(T x, T y, int n, const T* pts, int stride) {
    bool inside = false;
    for (int i = 0, j = n - 1; i < n; j = i++) {
        const T xi = pts[long(i) * stride], yi = pts[long(i) * stride + 1];
        const T xj = pts[long(j) * stride], yj = pts[long(j) * stride + 1];
        if (yi <= y && y < yj && (xj - xi) * (y - yi) > (x - xi) * (yj - yi)) inside = !inside;
        if (yj <= y && y < yi && (x - xi) * (yj - yi) > (xj - xi) * (y - yi)) inside = !inside;
    }
    return inside;
}

// A list of points; as a polygon, the last joins the first.
class WPointVector : public GVector<WPoint> {
public:
    WPointVector() = default;
    WPointVector(const GVector<WPoint>& v) : GVector<WPoint>(v) {}
    explicit WPointVector(int n) : GVector<WPoint>(n) {}

    // Extremes of x and y (the list must not be empty).
    float left() const;
    float right() const;
    float top() const;
    float bottom() const;
    // The mean of the vertices, z = 0.
    WPoint centroid() const;
    // The rectangle of the points; all zero for an empty list.
    WRect boundingRect() const;
    bool polygonContains(const WPoint& p) const;

    // Outlines centred on the origin, sized by s (the circumradius of the
    // regular polygons and the diamond); `round` snaps s and every length
    // derived from it to whole numbers.
    static WPointVector cross2D(double s, bool round);
    static WPointVector diamond2D(double s, bool round);
    static WPointVector triangle2D(double s, bool round);
    static WPointVector pentagon2D(double s, bool round);
    static WPointVector hexagon2D(double s, bool round);
    // n points (cos·rx, sin·ry) at angles growing by 2π/n from 0; never
    // rounded.
    static WPointVector ellipse2D(double rx, double ry, int n, bool round);

private:
    // The coordinates as floats, three a point.
    const float* coords() const;
};

// n points on the arc about `center` from `from` (not included), each a
// further step of the turn acos(angleBetween(from − center, to − center))/n,
// always turning from the y axis towards the x axis.
WPointVector arc(const WPoint& center, const WPoint& from, const WPoint& to, int n);

// A 4×4 affine transform in double precision, stored column by column
// (row r, column c at 4c + r), that keeps its inverse: every transform in
// place multiplies on the right and updates the inverse by rows, so no
// transform needs an inversion. Mapping ignores the bottom row.
class WMatrix {
public:
    static const double idMatrix[16];

    WMatrix() { reset(); }
    // Both halves as given, unchecked.
    WMatrix(const double* m, const double* inv);
    // Both halves from `m`, then the inverse inverted in place (a singular
    // matrix leaves the scaled adjugate).
    explicit WMatrix(const float* m);
    explicit WMatrix(const double* m);

    void reset();
    static WMatrix parallelProjection(double a1, double a2, double a3, double a4, double a5,
                                      double a6);
    // Sixteen reals separated by white space, column by column resp. row by
    // row; false when one is missing (the values read so far stay).
    bool fromPerColString(const VunString& text);
    bool fromPerRowString(const VunString& text);

    void translate(double dx, double dy, double dz);
    void scale(double sx, double sy, double sz);
    // Rotations given by the cosine and sine of the angle.
    void rotateX(double c, double s);
    void rotateY(double c, double s);
    void rotateZ(double c, double s);
    void rotateZAroundPoint(const WPoint& p, double angle);

    static WPoint map(const double* m, const WPoint& p);
    static WPoint map2D(const double* m, const WPoint& p);
    static WPoint mapDist(const double* m, const WPoint& p);
    static WPoint mapDist2D(const double* m, const WPoint& p);
    WPoint map(const WPoint& p) const { return map(matrix, p); }
    WPoint map2D(const WPoint& p) const { return map2D(matrix, p); }
    WPointVector map(const WPointVector& v) const;
    WPointVector map2D(const WPointVector& v) const;
    // The smallest rectangle holding the plane images of r's corners.
    WRect mapRect(const WRect& r) const;

    // out = the transform applying a first, then b; out is neither a nor b.
    static void mult(const double* a, const double* b, double* out);
    template <class T>
    static T determinant(const T* m);
    // Replaces m by its inverse; false when |det| < 1e-100 (m then holds the
    // adjugate times 1e100).
    template <class T>
    static bool invert(T* m);

    // The 16 values of `matrix` in storage order to the C standard output,
    // "%.2f " each, four a line.
    void print() const;

    double matrix[16];
    double inverse[16];

private:
    // Stores value k of a text at `index` in both halves.
    bool fromString(const VunString& text, bool perRow);
};

extern template class GVector<WPoint>;
