// vun_lite: the program without SQL back-ends.
#include "shell/vunsh.h"

namespace {

// The module initialisers come with their modules; until then the program
// has none, and no client needs setting up before the shell.
const VunBuild kBuild = {"vun_lite", "int64,fast_alloc", nullptr, nullptr};

}  // namespace

int main(int argc, char** argv) {
    return vunMain(argc, argv, kBuild);
}
