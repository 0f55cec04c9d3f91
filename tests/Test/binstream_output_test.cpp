// What the binary stream and compression tests of the suite print to
// standard output, line by line, and that the chunked-memory test leaves no
// file behind.
#include "Test/unittests.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "base/misc.h"
#include "base/ustream.h"

namespace {

// Runs `test` with standard output captured; the lines it printed. The
// process generator announces its seed at its first draw: that draw is made
// here, before the capture.
std::vector<std::string> capturedLines(bool (*test)(), bool* passed) {
    (void)dbrnnu_(0.0, 1.0);
    std::fflush(stdout);
    std::fflush(Ucout.file_);
    testing::internal::CaptureStdout();
    *passed = test();
    std::fflush(Ucout.file_);
    std::istringstream text(testing::internal::GetCapturedStdout());
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
}

std::string numbersFromTo(int first, int last, int step) {
    std::string s = "(";
    for (int k = first; k <= last; k += step) s += std::to_string(k) + " ";
    return s + ")";
}

// Stands for a line of that many binary digits.
const std::string kBits250 = "<250 bits>";
const std::string kBits25 = "<25 bits>";

// Each line printed, in order.
std::vector<std::string> binaryLines() {
    std::vector<std::string> lines = {
        "8",
        "50517",
        "67305985",
        "8",
        "50517",
        "67305985",
        "201851904",
        "65",
        "410",
        "-500",
        "655500",
        "-1073741824",
        "0",
        "11",
        "",
        "Hello world!",
        std::string(180, 'A'),
        "Skip. (length=1028)",
        "Skip. (length=647)",
        "Skip. (length=65540)",
        std::string(289, 'D'),
        "()",
        "()",
        "(1 1 1 1 1 1 1 1 1 1 )",
        "Skip. (length=2004)",
        "Skip. (length=804)",
        numbersFromTo(0, 117, 3),
        "",
        "",
        "0000000000",
        std::string(100, '0'),
        "Skip. (length=1254)",
        "Skip. (length=3129)",
        kBits250,
        kBits25,
    };
    for (const char* n : {"1916010754", "0", "10", "119", "120", "121", "122", "126", "127", "128",
                          "255", "256", "4000"})
        lines.push_back(n);
    return lines;
}

bool isBinaryDigits(const std::string& s, size_t n) {
    return s.size() == n && s.find_first_not_of("01") == std::string::npos;
}

TEST(BinaryStreamOutput, PrintsEachItemReadBack) {
    const std::vector<std::string> expected = binaryLines();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        bool passed = false;
        const std::vector<std::string> lines = capturedLines(TestBinaryRW, &passed);
        EXPECT_TRUE(passed);
        ASSERT_EQ(lines.size(), expected.size());
        for (size_t k = 0; k < lines.size(); ++k) {
            SCOPED_TRACE(k);
            if (expected[k] == kBits250)
                EXPECT_TRUE(isBinaryDigits(lines[k], 250)) << lines[k];
            else if (expected[k] == kBits25)
                EXPECT_TRUE(isBinaryDigits(lines[k], 25)) << lines[k];
            else
                EXPECT_EQ(lines[k], expected[k]);
        }
    }
}

// The uncompressed sizes of the compression lines, in the order printed.
std::vector<int> compressionFromCounts() {
    std::vector<int> from = {0, 12, 13, 16, 0, 200, 256, 255, 1600, 2040};
    for (int k = 0; k < 20; ++k) from.push_back(256);
    from.push_back(10000);
    for (int k = 0; k < 10; ++k) {
        from.push_back(10000);
        from.push_back(20000);
    }
    return from;
}

std::string compressionLine(int packed, int from) {
    char line[80];
    std::snprintf(line, sizeof line, "Compression: (%d from %d = %.2f%%).", packed, from,
                  from == 0 ? 0.0 : 100.0 * packed / from);
    return line;
}

TEST(CompressionOutput, PrintsSizesAndRatios) {
    bool passed = false;
    const std::vector<std::string> lines = capturedLines(TestCompression, &passed);
    EXPECT_TRUE(passed);
    const std::vector<int> from = compressionFromCounts();
    ASSERT_EQ(from.size(), 51u);
    ASSERT_EQ(lines.size(), 53u);
    EXPECT_EQ(lines[0], "Compression: (0 from 0 = 0.00%).");
    for (size_t k = 0; k < from.size(); ++k) {
        SCOPED_TRACE(k);
        int packed = -1;
        ASSERT_EQ(std::sscanf(lines[k].c_str(), "Compression: (%d from", &packed), 1) << lines[k];
        // The compressor never adds more than its method byte.
        EXPECT_GE(packed, 0);
        EXPECT_LE(packed, from[k] + 1);
        EXPECT_EQ(lines[k], compressionLine(packed, from[k]));
    }
    // 200 equal bytes compress to the method byte, the code length and the item.
    EXPECT_EQ(lines[5], "Compression: (3 from 200 = 1.50%).");
    int packed = -1;
    ASSERT_EQ(std::sscanf(lines[51].c_str(), "CompressedVector: (%d from", &packed), 1)
        << lines[51];
    EXPECT_EQ(lines[51], "CompressedVector: (" + std::to_string(packed) + " from 255).");
    EXPECT_EQ(lines[52], "CompressedVector: (3 from 200).");
}

// Nothing remains in TMPDIR after the spill buffer's files are deleted.
TEST(ChunkyMemorySuite, PassesTwiceAndLeavesNoFile) {
    const char* tmp = std::getenv("TMPDIR");
    ASSERT_NE(tmp, nullptr);
    const std::filesystem::path dir(tmp);
    auto entries = [&dir] {
        return std::distance(std::filesystem::directory_iterator(dir),
                             std::filesystem::directory_iterator());
    };
    const auto before = entries();
    EXPECT_TRUE(TestChunkyMemory());
    EXPECT_TRUE(TestChunkyMemory());
    EXPECT_EQ(entries(), before);
}

}  // namespace
