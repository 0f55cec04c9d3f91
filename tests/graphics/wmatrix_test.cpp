// The transform with its kept inverse, and the outline builders.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "graphics/wgeometry.h"

namespace {

// Checks a transform that carries its matrix together with the inverse, then the functions that
// build point outlines. The tests drive both through small cases with results that can be worked
// out by hand, and the helpers compare points or whole outlines within a tolerance. Elements are
// stored column by column, so a translation sits in elements 12 to 14. Where a test builds up a
// transform by member calls, the last call acts on the point first.
constexpr double kPi = 3.141592653589793;

void expectPoint(const WPoint& p, float x, float y, float z = 0, float tol = 1e-5f) {
    EXPECT_NEAR(p.x(), x, tol);
    EXPECT_NEAR(p.y(), y, tol);
    EXPECT_NEAR(p.z(), z, tol);
}

// matrix · inverse is the identity (the bottom row included).
void expectInverseKept(const WMatrix& m) {
    double product[16];
    WMatrix::mult(m.inverse, m.matrix, product);
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(product[k], WMatrix::idMatrix[k], 1e-12) << k;
}

void expectPoints(const WPointVector& v, std::initializer_list<std::pair<float, float>> want,
                  float tol = 1e-5f) {
    // A size mismatch returns from this helper before the loop, so v is not indexed past its end.
    // The calling test still goes on.
    ASSERT_EQ(v.size(), int(want.size()));
    int k = 0;
    for (const auto& [x, y] : want) {
        SCOPED_TRACE(k);
        expectPoint(v[k++], x, y, 0, tol);
    }
}

}  // namespace

TEST(WMatrix, NewMatrixAndPrint) {
    WMatrix m;
    expectPoint(m.map(WPoint(3, -4, 5)), 3, -4, 5);
    testing::internal::CaptureStdout();
    m.print();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "1.00 0.00 0.00 0.00 \n0.00 1.00 0.00 0.00 \n0.00 0.00 1.00 0.00 \n"
              "0.00 0.00 0.00 1.00 \n");
}

TEST(WMatrix, TransformsKeepTheInverse) {
    WMatrix m;
    m.translate(1, 0, 0);
    m.scale(2, 2, 2);
    const WPoint p = m.map(WPoint(1, 1, 1));
    // The scale acts first although it was called last: 1 * 2 + 1 = 3 in x, and 1 * 2 = 2 in y and
    // z.
    expectPoint(p, 3, 2, 2);
    expectPoint(WMatrix::map(m.inverse, p), 1, 1, 1);
    expectInverseKept(m);

    // The arguments 0 and 1 are the cosine and sine of a quarter turn, so the expected points come
    // without calling a trigonometric function.
    const struct {
        const char* name;
        void (*turn)(WMatrix&);
        WPoint in, out;
    } rotations[] = {
        {"z", [](WMatrix& w) { w.rotateZ(0, 1); }, WPoint(1, 0, 0), WPoint(0, 1, 0)},
        {"x", [](WMatrix& w) { w.rotateX(0, 1); }, WPoint(0, 1, 0), WPoint(0, 0, 1)},
        {"y", [](WMatrix& w) { w.rotateY(0, 1); }, WPoint(0, 0, 1), WPoint(1, 0, 0)},
    };
    for (const auto& r : rotations) {
        SCOPED_TRACE(r.name);
        WMatrix w;
        w.translate(1, 2, 3);
        // Unequal factors, one of them negative, make the inverse differ from the transpose, so a
        // rotation that updates the inverse wrongly shows up.
        w.scale(0.5, 4, -2);
        r.turn(w);
        expectInverseKept(w);
        // The direction of the turn is checked on a fresh matrix, where no translation or scale
        // mixes into the result.
        WMatrix plain;
        r.turn(plain);
        expectPoint(plain.map(r.in), r.out.x(), r.out.y(), r.out.z());
    }
    WMatrix around;
    around.rotateZAroundPoint(WPoint(1, 1, 0), kPi / 2);
    expectPoint(around.map(WPoint(1, 1, 0)), 1, 1, 0);
    // The point lies (1, 0) from the centre (1, 1); a quarter turn makes that (0, 1), which gives
    // (1, 2).
    expectPoint(around.map(WPoint(2, 1, 0)), 1, 2, 0);
    expectInverseKept(around);
}

