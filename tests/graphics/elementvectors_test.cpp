// The vector template's element contract rerun on the element types of the
// graphics folder: colours, vectors of colours, contributions, points,
// cubic segments and images.
#include <gtest/gtest.h>

#include "containers/element_contract.h"
#include "graphics/plotcurve.h"
#include "graphics/wgeometry.h"
#include "variant/vuncolor.h"
#include "variant/vunimage.h"

// Each Elements specialisation supplies the shared contract suite with the hooks for one graphics
// type: make builds a value from an index, key reads an int back out of it, and live reports 0, as
// nothing here counts instances. The two have to agree, so key looks at the part of the value that
// make filled from the index. The typed suite is then instantiated over the list of these types,
// and a separate test covers the fill of colour vectors.
template <>
struct Elements<VunColor> {
    static VunColor make(int i) { return VunColor(unsigned(i)); }
    static int key(const VunColor& c) { return int(c.word()); }
    static int live() { return 0; }
};
template <>
struct Elements<GVector<VunColor>> {
    // The index is stored as the length, so make(3) holds three opaque black colours and key gives
    // 3.
    static GVector<VunColor> make(int i) { return GVector<VunColor>(i, VunColor(0xFF000000u)); }
    static int key(const GVector<VunColor>& v) { return v.size(); }
    static int live() { return 0; }
};
template <>
struct Elements<CONTRIB> {
    static CONTRIB make(int i) { return CONTRIB{i, i * 0.25}; }
    static int key(const CONTRIB& c) { return c.pixel; }
    static int live() { return 0; }
};
template <>
struct Elements<WPoint> {
    static WPoint make(int i) { return WPoint(float(i), float(-i), 0.5f); }
    static int key(const WPoint& p) { return int(p.x()); }
    static int live() { return 0; }
};
template <>
struct Elements<CubicPoly> {
    static CubicPoly make(int i) { return CubicPoly{double(i), 1, 2, 3}; }
    static int key(const CubicPoly& c) { return int(c.c0); }
    static int live() { return 0; }
};
template <>
struct Elements<VunImage> {
    // A PNG image i pixels wide.
    static VunImage make(int i) {
        VunImage img;
        // The data is just the eight-byte PNG signature; the explicit length fixes how many bytes
        // of the literal count.
        img.setImage(VunImagePNG, i, 1, VunString("\x89PNG\r\n\x1A\n", 8));
        return img;
    }
    // An image without ints gives 0 instead of an index past the end.
    static int key(const VunImage& img) { return img.ints().size() > 0 ? img.ints()[0] : 0; }
    static int live() { return 0; }
};

using GraphicsElementTypes =
    testing::Types<VunColor, GVector<VunColor>, CONTRIB, WPoint, CubicPoly, VunImage>;
INSTANTIATE_TYPED_TEST_SUITE_P(Graphics, ElementContract, GraphicsElementTypes);

// Fresh colour slots hold the no-colour word.
TEST(GraphicsVectors, ColourFill) {
    GVector<VunColor> v(3);
    EXPECT_TRUE(v[2].isNoColor());
    // Growing from 3 to 5 adds slots 3 and 4, filled with the value passed in.
    v.resizeDataSafe(5, VunColor());
    EXPECT_TRUE(v[4].isNoColor());
}
