// vun_my: the program with the MySQL back-end.
#include "module/cluster/vuncluster.h"
#include "shell/dbmodules.h"
#include "shell/vunsh.h"
#include "Test/unittests.h"
#include "xml/vunxml.h"

namespace {

// The module initialisers of the build, in order: Cluster, MySQL, then XML.
void initModules(VUNShell* shell) {
    InitClusterModule(shell);
    InitMySqlModule(shell);
    InitXmlModule(shell);
}

// Its option list names the MySQL back-end; the MySQL client library is set
// up before the shell starts.
const VunBuild kBuild = {"vun_my", "mysql,int64,fast_alloc", mysqlClientInit, initModules,
                         selfTestHandler};

}  // namespace

int main(int argc, char** argv) { return vunMain(argc, argv, kBuild); }
