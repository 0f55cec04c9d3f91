// The container suites rerun on the variant folder's element types: the
// element contract of the vector template over variants and variant maps,
// and its storage suite over dates and variants (compared with ==, which
// is compareTo 0 for variants). Variant maps have no ==; they run the
// element contract only.
#include "containers/element_contract.h"
#include "containers/gvector_suite.h"
#include "variant/vundate.h"
#include "variant/vunvariant.h"

#include <gtest/gtest.h>

#include <string>

template <>
struct Elements<VunVariant> {
    // The Int i; the default element is Null.
    static VunVariant make(int i) { return VunVariant(i); }
    static int key(const VunVariant& v) { return v.isNull() ? 0 : int(v.atInt()); }
    static int live() { return 0; }
};

template <>
struct Elements<VunVariantMap> {
    // A map holding the Int i under "n"; the default element is the null map.
    static VunVariantMap make(int i) {
        VunVariantMap m;
        m.insert("n", VunVariant(i));
        return m;
    }
    static int key(const VunVariantMap& m) { return m.isEmpty() ? 0 : int(m.value("n").atInt()); }
    static int live() { return 0; }
};

template <>
VunDate val<VunDate>(int k) {
    VunDate d;
    d.year = int16_t(1000 + k);
    d.second = uint8_t(k % 60);
    return d;
}

using VariantElementTypes = testing::Types<VunVariant, VunVariantMap>;
INSTANTIATE_TYPED_TEST_SUITE_P(Variant, ElementContract, VariantElementTypes);

// A String, so that every element holds a shared payload whose release
// the suite's block counts see.
template <>
VunVariant val<VunVariant>(int k) {
    return VunVariant(VunString(("v" + std::to_string(k)).c_str()));
}

using StorageElementTypes = testing::Types<VunDate, VunVariant>;
INSTANTIATE_TYPED_TEST_SUITE_P(Variant, GVectorTest, StorageElementTypes);

// A variant vector releases every element it held, payloads included.
TEST(VariantVectorStorage, ElementsReleaseTheirPayloads) {
    const int blocks = nofDynamicObjects;
    {
        VunVariantVector inner;
        inner.append(VunVariant("x"));
        VunVariantVector outer;
        for (int i = 0; i < 20; ++i) outer.append(VunVariant(inner));  // growth moves elements
        VunVariantVector copy(outer);
        copy.setAt(0, VunVariant(1));  // unsharing copies the element handles
        EXPECT_EQ(inner.dataRef()->numRef_, 40);
        outer.remove(0, 5);
        EXPECT_EQ(inner.dataRef()->numRef_, 35);
    }
    EXPECT_EQ(nofDynamicObjects, blocks);
}
