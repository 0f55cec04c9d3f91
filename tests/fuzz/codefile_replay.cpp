// Replays the compiled-code fuzz target over a corpus without libFuzzer:
// every file of the folder given, each of its proper prefixes, and byte
// flips chosen by a fixed seed. A fault aborts (or the sanitizers report);
// the exit code is 0 when every input was read or refused cleanly. With
// "K N" after the folder it runs only the inputs whose number is K modulo
// N, so N processes share the replay.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

constexpr int kFlipsPerFile = 300;

// The share of the inputs this process runs: number % count == index.
struct Shard {
    long index = 0;
    long count = 1;
};

void runOne(const std::string& bytes, long number, const Shard& shard, long& ran) {
    if (number % shard.count != shard.index) return;
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    ++ran;
}

// A small fixed-seed generator, so a failing flip can be found again.
uint32_t nextRandom(uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

}  // namespace

int main(int argc, char** argv) {
    Shard shard;
    if (argc == 4) {
        shard.index = std::atol(argv[2]);
        shard.count = std::atol(argv[3]);
    }
    if ((argc != 2 && argc != 4) || shard.count < 1 || shard.index < 0 ||
        shard.index >= shard.count) {
        std::fprintf(stderr, "usage: %s corpus-folder [index count]\n", argv[0]);
        return 2;
    }
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(argv[1]))
        if (entry.is_regular_file()) files.push_back(entry.path());
    if (files.empty()) {
        std::fprintf(stderr, "no corpus in %s\n", argv[1]);
        return 2;
    }
    // The files in name order, so that a shard's inputs do not depend on
    // the order the folder lists them in.
    std::sort(files.begin(), files.end());
    long inputs = 0;
    long ran = 0;
    uint32_t state = 2463534242u;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::string whole((std::istreambuf_iterator<char>(in)), {});
        runOne(whole, inputs++, shard, ran);
        for (size_t cut = 0; cut < whole.size(); ++cut)
            runOne(whole.substr(0, cut), inputs++, shard, ran);
        for (int i = 0; i < kFlipsPerFile && !whole.empty(); ++i) {
            // The flips are drawn for every input, run or not, so each
            // number names the same input in every shard.
            std::string flipped = whole;
            const uint32_t at = nextRandom(state) % whole.size();
            flipped[at] = static_cast<char>(flipped[at] ^ (1u << (nextRandom(state) % 8)));
            runOne(flipped, inputs++, shard, ran);
        }
    }
    std::printf("%ld of %ld inputs from %zu files read or refused cleanly\n", ran, inputs,
                files.size());
    return 0;
}
