// The script class "cluster": the value that holds one finished clustering
// (a hierarchical DMatrixCluster or a k-centre KCluster) with its packet
// form, the constructors and methods the class registers, and the module's
// registration. The constructors and methods write their errors through the
// script error writer and give no value.
#pragma once

#include "base/vunstring.h"
#include "values/values.h"

class ClassValue;
class DMatrixCluster;
class IndexTreeRoot;
class IndexedVunObjects;
class Interpreter;
class MatrixValue;
class VectorSet;
class VUNShell;

// The type codes of the two value classes: 85 ('U') is the class
// "cluster"; 86 has no class of its own and only a blank maker.
inline constexpr int kClusterTypeCode = 85;
inline constexpr int kKClusterTypeCode = 86;

// A script value holding one clustering, shared by reference count with
// every copy; a value never changes its clustering once made.
class ClusterValue : public Value {
public:
    // A blank value (no clustering) of type `type`, flags 13.
    explicit ClusterValue(int type = kClusterTypeCode);
    // Holds `clustering` (one reference added; null: none).
    ClusterValue(IndexTreeRoot* clustering, int type = kClusterTypeCode);
    ~ClusterValue() override;

    // A type-85 value (flags 13) sharing the clustering, with a copy of the
    // attribute list.
    Value* makeCopy() override;
    // The number of entries; 0 without a clustering.
    int size(int dimension, int part) override;
    // The internal text form ("{Tree: type=..."); empty without a tree root.
    VunString asString(const char* format, const char* format2) override;
    // The packet frame (type code and subtype, then the tree record) into
    // `frame`; its length, 0 (frame untouched) without a clustering or when
    // the record cannot be written.
    int get_packet_size_str(VunString& frame) override;
    // Drops the clustering held and reads a tree record from the bytes
    // after the 4-byte frame head, never past `left`; keeps whatever root
    // the record gives (none when it is unreadable). The bytes consumed, the
    // head included; 0 when `left` cannot hold the head.
    int from_bin_packet(char* in, int left, int magic, int version) override;

    // The tree root held (no reference added); null for a blank value.
    IndexTreeRoot* root() const { return clus_; }
    // The clustering (tree type 2 or 4) held, else null.
    DMatrixCluster* clustering() const;

    // The groups for a number of groups (an exact integer, 1 .. leaves) or a
    // distance bound (an exact real), read from `arguments`: an array of
    // integer arrays of 1-based entries (Split), or one integer array of
    // 1-based centre entries (Centers). Null after the message.
    Value* Split(int n, Value** arguments, Interpreter* I);
    Value* Centers(int n, Value** arguments, Interpreter* I);

private:
    void hold(IndexTreeRoot* clustering);
    void drop();

    IndexTreeRoot* clus_ = nullptr;
};

// The blank value of type 86 that the class table's maker gives.
class KClusterValue : public ClusterValue {
public:
    KClusterValue() : ClusterValue(kKClusterTypeCode) {}
    ~KClusterValue() override;
};

// ---- constructors as library functions ---------------------------------

// A hierarchical clustering of the square matrix `m` (its rows; symmetry
// is not tested) by the linkage named `linkage` (any letter case), or null
// after "square (symmetric) matrix required", "unknown linkage type",
// "empty data set" or "clustering interrupted".
ClusterValue* clusterMatrix(MatrixValue* m, const VunString& linkage);
// A k-centre clustering of the patterns of `set` around K centres (0: one
// per pattern), or null after "negative number of clusters", "requested
// number of clusters exceeds data size", "empty data set" or "clustering
// interrupted". K = 1 over several patterns gives one cluster of all.
ClusterValue* clusterSet(VectorSet* set, int K);

// ---- the routines of the class's methods -------------------------------

Value* fCluster_set(int n, Value** arguments, Interpreter* I);
Value* fCluster_Ms(int n, Value** arguments, Interpreter* I);
Value* fClusterMin(int n, Value** arguments, Interpreter* I);
Value* fClusterMax(int n, Value** arguments, Interpreter* I);
Value* fClusterLevels(int n, Value** arguments, Interpreter* I);
Value* fClusterDepths(int n, Value** arguments, Interpreter* I);
Value* fClusterTLevels(int n, Value** arguments, Interpreter* I);
Value* fClusterAutoCut(int n, Value** arguments, Interpreter* I);
Value* fClusterSplit(int n, Value** arguments, Interpreter* I);
Value* fClusterCenters(int n, Value** arguments, Interpreter* I);
Value* fClusterCopheneticMatrix(int n, Value** arguments, Interpreter* I);
Value* fClusterCopheneticVector(int n, Value** arguments, Interpreter* I);
Value* fClusterDistanceTo(int n, Value** arguments, Interpreter* I);
Value* fClusterCorr(int n, Value** arguments, Interpreter* I);
Value* fClusterGKGamma(int n, Value** arguments, Interpreter* I);
Value* fClusterExportNewick(int n, Value** arguments, Interpreter* I);
// The global Split with a cluster value first: that value's Split of the
// remaining arguments.
Value* fSplit_U(int n, Value** arguments, Interpreter* I);

// ---- the module ---------------------------------------------------------

// Registers the module in the object table `objects` and the class table
// `classes`: the define "_CLUSTER_" = "1", its name in `moduleList`, the
// class "cluster" ("clu", slot 85, flag bits `flags`) with its methods,
// the two cluster templates of the global Split, and the blank makers of
// types 85 and 86. True.
bool registerClusterModule(IndexedVunObjects& objects, ClassValue** classes, VunString& moduleList,
                           unsigned flags);
// registerClusterModule over the shell's tables with the flag bits the
// shell gives the objects it registers at start-up. Returns 1.
int InitClusterModule(VUNShell* shell);
