// The pattern sets of one element type: PatternSet<T> computes every
// distance from T's own operations and keeps an optional cache of squared
// norms; CArrayPatternSet<T> owns its patterns in an array; PatternSubSet<T>
// views some patterns of another PatternSet<T>, chosen and ordered by a
// SubSet. T is one of VunString, NumVector<int>, NumVector<float>,
// NumVector<double>, VunBitSet, SparseVector<int, int> and
// SparseVector<int, double>; the member definitions and their explicit
// instantiations for these seven are in patternset.cpp.
#pragma once

#include "base/vunbitset.h"
#include "base/vunstring.h"
#include "containers/sparsevector.h"
#include "containers/urefpointer.h"
#include "containers/uvector.h"
#include "sets/subset.h"
#include "sets/vectorset.h"

template <class T>
class PatternSet : public VectorSet {
public:
    PatternSet() = default;
    ~PatternSet() override;

    PatternType type() const override;
    // The dimension of pattern 0; 0 for an empty set.
    int vectorDim() const override;
    NumVector<double> colAsRVector(int k) const override;
    bool asRVector(int i, double* out, int n) const override;
    double ip(int i, int j) const override;
    // `vs` is a PatternSet over the same T.
    double ip(int i, VectorSet* vs, int j) const override;
    // From the cache when there is one.
    double sqrNorm(int i) const override;
    // With a cache: n_i + n_j less twice the inner product, in the
    // arithmetic of T; without: T's own distance.
    double sqrDist(int i, int j) const override;
    // The cached form only when both sets have a cache.
    double sqrDist(int i, VectorSet* vs, int j) const override;
    // The dissimilarities of a row computed in one loop over the patterns
    // when they lie in one array (patternArray), else diss per cell.
    void fillDissRow(int i, double* row, int fr, int n) const override;
    void fillDissRow(int i, float* row, int fr, int n) const override;
    VectorSet* makeSubSet(const SubSet& sub, CopyMode mode) const override;
    VectorSet* makeCopy() const override;
    bool write(UOStream* s) const override;
    // Version 1, the count, then each pattern's binary form.
    bool writeBinaryVectorSet(OBinStream* b) const override;
    void calculateNormSquares(bool build) const override;
    // A new string array of the patterns' texts.
    Value* asValue() const override;

    // Pattern `i`, valid until the set changes.
    virtual const T& getVector(int i) const = 0;

    // The cache of squared norms: null, or size() entries.
    const GVector<double>& normSquares() const { return normSquares_; }

protected:
    // The patterns as one array of size() elements when the class keeps
    // them so and computes every distance with T's generic operations
    // (then fillDissRow reads the array directly); null otherwise. A
    // subclass that overrides ip, sqrNorm, sqrDist or diss must answer null.
    virtual const T* patternArray() const { return nullptr; }

    // Cells fr .. fr + n - 1 of row `i` (a range already checked) with the
    // arithmetic of this class's sqrDist, pattern j read as pattern(j).
    template <class R, class Pattern>
    void fillRowFrom(int i, R* row, int fr, int n, Pattern pattern) const;
    // The same after the range check, pattern j read as *list[j]: for sets
    // whose patterns stay where a script value keeps them.
    void fillRowFromList(int i, double* row, int fr, int n, const T* const* list) const;
    void fillRowFromList(int i, float* row, int fr, int n, const T* const* list) const;

    mutable GVector<double> normSquares_;

private:
    template <class R>
    void fillRow(int i, R* row, int fr, int n) const;
};

// The patterns in an array that the set owns (copies share their data).
template <class T>
class CArrayPatternSet : public PatternSet<T> {
public:
    // No patterns.
    CArrayPatternSet() = default;
    // `n` default patterns, to be read by readVectors.
    explicit CArrayPatternSet(int n);
    // The patterns of `src` in order; no norm cache.
    explicit CArrayPatternSet(const PatternSet<T>& src);
    // The patterns of `src` that `sub` lists, in list order; sub's universe
    // must be src. No norm cache.
    CArrayPatternSet(const PatternSet<T>* src, const SubSet& sub);
    ~CArrayPatternSet() override;

    const T& getVector(int i) const override;
    // Version 1, a count, the patterns. False on any bad item; the count
    // must fit the bytes left. The set must be empty.
    bool readBinaryVectorSet(IBinStream* b) override;
    // Fills the set's patterns from text: before each, every character up
    // to and including the next "|" is skipped.
    bool readVectors(UIStream* s);

    // The patterns read from the older binary form: a 32-bit count above 0
    // that fits the bytes left, then the elements in their older forms.
    bool readOldForm(IBinStream* b);

protected:
    const T* patternArray() const override { return vectors_.getData(); }

private:
    GVector<T> vectors_;
};

// A view of the patterns of `parent` that a SubSet lists, in list order.
// The parent must stay alive (held elsewhere) for the view's whole life;
// the view counts as one reference of it but never deletes it. Its norm
// cache is the parent's cached norms at construction.
template <class T>
class PatternSubSet : public PatternSet<T> {
public:
    PatternSubSet(const PatternSet<T>* parent, const SubSet& sub);
    ~PatternSubSet() override;

    const T& getVector(int i) const override;
    // The row in one loop over the parent's patterns.
    void fillDissRow(int i, double* row, int fr, int n) const override;
    void fillDissRow(int i, float* row, int fr, int n) const override;

private:
    template <class R>
    void fillViewRow(int i, R* row, int fr, int n) const;

    UConstRefPointer<const PatternSet<T>> parent_;
    SubSet sub_;
};

// The array sets by pattern type (1 to 6 and 8; null for any other type),
// for the factories of VectorSet. A new empty set of `n` default patterns:
VectorSet* makeArrayPatternSet(PatternType t, int n);
// A set read from the patterns of the older binary form; null when they
// cannot be read.
VectorSet* readArrayPatternSetOld(PatternType t, IBinStream* b);
// A set of `n` patterns read from text (readVectors); null when it fails.
VectorSet* readArrayPatternSetText(UIStream* s, PatternType t, int n);

extern template class PatternSet<VunString>;
extern template class PatternSet<NumVector<int>>;
extern template class PatternSet<NumVector<float>>;
extern template class PatternSet<NumVector<double>>;
extern template class PatternSet<VunBitSet>;
extern template class PatternSet<SparseVector<int, int>>;
extern template class PatternSet<SparseVector<int, double>>;
extern template class CArrayPatternSet<VunString>;
extern template class CArrayPatternSet<NumVector<int>>;
extern template class CArrayPatternSet<NumVector<float>>;
extern template class CArrayPatternSet<NumVector<double>>;
extern template class CArrayPatternSet<VunBitSet>;
extern template class CArrayPatternSet<SparseVector<int, int>>;
extern template class CArrayPatternSet<SparseVector<int, double>>;
extern template class PatternSubSet<VunString>;
extern template class PatternSubSet<NumVector<int>>;
extern template class PatternSubSet<NumVector<float>>;
extern template class PatternSubSet<NumVector<double>>;
extern template class PatternSubSet<VunBitSet>;
extern template class PatternSubSet<SparseVector<int, int>>;
extern template class PatternSubSet<SparseVector<int, double>>;
