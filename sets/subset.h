// SubSet: a subset of the positions 0 .. n-1 of an indexed collection, kept
// both as a membership bit set over all n positions (which fixes n) and as a
// list of the members in a chosen order. Either form can be rebuilt from the
// other; isCorrect compares them. Copies share both forms copy-on-write.
#pragma once

#include "base/vunbitset.h"
#include "containers/uvector.h"

class SubSet {
public:
    // Shared copies of both forms; they must agree (failed check "isCorrect()").
    SubSet(const VunBitSet& bits, const NumVector<int>& list);
    // A private copy of `bits`, its members listed in ascending order.
    explicit SubSet(const VunBitSet& bits);
    // A shared copy of `list`, the bit set rebuilt from it over n positions.
    static SubSet fromList(const NumVector<int>& list, int n);
    SubSet(const SubSet&) = default;
    SubSet& operator=(const SubSet&) = default;
    // Members are declared bits first, so the list is released first.
    ~SubSet() = default;

    // The universe size n.
    int setSize() const { return bits_.size(); }
    const VunBitSet& bitset() const { return bits_; }
    const NumVector<int>& list() const { return list_; }
    // The non-members of this subset over the same n, listed ascending.
    SubSet complement() const;

    // Number of members and the member at list position i.
    int size() const { return list_.size(); }
    int operator[](int i) const { return list_[i]; }

    // Adds `el` (0 <= el < n, not yet a member) at the end of the list,
    // without unsharing: for a subset that its builder owns alone.
    void qAppend(int el);
    // Makes the bit set describe exactly the listed members over n positions.
    void rebuildBitSet(int n);
    // Makes the list hold the members of the bit set in ascending order.
    void rebuildList();
    // Every list entry lies in 0 .. n-1, is a member and occurs once, and
    // every member is listed.
    bool isCorrect() const;

private:
    SubSet() = default;

    VunBitSet bits_;
    NumVector<int> list_;
};
