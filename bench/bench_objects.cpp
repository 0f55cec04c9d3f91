// Speed of the named-object paths of the interpreter: appending to a string
// held by a global variable (in place, amortised growth) and looking names up
// through nested folders.
#include <benchmark/benchmark.h>

#include "values/stringvalues.h"
#include "values/variablevalues.h"

namespace {

// 100 000 appends of a short string to a global that holds its string
// alone: each append changes the held string in place.
void BM_GlobalAppendAssign(benchmark::State& state) {
    ValueRef piece(new StringValue("abc"));
    for (auto _ : state) {
        ValueRef start(new StringValue(""));
        GlobalVariableValue global("s", start.get());
        start = ValueRef();
        for (int i = 0; i < 100000; ++i)
            benchmark::DoNotOptimize(global.addAssign(piece.get(), nullptr));
        benchmark::DoNotOptimize(global.getValue(nullptr)->size(0, -1));
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_GlobalAppendAssign);

}  // namespace
