// vun_my: the program with the MySQL back-end.
#include "shell/vunsh.h"

namespace {

// The MySQL module initialiser comes with its back-end; until then the
// program has none, and no client needs setting up before the shell.
const VunBuild kBuild = {"vun_my", "mysql,int64,fast_alloc", nullptr, nullptr};

}  // namespace

int main(int argc, char** argv) {
    return vunMain(argc, argv, kBuild);
}
