// vun: the full program: the MySQL and Oracle back-ends.
#include "programs/fullmodules.h"

namespace {

// Its option list names both back-ends; the MySQL client library is set up
// before the shell starts.
const VunBuild kBuild = {"vun", "mysql,oracle,int64,fast_alloc", mysqlClientInit,
                         initFullProgramModules, selfTestHandler};

}  // namespace

int main(int argc, char** argv) { return vunMain(argc, argv, kBuild); }
