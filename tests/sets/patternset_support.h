// Builders of pattern sets for the tests: a set over a list of patterns,
// sample patterns of every element type, and numeric vectors from lists.
#pragma once

#include "base/vunbitset.h"
#include "base/vunstring.h"
#include "containers/sparsevector.h"
#include "containers/urefpointer.h"
#include "containers/uvector.h"
#include "sets/patternset.h"

#include <initializer_list>
#include <vector>

template <class N>
NumVector<N> numbers(std::initializer_list<N> values) {
    return NumVector<N>(GVector<N>(values.begin(), int(values.size())));
}

// A limited sparse vector of dimension `dim` with the 1-based entries given.
template <class V>
SparseVector<int, V> sparse(int dim, std::initializer_list<std::pair<int, V>> entries) {
    SparseVector<int, V> s(4, dim, V(0));
    for (const auto& [index, value] : entries) s.addElement(index, value);
    return s;
}

// A read-only set over a list of patterns; its copies are array sets.
template <class T>
class ListPatternSet : public PatternSet<T> {
public:
    explicit ListPatternSet(std::vector<T> patterns) : patterns_(std::move(patterns)) {
        this->resize(int(patterns_.size()));
    }
    const T& getVector(int i) const override { return patterns_.at(size_t(i)); }

private:
    std::vector<T> patterns_;
};

// A new array set holding `patterns`, held by the returned pointer.
template <class T>
URefPointer<VectorSet> arraySet(std::vector<T> patterns) {
    const ListPatternSet<T> list(std::move(patterns));
    return URefPointer<VectorSet>(list.makeCopy());
}
template <class T>
URefPointer<VectorSet> arraySet(std::initializer_list<T> patterns) {
    return arraySet(std::vector<T>(patterns));
}

// Four patterns of each element type, of one dimension where the type
// needs it.
template <class T>
struct Samples;

template <>
struct Samples<VunString> {
    static std::vector<VunString> make() {
        return {VunString("abc"), VunString("abd"), VunString("ab"), VunString("")};
    }
};
template <class N>
struct Samples<NumVector<N>> {
    static std::vector<NumVector<N>> make() {
        return {numbers<N>({1, 2, 3}), numbers<N>({3, 4, -1}), numbers<N>({0, 0, 0}),
                numbers<N>({-2, 5, 7})};
    }
};
template <>
struct Samples<VunBitSet> {
    static std::vector<VunBitSet> make() {
        return {VunBitSet::mask(VunString("1010")), VunBitSet::mask(VunString("0011")),
                VunBitSet::mask(VunString("0000")), VunBitSet::mask(VunString("1111"))};
    }
};
template <class V>
struct Samples<SparseVector<int, V>> {
    static std::vector<SparseVector<int, V>> make() {
        return {sparse<V>(5, {{2, V(5)}}), sparse<V>(5, {{1, V(1)}, {2, V(3)}}), sparse<V>(5, {}),
                sparse<V>(5, {{5, V(-4)}})};
    }
};
