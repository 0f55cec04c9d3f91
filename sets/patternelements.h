// What the array pattern sets do differently by element type: dimension,
// inner product, norm, distance and the distance from cached norms,
// coordinates, text and binary forms. Private to sets/ (patternset.cpp).
#pragma once

#include "base/ubinstream.h"
#include "base/ustream.h"
#include "base/vunbitset.h"
#include "base/vunstring.h"
#include "containers/sparsevector.h"
#include "containers/uvector.h"
#include "containers/vunmath.h"
#include "sets/vectorset.h"

#include <algorithm>
#include <bit>

template <class T>
struct PatternElement;

template <>
struct PatternElement<VunString> {
    static constexpr PatternType kType = PatternCharVector;
    // Fewest bytes of one pattern in the binary body and in the older form.
    static constexpr long kMinBinaryBytes = 1;
    static constexpr long kMinOldBytes = 1;

    static int dim(const VunString& a) { return a.length(); }
    static double ip(const VunString& a, const VunString& b) { return VunString::ip(a, b); }
    static double norm(const VunString& a) { return VunString::sqrNorm(a); }
    static double dist(const VunString& a, const VunString& b) { return VunString::sqrDist(a, b); }
    static double cachedDist(double ni, double nj, const VunString& a, const VunString& b) {
        return (ni + nj) + (-2.0 * ip(a, b));
    }
    static bool hasCoord(const VunString& a, int k) { return k >= 0 && k < a.length(); }
    static double coord(const VunString& a, int k) {
        return double(static_cast<signed char>(a.cs()[k]));
    }
    static bool writeText(UOStream* s, const VunString& a) { return s->write(a); }
    static VunString text(const VunString& a) { return a; }
    static bool readText(UIStream* s, VunString& a) { return s->read(a); }
    static bool writeBinary(OBinStream* b, const VunString& a) { return a.writeBinary(b); }
    static bool readBinary(IBinStream* b, VunString& a) { return a.readBinary(b); }
    static bool readOld(IBinStream* b, VunString& a) { return a.readBinary_old(b); }
};

// The numeric vectors: products and distances accumulate in T (integers
// wrap modulo 2^32, computed unsigned), only the result becomes a double.
template <class N>
struct PatternElement<NumVector<N>> {
    using V = NumVector<N>;
    static constexpr PatternType kType = std::is_same_v<N, int>     ? PatternIVector
                                         : std::is_same_v<N, float> ? PatternFVector
                                                                    : PatternRVector;
    static constexpr long kMinBinaryBytes = 1;
    // The older form (a 32-bit count) exists for int and double only.
    static constexpr long kMinOldBytes = 4;

    static int dim(const V& a) { return a.size(); }
    static double ip(const V& a, const V& b) { return double(V::ip(a, b)); }
    static double norm(const V& a) { return double(a.sqrNorm()); }
    static double dist(const V& a, const V& b) { return double(V::sqrDist(a, b)); }
    static double cachedDist(double ni, double nj, const V& a, const V& b) {
        const N p = V::ip(a, b);
        if constexpr (std::is_same_v<N, int>)
            return (ni + nj) - double(vunMul(2, p));
        else if constexpr (std::is_same_v<N, float>)
            return (ni + nj) + double(p * -2.0f);
        else
            return (ni + nj) + (-2.0 * p);
    }
    static bool hasCoord(const V& a, int k) { return k >= 0 && k < a.size(); }
    static double coord(const V& a, int k) { return double(a.getData()[k]); }
    static bool writeText(UOStream* s, const V& a) { return printTo(a, s, " ", "", -1); }
    static VunString text(const V& a) { return a.join("{", ",", "}"); }
    static bool readText(UIStream* s, V& a) { return read(s, a); }
    static bool writeBinary(OBinStream* b, const V& a) { return a.writeBinary(b); }
    static bool readBinary(IBinStream* b, V& a) { return a.readBinary(b); }
    static bool readOld(IBinStream* b, V& a) {
        if constexpr (std::is_same_v<N, float>)
            return false;
        else
            return a.readBinary_old(b);
    }
};

// The set bits of op(x[c], y[c]) over `cells` cells. The count of each cell
// is the shift-and-add form, which compiles to vector code on every x86-64
// (a popcount instruction is not part of the baseline).
template <class Op>
int countBits(const unsigned* x, const unsigned* y, int cells, Op op) {
    unsigned total = 0;
    for (int c = 0; c < cells; ++c) {
        unsigned v = op(x[c], y[c]);
        v = v - ((v >> 1) & 0x55555555u);
        v = (v & 0x33333333u) + ((v >> 2) & 0x33333333u);
        v = (v + (v >> 4)) & 0x0F0F0F0Fu;
        v = v + (v >> 8);
        v = v + (v >> 16);
        total += v & 0x3Fu;
    }
    return int(total);
}

