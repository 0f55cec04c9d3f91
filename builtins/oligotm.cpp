// Nearest-neighbour thermodynamics of short DNA sequences (the 1986
// parameters of Breslauer, Frank, Bloecker and Marky) and the GC-content
// formula for long ones.
#include "builtins/oligotm.h"

#include <cmath>
#include <cstring>

namespace {

// Per ordered pair of bases, in the order AA AC AG AT CA CC CG CT GA GC GG
// GT TA TC TG TT: enthalpy in 100 cal/mol, entropy in 0.1 cal/(K mol),
// free energy in cal/mol.
constexpr int kEnthalpy[16] = {91, 65, 78, 86, 58, 110, 119, 78, 56, 111, 110, 65, 60, 56, 58, 91};
constexpr int kEntropy[16] = {240, 173, 208, 239, 129, 266, 278, 208,
                              135, 267, 266, 173, 169, 135, 129, 240};
constexpr int kFreeEnergy[16] = {1900, 1300, 1600, 1500, 1900, 3100, 3600, 1600,
                                 1600, 3100, 3100, 1300, 900,  1600, 1900, 1900};
// The entropy of initiation, in 0.1 cal/(K mol).
constexpr int kInitiationEntropy = 108;
// The gas constant in cal/(K mol).
constexpr double kGasConstant = 1.987;

// The index of an exact base 0..3, 4 for N, -1 for anything else.
int baseIndex(char c) {
    switch (c) {
    case 'A': return 0;
    case 'C': return 1;
    case 'G': return 2;
    case 'T': return 3;
    case 'N': return 4;
    default: return -1;
    }
}

// The parameter of the pair (first, second) from `table`; a pair with N
// takes the rounded mean of the pairs it may stand for.
int pairValue(const int* table, int first, int second) {
    const int firstFrom = first == 4 ? 0 : first;
    const int firstTo = first == 4 ? 3 : first;
    const int secondFrom = second == 4 ? 0 : second;
    const int secondTo = second == 4 ? 3 : second;
    long sum = 0;
    int count = 0;
    for (int a = firstFrom; a <= firstTo; ++a)
        for (int b = secondFrom; b <= secondTo; ++b) {
            sum += table[4 * a + b];
            ++count;
        }
    return static_cast<int>(std::lround(double(sum) / count));
}

// Sums the parameters of `table` over the adjacent pairs of `seq`; false
// for an empty text or a character that is no base.
bool sumPairs(const char* seq, const int* table, long& sum) {
    sum = 0;
    if (seq == nullptr || *seq == '\0') return false;
    int previous = baseIndex(seq[0]);
    if (previous < 0) return false;
    for (const char* p = seq + 1; *p != '\0'; ++p) {
        const int current = baseIndex(*p);
        if (current < 0) return false;
        sum += pairValue(table, previous, current);
        previous = current;
    }
    return true;
}

}  // namespace

double oligotm(const char* seq, double dnaConc, double saltConc) {
    long enthalpy = 0;
    long entropy = 0;
    if (!sumPairs(seq, kEnthalpy, enthalpy) || !sumPairs(seq, kEntropy, entropy))
        return kOligoError;
    entropy += kInitiationEntropy;
    const double l = -0.1 * double(entropy) + kGasConstant * std::log(dnaConc / 4e9);
    return (-100.0 * double(enthalpy)) / l - 273.15 + 16.6 * std::log10(saltConc / 1000.0);
}

double long_seq_tm(const char* seq, int start, int len, double saltConc) {
    if (seq == nullptr || len < 1 || start < 0) return kOligoError;
    const std::size_t length = std::strlen(seq);
    if (std::size_t(start) + std::size_t(len) > length) return kOligoError;
    int gc = 0;
    for (const char* p = seq + start; p < seq + start + len; ++p)
        if (*p == 'C' || *p == 'G' || *p == 'c' || *p == 'g') ++gc;
    return 81.5 + 16.6 * std::log10(saltConc / 1000.0) + 41.0 * gc / len - 600.0 / len;
}

double seqtm(const char* seq, double dnaConc, double saltConc, int nnMaxLen) {
    if (seq == nullptr) return kOligoError;
    const std::size_t length = std::strlen(seq);
    if (length > std::size_t(nnMaxLen < 0 ? 0 : nnMaxLen))
        return long_seq_tm(seq, 0, static_cast<int>(length), saltConc);
    return oligotm(seq, dnaConc, saltConc);
}

double oligodg(const char* seq) {
    long energy = 0;
    if (!sumPairs(seq, kFreeEnergy, energy)) return kOligoError;
    return double(energy) / 1000.0;
}

double end_oligodg(const char* seq, int len) {
    if (seq == nullptr) return kOligoError;
    const std::size_t length = std::strlen(seq);
    if (len < 0) len = 0;
    const std::size_t keep = std::size_t(len) < length ? std::size_t(len) : length;
    return oligodg(seq + (length - keep));
}
