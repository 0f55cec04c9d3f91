// The GVector suite over element types that own what their cells hold: a
// counting type that catches leaks and double releases, and strings.
#include "containers/ugvector.h"

#include <gtest/gtest.h>

#include <string>

#include "base/vunstring.h"

#include "containers/gvector_suite.h"

template <>
Counted val<Counted>(int k) {
    return Counted(k);
}
template <>
VunString val<VunString>(int k) {
    return VunString(std::to_string(k).c_str());
}

using OwnedTypes = testing::Types<Counted, VunString>;
INSTANTIATE_TYPED_TEST_SUITE_P(ContainersOwned, GVectorTest, OwnedTypes);
