/*
 * Keeps a partial one-to-one mapping between two index ranges as a pair of arrays that are each
 * other's inverse, with -1 for an element without a partner. The constructors shift the given
 * vector to start at 0, store it in `AtoB_` and derive `BtoA_` from it, finding duplicates on the
 * way. `AtoB_` must have its size before `initByIndexVector` runs, as that writes into it in
 * place. The setters rebuild the inverse from `AtoB_` without such checks. The remaining helpers
 * work on plain vectors in the same -1 convention.
 */
#include "sets/mapping.h"

#include "base/debug_env.h"
#include "base/ustream.h"

#include <algorithm>
#include <climits>

Mapping::Mapping(const NumVector<int>& v, int startsFrom)
    : Mapping(v.getData(), v.size(), startsFrom) {}

Mapping::Mapping(const int* v, int n, int startsFrom) {
    if (n > 0) AtoB_ = NumVector<int>(n);
    // A refused vector leaves `AtoB_` nullified instead of holding shifted entries that were not
    // accepted.
    if (!initByIndexVector(v, n, startsFrom)) AtoB_.nullify();
}

Mapping::Mapping(const NumVector<int>& v, int dimB, bool ignoreErrors, int startsFrom)
    : AtoB_(std::max(v.size(), 0)), BtoA_(std::max(dimB, 0)) {
    // The initialisation is the first operand, so it runs even when `ignoreErrors` makes its
    // result irrelevant.
    VUN_CHECK_TEXT(
        initByIndexVector(v.getData(), v.size(), dimB, ignoreErrors, startsFrom) || ignoreErrors,
        "initByIndexVector(v.getData(),v.size(),dimB,ignoreErrors,startsFrom) || "
        "ignoreErrors");
}

Mapping::Mapping(const int* v, int n, int dimB, bool ignoreErrors, int startsFrom)
    : AtoB_(std::max(n, 0)), BtoA_(std::max(dimB, 0)) {
    VUN_CHECK_TEXT(initByIndexVector(v, n, dimB, ignoreErrors, startsFrom) || ignoreErrors,
                   "initByIndexVector(v,n,dimB,ignoreErrors,startsFrom) || ignoreErrors");
}

Mapping::Mapping(const NumVector<int>& AtoB, const NumVector<int>& BtoA)
    : AtoB_(AtoB), BtoA_(BtoA) {
    VUN_CHECK(isCorrect());
}

int Mapping::AtoB(int i) const {
    VUN_CHECK(i>=0 && i<dimA());
    return AtoB_[i];
}

int Mapping::BtoA(int i) const {
    VUN_CHECK(i>=0 && i<dimB());
    return BtoA_[i];
}

bool Mapping::isCorrect() const {
    // Both directions are needed: with AtoB {-1} and BtoA {0} the first check passes, and only the
    // second finds the mismatch.
    return checkCorrectAtoB(AtoB_, BtoA_) && checkCorrectAtoB(BtoA_, AtoB_);
}

// Takes dimB from the largest entry: {3, 1, 2} with `startsFrom` 1 is stored as {2, 0, 1}, giving
// dimB 3 and the inverse {1, 2, 0}. An entry of `startsFrom` - 1 means no partner.
bool Mapping::initByIndexVector(const int* v, int n, int startsFrom) {
    if (n < 1) return false;
    int* a = AtoB_.refData();
    // Computed wide, so that no entry wraps into range; an entry whose
    // dimB would pass the int range is refused like one below -1.
    long smallest = 0;
    long largest = -1;
    for (int i = 0; i < n; ++i) {
        const long d = long(v[i]) - startsFrom;
        // The clamp only keeps the conversion to int in range; the refusal below uses the
        // unclamped extremes.
        a[i] = int(std::clamp(d, long(-2), long(INT_MAX) - 1));
        smallest = std::min(smallest, d);
        largest = std::max(largest, d);
    }
    if (smallest < -1 || largest >= INT_MAX) return false;
    return safeSetBtoA(int(largest) + 1, false);
}

bool Mapping::initByIndexVector(const int* v, int n, int dimB, bool ignoreErrors, int startsFrom) {
    if (n < 0 || (n == 0 && !ignoreErrors)) return false;
    bool ok = dimB >= 0;
    int* a = n > 0 ? AtoB_.refData() : nullptr;
    for (int i = 0; i < n; ++i) {
        long d = long(v[i]) - startsFrom;
        // Unlike the overload without `dimB`, this one counts a shifted -1 as an error too. With
        // errors ignored, {0, 5, 0} and dimB 3 become {0, -1, 0}, the inverse is {0, -1, -1}, and
        // the result is still false.
        if (d < 0 || d >= dimB) {
            if (!ignoreErrors) return false;
            d = -1;
            ok = false;
        }
        a[i] = int(d);
    }
    const bool r = safeSetBtoA(std::max(dimB, 0), ignoreErrors);
    return ok && r;
}

bool Mapping::safeSetBtoA(int dimB, bool ignoreErrors) {
    BtoA_.uResize(dimB, -1);
    int* inv = BtoA_.refData();
    const int* a = AtoB_.getData();
    bool ok = true;
    for (int i = 0; i < dimA(); ++i) {
        const int b = a[i];
        if (b == -1) continue;
        VUN_CHECK(b >= 0 && b < dimB);
        // -1 marks a free slot, hence the fill above. The first index to claim a slot keeps it; a
        // later duplicate leaves its own `AtoB_` entry as it is.
        if (inv[b] == -1) {
            inv[b] = i;
        } else {
            if (!ignoreErrors) return false;
            ok = false;
        }
    }
    return ok;
}

