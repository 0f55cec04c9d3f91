// Melting temperature and free energy of DNA oligonucleotides by the
// nearest-neighbour method, and the GC-content melting temperature of long
// sequences. A sequence is a text of the upper-case bases A, C, G, T and N
// (any base); anything else, an empty text or a null pointer gives
// kOligoError. Free-standing: nothing else in the system calls it.
#pragma once

// The result of every routine for a sequence it cannot read.
constexpr double kOligoError = -999999.9999;

// Melting temperature in degrees Celsius of `seq` by the nearest-neighbour
// method; `dnaConc` in nM, `saltConc` (monovalent cations) in mM.
double oligotm(const char* seq, double dnaConc, double saltConc);
// Melting temperature of the `len` bases from `start` of a long sequence by
// its GC content (lower-case c and g count too); kOligoError when `len` is
// below 1, `start` is negative or the text ends before them.
double long_seq_tm(const char* seq, int start, int len, double saltConc);
// long_seq_tm of the whole sequence when it is longer than `nnMaxLen`
// bases, else oligotm.
double seqtm(const char* seq, double dnaConc, double saltConc, int nnMaxLen);
// Free energy of disruption of `seq` in kcal/mol (0 for one base).
double oligodg(const char* seq);
// oligodg of the last `len` bases (the whole sequence when shorter).
double end_oligodg(const char* seq, int len);
