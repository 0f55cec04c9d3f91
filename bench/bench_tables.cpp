// Speed of tables: 10^5 rows of three columns (integer, real, string)
// added one by one as collections to an empty table.
#include <benchmark/benchmark.h>

#include "arrays/collectionvalues.h"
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

}  // namespace
