// Speed of collections and selections: 10^5 named appends to a collection
// followed by 10^5 reads by name; 10^6 unnamed 64-bit integers appended to
// an array and the array freed (a query table's 64-bit column is built so,
// one item per cell); and the selection `x > k` over an integer
// array of 10^6 elements, resolved into the selected elements.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "arrays/collectionvalues.h"
#include "arrays/iarrayvalues.h"
#include "arrays/indexvalues.h"
#include "values/intvalues.h"
#include "values/valuemakers.h"

namespace {

constexpr int kItems = 100000;
constexpr int kElements = 1000000;

void BM_CollectionAppendNamed(benchmark::State& state) {
    InitLogicalValues();
    std::vector<std::string> names;
    names.reserve(kItems);
    for (int i = 0; i < kItems; ++i) names.push_back("item" + std::to_string(i));
    ValueRef item(makeIntValue(1));
    for (auto _ : state) {
        ValueRef c(new CollectionValue(0, nullptr));
        for (const std::string& name : names) c->Insert(item.get(), name.c_str(), -1, false);
        int found = 0;
        for (const std::string& name : names) found += c->name2index(name.c_str(), -1) > 0;
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kItems * 2);
}
BENCHMARK(BM_CollectionAppendNamed)->Unit(benchmark::kMillisecond);

void BM_ArrayAppendUnnamed(benchmark::State& state) {
    InitLogicalValues();
    for (auto _ : state) {
        ValueRef array(new ArrayValue(VTInteger));
        for (int i = 0; i < kElements; ++i) {
            ValueRef cell(new BigIntValue(long(i) << 32));
            array->Insert(cell.get(), "", -1, false);
        }
        benchmark::DoNotOptimize(array->size(0, -1));
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_ArrayAppendUnnamed)->Unit(benchmark::kMillisecond);

void BM_SelectionResolveMask(benchmark::State& state) {
    InitLogicalValues();
    std::vector<int> values(kElements);
    for (int i = 0; i < kElements; ++i)
        values[i] = static_cast<int>((static_cast<long>(i) * 7919) % 1000);
    ValueRef x(new IarrayValue(values.data(), kElements));
    ValueRef k(makeIntValue(500));
    for (auto _ : state) {
        ValueRef selection(x->gt(k.get()));
        ValueRef data(static_cast<SelectionValue*>(selection.get())->MakeCopy(nullptr));
        benchmark::DoNotOptimize(data->size(0, -1));
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_SelectionResolveMask)->Unit(benchmark::kMillisecond);

}  // namespace
