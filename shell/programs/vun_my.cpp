// vun_my: the program with the MySQL back-end.
#include "shell/vunsh.h"
#include "xml/vunxml.h"

namespace {

// The module initialisers of the build, in order; XML comes last.
void initModules(VUNShell* shell) {
    InitXmlModule(shell);
}

// Its option list names the MySQL back-end; it sets up no database client
// and registers the XML module.
const VunBuild kBuild = {"vun_my", "mysql,int64,fast_alloc", nullptr, initModules};

}  // namespace

int main(int argc, char** argv) {
    return vunMain(argc, argv, kBuild);
}
