// Reading tables from text: a numeric CSV file and the same table in the
// text form (five columns, one integer and four reals from a fixed linear
// congruential generator), each read whole through the table's fromText from
// a temporary file, in rows per second; and the printf engine over a large
// real array.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "arrays/rarrayvalues.h"
#include "arrays/tablevalues.h"
#include "base/hooks.h"
#include "base/vunstring.h"
#include "io/vunprint.h"
#include "shell/interpreter.h"
#include "shell/vunio.h"
#include "shell/vunsh.h"
#include "values/stringvalues.h"
#include "values/valuemakers.h"

namespace {

// A file of `rows` rows of five fields joined by `delimiter`, with a title
// line of the names a..e; removed when the holder goes.
class TableFile {
public:
    TableFile(int rows, char delimiter) {
        char name[] = "/tmp/bench_textread_XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0) std::abort();
        path_ = name;
        std::FILE* f = fdopen(fd, "w");
        std::fprintf(f, "a%cb%cc%cd%ce\n", delimiter, delimiter, delimiter, delimiter);
        unsigned long s = 1;
        for (int i = 0; i < rows; ++i) {
            double r[4];
            for (double& x : r) {
                s = (75 * s + 74) % 65537;
                x = double(s) / 65537.0;
            }
            std::fprintf(f, "%d%c%.6f%c%.6f%c%.6f%c%.6f\n", int(s % 1000), delimiter, r[0],
                         delimiter, r[1], delimiter, r[2], delimiter, r[3]);
        }
        std::fclose(f);
    }
    ~TableFile() { ::unlink(path_.c_str()); }
    TableFile(const TableFile&) = delete;
    TableFile& operator=(const TableFile&) = delete;
    const char* path() const { return path_.c_str(); }

private:
    std::string path_;
};

// One shell for the benchmarks, with the console streams as the line
// readers and its output dropped.
Interpreter* benchInterpreter() {
    static VUNShell* shell = [] {
        InitLogicalValues();
        auto* made = new VUNShell;
        VunHooks& hooks = vunHooks();
        installConsoleHooks(hooks);
        hooks.outWrite = [](const char*, size_t) {};
        return made;
    }();
    return shell->interpreter;
}

void readTable(benchmark::State& state, char delimiter, int style, const char* delimiters) {
    const int rows = int(state.range(0));
    const TableFile file(rows, delimiter);
    Interpreter* I = benchInterpreter();
    for (auto _ : state) {
        VunIn in(file.path(), 0, false);
        ValueRef table(new TableValue());
        VunString name("");
        const bool read = table->fromText(I, in, name, delimiters, false, RWStyle(style), true);
        if (!read || static_cast<TableValue*>(table.get())->numRows() != rows)
            state.SkipWithError("the table did not read whole");
        benchmark::DoNotOptimize(table.get());
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

void BM_ReadCsvTable(benchmark::State& state) { readTable(state, ',', 7, ","); }
BENCHMARK(BM_ReadCsvTable)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_ReadTextTable(benchmark::State& state) { readTable(state, ' ', 2, " \t"); }
BENCHMARK(BM_ReadTextTable)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

constexpr int kReals = 1000000;

// "%8.3f|" repeated over every element of one array of reals from a fixed
// linear congruential sequence, as printf does with an array argument.
void BM_Printf(benchmark::State& state) {
    std::vector<double> numbers(kReals);
    unsigned seed = 12345;
    for (double& x : numbers) {
        seed = seed * 1103515245u + 12345u;
        x = static_cast<double>(seed % 2000000u) / 1000.0 - 1000.0;
    }
    ValueRef format(new StringValue("%8.3f|"));
    ValueRef reals(new RarrayValue(numbers.data(), kReals));
    Value* arguments[] = {format.get(), reals.get()};
    for (auto _ : state) {
        VunString text;
        if (!precPrintf(2, arguments, nullptr, text, 0)) state.SkipWithError("printf failed");
        benchmark::DoNotOptimize(text);
    }
    state.SetItemsProcessed(state.iterations() * kReals);
}
BENCHMARK(BM_Printf)->Unit(benchmark::kMillisecond);

}  // namespace
