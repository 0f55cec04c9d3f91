// The modules of the full program, vun, for it and for the tools that start
// a shell as it does (the code compiler, the manual's reference generator).
// Every program also binds the self-test suite of Test/ (`selfTestHandler`),
// the one folder above the shell.
#pragma once

#include "module/cluster/vuncluster.h"
#include "shell/dbmodules.h"
#include "shell/vunsh.h"
#include "Test/unittests.h"
#include "xml/vunxml.h"

// The module initialisers of the full program, in order: Cluster, MySQL,
// Oracle, then XML.
inline void initFullProgramModules(VUNShell* shell) {
    InitClusterModule(shell);
    InitMySqlModule(shell);
    InitOracleModule(shell);
    InitXmlModule(shell);
}
