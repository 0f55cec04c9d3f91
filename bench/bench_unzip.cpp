// Compressed input through checkUnzip: 64 MiB of generated CSV, compressed
// beforehand with zlib (gzip form) and with the compress program (LZW),
// decompressed into the copy a reader would read. MB/s of decompressed
// bytes.
#include "io/vununzip.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr long kCsvBytes = 64L << 20;

std::string folder() {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp");
}

// Writes the CSV to `path`: rows of numbers and short words.
void writeCsv(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    long written = 0;
    for (long row = 0; written < kCsvBytes; ++row) {
        written += std::fprintf(f, "%ld,%ld,%.4f,item%ld,%s\n", row, row * 7919 % 100003,
                                double(row % 977) / 13.0, row % 311, row % 3 ? "yes" : "no");
    }
    std::fclose(f);
}

// The files once per process: the gzip form (zlib) and the compress form.
const std::string& compressedFile(bool lzw) {
    static const std::string gz = [] {
        const std::string csv = folder() + "/bench_unzip.csv", out = csv + ".gz";
        writeCsv(csv);
        gzFile g = gzopen(out.c_str(), "wb6");
        FILE* in = std::fopen(csv.c_str(), "rb");
        char buf[65536];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, in)) > 0;) gzwrite(g, buf, unsigned(n));
        std::fclose(in);
        gzclose(g);
        const std::string command = "compress -b16 -c '" + csv + "' > '" + csv + ".Z'";
        if (std::system(command.c_str()) != 0) std::fprintf(stderr, "compress failed\n");
        return out;
    }();
    static const std::string z = folder() + "/bench_unzip.csv.Z";
    return lzw ? z : gz;
}

void runUnzip(benchmark::State& state, bool lzw) {
    const std::string& path = compressedFile(lzw);
    if (::chdir(folder().c_str()) != 0) state.SkipWithError("no working folder");
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        const int got = checkUnzip(path.c_str(), fd);
        if (got < 0) {
            state.SkipWithError("decompression failed");
            break;
        }
        ::close(got);
    }
    state.SetBytesProcessed(state.iterations() * kCsvBytes);
}

void BM_Gunzip(benchmark::State& state) { runUnzip(state, false); }
void BM_Uncompress(benchmark::State& state) { runUnzip(state, true); }

BENCHMARK(BM_Gunzip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Uncompress)->Unit(benchmark::kMillisecond);

}  // namespace
