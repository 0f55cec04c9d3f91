// vun: the full program: the MySQL and Oracle back-ends.
#include "shell/vunsh.h"
#include "xml/vunxml.h"

namespace {

// The module initialisers of the build, in order; XML comes last.
void initModules(VUNShell* shell) {
    InitXmlModule(shell);
}

// Its option list names both back-ends; it sets up no database client and
// registers the XML module.
const VunBuild kBuild = {"vun", "mysql,oracle,int64,fast_alloc", nullptr, initModules};

}  // namespace

int main(int argc, char** argv) {
    return vunMain(argc, argv, kBuild);
}
