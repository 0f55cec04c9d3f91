// VectorSet: the abstract numbered set of patterns (strings, numeric
// vectors, bit sets, sparse vectors, weighted mixtures) over which every
// distance and clustering works, with its pattern types, the factory by
// type, the tagged and the older binary forms and creation from text.
#pragma once

#include "containers/uvector.h"

class IBinStream;
class OBinStream;
class UIStream;
class UOStream;
class SubSet;
class Value;
class VunString;

// The element type of a set. The first eight have names (writePatternType).
enum PatternType : int {
    PatternUnknown = 0,
    PatternSparseRVector = 1,  // SparseVector<int, double>
    PatternSparseIVector = 2,  // SparseVector<int, int>
    PatternBitVector = 3,      // VunBitSet
    PatternRVector = 4,        // NumVector<double>
    PatternIVector = 5,        // NumVector<int>
    PatternCharVector = 6,     // VunString
    PatternMixedVector = 7,    // weighted member sets
    PatternFVector = 8,        // NumVector<float>; no name
};

// A set of `size_` patterns at positions 0 .. size_ - 1 that answers inner
// products, norms, distances, similarities and dissimilarities between its
// own patterns or with the patterns of a compatible set. Positions outside
// the set and calls of the abstract operations are failed checks. Sets are
// shared through URefPointer<VectorSet>, which counts in `nofRef_`; the
// factories and readers hand new sets over with the count 0.
class VectorSet {
public:
    // The kind of subset makeSubSet makes: a view over this set's patterns,
    // or an independent array set of copies.
    enum CopyMode : int { ShareVectors = 0, CopyVectors = 1 };

    VectorSet() = default;
    VectorSet(const VectorSet&) = delete;
    VectorSet& operator=(const VectorSet&) = delete;
    virtual ~VectorSet();

    virtual bool isEmpty() const { return size_ == 0; }
    virtual PatternType type() const;
    // The number of coordinates of a pattern.
    virtual int vectorDim() const;
    // Coordinate `k` of every pattern, in position order.
    virtual NumVector<double> colAsRVector(int k) const;
    // The `n` coordinates of pattern `i` into `out`; false when the pattern
    // does not have exactly n.
    virtual bool asRVector(int i, double* out, int n) const;
    virtual double ip(int i, int j) const;
    // Pattern `i` of this set with pattern `j` of `vs`.
    virtual double ip(int i, VectorSet* vs, int j) const;
    virtual double sqrNorm(int i) const;
    // (sqrNorm(i) + sqrNorm(j)) + (-2 ip(i, j)), in this order.
    virtual double sqrDist(int i, int j) const;
    virtual double sqrDist(int i, VectorSet* vs, int j) const;
    virtual double siml(int i, int j) const;
    virtual double siml(int i, VectorSet* vs, int j) const;
    virtual double diss(int i, int j) const;
    // True when `diss` is the square of a distance (the set's own squared
    // Euclidean distance); false when it is a distance itself. Pruning by
    // the triangle inequality needs to know which.
    virtual bool dissIsSquared() const { return true; }
    // row[j] := diss(i, j) for j = fr .. fr + n - 1; the row is indexed by
    // position, cells outside the range stay. The range must lie inside the
    // set.
    virtual void fillDissRow(int i, double* row, int fr, int n) const;
    virtual void fillDissRow(int i, float* row, int fr, int n) const;
    // Brackets a batch of dissimilarities: a set may prepare caches (true)
    // and drop them (false). Nothing here.
    virtual void accelerateDiss(bool on);
    // The medoid of `items`: the first item whose sum of dissimilarities to
    // all items is the least; -1 for no item or no finite sum. O(n^2).
    virtual int findMean(const int* items, int n) const;
    // A new set of the patterns `sub` lists (its universe is this set),
    // handed over with the count 0.
    virtual VectorSet* makeSubSet(const SubSet& sub, CopyMode mode) const;
    // A new set of the same patterns, count 0, never with a norm cache.
    virtual VectorSet* makeCopy() const;
    // The text form: one line "|pattern" per pattern. Nothing and false here.
    virtual bool write(UOStream* s) const;
    // The body of the binary form. Nothing and false here.
    virtual bool writeBinaryVectorSet(OBinStream* b) const;
    // Fills an empty set from a body. Nothing and false here.
    virtual bool readBinaryVectorSet(IBinStream* b);
    // Builds (true) or drops (false) a cache of squared norms.
    virtual void calculateNormSquares(bool build) const;
    // Same type and dimension as `vs`.
    virtual bool compatibleWith(VectorSet* vs) const;
    // The set as a new script value (count 0); null here.
    virtual Value* asValue() const;

    int size() const { return size_; }
    bool isGoodPos(int i) const { return 0 <= i && i < size_; }
    // Sets the pattern count of an empty set (subclasses size their storage
    // first).
    void resize(int n);

    // The tagged binary form: "n", version 1, the 8-byte chunk size, a
    // reserved 0, the type, then the body. True when all was written.
    bool writeBinary(OBinStream* b) const;

    // The name of a pattern type; "Error" for 8 and every value outside 0..7.
    static VunString writePatternType(PatternType t);
    // A new empty set of the type's class; null for 0 and outside 1..8.
    static VectorSet* createByPatternType(PatternType t);
    // Reads the tagged form, or the older one when the first byte is not
    // "n"; the new set or null. After a tagged form the stream stands at the
    // chunk's end whatever the body read.
    static VectorSet* createFromBinary(IBinStream* b);
    // The older form whose first byte (the type) `c` has been read.
    static VectorSet* createFromBinary_oldver(char c, IBinStream* b);
    // A new array set of `n` patterns read from text in the form of write;
    // null for types 0, 7 and unknown ones, and when the text fails.
    static VectorSet* create(UIStream* s, PatternType t, int n);

    // Counted holders (URefPointer, UConstRefPointer) change this.
    int nofRef_ = 0;

protected:
    int size_ = 0;
};
