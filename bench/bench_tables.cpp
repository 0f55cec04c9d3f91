// Speed of tables: 10^5 rows of three columns (integer, real, string)
// added one by one as collections to an empty table; the inner join of two
// tables of 10^5 rows on integer keys drawn from one fixed linear
// congruential generator (one index search per left row, a typed cell copy
// per result cell), with the right key's index reused as repeated joins
// reuse it, and with it built anew in each join.
#include <benchmark/benchmark.h>

#include <vector>

#include "arrays/collectionvalues.h"
#include "arrays/iarrayvalues.h"
#include "arrays/tablevalues.h"
#include "values/realvalues.h"
#include "values/stringvalues.h"
#include "values/valuemakers.h"

namespace {

constexpr int kRows = 100000;

void BM_TableAddRow(benchmark::State& state) {
    InitLogicalValues();
    ValueRef row(new CollectionValue(0, nullptr));
    ValueRef id(makeIntValue(1));
    ValueRef weight(new RealValue(2.5));
    ValueRef label(new StringValue("label"));
    row->Insert(id.get(), "id", -1, false);
    row->Insert(weight.get(), "weight", -1, false);
    row->Insert(label.get(), "label", -1, false);
    auto* cells = static_cast<BaseArrayValue*>(row.get());
    for (auto _ : state) {
        ValueRef table(new TableValue(kOrdinaryFlags));
        auto* t = static_cast<TableValue*>(table.get());
        for (int r = 0; r < kRows; ++r) t->addRow(cells, nullptr, -1);
        benchmark::DoNotOptimize(t->numRows());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_TableAddRow)->Unit(benchmark::kMillisecond);

constexpr int kInnerJoin = 485;

// Keys s = (75 s + 74) mod 65537 going on from `s`, and a value column.
ValueRef joinTable(long& s) {
    std::vector<int> keys(kRows);
    std::vector<int> values(kRows);
    for (int i = 0; i < kRows; ++i) {
        s = (75 * s + 74) % 65537;
        keys[i] = static_cast<int>(s);
        values[i] = i;
    }
    ValueRef table(new TableValue());
    auto* t = static_cast<TableValue*>(table.get());
    ValueRef k(new IarrayValue(keys.data(), kRows));
    ValueRef v(new IarrayValue(values.data(), kRows));
    t->addColumn(static_cast<BaseArrayValue*>(k.get()), "k", -1);
    t->addColumn(static_cast<BaseArrayValue*>(v.get()), "v", -1);
    return table;
}

void BM_JoinInner(benchmark::State& state) {
    InitLogicalValues();
    long s = 1;
    ValueRef left = joinTable(s);
    ValueRef right = joinTable(s);
    auto* l = static_cast<TableValue*>(left.get());
    auto* r = static_cast<TableValue*>(right.get());
    const bool buildIndex = state.range(0) != 0;
    int rows = 0;
    for (auto _ : state) {
        if (buildIndex) {
            state.PauseTiming();
            r->dropIndex(0);
            state.ResumeTiming();
        }
        ValueRef joined(l->make_join(1, r, 1, kInnerJoin, nullptr, false));
        rows = joined ? static_cast<TableValue*>(joined.get())->numRows() : -1;
    }
    state.counters["rows"] = rows;
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_JoinInner)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
