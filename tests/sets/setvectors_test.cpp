// The vector template over counted pattern-set pointers (the members of a
// mixed set): the element contract and the storage suite of the
// containers, run on sets that count their lives, and the counts a mixed
// set's members go through.
#include "containers/element_contract.h"
#include "containers/gvector_suite.h"
#include "patternset_support.h"
#include "sets/mixedvectorset.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// An array set of real vectors that counts the sets alive.
class CountedSet : public CArrayPatternSet<NumVector<double>> {
public:
    static inline int live = 0;
    explicit CountedSet(int n) : CArrayPatternSet<NumVector<double>>(n) { ++live; }
    ~CountedSet() override { --live; }
};

using SetRef = URefPointer<VectorSet>;

}  // namespace

template <>
struct Elements<SetRef> {
    // A set of i patterns.
    static SetRef make(int i) { return SetRef(new CountedSet(i)); }
    static int key(const SetRef& r) { return r ? r->size() : 0; }
    static int live() { return CountedSet::live; }
};

namespace {

// Sets of 0 .. 63 patterns, made before any test so that the tests' counts
// of live objects do not see them.
const std::vector<SetRef> keyedSets = [] {
    std::vector<SetRef> sets;
    for (int k = 0; k < 64; ++k) sets.emplace_back(new CArrayPatternSet<VunString>(k));
    return sets;
}();

}  // namespace

// The set of key k, the same set for every call with k: the storage suite
// compares elements, and counted pointers compare by target.
template <>
SetRef val<SetRef>(int k) {
    return keyedSets.at(size_t(k));
}

namespace {

using SetElementTypes = testing::Types<SetRef>;
INSTANTIATE_TYPED_TEST_SUITE_P(Sets, ElementContract, SetElementTypes);
INSTANTIATE_TYPED_TEST_SUITE_P(Sets, GVectorTest, SetElementTypes);

TEST(SetRefVector, CountsFollowTheSlots) {
    const int before = CountedSet::live;
    SetRef a(new CountedSet(1));
    {
        GVector<SetRef> v;
        v.append(a);
        v.append(a);
        GVector<SetRef> copy(v);  // handle copies change no count
        EXPECT_EQ(a->nofRef_, 3);
        copy.setAt(1, SetRef(new CountedSet(2)));  // unsharing copies every slot
        EXPECT_EQ(a->nofRef_, 4);
        EXPECT_EQ(CountedSet::live - before, 2);
    }
    EXPECT_EQ(a->nofRef_, 1);
    EXPECT_EQ(CountedSet::live - before, 1);
    a.kill();
    EXPECT_EQ(CountedSet::live, before);
}

// A mixed set read from bytes owns its members; its copy has members of
// its own, and dropping both frees every member.
TEST(SetRefVector, MixedSetMembersAreReleased) {
    const int before = CountedSet::live;
    {
        URefPointer<VectorSet> shared(new CountedSet(2));
        class Holder : public MixedVectorSet {
        public:
            explicit Holder(const URefPointer<VectorSet>& m) {
                members_.append(m);
                weights_.append(1.0);
                size_ = m->size();
            }
        };
        URefPointer<VectorSet> mixed(new Holder(shared));
        EXPECT_EQ(shared->nofRef_, 2);
        URefPointer<VectorSet> copy(mixed->makeCopy());
        EXPECT_EQ(shared->nofRef_, 2);  // the copy holds copies of the members
        EXPECT_EQ(copy->size(), 2);
        mixed.kill();
        EXPECT_EQ(shared->nofRef_, 1);
    }
    EXPECT_EQ(CountedSet::live, before);
}

}  // namespace
