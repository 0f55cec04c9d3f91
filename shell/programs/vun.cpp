// vun: the full program: the MySQL and Oracle back-ends.
#include "db/mysql/mysqlmodule.h"
#include "db/oracle/oraclemodule.h"
#include "module/cluster/vuncluster.h"
#include "shell/vunsh.h"
#include "xml/vunxml.h"

namespace {

// The module initialisers of the build, in order: Cluster, MySQL, Oracle,
// then XML.
void initModules(VUNShell* shell) {
    InitClusterModule(shell);
    InitMySqlModule(shell);
    InitOracleModule(shell);
    InitXmlModule(shell);
}

// Its option list names both back-ends; the MySQL client library is set up
// before the shell starts.
const VunBuild kBuild = {"vun", "mysql,oracle,int64,fast_alloc", mysqlClientInit, initModules};

}  // namespace

int main(int argc, char** argv) {
    return vunMain(argc, argv, kBuild);
}
