// The inner join of two tables of 10^5 rows on integer keys drawn from one
// fixed linear congruential generator: one index search per left row and a
// typed cell copy per result cell. The index on the right key is built in
// the first join and reused by the later ones, as a script's repeated joins
// reuse it; the first is timed apart.
#include <benchmark/benchmark.h>

#include <vector>

#include "arrays/iarrayvalues.h"
#include "arrays/tablevalues.h"
#include "values/valuemakers.h"

namespace {

constexpr int kRows = 100000;
constexpr int kInnerJoin = 485;

// keys s = (75 s + 74) mod 65537 from `seed`, with a value column.
Value* makeTable(int seed) {
    std::vector<int> keys(kRows);
    std::vector<int> values(kRows);
    long s = seed;
    for (int i = 0; i < kRows; ++i) {
        s = (75 * s + 74) % 65537;
        keys[i] = static_cast<int>(s);
        values[i] = i;
    }
    auto* table = new TableValue();
    table->addRef();
    ValueRef k(new IarrayValue(keys.data(), kRows));
    ValueRef v(new IarrayValue(values.data(), kRows));
    table->addColumn(static_cast<BaseArrayValue*>(k.get()), "k", -1);
    table->addColumn(static_cast<BaseArrayValue*>(v.get()), "v", -1);
    return table;
}

void joinOnce(TableValue* left, TableValue* right, benchmark::State& state) {
    ValueRef joined(left->make_join(1, right, 1, kInnerJoin, nullptr, false));
    state.counters["rows"] = joined ? static_cast<TableValue*>(joined.get())->numRows() : -1;
}

void BM_JoinInner(benchmark::State& state) {
    InitLogicalValues();
    ValueRef left = ValueRef::adopt(makeTable(1));
    ValueRef right = ValueRef::adopt(makeTable(2));
    auto* l = static_cast<TableValue*>(left.get());
    auto* r = static_cast<TableValue*>(right.get());
    const bool withIndexBuild = state.range(0) != 0;
    for (auto _ : state) {
        if (withIndexBuild) {
            state.PauseTiming();
            r->dropIndex(0);
            state.ResumeTiming();
        }
        joinOnce(l, r, state);
    }
}
BENCHMARK(BM_JoinInner)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
