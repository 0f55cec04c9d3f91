// Direct in-place sort of a block of values, used by the sorting of plain
// integer, real and string arrays, and the key list of the multi-key sort.
#pragma once

#include "base/vunbitset.h"
#include "base/vunstring.h"

// One key of a multi-key sort: the key's array (null ends a key list) and
// its flags, passed to the array's compare.
class BaseArrayValue;
struct KeyAttr {
    BaseArrayValue* array = nullptr;
    unsigned char reverse = 0;  // descending order
    unsigned char number = 0;   // compare texts as numbers
    unsigned char unique = 0;   // the caller keeps the first of equal keys
    unsigned char icase = 0;    // compare texts without regard to case
};

// Sorts data[lo..hi] in place: the middle value (copied) is the pivot, the
// scans meet and exchange, and the smaller part is sorted by recursion, the
// larger by the loop, so the native depth stays logarithmic. `descending`
// reverses the order; `nocase` compares texts without regard to case;
// `companion`, when given, has its bits exchanged with the values.
// Integers by value, reals by `<` (a NaN stops both scans), texts by the
// first byte as a signed character and then byte by byte (a null text as
// the empty one). Texts without a companion are sorted stably instead, so
// that texts equal without regard to case keep their order.
void hsort(int* data, int lo, int hi, bool descending, bool nocase, VunBitSet* companion);
void hsort(double* data, int lo, int hi, bool descending, bool nocase, VunBitSet* companion);
void hsort(VunString* data, int lo, int hi, bool descending, bool nocase, VunBitSet* companion);

// The first non-zero compare(a, b, reverse, number, icase) over the key
// list `keys`; 0 when all keys are equal.
int keysCompare(const KeyAttr* keys, int a, int b);
// Exchanges rows a and b through the first key's array (a table column
// exchanges whole rows, which moves every key).
void keysSwap(const KeyAttr* keys, int a, int b);
// Sorts positions lo..hi (0-based, inclusive) by the key list, stably: the
// row order of the keys (keyOrder, roworder.h) moves the first key's array,
// a table column moving its whole table, once.
void MultyKeyQuickSort(const KeyAttr* keys, int lo, int hi);
