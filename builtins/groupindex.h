// GroupIndex: the group number of every row of one or more key arrays,
// found without moving a row, for Group and the keyed statistics.
#pragma once

#include <vector>

#include "base/vunbitset.h"

class BaseArrayValue;

// The null marks of an array read straight from its mask, without a
// virtual call per element (for the typed arrays, whose nulls are exactly
// their mask's bits). The array must outlive it and keep its mask.
class NullBits {
public:
    explicit NullBits(const BaseArrayValue* array);
    // True when element `i` (0-based) is null.
    bool operator()(int i) const {
        return i < bits_ &&
               ((cells_[i / VunBitSet::kBitsInCell] >> (i % VunBitSet::kBitsInCell)) & 1u) != 0;
    }

private:
    const unsigned* cells_ = nullptr;
    int bits_ = 0;
};

// The rows of key arrays sorted into groups of equal keys: each row gets
// the number of its group, and the groups are numbered 0, 1, ... in
// ascending order of their keys (the first key first), as the arrays'
// element comparison orders them, nulls included. Integer, real and
// string arrays are grouped by a direct table or a hash of their values
// and only the distinct keys are sorted; other arrays by a stable sort of
// row numbers with their own comparison. O(n) in rows for the typed
// arrays (plus O(g log g) in groups), O(n log n) otherwise.
class GroupIndex {
public:
    // Groups rows 0..`rows`-1 of `keys` (each holding at least `rows`
    // elements; not empty).
    GroupIndex(const std::vector<BaseArrayValue*>& keys, int rows);

    // Renumbers the groups in the order in which their first rows come.
    void numberByFirstRow();

    int groups() const { return groups_; }
    int rows() const { return static_cast<int>(groupOfRow_.size()); }
    // The group (0-based) of each row.
    const std::vector<int>& groupOfRow() const { return groupOfRow_; }
    // The first row (0-based, in row order) of each group.
    const std::vector<int>& firstRows() const { return firstRow_; }

private:
    int groups_ = 0;
    std::vector<int> groupOfRow_;
    std::vector<int> firstRow_;
};
