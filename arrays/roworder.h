// The row order of a sort: a stable permutation of positions computed from
// the key arrays alone, and the one move of each array by it. Every sort of
// arrays and table rows goes through here, so that no sort swaps rows.
#pragma once

#include <functional>
#include <vector>

class BaseArrayValue;
struct KeyAttr;

// The positions `first`..`first`+`count`-1 ordered by the key list `keys`
// (ended by a null array; every key holds those positions), each key with
// its own `reverse`, `number` and `icase` flags, in the order keysCompare
// gives; positions whose keys are all equal keep their order (the sort is
// stable). Integer and real keys are sorted by radix over their bits
// (nulls first ascending, last descending; a NaN after every number); the
// others by a merge sort over their own element comparison.
// O(count) per integer or real key, O(count log count) per other key.
std::vector<int> keyOrder(const KeyAttr* keys, int first, int count);

// A three-way comparison of two positions that fails by clearing `ok`.
using PositionCompare = std::function<int(int a, int b, bool& ok)>;

// Sorts `order` stably by `compare`. False, with `order` unchanged, when a
// comparison failed (no comparison is asked for after that). Stays within
// `order` whatever `compare` answers, consistent or not.
bool stableOrder(std::vector<int>& order, const PositionCompare& compare);

// The array whose rows move when `array` is sorted: the table holding it
// as a column, else the array itself.
BaseArrayValue* rowHolder(BaseArrayValue* array);

// Moves each array of `targets` once by `order` (element k becomes the old
// element order[k]): a table column moves the whole rows of its table
// (rowHolder); a holder met again is not moved twice; one whose element
// (row) count is not the size of `order` is left as it is. Null entries
// are passed over. With `keep` below that size, only the first `keep`
// elements (rows) remain, the others deleted at once.
void moveByOrder(const std::vector<BaseArrayValue*>& targets, const std::vector<int>& order,
                 int keep = -1);
