// vun: the full program: the MySQL and Oracle back-ends.
#include "shell/vunsh.h"

namespace {

// The Oracle client's set-up and the module initialisers come with their
// back-ends; until then the program has neither.
const VunBuild kBuild = {"vun", "mysql,oracle,int64,fast_alloc", nullptr, nullptr};

}  // namespace

int main(int argc, char** argv) {
    return vunMain(argc, argv, kBuild);
}