void Mapping::setBtoA(int dimB) {
    BtoA_.uResize(dimB, -1);
    for (int i = 0; i < dimA(); ++i) {
        const int b = AtoB_[i];
        // With duplicates the last index wins here, the reverse of `safeSetBtoA`.
        if (b != -1) BtoA_.q(b) = i;
    }
}

void Mapping::setBijectiveBtoA() {
    // Entries that no element names (AtoB not a permutation) stay -1.
    BtoA_.uResize(dimA(), -1);
    // There is no test for -1: each entry must lie in 0..dimA-1.
    for (int i = 0; i < dimA(); ++i) BtoA_.q(AtoB_[i]) = i;
}

// Chains this mapping with `m`: {1, 2, 0} followed by {2, 0, 1} gives {0, 1, 2}. Each element of A
// needs a partner, and so does each target element of `m`. Both results are built before either
// member changes, so `m` may be this object.
bool Mapping::filter(const Mapping& m) {
    if (dimB() != m.dimA()) return false;
    NumVector<int> ac(dimA());
    for (int i = 0; i < dimA(); ++i) ac.q(i) = m.AtoB(AtoB_[i]);
    NumVector<int> ca(m.dimB());
    for (int c = 0; c < m.dimB(); ++c) ca.q(c) = BtoA_[m.BtoA(c)];
    AtoB_ = ac;
    BtoA_ = ca;
    return true;
}

void Mapping::printTo(UOStream* stream, const char* separator, const char* options) const {
    stream->ok_ = stream->write("{\n");
    ::printTo(AtoB_, stream, separator, options, -1);
    stream->ok_ = stream->write("\n");
    ::printTo(BtoA_, stream, separator, options, -1);
    stream->ok_ = stream->write("\n");
    stream->ok_ = stream->write("}");
}

VunString Mapping::toString() const {
    UOStrStream out;
    printTo(&out, " ", "");
    return out.str_;
}

// Steps to the next ordering in lexicographic order: {1, 3, 2} swaps 1 with 2 and reverses the
// tail, giving {2, 1, 3}. The last ordering returns false and stays unchanged.
bool Mapping::nextPerm(NumVector<int>& v) {
    int* x = v.refData();
    const int n = v.size();
    if (n < 2) return false;
    int j = n - 2;
    while (j >= 0 && !(x[j] < x[j + 1])) --j;
    if (j < 0) return false;
    int l = n - 1;
    while (!(x[l] > x[j])) --l;
    std::swap(x[j], x[l]);
    // The tail is still descending after the swap, so reversing it yields its smallest
    // arrangement.
    std::reverse(x + j + 1, x + n);
    return true;
}

bool Mapping::isPermutation(const NumVector<int>& v) {
    const int n = v.size();
    VunBitSet seen(n, 0);
    for (int e : v) {
        // The range tests must precede the bit lookup. n distinct values within 0..n-1 are
        // necessarily a permutation, and an empty vector counts as one.
        if (e < 0 || e >= n || seen[e]) return false;
        seen.qSetBit(e);
    }
    return true;
}

bool Mapping::checkCorrectAtoB(const NumVector<int>& x, const NumVector<int>& y) {
    const int ny = y.size();
    const int* py = y.getData();
    for (int i = 0; i < x.size(); ++i) {
        const int e = x[i];
        if (e == -1) continue;
        if (e < 0 || e >= ny || py[e] != i) return false;
    }
    return true;
}

NumVector<int> Mapping::composition(const NumVector<int>& ab, const NumVector<int>& bc) {
    const int n = ab.size();
    NumVector<int> r(n);
    for (int i = 0; i < n; ++i) {
        const int b = ab[i];
        // A -1 in `ab` is no valid position, so it carries through: {2, -1, 0} with {5, 6, 7}
        // gives {7, -1, 5}.
        r.q(i) = bc.isGoodPos(b) ? bc[b] : -1;
    }
    return r;
}

NumVector<int> Mapping::removeNulls(const NumVector<int>& v, NumVector<int>& inv, int* removed) {
    const int z = v.count(-1);
    if (removed) *removed = z;
    // Without gaps no position changes, so `inv` needs no update.
    if (z == 0) return v;
    NumVector<int> r(v.size() - z);
    int l = 0;
    for (int x : v) {
        if (x == -1) continue;
        r.q(l) = x;
        // Positions shift left past each gap: {4, -1, 2} becomes {4, 2}, with inv[4] = 0 and
        // inv[2] = 1.
        inv.r(x) = l;
        ++l;
    }
    return r;
}

void Mapping::insertNullsAt(NumVector<int>& v, NumVector<int>& inv, int pos, int count) {
    const int old = v.size();
    v.resizeDataSafe(old + count, -1);
    if (pos >= old) return;
    // Runs from the end so that no entry is overwritten before it has moved. Inserting one gap at
    // 1 turns {4, 2} into {4, -1, 2} and raises inv[2] from 1 to 2.
    for (int i = old - 1; i >= std::max(pos, 0); --i) {
        const int x = v[i];
        v.r(i + count) = x;
        v.r(i) = -1;
        if (x != -1) inv.r(x) += count;
    }
}
