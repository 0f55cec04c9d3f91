// Mapping: a partial one-to-one correspondence between the index ranges
// A = 0 .. dimA-1 and B = 0 .. dimB-1, kept in both directions (the partner
// of each element or -1), with static operations over plain index vectors:
// the next permutation, the permutation test, composition, and the removal
// and insertion of unmatched elements. Copies share both vectors
// copy-on-write.
#pragma once

#include "base/vunstring.h"
#include "containers/uvector.h"

class UOStream;

class Mapping {
public:
    // The null mapping: both vectors null.
    Mapping() = default;
    // AtoB = v - startsFrom, dimB derived from the largest entry, BtoA its
    // inverse. Refused input (no entry, an entry below -1, two entries with
    // one partner) leaves AtoB null; BtoA stays as the filler left it.
    Mapping(const NumVector<int>& v, int startsFrom);
    Mapping(const int* v, int n, int startsFrom);
    // The same with a given dimB. An entry outside 0 .. dimB-1 or a second
    // claim on an element of B is an error: with ignoreErrors the element
    // stays unmatched (a second claimant keeps its entry), without it the
    // construction is a failed check.
    Mapping(const NumVector<int>& v, int dimB, bool ignoreErrors, int startsFrom);
    Mapping(const int* v, int n, int dimB, bool ignoreErrors, int startsFrom);
    // Shared copies of both directions, which must agree.
    Mapping(const NumVector<int>& AtoB, const NumVector<int>& BtoA);

    int dimA() const { return AtoB_.size(); }
    int dimB() const { return BtoA_.size(); }
    int AtoB(int i) const;
    int BtoA(int i) const;
    const NumVector<int>& AtoBVector() const { return AtoB_; }
    const NumVector<int>& BtoAVector() const { return BtoA_; }
    bool isNull() const { return AtoB_.isNull() && BtoA_.isNull(); }
    bool isCorrect() const;

    // The fillers of the constructors, over an AtoB of n entries (and, with a
    // given dimB, a BtoA of dimB entries).
    bool initByIndexVector(const int* v, int n, int startsFrom);
    bool initByIndexVector(const int* v, int n, int dimB, bool ignoreErrors, int startsFrom);
    // Rebuilds BtoA from AtoB, noticing two elements of A with one partner.
    bool safeSetBtoA(int dimB, bool ignoreErrors);
    // Rebuilds BtoA from AtoB without checks; a later claimant wins.
    void setBtoA(int dimB);
    // BtoA becomes the inverse of the permutation AtoB.
    void setBijectiveBtoA();
    // This mapping (A to B) followed by m (B to C); false when dimB differs
    // from m's dimA.
    bool filter(const Mapping& m);

    // "{\n", AtoB and BtoA in the vector text form, each ending in "\n", "}".
    void printTo(UOStream* stream, const char* separator, const char* options) const;
    VunString toString() const;

    // The next permutation in lexicographic order, in place; false (v
    // unchanged) after the last one or for fewer than two values.
    static bool nextPerm(NumVector<int>& v);
    static bool isPermutation(const NumVector<int>& v);
    // Every entry x[i] other than -1 names a position of y that names i.
    static bool checkCorrectAtoB(const NumVector<int>& x, const NumVector<int>& y);
    // Entry i is bc[ab[i]], or -1 when ab[i] is no position of bc.
    static NumVector<int> composition(const NumVector<int>& ab, const NumVector<int>& bc);
    // v without its -1 entries, inv renumbered to match; `removed` (when not
    // null) receives the number dropped.
    static NumVector<int> removeNulls(const NumVector<int>& v, NumVector<int>& inv, int* removed);
    // Inserts `count` unmatched elements into A before `pos`.
    static void insertNullsAt(NumVector<int>& v, NumVector<int>& inv, int pos, int count);

private:
    NumVector<int> AtoB_;
    NumVector<int> BtoA_;
};
