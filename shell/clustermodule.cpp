// The clustering module's registration with the shell: its tables and the
// flag bits of the objects registered at start-up.
#include "module/cluster/vuncluster.h"
#include "shell/vunsh.h"

int InitClusterModule(VUNShell* shell) {
    registerClusterModule(*shell->objects, shell->classes, shell->moduleList,
                          static_cast<unsigned short>(shell->objectFlags));
    return 1;
}
