// vun_lite: the program without SQL back-ends.
#include "module/cluster/vuncluster.h"
#include "shell/vunsh.h"
#include "Test/unittests.h"
#include "xml/vunxml.h"

namespace {

// The module initialisers of the build, in order: Cluster, then XML.
void initModules(VUNShell* shell) {
    InitClusterModule(shell);
    InitXmlModule(shell);
}

// It sets up no database client and registers the XML module.
const VunBuild kBuild = {"vun_lite", "int64,fast_alloc", nullptr, initModules, selfTestHandler};

}  // namespace

int main(int argc, char** argv) { return vunMain(argc, argv, kBuild); }
