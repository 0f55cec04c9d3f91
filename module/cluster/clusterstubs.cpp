// Placeholder bodies of the matrix, linkage, farthest-first and k-centre
// operations of DMatrixCluster, so that the tree code links on its own. The
// files cluster.cpp, inc_ftc.cpp and kcluster.cpp replace this file.
#include "module/cluster/indextree.h"

bool DMatrixCluster::growRandomCluster(int) { return false; }
double DMatrixCluster::sortBy_h(ClusterTree*, double*) { return 0; }
void DMatrixCluster::swapBranches_h(ClusterTree*) {}
