// The entry point of a fuzz target in the ordinary build: runs every file
// named on the command line, and every file of every folder named there,
// through the target's LLVMFuzzerTestOneInput, in name order. With "--cuts"
// each input also runs cut at every length and with each byte flipped in
// turn (inputs up to kMaxMutated bytes). It replays the corpora as a test
// without the fuzzing engine; a fault ends the process through the
// sanitizers.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

constexpr size_t kMaxMutated = 4096;

void run(const std::vector<char>& bytes, size_t size) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), size);
}

// Every cut of `bytes`, then each byte flipped (all bits) in turn.
void runMutations(std::vector<char> bytes) {
    if (bytes.size() > kMaxMutated) return;
    for (size_t n = 0; n < bytes.size(); ++n) run(bytes, n);
    for (char& c : bytes) {
        c = static_cast<char>(~c);
        run(bytes, bytes.size());
        c = static_cast<char>(~c);
    }
}

bool runFile(const std::filesystem::path& path, bool cuts) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "can not read %s\n", path.c_str());
        return false;
    }
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    run(bytes, bytes.size());
    if (cuts) runMutations(bytes);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::filesystem::path> files;
    bool cuts = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--cuts") {
            cuts = true;
            continue;
        }
        // Absolute: the target may change the current folder.
        const std::filesystem::path named = std::filesystem::absolute(argv[i]);
        if (!std::filesystem::is_directory(named)) {
            files.push_back(named);
            continue;
        }
        for (const auto& entry : std::filesystem::directory_iterator(named))
            if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    int failed = 0;
    for (const auto& file : files)
        if (!runFile(file, cuts)) ++failed;
    std::fprintf(stderr, "replayed %zu inputs\n", files.size() - failed);
    return failed == 0 && !files.empty() ? 0 : 1;
}
