// SetSplit: a partition of n items (0 .. n-1) into numbered groups, an item
// possibly in no group. Splits are built from group numbers, from script
// values, group by group, from a bit set and at random; two splits of the
// same items are compared by a mismatch matrix between their groups and by
// the pairing of groups that leaves the fewest items apart. Copies share
// both fields copy-on-write.
#pragma once

#include "base/vunstring.h"
#include "containers/ugvector.h"
#include "containers/umatrix.h"
#include "containers/uvector.h"
#include "sets/mapping.h"
#include "sets/subset.h"

class UOStream;
class Value;

// The group lists; compiled once with the numeric vectors.
extern template class GVector<NumVector<int>>;

class SetSplit {
public:
    // The empty split: no items, no groups (what refusing makers return).
    SetSplit() = default;
    // n items, all in group 0 (none for n = 0).
    explicit SetSplit(int n);
    // Item i in group groupOf[i] (every entry 0 or more); groups in item order.
    explicit SetSplit(const NumVector<int>& groupOf);

    int setSize() const { return subsetIndex_.size(); }
    int size() const { return split_.size(); }
    // The items of group g, in the order they were added.
    const NumVector<int>& operator[](int g) const { return split_[g]; }
    // The group of each item, -1 for none.
    const NumVector<int>& groupOf() const { return subsetIndex_; }
    bool isEmptySplit() const { return subsetIndex_.isNull() && split_.isNull(); }

    // Two groups: the clear bits' positions, then the set bits'.
    static SetSplit binarySplit(const VunBitSet& bits);
    // Item i in group v[i] - startsFrom. With validate, a group outside
    // 0 .. n-1 or a number between 0 and the largest used that no item names
    // gives the empty split.
    static SetSplit fromSubsetIndexArray(int n, const int* v, int startsFrom, bool validate);
    // The items dealt (shuffled or in order) to k groups in turn.
    static SetSplit kGroups(int n, int k, bool shuffle);
    // Consecutive runs of the items dealt, of groupSize items on average;
    // the empty split unless 0 < groupSize < n.
    static SetSplit equalGroups(int n, double groupSize, bool shuffle);
    // The plain makers run on each stratum (group of `strata`), so every
    // group takes its share of every stratum. Items in no stratum are in no
    // group.
    static SetSplit kStratifiedGroups(const SetSplit& strata, int k, bool shuffle);
    static SetSplit equalStratifiedGroups(const SetSplit& strata, double groupSize, bool shuffle);

    // Adds `items` as a new last group; false for no items, a negative item
    // or one that already has a group (the split is then left inconsistent,
    // to be discarded).
    bool append(const NumVector<int>& items);
    bool isCorrect() const;
    // Whether the n numbers v[i] - startsFrom lie in 0 .. n-1 and use every
    // number from 0 to the largest.
    static bool isGoodSplit(int n, const int* v, int startsFrom);
    // Group g as a subset of the n items.
    SubSet subset(int g) const;
    // How many entries of `items` lie in group g.
    int countMatchesInSubset(int g, const NumVector<int>& items) const;

    // "{\n", each group in the vector text form followed by "\n", "}".
    void printTo(UOStream* stream, const char* separator, const char* options) const;
    VunString toString() const;

    // Whether two splits can be aligned: the same items and the same number
    // of groups.
    static bool canAlign(const SetSplit& A, const SetSplit& B);
    // Whether printAlignment can report A and B under alignAB: the same
    // items, A's and B's groups on alignAB's two sides, every item grouped
    // in both splits.
    static bool canPrintAlignment(const SetSplit& A, const SetSplit& B, const Mapping& alignAB);
    // The pairing of A's groups with B's with the fewest items apart, the
    // lexicographically first of the least-score pairings; `matched` (when
    // not null) receives n - score / 2. Splits that cannot be aligned give
    // the null mapping and matched -1. Beyond kEnumeratedGroups groups the
    // pairing is found by assignment instead of trying every permutation,
    // with the same result.
    static Mapping alignStupid(const SetSplit& A, const SetSplit& B, int* matched);
    // The same pairing found by the Hungarian assignment in polynomial time.
    static Mapping alignHungarian(const SetSplit& A, const SetSplit& B, int* matched);
    // One line "%4d %2d %2d %c\n" per item: item, A's group, B's group (each
    // plus `offset`) and '*' when alignAB pairs the two groups. A null
    // string when canPrintAlignment refuses.
    static VunString printAlignment(const SetSplit& A, const SetSplit& B, const Mapping& alignAB,
                                    int offset);

    // The largest group count that alignStupid enumerates (8! permutations).
    static constexpr int kEnumeratedGroups = 8;

private:
    // Groups from subsetIndex_ in one pass over the items; -1 entries are
    // skipped when `allowNone`, else a failed position check.
    void buildGroups(bool allowNone);
    // The group numbers of n items dealt in `order` (0 .. n-1, shuffled on
    // request).
    static NumVector<int> dealtOrder(int n, bool shuffle);
    template <class Plain>
    static SetSplit stratified(const SetSplit& strata, Plain plain);

    NumVector<int> subsetIndex_;
    GVector<NumVector<int>> split_;
};

// kA x kB: entry (i, j) is the number of items in exactly one of A's group i
// and B's group j. A and B must have the same items.
UMatrix<int> mismatchMatrix(const SetSplit& A, const SetSplit& B);
// The sum over rows i of M(i, perm[i]).
int alignmentScore(const NumVector<int>& perm, const UMatrix<int>& M);
// The split a script value describes: an array of integer arrays (one group
// per array, items numbered from 1) or an integer array (the 1-based group of
// each item); the empty split for anything else or refused input.
SetSplit makeSetSplit(Value* v);
