// Writing tables as text: a numeric table (one integer column and four real
// columns from a fixed linear congruential generator) written whole to a
// temporary file in the CSV form, the column form and as spreadsheet bytes,
// in rows per second. A spreadsheet holds at most 65536 rows.
// Also text files read by line through a file value: 10^6 short lines.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "arrays/iarrayvalues.h"
#include "arrays/rarrayvalues.h"
#include "arrays/tablevalues.h"
#include "base/hooks.h"
#include "base/vunstring.h"
#include "io/filevalues.h"
#include "shell/interpreter.h"
#include "shell/vunio.h"
#include "shell/vunsh.h"
#include "values/valuemakers.h"

namespace {

// One shell for the benchmarks (its class formats), its output dropped.
void benchShell() {
    static VUNShell* shell = [] {
        InitLogicalValues();
        auto* made = new VUNShell;
        VunHooks& hooks = vunHooks();
        installConsoleHooks(hooks);
        hooks.outWrite = [](const char*, size_t) {};
        return made;
    }();
    (void)shell;
}

// The table a..e of `rows` rows.
ValueRef numericTable(int rows) {
    std::vector<int> a(static_cast<size_t>(rows));
    std::vector<std::vector<double>> reals(4, std::vector<double>(static_cast<size_t>(rows)));
    unsigned long s = 1;
    for (int i = 0; i < rows; ++i) {
        for (auto& column : reals) {
            s = (75 * s + 74) % 65537;
            column[size_t(i)] = double(s) / 65537.0;
        }
        a[size_t(i)] = int(s % 1000);
    }
    ValueRef table(new TableValue());
    auto* t = static_cast<TableValue*>(table.get());
    ValueRef ints(new IarrayValue(a.data(), rows));
    t->addColumn(static_cast<BaseArrayValue*>(ints.get()), "a", -1);
    const char* names[] = {"b", "c", "d", "e"};
    for (int k = 0; k < 4; ++k) {
        ValueRef column(new RarrayValue(reals[size_t(k)].data(), rows));
        t->addColumn(static_cast<BaseArrayValue*>(column.get()), names[k], -1);
    }
    return table;
}

// A temporary file name, removed when the holder goes.
class TempPath {
public:
    TempPath() {
        char name[] = "/tmp/bench_textwrite_XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0) std::abort();
        ::close(fd);
        path_ = name;
    }
    ~TempPath() { ::unlink(path_.c_str()); }
    TempPath(const TempPath&) = delete;
    TempPath& operator=(const TempPath&) = delete;
    const char* path() const { return path_.c_str(); }

private:
    std::string path_;
};

void writeTable(benchmark::State& state, int style) {
    benchShell();
    const int rows = int(state.range(0));
    ValueRef table = numericTable(rows);
    const TempPath file;
    for (auto _ : state) {
        VunOut out(file.path(), 1);
        if (!table->write(out, "t", "", "", true, RWStyle(style)))
            state.SkipWithError("the table was not written");
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

void BM_WriteCsvTable(benchmark::State& state) { writeTable(state, 7); }
BENCHMARK(BM_WriteCsvTable)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_WriteColumnForm(benchmark::State& state) { writeTable(state, 3); }
BENCHMARK(BM_WriteColumnForm)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_WriteXls(benchmark::State& state) { writeTable(state, 8); }
// A sheet holds at most 65536 rows.
BENCHMARK(BM_WriteXls)->Arg(65000)->Unit(benchmark::kMillisecond);

constexpr int kLines = 1000000;

// A temporary file of `kLines` numbered lines; removed at the end.
class LineFile {
public:
    LineFile() {
        char name[] = "/tmp/vun_bench_lines_XXXXXX";
        const int fd = mkstemp(name);
        path_ = name;
        std::string text;
        text.reserve(size_t(kLines) * 12);
        for (int i = 0; i < kLines; ++i) text += std::to_string(i) + ",x,y\n";
        const ssize_t written = ::write(fd, text.data(), text.size());
        static_cast<void>(written);
        ::close(fd);
    }
    ~LineFile() { std::remove(path_.c_str()); }
    const char* path() const { return path_.c_str(); }

private:
    std::string path_;
};

void BM_ReadLines(benchmark::State& state) {
    LineFile file;
    const VunString newline("\n");
    for (auto _ : state) {
        FileValue value(::open(file.path(), O_RDONLY | O_CLOEXEC));
        int64_t lines = 0;
        for (;;) {
            VunString line("");
            if (value.Read(newline, line) < 0) break;
            ++lines;
        }
        value.Close();
        if (lines != kLines) state.SkipWithError("line count");
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kLines));
}
BENCHMARK(BM_ReadLines)->Unit(benchmark::kMillisecond);

}  // namespace
