// Melting temperatures and free energies of DNA oligonucleotides.
#include "builtins/oligotm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

TEST(Oligodg, PairFreeEnergies) {
    struct Case {
        const char* seq;
        double kcal;
    };
    // Each neighbouring pair adds its own energy, so n bases have n - 1 terms: AAA is two AA
    // pairs, 2 * 1.9 = 3.8, and a single A has none.
    const Case cases[] = {
        {"AA", 1.9},
        {"CG", 3.6},
        {"TA", 0.9},
        {"GC", 3.1},
        {"A", 0.0},
        // One pair with N: the mean of AA, AC, AG, AT (1575, rounded 1575).
        {"AN", 1.575},
        // NN: the rounded mean of all sixteen.
        {"NN", 1.994},
        {"AAA", 3.8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seq);
        EXPECT_NEAR(oligodg(c.seq), c.kcal, 1e-12);
    }
}

// Lower case is refused here, although long_seq_tm below accepts it.
TEST(Oligodg, UnreadableSequences) {
    for (const char* seq : {"", "AXA", "aa", "A C"}) {
        SCOPED_TRACE(seq);
        EXPECT_EQ(oligodg(seq), kOligoError);
        EXPECT_EQ(oligotm(seq, 50, 50), kOligoError);
    }
    EXPECT_EQ(oligodg(nullptr), kOligoError);
    EXPECT_EQ(oligotm(nullptr, 50, 50), kOligoError);
}

TEST(Oligotm, NearestNeighbour) {
    EXPECT_NEAR(oligotm("CGCGCGCGCG", 50, 50), 60.1529, 1e-3);
    EXPECT_NEAR(oligotm("AAAAAAAAAA", 50, 50), 16.7089, 1e-3);
    // The complementary strand reads the same pairs backwards: TT = AA.
    EXPECT_DOUBLE_EQ(oligotm("TTTTTTTTTT", 50, 50), oligotm("AAAAAAAAAA", 50, 50));
    // More salt raises the temperature by 16.6 per decade.
    EXPECT_NEAR(oligotm("ACGTACGT", 50, 500) - oligotm("ACGTACGT", 50, 50), 16.6, 1e-9);
}

TEST(LongSeqTm, GcContent) {
    // 81.5 + 16.6 log10(0.05) + 41 * 2 / 4 - 600 / 4.
    const double expected = 81.5 + 16.6 * std::log10(0.05) + 41.0 * 2 / 4 - 150.0;
    EXPECT_NEAR(long_seq_tm("ACGT", 0, 4, 50), expected, 1e-12);
    EXPECT_NEAR(long_seq_tm("acgt", 0, 4, 50), expected, 1e-12);
    // The arguments after the text are start and length: 2 and 4 pick ACGT, so the leading TT must
    // not affect the result.
    EXPECT_NEAR(long_seq_tm("TTACGT", 2, 4, 50), expected, 1e-12);
    EXPECT_EQ(long_seq_tm("ACGT", 0, 0, 50), kOligoError);
    // Start 2 plus length 4 runs past the four bases. The piece must lie wholly inside the text
    // and is not cut short.
    EXPECT_EQ(long_seq_tm("ACGT", 2, 4, 50), kOligoError);
    EXPECT_EQ(long_seq_tm("ACGT", -1, 2, 50), kOligoError);
}

// The last argument is the greatest length still given to oligotm: 36 bases use it, 37 go to
// long_seq_tm.
TEST(Seqtm, SwitchesByLength) {
    const std::string bases36(36, 'A');
    const std::string bases37(37, 'A');
    EXPECT_DOUBLE_EQ(seqtm(bases36.c_str(), 50, 50, 36), oligotm(bases36.c_str(), 50, 50));
    EXPECT_DOUBLE_EQ(seqtm(bases37.c_str(), 50, 50, 36), long_seq_tm(bases37.c_str(), 0, 37, 50));
    // Shows that the two formulas differ here, so the equality above does tell which one ran.
    EXPECT_NE(seqtm(bases37.c_str(), 50, 50, 36), oligotm(bases37.c_str(), 50, 50));
}

// The count is in bases, not pairs: the last 2 of TACG are CG, 3.6. A count beyond the text takes
// all of it, one base has no pair, and 0 is an error.
TEST(EndOligodg, LastBases) {
    EXPECT_NEAR(end_oligodg("TACG", 2), 3.6, 1e-12);
    EXPECT_NEAR(end_oligodg("CG", 5), 3.6, 1e-12);
    EXPECT_NEAR(end_oligodg("TACG", 1), 0.0, 1e-12);
    EXPECT_EQ(end_oligodg("TACG", 0), kOligoError);
}

}  // namespace
