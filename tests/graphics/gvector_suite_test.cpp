// The vector template's storage suite rerun on the element types of the
// graphics folder.
#include "containers/gvector_suite.h"

#include <gtest/gtest.h>

#include "graphics/plotcurve.h"
#include "graphics/wgeometry.h"
#include "variant/vuncolor.h"
#include "variant/vunimage.h"

// Each val specialisation turns an int into a graphics value that differs from one k to the next,
// which lets the typed storage suite tell elements apart. The vector version builds on the colour
// version, and the suite is instantiated over the same six types.
template <>
VunColor val<VunColor>(int k) {
    return VunColor(0xFF000000u + unsigned(k));
}
template <>
GVector<VunColor> val<GVector<VunColor>>(int k) {
    return GVector<VunColor>(1, val<VunColor>(k));
}
template <>
CONTRIB val<CONTRIB>(int k) {
    return CONTRIB{k, k * 0.5};
}
template <>
WPoint val<WPoint>(int k) {
    return WPoint(float(k), float(k + 1), 2);
}
template <>
CubicPoly val<CubicPoly>(int k) {
    return CubicPoly{double(k), 1, 0, 0};
}
template <>
VunImage val<VunImage>(int k) {
    VunImage img;
    // The image carries no picture data; the offset alone sets one k apart from another.
    img.setOffset(k, 0);
    return img;
}

using GraphicsElementTypes =
    testing::Types<VunColor, GVector<VunColor>, CONTRIB, WPoint, CubicPoly, VunImage>;
INSTANTIATE_TYPED_TEST_SUITE_P(Graphics, GVectorTest, GraphicsElementTypes);
