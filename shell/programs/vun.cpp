// vun: the full program: the MySQL and Oracle back-ends.
#include "shell/vunsh.h"

namespace {

// Its option list names both back-ends; it sets up no database client and
// registers no module of its own.
const VunBuild kBuild = {"vun", "mysql,oracle,int64,fast_alloc", nullptr, nullptr};

}  // namespace

int main(int argc, char** argv) {
    return vunMain(argc, argv, kBuild);
}
