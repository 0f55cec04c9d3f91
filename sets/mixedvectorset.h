// MixedVectorSet: a weighted combination of pattern sets over the same
// items; item i is the tuple of item i of every member, and every inner
// product, norm, distance and similarity is the weighted sum of the
// members' values.
#pragma once

#include "containers/ugvector.h"
#include "containers/urefpointer.h"
#include "sets/vectorset.h"

class MixedVectorSet : public VectorSet {
public:
    // No members, size 0.
    MixedVectorSet();
    ~MixedVectorSet() override;

    PatternType type() const override { return PatternMixedVector; }
    int vectorDim() const override { return calcVectorDim(); }
    // Column `c` of the members' coordinates laid end to end.
    NumVector<double> colAsRVector(int c) const override;
    // The members' coordinates of item `i`, end to end, unweighted.
    bool asRVector(int i, double* out, int vsize) const override;
    double ip(int i, int j) const override;
    // `other` is a mixed set compatible with this one; its weights are not
    // read.
    double ip(int i, VectorSet* other, int j) const override;
    double sqrNorm(int i) const override;
    double sqrDist(int i, int j) const override;
    double sqrDist(int i, VectorSet* other, int j) const override;
    double siml(int i, int j) const override;
    double siml(int i, VectorSet* other, int j) const override;
    double diss(int i, int j) const override;
    void accelerateDiss(bool on) override;
    VectorSet* makeSubSet(const SubSet& sub, CopyMode mode) const override;
    VectorSet* makeCopy() const override;
    bool write(UOStream* s) const override;
    // Version byte 1, an 8-byte length, the member count, then per member
    // its weight and its tagged binary form.
    bool writeBinaryVectorSet(OBinStream* b) const override;
    // Reads that body; version 0 (one byte) reads as success, other
    // versions are skipped by their length. Members nested more than
    // kMaxNesting deep are refused.
    bool readBinaryVectorSet(IBinStream* b) override;
    void calculateNormSquares(bool build) const override;
    // `other` is a mixed set whose members are compatible, member by
    // member, with this set's.
    bool compatibleWith(VectorSet* other) const override;
    // A new null value: a mixed set has no script-value form.
    Value* asValue() const override;

    // The sum of the members' dimensions.
    int calcVectorDim() const;

    int memberCount() const { return members_.size(); }
    VectorSet* member(int k) const { return members_[k].ptr(); }
    double weight(int k) const { return weights_[k]; }
    // The deepest nesting of mixed sets the reader accepts.
    static constexpr int kMaxNesting = 32;

protected:
    // The members in order, each held by one counted reference, and their
    // weights at the same positions; every member has size_ items.
    // Subclasses that build a set from other data fill them.
    GVector<URefPointer<VectorSet>> members_;
    GVector<double> weights_;

private:
    // Sum over members k of weights_[k] * f(member k), from 0.0 in member
    // order.
    template <class F>
    double weighted(F f) const;
    // Member k of `other`, a mixed set.
    static VectorSet* otherMember(VectorSet* other, int k);
};

extern template class GVector<URefPointer<VectorSet>>;
