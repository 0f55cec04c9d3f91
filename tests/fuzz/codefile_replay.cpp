// Replays the compiled-code fuzz target over a corpus without libFuzzer:
// every file of the folder given, each of its proper prefixes, and byte
// flips chosen by a fixed seed. A fault aborts (or the sanitizers report);
// the exit code is 0 when every input was read or refused cleanly.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

constexpr int kFlipsPerFile = 300;

void runOne(const std::string& bytes) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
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
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s corpus-folder\n", argv[0]);
        return 2;
    }
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(argv[1]))
        if (entry.is_regular_file()) files.push_back(entry.path());
    if (files.empty()) {
        std::fprintf(stderr, "no corpus in %s\n", argv[1]);
        return 2;
    }
    long inputs = 0;
    uint32_t state = 2463534242u;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::string whole((std::istreambuf_iterator<char>(in)), {});
        runOne(whole);
        ++inputs;
        for (size_t cut = 0; cut < whole.size(); ++cut, ++inputs) runOne(whole.substr(0, cut));
        for (int i = 0; i < kFlipsPerFile && !whole.empty(); ++i, ++inputs) {
            std::string flipped = whole;
            const uint32_t at = nextRandom(state) % whole.size();
            flipped[at] = static_cast<char>(flipped[at] ^ (1u << (nextRandom(state) % 8)));
            runOne(flipped);
        }
    }
    std::printf("%ld inputs from %zu files read or refused cleanly\n", inputs, files.size());
    return 0;
}
