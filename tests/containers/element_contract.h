// The element contract of the vector template (default slots, copies that
// share until written, removal, insertion, resizing, filling from the
// vector's own elements, and release), as a typed suite that each test
// program instantiates over its element types. Each element type brings a
// specialisation of Elements<T> with make(i) (an element whose key is i),
// key(e) (0 for the default element) and live() (objects alive, for types
// that count them).
#pragma once

#include "containers/ugvector.h"

#include <gtest/gtest.h>

#include <vector>

template <class T>
struct Elements;

template <class T>
class ElementContract : public testing::Test {
protected:
    using E = Elements<T>;
    int before_ = 0;
    void SetUp() override { before_ = E::live(); }
    void TearDown() override { EXPECT_EQ(E::live(), before_) << "objects leaked or freed twice"; }

    // Elements 1 .. n.
    static GVector<T> counting(int n) {
        GVector<T> v;
        for (int i = 1; i <= n; ++i) v.append(E::make(i));
        return v;
    }
    static std::vector<int> keys(const GVector<T>& v) {
        std::vector<int> out;
        for (int i = 0; i < v.size(); ++i) out.push_back(E::key(v[i]));
        return out;
    }
};

TYPED_TEST_SUITE_P(ElementContract);

TYPED_TEST_P(ElementContract, FreshSlotsHoldTheDefault) {
    using E = Elements<TypeParam>;
    GVector<TypeParam> v;
    v.qCreate_h(4);
    EXPECT_EQ(v.dataRef()->alloc_, 7);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(E::key(v.dataRef()->items_[i]), E::key(TypeParam()));
    const GVector<TypeParam> m = this->counting(2).mid(1, 3);
    EXPECT_EQ(this->keys(m), (std::vector<int>{2, E::key(TypeParam()), E::key(TypeParam())}));
}

TYPED_TEST_P(ElementContract, CopiesShareUntilWritten) {
    using E = Elements<TypeParam>;
    GVector<TypeParam> a = this->counting(3);
    GVector<TypeParam> b(a);
    EXPECT_EQ(a.getData(), b.getData());
    b.setAt(0, E::make(9));
    EXPECT_EQ(this->keys(a), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(this->keys(b), (std::vector<int>{9, 2, 3}));
    for (int i = 4; i <= 20; ++i) b.append(E::make(i));  // growth
    EXPECT_EQ(E::key(b[19]), 20);
    EXPECT_EQ(E::key(b[1]), 2);
}

TYPED_TEST_P(ElementContract, RemoveInsertAndResize) {
    using E = Elements<TypeParam>;
    GVector<TypeParam> v = this->counting(5);
    const TypeParam gone = v.remove(1, 2);
    EXPECT_EQ(E::key(gone), 2);
    EXPECT_EQ(this->keys(v), (std::vector<int>{1, 4, 5}));
    EXPECT_EQ(E::key(v.dataRef()->items_[3]), E::key(TypeParam()));  // vacated slots reset
    v.insertAt(1, E::make(7), 2);
    EXPECT_EQ(this->keys(v), (std::vector<int>{1, 7, 7, 4, 5}));
    v.resize(1);
    v.resize(3);  // back within the capacity: the old elements again
    EXPECT_EQ(this->keys(v), (std::vector<int>{1, 7, 7}));
    v.resizeDataSafe(5, E::make(8));
    EXPECT_EQ(this->keys(v), (std::vector<int>{1, 7, 7, 8, 8}));
}

// Filling from the vector's own element copies the value first.
TYPED_TEST_P(ElementContract, FillsFromOwnElements) {
    using E = Elements<TypeParam>;
    GVector<TypeParam> v = this->counting(4);
    v.setAll(v[1]);
    EXPECT_EQ(this->keys(v), (std::vector<int>{2, 2, 2, 2}));
    GVector<TypeParam> w = this->counting(4);
    w.setFromTo(w[0], 1, 2);
    EXPECT_EQ(this->keys(w), (std::vector<int>{1, 1, 1, 4}));
    w.clearWith(w[3]);
    EXPECT_EQ(w.size(), 0);
    EXPECT_EQ(E::key(w.dataRef()->items_[0]), 4);
    GVector<TypeParam> shared = this->counting(3);
    GVector<TypeParam> other(shared);
    shared.setAll(shared[2]);
    EXPECT_EQ(this->keys(other), (std::vector<int>{1, 2, 3}));
}

REGISTER_TYPED_TEST_SUITE_P(ElementContract, FreshSlotsHoldTheDefault, CopiesShareUntilWritten,
                            RemoveInsertAndResize, FillsFromOwnElements);
