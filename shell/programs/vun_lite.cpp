// vun_lite: the program without SQL back-ends.
#include "shell/vunsh.h"

namespace {

// It sets up no database client and registers no module of its own.
const VunBuild kBuild = {"vun_lite", "int64,fast_alloc", nullptr, nullptr};

}  // namespace

int main(int argc, char** argv) {
    return vunMain(argc, argv, kBuild);
}
