// Speed of binary object files: writing 1 000 integers and 100 strings of
// 1 KB into a new file (one write per packet, one for the directory), and
// opening a file of N objects to read one of them by name (header and
// directory read, then one read of the packet).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "base/hooks.h"
#include "shell/interpreter.h"
#include "shell/vunbinio.h"
#include "values/intvalues.h"
#include "values/stringvalues.h"
#include "values/valuemakers.h"
#include "values/vunobjects.h"

namespace {

std::string benchPath(const char* name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/" + name + std::to_string(::getpid());
}

struct BenchWorld {
    BenchWorld()
        : globals(new IndexedVunObjects(nullptr)), interp(nullptr, globals, nullptr, nullptr) {
        VunHooks& hooks = vunHooks();
        hooks.outWrite = [](const char*, size_t) {};
        InitLogicalValues();
        Current_Interpreter = &interp;
    }
    ~BenchWorld() {
        Current_Interpreter = nullptr;
        delete globals;
    }
    BenchWorld(const BenchWorld&) = delete;
    BenchWorld& operator=(const BenchWorld&) = delete;
    HooksGuard guard;  // first: the hooks come back after everything else
    IndexedVunObjects* globals;
    Interpreter interp;
};

void BM_WriteObjects(benchmark::State& state) {
    BenchWorld world;
    const std::string path = benchPath("bench_write");
    ValueRef integer(new IntValue(12345));
    ValueRef text(new StringValue(std::string(1024, 't').c_str()));
    std::string name;
    for (auto _ : state) {
        VunBinaryFile file(path.c_str(), kBinaryRewrite, &world.interp);
        for (int k = 0; k < 1100; ++k) {
            name = (k < 1000 ? "i" : "s") + std::to_string(k);
            file.writeObject(k < 1000 ? integer.get() : text.get(), name.c_str());
        }
        file.flush();
    }
    ::unlink(path.c_str());
    state.SetItemsProcessed(state.iterations() * 1100);
}
BENCHMARK(BM_WriteObjects)->Unit(benchmark::kMillisecond);

void BM_ReadOneOf(benchmark::State& state) {
    BenchWorld world;
    const std::string path = benchPath("bench_read");
    const int count = static_cast<int>(state.range(0));
    {
        VunBinaryFile file(path.c_str(), kBinaryRewrite, &world.interp);
        for (int k = 0; k < count; ++k) {
            ValueRef v(new IntValue(k));
            file.writeObject(v.get(), ("o" + std::to_string(k)).c_str());
        }
    }
    const std::string wanted = "o" + std::to_string(count / 2);
    for (auto _ : state) {
        VunBinaryFile file(path.c_str(), kBinaryReadOnly, &world.interp);
        ValueRef v(file.readObject(wanted.c_str()));
        benchmark::DoNotOptimize(v.get());
    }
    ::unlink(path.c_str());
}
BENCHMARK(BM_ReadOneOf)->RangeMultiplier(10)->Range(100, 100000)->Unit(benchmark::kMicrosecond);

}  // namespace
