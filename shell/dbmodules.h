// The registration of the SQL back-end modules with the shell. Each lives in
// a library of its own (db/mysql, db/oracle) linked only into the programs
// that have it, so these stay inline: a program that includes this header
// links only the back-ends it calls.
#pragma once

#include "db/mysql/mysqlmodule.h"
#include "db/oracle/oraclemodule.h"
#include "shell/vunsh.h"

// The MySQL module in `shell`'s object table, class table and module list.
inline bool InitMySqlModule(VUNShell* shell) {
    return registerMySqlModule(*shell->objects, shell->classes, shell->moduleList);
}

// The Oracle module in `shell`'s object table, class table, root folder and
// module list.
inline bool InitOracleModule(VUNShell* shell) {
    return registerOracleModule(*shell->objects, shell->classes, shell->rootFolder,
                                shell->moduleList);
}
