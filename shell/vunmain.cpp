// The program's entry point, shared by every program of the family: signal
// handling, global set-up, one shell from the command line, its session,
// and the clean-up in reverse order.
#include "shell/vunsh.h"

#include "base/debug_env.h"
#include "base/misc.h"
#include "base/vunsignal.h"
#include "shell/exitmemory.h"
#include "shell/vuninit.h"
#include "values/valuecontext.h"

const VunBuild* Current_Build = nullptr;

namespace {

constexpr bool kAddressSanitizer = VUN_ADDRESS_SANITIZER != 0;

}  // namespace

int vunMain(int argc, char** argv, const VunBuild& build) {
    Current_Build = &build;
    set_vun_signal_handler(argc, argv, build.options);
    if (build.clientInit != nullptr) build.clientInit();
    VunInit();
    // Options that print the version or the usage text end the process
    // inside the constructor.
    auto* shell = new VUNShell(argc, argv, true, false);
    const VunString home = getHomeDir() + "/.vun";
    debug_env_SetExecHome(home.cs());
    shell->startup(true);
    shell->promptMode(true);
    shell->shutdown();
    const int status = shell->exitStatus;
    // The process ends next: the built-ins that hold only memory are left
    // to it, and what the teardown deletes keeps its blocks. The address
    // sanitizer's leak report wants every block freed.
    LeaveBuiltinsAtExit = !kAddressSanitizer;
    KeepHeapAtExit = !kAddressSanitizer;
    delete shell;
    KeepHeapAtExit = false;
    LeaveBuiltinsAtExit = false;
    VunDone();
    return status;
}
