// Speed of the script side of clustering: Distance(full, x) through its
// handler over 2 000 rows, as an array of 10-real arrays (argument 0) and as
// a table of two real columns and a string column (argument 1).
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "arrays/collectionvalues.h"
#include "arrays/rarrayvalues.h"
#include "arrays/sarrayvalues.h"
#include "arrays/tablevalues.h"
#include "bench/shellhooks.h"
#include "builtins/distancebuiltins.h"
#include "shell/interpreter.h"
#include "shell/vunsh.h"
#include "values/logvalues.h"
#include "values/wordvalues.h"

namespace {

constexpr int kRows = 2000;
constexpr int kReals = 10;

std::vector<double> randomReals(std::mt19937_64& gen, int n) {
    std::uniform_real_distribution<double> real(-10.0, 10.0);
    std::vector<double> v(static_cast<size_t>(n));
    for (double& x : v) x = real(gen);
    return v;
}

// An array of kRows real arrays of kReals each.
ValueRef realRows(std::mt19937_64& gen) {
    ValueRef rows(new ArrayValue(VTRarray));
    for (int i = 0; i < kRows; ++i) {
        const std::vector<double> v = randomReals(gen, kReals);
        ValueRef row(new RarrayValue(v.data(), kReals));
        rows->Insert(row.get(), "", -1, false);
    }
    return rows;
}

// A table of kRows rows: two real columns and a column of short words.
ValueRef mixedTable(std::mt19937_64& gen) {
    ValueRef table(new TableValue());
    auto* t = static_cast<TableValue*>(table.get());
    for (const char* name : {"x", "y"}) {
        const std::vector<double> v = randomReals(gen, kRows);
        ValueRef column(new RarrayValue(v.data(), kRows));
        t->addColumn(static_cast<BaseArrayValue*>(column.get()), name, -1);
    }
    std::vector<VunString> words;
    std::uniform_int_distribution<int> letter('a', 'e');
    for (int i = 0; i < kRows; ++i) {
        std::string w(6, 'a');
        for (char& c : w) c = char(letter(gen));
        words.emplace_back(w.c_str());
    }
    ValueRef column(new SarrayValue(words.data(), kRows));
    t->addColumn(static_cast<BaseArrayValue*>(column.get()), "s", -1);
    return table;
}

// kRows * (kRows - 1) / 2 distances, one fillDissRow per row.
void BM_DistanceFull(benchmark::State& state) {
    InitLogicalValues();
    installShellBenchHooks();
    VUNShell shell;
    Interpreter* I = shell.interpreter;
    I->makeCurrent();
    std::mt19937_64 gen(20261218);
    const bool table = state.range(0) == 1;
    ValueRef objects = table ? mixedTable(gen) : realRows(gen);
    ValueRef word(new RWordValue("full", 0));
    Value* arguments[2] = {word.get(), objects.get()};
    for (auto _ : state) {
        ValueRef distances(fDistance_full(2, arguments, I));
        benchmark::DoNotOptimize(distances.get());
    }
    state.SetLabel(table ? "table: 2 reals + string" : "10 reals");
    state.SetItemsProcessed(state.iterations() * int64_t(kRows) * (kRows - 1) / 2);
}
BENCHMARK(BM_DistanceFull)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
