// Record-offset indexes: a 64 MiB FASTA file, a CSV file of 1,000,000 rows
// and an archive of 10,000 members, each written once to a temporary file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/vundir.h"
#include "base/vunfindex.h"
#include "base/vunzipfindex.h"

namespace {

// A file written once and removed at exit; `bytes` of it.
class BenchFile {
public:
    // Needs a name and an open descriptor from createTempFile, then writes everything in a single
    // call. A failed or short write aborts the process, so no benchmark can time an index over a
    // truncated file.
    explicit BenchFile(const std::string& bytes) {
        int fd = -1;
        name_ = VunDir::createTempFile("bench", VunString(), &fd);
        if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            std::abort();
        ::close(fd);
        size_ = static_cast<long>(bytes.size());
    }
    // The objects below are function-local statics, so the file stays until normal process exit.
    // Copying is deleted because a copy's destructor would unlink a file still in use.
    ~BenchFile() { ::unlink(name_.cs()); }
    BenchFile(const BenchFile&) = delete;
    BenchFile& operator=(const BenchFile&) = delete;

    // Each call gives a new stream positioned at offset 0, which the caller must close.
    FILE* open() const { return std::fopen(name_.cs(), "rb"); }
    long size() const { return size_; }

private:
    VunString name_;
    long size_ = 0;
};

// 64 MiB of FASTA entries: a header line and 60-column sequence lines.
std::string fastaText() {
    std::string text;
    // The loop tests the size before adding an entry, so the text can pass 64 MiB by one entry.
    // The longest has 59 lines of 61 bytes, 3599 plus its header, which fits in the spare 4096.
    text.reserve((64 << 20) + 4096);
    const std::string line(60, 'A');
    for (int entry = 0; text.size() < (64u << 20); ++entry) {
        text += ">seq" + std::to_string(entry) + " a generated entry\n";
        // Entry lengths cycle from 20 to 59 lines: entry 39 has 59 and entry 40 is back to 20.
        for (int i = 0; i < 20 + entry % 40; ++i) text += line + "\n";
    }
    return text;
}

constexpr int kCsvRows = 1000000;

// Five numeric columns; every seventh row quotes one field holding a comma.
std::string csvText() {
    std::string text = "a,b,c,d,e\n";
    // 40 bytes a row is an upper bound: a quoted row with three six-digit numbers takes 32, so the
    // text never reallocates.
    text.reserve(40 * kCsvRows);
    for (int row = 0; row < kCsvRows; ++row) {
        const std::string n = std::to_string(row);
        // Row 7 becomes 7,"1,5",7,2.25,7, still five fields, as the quoted comma is no separator.
        if (row % 7 == 0) {
            text += n + ",\"1,5\"," + n + ",2.25," + n + "\n";
        } else {
            text += n + ",1.5," + n + ",2.25," + n + "\n";
        }
    }
    return text;
}

// Appends the low byte first, as ZIP requires: 0x1234 becomes 34 12. Bits above the sixteenth are
// dropped.
void put16(std::string& s, unsigned v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& s, unsigned v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

constexpr int kMembers = 10000;

// An archive of stored members of 16 bytes each, with its directory.
std::string zipBytes() {
    std::string data, directory;
    const std::string contents(16, 'z');
    for (int i = 0; i < kMembers; ++i) {
        const std::string name = "member" + std::to_string(i) + ".txt";
        // Must be read before the local header is appended, since the directory entry points at
        // that header. The first member takes 30 + 11 + 16 bytes, so the second has offset 57.
        const unsigned offset = data.size();
        data += std::string("PK\3\4", 4);
        for (unsigned v : {10u, 0u, 0u, 0u, 0u}) put16(data, v);
        // Stored members are not compressed, so the compressed and uncompressed sizes are both 16,
        // the length of the contents.
        for (unsigned v : {0u, 16u, 16u}) put32(data, v);
        put16(data, name.size());
        put16(data, 0);
        data += name + contents;
        directory += std::string("PK\1\2", 4);
        for (unsigned v : {20u, 10u, 0u, 0u, 0u, 0u}) put16(directory, v);
        for (unsigned v : {0u, 16u, 16u}) put32(directory, v);
        for (unsigned v : {static_cast<unsigned>(name.size()), 0u, 0u, 0u, 0u}) put16(directory, v);
        put32(directory, 0);
        put32(directory, offset);
        directory += name;
    }
    std::string end("PK\5\6", 4);
    // The entry count appears twice, for this disk and for the whole archive; 10000 fits the
    // 16-bit fields.
    for (unsigned v : {0u, 0u, static_cast<unsigned>(kMembers), static_cast<unsigned>(kMembers)})
        put16(end, v);
    put32(end, directory.size());
    // The directory directly follows the member data, so its offset equals the data size.
    put32(end, data.size());
    put16(end, 0);
    return data + directory + end;
}

void BM_FastaIndex(benchmark::State& state) {
    // Static, so the file is generated once even though the library may call this function several
    // times to settle the iteration count.
    static const BenchFile file(fastaText());
    for (auto _ : state) {
        FILE* f = file.open();
        VunFindex index;
        if (!index.buildIndex(FormatFasta, f, nullptr, -1)) state.SkipWithError("index failed");
        benchmark::DoNotOptimize(index.recordCount());
        std::fclose(f);
    }
    state.SetBytesProcessed(state.iterations() * file.size());
}
BENCHMARK(BM_FastaIndex)->Unit(benchmark::kMillisecond);

void BM_CsvIndex(benchmark::State& state) {
    static const BenchFile file(csvText());
    for (auto _ : state) {
        FILE* f = file.open();
        VunFindex index;
        if (!index.buildIndex(FormatCsvWithHeader, f, nullptr, -1))
            state.SkipWithError("index failed");
        benchmark::DoNotOptimize(index.recordCount());
        std::fclose(f);
    }
    state.SetItemsProcessed(state.iterations() * kCsvRows);
}
BENCHMARK(BM_CsvIndex)->Unit(benchmark::kMillisecond);

void BM_ZipIndex(benchmark::State& state) {
    static const BenchFile file(zipBytes());
    for (auto _ : state) {
        FILE* f = file.open();
        VunZipFindex index;
        // The count is checked too, so an index that stopped early is reported instead of timed.
        if (!index.makeIndex(f, nullptr) || index.names.size() != kMembers)
            state.SkipWithError("index failed");
        std::fclose(f);
    }
    state.SetItemsProcessed(state.iterations() * kMembers);
}
BENCHMARK(BM_ZipIndex)->Unit(benchmark::kMillisecond);

}  // namespace
