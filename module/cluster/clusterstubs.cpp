// Placeholder bodies of the matrix, linkage, farthest-first and k-centre
// operations of DMatrixCluster, so that the tree code links on its own. The
// files cluster.cpp, inc_ftc.cpp and kcluster.cpp replace this file.
#include "module/cluster/indextree.h"

float** DMatrixCluster::allocUpperMatrix(int) { return nullptr; }
void DMatrixCluster::freeUpperMatrix(float**) {}
void DMatrixCluster::allocMatrix(int) {}
void DMatrixCluster::freeMatrix() {}
bool DMatrixCluster::setMatrix(int, const double* const*) { return false; }
bool DMatrixCluster::setMatrix(int, const float* const*) { return false; }
bool DMatrixCluster::setMatrix(const UMatrix<double>&) { return false; }
bool DMatrixCluster::setMatrix(const UMatrix<float>&) { return false; }
VunString DMatrixCluster::typeName(int) { return VunString(""); }
int DMatrixCluster::typeByName(const VunString&) { return 10; }
VunString DMatrixCluster::linkageTypeNameList() { return VunString(""); }
bool DMatrixCluster::clusterize(MergeType, ClusterProgressFn) { return false; }
ClusterTree* DMatrixCluster::clusterize_h(MergeType, int, float**, NumVector<int>&,
                                          ClusterProgressFn, const NumVector<int>&) {
    return nullptr;
}
bool DMatrixCluster::growRandomCluster(int) { return false; }
double DMatrixCluster::sortBy_h(ClusterTree*, double*) { return 0; }
void DMatrixCluster::swapBranches_h(ClusterTree*) {}
ClusterTree* DMatrixCluster::clusterizeFarthestFirst(VectorSet*, ClusterProgressFn,
                                                     ClusterMessageFn, ClusterMessageFn, int,
                                                     double, GVector<ClusterTree*>*,
                                                     NumVector<int>*) {
    return nullptr;
}
bool DMatrixCluster::clusterizeVS(VectorSet*, ClusterProgressFn, ClusterMessageFn) {
    return false;
}
DMatrixCluster* makeKCluster() { return nullptr; }
