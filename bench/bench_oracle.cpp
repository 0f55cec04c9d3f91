// The Oracle back-end's fetch of a whole result into its row cache, through
// the fake client library of the tests (no server): 1,000,000 rows of five
// cells (integer, text, real, date, text).
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "db/oracle/oracledatabase.h"

namespace {

constexpr int kRows = 1000000;

// Writes the scenario and makes the fake read it.
bool prepareFake() {
    const char* tmp = std::getenv("TMPDIR");
    const std::string dir = tmp != nullptr ? tmp : "/tmp";
    const std::string path = dir + "/bench_oracle_scenario.txt";
    FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) return false;
    std::fprintf(f,
                 "column ID 2 38\ncolumn NAME 1 0\ncolumn PRICE 2 10\ncolumn SEEN 12 0\n"
                 "column NOTE 1 0\nrow 17\tapple\t1.25\t2024-05-06 07:08:09\tfresh today\n"
                 "repeat %d\n",
                 kRows);
    std::fclose(f);
    setenv("VUN_ORACLE_CLIENT", VUN_FAKEOCI, 1);
    setenv("VUN_FAKEOCI_SCENARIO", path.c_str(), 1);
    unsetenv("VUN_FAKEOCI_LOG");
    void* fake = dlopen(VUN_FAKEOCI, RTLD_NOW);
    if (fake == nullptr) return false;
    auto reload = reinterpret_cast<void (*)()>(dlsym(fake, "fakeoci_reload"));
    if (reload != nullptr) reload();
    return reload != nullptr;
}

void BM_OracleCacheFill(benchmark::State& state) {
    if (!prepareFake()) {
        state.SkipWithError("the fake client library cannot be loaded");
        return;
    }
    TOracleSQLdatabase db("bench", nullptr);
    if (!db.connect("orcl", nullptr, "scott", "tiger")) {
        state.SkipWithError("no connection through the fake client");
        return;
    }
    for (auto _ : state) {
        const int slot = db.open_query(VunString("select * from goods"), nullptr, false);
        if (slot == 0 || db.records_count(slot) != kRows) {
            state.SkipWithError("the query failed");
            return;
        }
        db.close_query(slot);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kRows) * 5);
}
BENCHMARK(BM_OracleCacheFill)->Unit(benchmark::kMillisecond);

}  // namespace
