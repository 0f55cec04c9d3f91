// Speed of the typed arrays: sorting 10^6 seeded reals by the direct block
// path and, with one null element, by the general path; adding two integer
// arrays of 10^6 elements in place (the left operand unheld); multiplying
// and dividing two real arrays of 10^6 elements whose left operand is held
// (a new array each time); products of two real arrays of 10^7 elements,
// whose 80 MB result blocks are reused, or mapped anew each time; a real
// array of 10^6 elements plus an integer.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "arrays/iarrayvalues.h"
#include "arrays/rarrayvalues.h"
#include "base/blockcache.h"
#include "values/intvalues.h"
#include "values/valuemakers.h"

namespace {

constexpr int kSize = 1000000;

std::vector<double> seededReals() {
    std::vector<double> values(kSize);
    std::mt19937_64 gen(42);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    for (double& v : values) v = uniform(gen);
    return values;
}

// Arg 0: no null (the direct path); arg 1: one null (the general path).
void BM_SortReals(benchmark::State& state) {
    InitLogicalValues();
    const std::vector<double> values = seededReals();
    const bool withNull = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        ValueRef array(new RarrayValue(values.data(), kSize));
        auto* reals = static_cast<RarrayValue*>(array.get());
        if (withNull) reals->setNull(kSize / 2);
        state.ResumeTiming();
        reals->Sort(0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(reals->item(0));
    }
    state.SetItemsProcessed(state.iterations() * kSize);
}
BENCHMARK(BM_SortReals)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_AddInPlace(benchmark::State& state) {
    InitLogicalValues();
    std::vector<int> values(kSize);
    for (int i = 0; i < kSize; ++i) values[i] = i;
    auto* left = new IarrayValue(values.data(), kSize);
    ValueRef right(new IarrayValue(values.data(), kSize));
    for (auto _ : state) {
        // Nobody holds the left operand: the sum is made in place.
        Value* sum = left->add(right.get());
        benchmark::DoNotOptimize(sum);
    }
    delete left;
    state.SetItemsProcessed(state.iterations() * kSize);
}
BENCHMARK(BM_AddInPlace)->Unit(benchmark::kMicrosecond);

// Arg 0: multiplication; arg 1: division. The left operand is held, as a
// variable's value is, so each product or quotient is a new array.
void BM_RealArraysShared(benchmark::State& state) {
    InitLogicalValues();
    const std::vector<double> values = seededReals();
    std::vector<double> divisors(values);
    for (double& d : divisors) d += 1.0;
    ValueRef left(new RarrayValue(values.data(), kSize));
    // A second holder, as the variable's: a count of one would let the
    // product work in place on the left operand.
    ValueRef variable = left;
    ValueRef right(new RarrayValue(divisors.data(), kSize));
    const bool divide = state.range(0) != 0;
    for (auto _ : state) {
        ValueRef result(divide ? left->div(right.get()) : left->mul(right.get()));
        benchmark::DoNotOptimize(result.get());
    }
    state.SetItemsProcessed(state.iterations() * kSize);
}
BENCHMARK(BM_RealArraysShared)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Arg 0: each product's block is the one the last product freed; arg 1: the
// kept blocks are freed first, so each block is mapped and cleared anew.
void BM_BigRealProducts(benchmark::State& state) {
    constexpr int kBig = 10 * kSize;
    std::vector<double> values(kBig, 1.25);
    ValueRef left(new RarrayValue(values.data(), kBig));
    ValueRef variable = left;
    ValueRef right(new RarrayValue(values.data(), kBig));
    const bool fresh = state.range(0) != 0;
    ValueRef result;
    for (auto _ : state) {
        result = ValueRef();
        if (fresh) dropCachedBlocks();
        result = ValueRef(left->mul(right.get()));
        benchmark::DoNotOptimize(result.get());
    }
    state.SetItemsProcessed(state.iterations() * kBig);
}
BENCHMARK(BM_BigRealProducts)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_RealArrayPlusInteger(benchmark::State& state) {
    const std::vector<double> values = seededReals();
    ValueRef left(new RarrayValue(values.data(), kSize));
    ValueRef variable = left;
    ValueRef one(new IntValue(1));
    for (auto _ : state) {
        ValueRef result(left->add(one.get()));
        benchmark::DoNotOptimize(result.get());
    }
    state.SetItemsProcessed(state.iterations() * kSize);
}
BENCHMARK(BM_RealArrayPlusInteger)->Unit(benchmark::kMicrosecond);

}  // namespace
