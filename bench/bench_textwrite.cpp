// Text files read by line through a file value: 10^6 short lines.
#include "io/filevalues.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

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