TEST(WMatrix, MultDeterminantInvert) {
    WMatrix t, s;
    t.translate(1, 0, 0);
    s.scale(2, 2, 2);
    double out[16];
    WMatrix::mult(t.matrix, s.matrix, out);
    // The left operand of mult acts first: the origin moves to x = 1 and is then doubled to 2. The
    // other order would give 1.
    expectPoint(WMatrix::map(out, WPoint(0, 0, 0)), 2, 0, 0);

    const double scaling[16] = {2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 0, 0, 0, 1};
    const WMatrix fromValues(scaling);
    EXPECT_DOUBLE_EQ(fromValues.inverse[0], 0.5);
    EXPECT_DOUBLE_EQ(fromValues.inverse[5], 0.25);
    EXPECT_DOUBLE_EQ(fromValues.inverse[10], 0.125);
    EXPECT_DOUBLE_EQ(WMatrix::determinant(scaling), 64);

    // A mirror image (negative determinant) inverts like any other.
    double mirror[16] = {-1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1};
    const WMatrix mirrored(mirror);
    EXPECT_DOUBLE_EQ(mirrored.inverse[0], -1);
    EXPECT_DOUBLE_EQ(mirrored.inverse[5], 0.5);
    EXPECT_DOUBLE_EQ(mirrored.inverse[10], 0.25);
    EXPECT_TRUE(WMatrix::invert(mirror));
    EXPECT_DOUBLE_EQ(mirror[0], -1);

    // The second row is twice the first, so 1 * 4 - 2 * 2 = 0. Such small whole numbers are exact
    // in a double, which allows the comparison with plain 0.
    double singular[16] = {1, 2, 0, 0, 2, 4, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(WMatrix::determinant(singular), 0);
    EXPECT_FALSE(WMatrix::invert(singular));

    const float asFloats[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    const WMatrix moved(asFloats);
    expectPoint(moved.map(WPoint(0, 0, 0)), 5, 6, 7);
    expectPoint(WMatrix::map(moved.inverse, WPoint(5, 6, 7)), 0, 0, 0);
    // With two arrays the second is taken as the inverse without being computed or checked:
    // element 0 is 1 here, where inverting the scaling would give 0.5.
    const WMatrix pair(scaling, WMatrix::idMatrix);
    EXPECT_EQ(pair.inverse[0], 1);
}

TEST(WMatrix, StringReaders) {
    // Newlines, blanks and a tab all separate numbers, and text after the sixteenth is ignored.
    const VunString rows = "1 0 0 1\n0 1 0 2\n 0 0 1 3\t0 0 0 1 trailing";
    WMatrix m;
    ASSERT_TRUE(m.fromPerRowString(rows));
    // Reading by rows transposes into the column storage: the fourth number of the first row lands
    // in element 12.
    EXPECT_EQ(m.matrix[12], 1);
    EXPECT_EQ(m.matrix[13], 2);
    EXPECT_EQ(m.matrix[14], 3);
    expectPoint(WMatrix::map(m.inverse, WPoint(1, 2, 3)), 0, 0, 0);
    WMatrix c;
    ASSERT_TRUE(c.fromPerColString(rows));
    EXPECT_EQ(c.matrix[3], 1);  // the bottom row, which mapping ignores
    expectPoint(c.map(WPoint(0, 0, 0)), 0, 0, 0);
    WMatrix shortOne;
    EXPECT_FALSE(shortOne.fromPerColString("1 2 3 4 5 6 7 8 9 10 11 12 13 14 15"));
    // A failed read is not undone: the fifteen numbers found are already stored, and just the last
    // element keeps its identity value.
    EXPECT_EQ(shortOne.matrix[14], 15);
    EXPECT_EQ(shortOne.matrix[15], 1);  // kept
    WMatrix commas;
    EXPECT_FALSE(commas.fromPerColString("1,2"));
    EXPECT_EQ(commas.matrix[0], 1);
}

TEST(WMatrix, ProjectionAndRectangles) {
    const WMatrix p = WMatrix::parallelProjection(0, 10, 5, -5, 1, 3);
    expectPoint(p.map(WPoint(0, -5, -1)), -1, -1, 1);
    // Depths are negative in front of the viewer. The near plane z = -1 maps to 1 and the far
    // plane z = -3 to -1, the reverse of the usual OpenGL projection.
    expectPoint(p.map(WPoint(10, 5, -3)), 1, 1, -1);
    WMatrix quarter;
    quarter.rotateZ(0, 1);
    // The rectangle spans x 1 to 5 and y 2 to 5. The turn takes (x, y) to (-y, x), so the result
    // spans x -5 to -2 and y 1 to 5.
    const WRect r = quarter.mapRect(WRect(1, 2, 4, 3));
    EXPECT_NEAR(r.x, -5, 1e-6);
    EXPECT_NEAR(r.y, 1, 1e-6);
    EXPECT_NEAR(r.w, 3, 1e-6);
    EXPECT_NEAR(r.h, 4, 1e-6);
    WMatrix shift;
    shift.translate(1, 1, 0);
    const WPointVector moved = shift.map2D(WPointVector(shift.map(WPointVector(2))));
    expectPoints(moved, {{2, 2}, {2, 2}});
    // Distances ignore the translation, and the 2D form also drops z.
    expectPoint(WMatrix::mapDist(shift.matrix, WPoint(1, 1, 1)), 1, 1, 1);
    expectPoint(WMatrix::mapDist2D(shift.matrix, WPoint(1, 1, 1)), 1, 1, 0);
}

TEST(WShapes, CentredOutlines) {
    expectPoints(WPointVector::diamond2D(2.4, true), {{-2, 0}, {0, 2}, {2, 0}, {0, -2}});
    // With the flag set, sizes go to the nearest whole number: 2.4 became 2 above, and the half in
    // 2.5 goes up to 3.
    expectPoints(WPointVector::diamond2D(2.5, true), {{-3, 0}, {0, 3}, {3, 0}, {0, -3}});
    const WPointVector cross = WPointVector::cross2D(10, false);
    ASSERT_EQ(cross.size(), 12);
    expectPoint(cross[0], 4, 4);
    expectPoint(cross[1], 4, 10);
    const WPointVector small = WPointVector::cross2D(3, true);
    expectPoint(small[0], 1, 1);
    expectPoint(small[1], 1, 3);
    // The size is the distance from centre to corner: 2 * sqrt(3) / 2 = 1.732, which the rounded
    // form below turns into 2.
    expectPoints(WPointVector::triangle2D(2, false), {{-1.7320508f, 1}, {1.7320508f, 1}, {0, -2}});
    expectPoints(WPointVector::triangle2D(2, true), {{-2, 1}, {2, 1}, {0, -2}});
    const WPointVector pentagon = WPointVector::pentagon2D(4, false);
    ASSERT_EQ(pentagon.size(), 5);
    expectPoint(pentagon[4], 0, -4);
    EXPECT_NEAR(pentagon[1].y(), 3.2360680f, 1e-6);
    for (int k = 0; k < 5; ++k) EXPECT_NEAR(std::hypot(pentagon[k].x(), pentagon[k].y()), 4, 1e-5);
    expectPoints(WPointVector::hexagon2D(2, true),
                 {{-2, -1}, {-2, 1}, {0, 2}, {2, 1}, {2, -1}, {0, -2}});
    expectPoints(WPointVector::ellipse2D(2, 1, 4, true), {{2, 0}, {0, 1}, {-2, 0}, {0, -1}});
    EXPECT_EQ(WPointVector::ellipse2D(2, 1, 0, false).size(), 0);
}

TEST(WShapes, ArcsAndRoundedRectangles) {
    // The start point is left out and the end point included, so two steps over a quarter circle
    // give the points at 45 degrees and at the end.
    expectPoints(arc(WPoint(0, 0), WPoint(0, 1), WPoint(1, 0), 2),
                 {{0.70710677f, 0.70710677f}, {1, 0}});
    // The turn direction is fixed: the mirror image of `to` is reached.
    expectPoints(arc(WPoint(0, 0), WPoint(0, 1), WPoint(-1, 0), 2),
                 {{0.70710677f, 0.70710677f}, {1, 0}});
    EXPECT_EQ(arc(WPoint(0, 0), WPoint(0, 1), WPoint(1, 0), 0).size(), 0);
    const WPointVector lifted = arc(WPoint(0, 0, 2), WPoint(0, 1, 2), WPoint(1, 0, 2), 3);
    for (int k = 0; k < lifted.size(); ++k) EXPECT_EQ(lifted[k].z(), 2);

    const WPointVector r = WRect::roundedRect(WPoint(0, 10), WPoint(20, 0), 2, 3);
    // Four corners of 3 steps add 12 points to the 9 that remain with zero steps, as the last
    // check shows. The outline is closed by repeating its first point.
    ASSERT_EQ(r.size(), 21);
    expectPoint(r[0], 2, 10);
    expectPoint(r[20], 2, 10);
    expectPoint(r[1], 18, 10);
    expectPoint(r[4], 20, 8, 0, 1e-5f);  // the corner arc about (18, 8) ends at (20, 8)
    for (int k = 2; k <= 4; ++k) EXPECT_NEAR(std::hypot(r[k].x() - 18, r[k].y() - 8), 2, 1e-5);
    EXPECT_EQ(WRect::roundedRect(WPoint(0, 10), WPoint(20, 0), 2, 0).size(), 9);
}
