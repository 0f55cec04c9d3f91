// The vector template's element contract and storage suite rerun on the
// group lists of set splits (integer vectors held in a vector).
#include "containers/element_contract.h"
#include "containers/gvector_suite.h"
#include "sets/setsplit.h"

#include <gtest/gtest.h>

template <>
struct Elements<NumVector<int>> {
    // A group of i items 0 .. i-1.
    static NumVector<int> make(int i) { return NumVector<int>::arProgression(0, i, 1); }
    static int key(const NumVector<int>& v) { return v.size(); }
    static int live() { return 0; }
};

template <>
NumVector<int> val<NumVector<int>>(int k) {
    return NumVector<int>(1, k);
}

using SetSplitRecordTypes = testing::Types<NumVector<int>>;
INSTANTIATE_TYPED_TEST_SUITE_P(SetSplitRecords, ElementContract, SetSplitRecordTypes);
INSTANTIATE_TYPED_TEST_SUITE_P(SetSplitRecords, GVectorTest, SetSplitRecordTypes);