// Bit sets: the inner product is the number of common set bits, the
// distance the number of differing bits, both counted cell by cell without
// building a new set.
template <>
struct PatternElement<VunBitSet> {
    static constexpr PatternType kType = PatternBitVector;
    static constexpr long kMinBinaryBytes = 1;
    static constexpr long kMinOldBytes = 8;

    static int dim(const VunBitSet& a) { return a.size(); }
    // The intersection of two sets of one size.
    static int common(const VunBitSet& a, const VunBitSet& b) {
        if (!a.hasSameSize(b)) VUN_FAIL("Failed", "hasSameSize(b)");
        return countBits(a.getData(), b.getData(), a.cellSize(),
                         [](unsigned p, unsigned q) { return p & q; });
    }
    static double ip(const VunBitSet& a, const VunBitSet& b) { return common(a, b); }
    static double norm(const VunBitSet& a) { return a.bitWeight(); }
    // The differing bits below the smaller size.
    static double dist(const VunBitSet& a, const VunBitSet& b) {
        const int bits = std::min(a.size(), b.size());
        const unsigned* x = a.getData();
        const unsigned* y = b.getData();
        const int full = bits / VunBitSet::kBitsInCell;
        int w = countBits(x, y, full, [](unsigned p, unsigned q) { return p ^ q; });
        if (const int rest = bits % VunBitSet::kBitsInCell)
            w += std::popcount((x[full] ^ y[full]) & ((1u << rest) - 1u));
        return w;
    }
    static double cachedDist(double ni, double nj, const VunBitSet& a, const VunBitSet& b) {
        return (ni + nj) - double(vunMul(2, common(a, b)));
    }
    static bool hasCoord(const VunBitSet& a, int k) { return a.isGoodPos(k); }
    static double coord(const VunBitSet& a, int k) { return a.at(k) ? 1.0 : 0.0; }
    static bool writeText(UOStream* s, const VunBitSet& a) { return a.printTo(s, "", ""); }
    static VunString text(const VunBitSet& a) { return a.toString("", ""); }
    static bool readText(UIStream* s, VunBitSet& a) { return a.readFrom(s); }
    static bool writeBinary(OBinStream* b, const VunBitSet& a) { return a.writeBinary(b); }
    static bool readBinary(IBinStream* b, VunBitSet& a) { return a.readBinary(b); }
    static bool readOld(IBinStream* b, VunBitSet& a) { return a.readBinary_old(b); }
};

// Sparse vectors; a coordinate outside a limited vector throws
// ESparseVectorRTError with code 4.
template <class V>
struct PatternElement<SparseVector<int, V>> {
    using S = SparseVector<int, V>;
    static constexpr PatternType kType =
        std::is_same_v<V, int> ? PatternSparseIVector : PatternSparseRVector;
    // The stored count, the dimension code and the default value.
    static constexpr long kMinBinaryBytes = 8 + long(sizeof(V));
    static constexpr long kMinOldBytes = kMinBinaryBytes;

    static int dim(const S& a) { return a.size(); }
    static double ip(const S& a, const S& b) { return double(S::ip(a, b)); }
    static double norm(const S& a) { return double(a.sqrNorm()); }
    static double dist(const S& a, const S& b) { return double(S::sqrDist(a, b)); }
    static double cachedDist(double ni, double nj, const S& a, const S& b) {
        const V p = S::ip(a, b);
        if constexpr (std::is_same_v<V, int>)
            return (ni + nj) - double(vunMul(2, p));
        else
            return (ni + nj) + (-2.0 * p);
    }
    // Every coordinate goes to get(), which throws for a bad one.
    static bool hasCoord(const S&, int) { return true; }
    static double coord(const S& a, int k) { return double(a.get(k)); }
    static bool writeText(UOStream* s, const S& a) { return a.printTo(s, ":", " ", ""); }
    static VunString text(const S& a) { return a.toString(":", " ", ""); }
    static bool readText(UIStream* s, S& a) { return a.readFrom(s); }
    static bool writeBinary(OBinStream* b, const S& a) { return a.writeBinary(b); }
    static bool readBinary(IBinStream* b, S& a) { return a.readBinary(b); }
    static bool readOld(IBinStream* b, S& a) { return a.readBinary(b); }
};
