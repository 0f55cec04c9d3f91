// The GVector suite over the type descriptors of the expression evaluator.
#include "containers/ugvector.h"

#include <gtest/gtest.h>

#include "eval/utypedesc.h"

#include "containers/gvector_suite.h"

// A descriptor with one type bit per k, so every k differs from the others
// and from the clear descriptor.
template <>
TypeDesc val<TypeDesc>(int k) {
    TypeDesc d;
    d.set(k % TypeDesc::kBits);
    return d;
}

INSTANTIATE_TYPED_TEST_SUITE_P(ContainersTypeDesc, GVectorTest, testing::Types<TypeDesc>);
