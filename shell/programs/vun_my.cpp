// vun_my: the program with the MySQL back-end.
#include "shell/vunsh.h"

namespace {

// Its option list names the MySQL back-end; it sets up no database client
// and registers no module of its own.
const VunBuild kBuild = {"vun_my", "mysql,int64,fast_alloc", nullptr, nullptr};

}  // namespace

int main(int argc, char** argv) {
    return vunMain(argc, argv, kBuild);
}
