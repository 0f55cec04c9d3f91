/*
 * Splits the items 0 to n - 1 into numbered groups, held in two forms that must agree:
 * subsetIndex_ gives the group of an item, or -1 for none, and split_ lists the items of each
 * group. Some builders fill both forms as they go, others set the index first and let buildGroups
 * derive the lists; isCorrect tests that the two agree. To compare two splits, mismatchMatrix
 * scores each pair of groups and the align functions return the pairing with the least total as a
 * Mapping. Script values number items and groups from 1, so makeSetSplit shifts them down.
 */
#include "sets/setsplit.h"

#include "arrays/collectionvalues.h"
#include "arrays/iarrayvalues.h"
#include "base/debug_env.h"
#include "base/memlimits.h"
#include "base/ustream.h"
#include "values/values.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <limits>
#include <vector>

// ---- Construction -------------------------------------------------------------

SetSplit::SetSplit(int n) {
    VUN_CHECK_TEXT(n >= 0, "size >= 0");
    // An empty set gets no group at all, rather than one empty group.
    if (n == 0) return;
    subsetIndex_ = NumVector<int>(n, 0);
    split_.append(NumVector<int>::arProgression(0, n, 1));
}

// Takes one group number, 0 or more, per item. A skipped number leaves an empty group: {0, 2}
// gives the groups {0}, {} and {1}.
SetSplit::SetSplit(const NumVector<int>& groupOf) : subsetIndex_(groupOf) {
    buildGroups(false);
    VUN_CHECK(isCorrect());
}

// Derives split_ from a finished subsetIndex_. It only appends, so split_ must be empty
// beforehand; the items of each group come out in ascending order.
void SetSplit::buildGroups(bool allowNone) {
    const int n = subsetIndex_.size();
    for (int i = 0; i < n; ++i) {
        const int g = subsetIndex_[i];
        if (g == -1 && allowNone) continue;
        if (g >= split_.size()) split_.resizeDataSafe(g + 1, NumVector<int>());
        split_.r(g).append(i);
    }
}

// Clear bits go to group 0 and set bits to group 1, so 0, 1, 1 gives {0} and {1, 2}. Both groups
// exist even when one bit value does not occur.
SetSplit SetSplit::binarySplit(const VunBitSet& bits) {
    const int n = bits.size();
    SetSplit res;
    res.subsetIndex_ = NumVector<int>(n);
    res.split_.append(NumVector<int>(0));
    res.split_.append(NumVector<int>(0));
    int c[2] = {0, 0};
    for (int i = 0; i < n; ++i) {
        const int g = bits[i] ? 1 : 0;
        res.subsetIndex_.q(i) = g;
        res.split_.r(g).append(i);
        ++c[g];
    }
    VUN_CHECK(c[0]==res.split_[0].size() && c[1]==res.split_[1].size());
    VUN_CHECK(res.isCorrect());
    return res;
}

// Builds from group numbers that begin at startsFrom. With validate, a number out of range or a
// group without items gives an empty split: from 1, {1, 2, 1} gives {0, 2} and {1}, while {1, 3,
// 3} is refused because its second group has no items.
SetSplit SetSplit::fromSubsetIndexArray(int n, const int* v, int startsFrom, bool validate) {
    if (n <= 0) return SetSplit();
    SetSplit res;
    res.subsetIndex_ = NumVector<int>(n);
    for (int i = 0; i < n; ++i) {
        // Computed wide, so that no group number wraps into range.
        const long wide = long(v[i]) - startsFrom;
        // n items cannot fill more than n groups, so a higher number already means a gap. Refusing
        // it here also keeps the resize below within n groups.
        if (validate && (wide < 0 || wide >= n)) return SetSplit();
        // The upper limit is one below INT_MAX so that g + 1 in the next line cannot overflow.
        const int g = int(std::clamp(wide, long(INT_MIN), long(INT_MAX) - 1));
        if (g >= res.split_.size()) res.split_.resizeDataSafe(g + 1, NumVector<int>());
        res.split_.r(g).append(i);
        res.subsetIndex_.q(i) = g;
    }
    if (validate) {
        for (const NumVector<int>& group : res.split_)
            if (group.isEmpty()) return SetSplit();
    }
    VUN_CHECK(res.isCorrect());
    return res;
}

NumVector<int> SetSplit::dealtOrder(int n, bool shuffle) {
    NumVector<int> order = NumVector<int>::arProgression(0, n, 1);
    if (shuffle) order.shuffle();
    return order;
}

// Deals the items out in turn, so group sizes differ by at most one, and k <= n leaves no group
// empty. Unshuffled, n = 5 and k = 2 give {0, 2, 4} and {1, 3}.
SetSplit SetSplit::kGroups(int n, int k, bool shuffle) {
    VUN_CHECK(k>0 && k<=n);
    const NumVector<int> order = dealtOrder(n, shuffle);
    NumVector<int> groupOf(n);
    // order is a permutation, so each entry of groupOf is written exactly once.
    for (int i = 0; i < n; ++i) groupOf.q(order[i]) = i % k;
    return SetSplit(groupOf);
}

// Cuts the order into consecutive runs of about groupSize items: unshuffled, n = 5 and size 2 give
// {0, 1}, {2, 3} and {4}.
SetSplit SetSplit::equalGroups(int n, double groupSize, bool shuffle) {
    // Written as a negation so that NaN is refused too. A size of n or more gives an empty split,
    // not one group of everything.
    if (!(groupSize > 0 && groupSize < n)) return SetSplit();
    // A divisor below 1 would skip group numbers: 0.5 would yield 1, 3, 5 and so on. With 1, each
    // item gets its own group.
    const double s = std::max(1.0, groupSize);
    const NumVector<int> order = dealtOrder(n, shuffle);
    NumVector<int> groupOf(n);
    // The half places an item at the middle of its slot, which spreads fractional sizes: with s =
    // 2.5, five items get 0, 0, 1, 1, 1.
    for (int i = 0; i < n; ++i) groupOf.q(order[i]) = int((i + 0.5) / s);
    return SetSplit(groupOf);
}

// Splits each stratum on its own through plain(size), whose result refers to positions within the
// stratum, and maps those back to item numbers. Group g of the result joins the groups g of the
// strata. Items in no stratum keep -1.
template <class Plain>
SetSplit SetSplit::stratified(const SetSplit& strata, Plain plain) {
    SetSplit res;
    res.subsetIndex_ = NumVector<int>(strata.setSize(), -1);
    for (const NumVector<int>& stratum : strata.split_) {
        const SetSplit dealt = plain(stratum.size());
        for (int j = 0; j < stratum.size(); ++j)
            res.subsetIndex_.r(stratum[j]) = dealt.subsetIndex_[j];
    }
    // The lists are built only once the whole index is set, so their items ascend across strata;
    // true lets the items without a stratum pass.
    res.buildGroups(true);
    VUN_CHECK(res.isCorrect());
    return res;
}

// Each stratum needs at least k items, which kGroups checks. Every stratum starts dealing at group
// 0, so remainders add up there: two strata of 3 items with k = 2 give groups of 4 and 2.
SetSplit SetSplit::kStratifiedGroups(const SetSplit& strata, int k, bool shuffle) {
    return stratified(strata, [&](int n) { return kGroups(n, k, shuffle); });
}

// The size applies within a stratum, not to the result: two strata of 4 items with size 2 give two
// groups of 4.
SetSplit SetSplit::equalStratifiedGroups(const SetSplit& strata, double groupSize, bool shuffle) {
    return stratified(strata, [&](int n) { return equalGroups(n, groupSize, shuffle); });
}

// Adds one new group, numbered size(), made of items that have no group yet. An empty list or an
// item that is negative or already placed is refused.
bool SetSplit::append(const NumVector<int>& items) {
    if (items.isEmpty()) return false;
    const int g = size();
    for (int e : items) {
        // INT_MAX would need INT_MAX + 1 items.
        if (e < 0 || e == INT_MAX) return false;
        if (e < setSize()) {
            // This also catches an item repeated within the list, because its first occurrence has
            // just been given g.
            if (subsetIndex_[e] != -1) return false;
            subsetIndex_.r(e) = g;
        } else {
            // The index grows to the item number: refused when memory
            // cannot hold it, before it is filled.
            needBlock(static_cast<int64_t>(e) + 1, sizeof(int));
            // Items skipped by the growth belong to no group: appending {4} to an empty split
            // makes a set of 5 items in which 0 to 3 have -1.
            subsetIndex_.resizeDataSafe(e + 1, -1);
            subsetIndex_.r(e) = g;
        }
    }
    split_.append(items);
    VUN_CHECK(isCorrect());
    return true;
}

// ---- Checks and reading --------------------------------------------------------

bool SetSplit::isCorrect() const {
    // Checks both directions: each listed item must have its list's number in the index, and each
    // item with a number must have been met in a list. An item in two lists fails, since the index
    // holds one number.
    const int n = setSize();
    std::vector<bool> marked(size_t(n), false);
    const int* index = subsetIndex_.getData();
    for (int g = 0; g < size(); ++g) {
        for (int a : split_[g]) {
            // The range test comes first because a is then used to read the index.
            if (a < 0 || a >= n || index[a] != g) return false;
            marked[size_t(a)] = true;
        }
    }
    for (int j = 0; j < n; ++j)
        if (index[j] != -1 && !marked[size_t(j)]) return false;
    return true;
}

// Applies the rules of fromSubsetIndexArray's validation without building the groups. From 1, {2,
// 1, 2} is good and {1, 3, 3} is not.
bool SetSplit::isGoodSplit(int n, const int* v, int startsFrom) {
    if (n <= 0) return true;
    VunBitSet seen(0, 0);
    for (int i = 0; i < n; ++i) {
        const long d = long(v[i]) - startsFrom;
        if (d < 0 || d >= n) return false;
        if (d >= seen.size()) seen.resizeDataSafe(int(d) + 1, false);
        seen.refData();
        seen.qSetBit(int(d));
    }
    // seen is as long as the highest number found requires, so all its bits are set exactly when
    // no group was skipped.
    return seen.bitWeight() == seen.size();
}

SubSet SetSplit::subset(int g) const { return SubSet::fromList(split_[g], setSize()); }

// An item repeated in the list counts each time, and g = -1 counts the items that have no group.
int SetSplit::countMatchesInSubset(int g, const NumVector<int>& items) const {
    int count = 0;
    for (int e : items) {
        VUN_CHECK_TEXT(subsetIndex_.isGoodPos(e), "subsetIndex_.isGoodPos(v[i])");
        if (subsetIndex_[e] == g) ++count;
    }
    return count;
}

// Writes one group per line between braces, in group order. Items without a group do not appear.
void SetSplit::printTo(UOStream* stream, const char* separator, const char* options) const {
    stream->ok_ = stream->write("{\n");
    for (const NumVector<int>& group : split_) {
        ::printTo(group, stream, separator, options, -1);
        stream->ok_ = stream->write("\n");
    }
    stream->ok_ = stream->write("}");
}

VunString SetSplit::toString() const {
    UOStrStream out;
    printTo(&out, " ", "");
    return out.str_;
}

// ---- Comparison ------------------------------------------------------------------

UMatrix<int> mismatchMatrix(const SetSplit& s1, const SetSplit& s2) {
    VUN_CHECK(s1.setSize()==s2.setSize());
    const int kA = s1.size();
    const int kB = s2.size();
    UMatrix<int> A(kA, kB);
    // The items common to group i of s1 and group j of s2, counted in one
    // pass over the items instead of one per pair of groups.
    std::vector<int> common(size_t(kA) * size_t(kB), 0);
    const int* a = s1.groupOf().getData();
    const int* b = s2.groupOf().getData();
    // An item without a group in one of the splits adds to no common count, so it remains a
    // mismatch of the group it has in the other.
    for (int e = 0; e < s1.setSize(); ++e)
        if (a[e] >= 0 && b[e] >= 0) ++common[size_t(a[e]) * size_t(kB) + size_t(b[e])];
    for (int i = 0; i < kA; ++i) {
        const int sizeA = s1[i].size();
        for (int j = 0; j < kB; ++j) {
            // The number of items in exactly one of the two groups: for {0, 1, 2} and {1, 2, 3} it
            // is 3 + 3 - 2 * 2 = 2, the items 0 and 3.
            A.q(i, j) = sizeA + s2[j].size() - 2 * common[size_t(i) * size_t(kB) + size_t(j)];
            VUN_CHECK(A.at(i,j) >= 0);
        }
    }
    return A;
}

// Sums the cells where row i meets column perm[i], so every entry of perm must be a valid column
// of A.
int alignmentScore(const NumVector<int>& perm, const UMatrix<int>& A) {
    VUN_CHECK(A.rows()==perm.size());
    int score = 0;
    for (int i = 0; i < perm.size(); ++i) score += A.at(i, perm[i]);
    return score;
}

namespace {

// The lexicographically first permutation p of least sum of M(i, p[i]) over
// a square integer matrix: rows taken in order, each paired with the lowest
// column that still lets the remaining rows reach the optimum.
//
// A Hungarian pass gives the least sum and dual potentials u, v with
// M(i, j) >= u[i] + v[j] everywhere. A permutation has the least sum exactly
// when it pairs only over tight cells (M(i, j) = u[i] + v[j]), so the answer
// is the first perfect pairing over tight cells: row i tries its tight
// columns in ascending order, keeping the pairing perfect by an alternating
// path through the rows not yet fixed.
NumVector<int> leastAssignment(const UMatrix<int>& M) {
    const int k = M.rows();
    // A quarter of the maximum leaves headroom for the additions and subtractions made on the
    // potentials and slacks.
    constexpr long kInf = std::numeric_limits<long>::max() / 4;
    // 1-based Hungarian method with potentials; colRow[j] is the row paired
    // with column j, 0 for none.
    std::vector<long> u(size_t(k) + 1, 0), v(size_t(k) + 1, 0), minv(size_t(k) + 1);
    std::vector<int> colRow(size_t(k) + 1, 0), way(size_t(k) + 1, 0);
    std::vector<char> used(size_t(k) + 1);
    for (int i = 1; i <= k; ++i) {
        colRow[0] = i;
        int j0 = 0;
        std::fill(minv.begin(), minv.end(), kInf);
        std::fill(used.begin(), used.end(), 0);
        do {
            used[size_t(j0)] = 1;
            const int i0 = colRow[size_t(j0)];
            long delta = kInf;
            int j1 = 0;
            for (int j = 1; j <= k; ++j) {
                if (used[size_t(j)]) continue;
                // The slack of this cell under the current potentials. minv keeps the least slack
                // by which each column can be reached, and way the column from which it was
                // reached.
                const long cur = M.at(i0 - 1, j - 1) - u[size_t(i0)] - v[size_t(j)];
                if (cur < minv[size_t(j)]) {
                    minv[size_t(j)] = cur;
                    way[size_t(j)] = j0;
                }
                if (minv[size_t(j)] < delta) {
                    delta = minv[size_t(j)];
                    j1 = j;
                }
            }
            // Raising u and lowering v by the same delta keeps the pairs already in the search
            // tight, while column j1 becomes reachable at slack 0.
            for (int j = 0; j <= k; ++j) {
                if (used[size_t(j)]) {
                    u[size_t(colRow[size_t(j)])] += delta;
                    v[size_t(j)] -= delta;
                } else {
                    minv[size_t(j)] -= delta;
                }
            }
            j0 = j1;
        } while (colRow[size_t(j0)] != 0);
        // Goes back along way, moving each row one column on, until column 0 has handed over the
        // new row.
        do {
            const int j1 = way[size_t(j0)];
            colRow[size_t(j0)] = colRow[size_t(j1)];
            j0 = j1;
        } while (j0 != 0);
    }

    // The pairing found, 0-based both ways, and the tight cells.
    std::vector<int> rowOf(static_cast<size_t>(k)), colOf(static_cast<size_t>(k));
    for (int j = 1; j <= k; ++j) {
        rowOf[size_t(j - 1)] = colRow[size_t(j)] - 1;
        colOf[size_t(colRow[size_t(j)] - 1)] = j - 1;
    }
    // The arithmetic is on integers, so equality is exact. The potentials are 1-based, the matrix
    // 0-based.
    auto tight = [&](int r, int c) { return M.at(r, c) == u[size_t(r) + 1] + v[size_t(c) + 1]; };

    std::vector<char> fixedCol(size_t(k), 0);
    std::vector<int> parentRow(static_cast<size_t>(k)), queue;
    std::vector<char> seen(static_cast<size_t>(k));
    for (int i = 0; i < k; ++i) {
        for (int c = 0; c < k; ++c) {
            // Columns fixed for earlier rows are out of reach, so a later row cannot undo an
            // earlier choice.
            if (fixedCol[size_t(c)] || !tight(i, c)) continue;
            if (colOf[size_t(i)] != c) {
                // Row i takes column c from row r2; r2 must reach the column
                // that row i gives up, f, over tight cells of free columns.
                const int r2 = rowOf[size_t(c)];
                const int f = colOf[size_t(i)];
                std::fill(seen.begin(), seen.end(), 0);
                queue.assign(1, r2);
                bool found = false;
                // A breadth-first search over rows: if r can take column d, the row now holding d
                // has to move on and joins the queue.
                for (size_t q = 0; q < queue.size() && !found; ++q) {
                    const int r = queue[q];
                    for (int d = 0; d < k; ++d) {
                        if (d == c || fixedCol[size_t(d)] || seen[size_t(d)] || !tight(r, d))
                            continue;
                        seen[size_t(d)] = 1;
                        parentRow[size_t(d)] = r;
                        if (d == f) {
                            found = true;
                            break;
                        }
                        queue.push_back(rowOf[size_t(d)]);
                    }
                }
                // Without a path, taking c would leave some remaining row without a tight cell, so
                // the next column is tried. Row i's present column is tight and not fixed, so some
                // column is accepted.
                if (!found) continue;
                for (int d = f;;) {
                    const int r = parentRow[size_t(d)];
                    // The row's old column must be read before it is overwritten; it is the one
                    // that the previous row on the path takes.
                    const int next = colOf[size_t(r)];
                    colOf[size_t(r)] = d;
                    rowOf[size_t(d)] = r;
                    if (r == r2) break;
                    d = next;
                }
                colOf[size_t(i)] = c;
                rowOf[size_t(c)] = i;
            }
            fixedCol[size_t(c)] = 1;
            break;
        }
    }
    NumVector<int> perm(k);
    for (int i = 0; i < k; ++i) perm.q(i) = colOf[size_t(i)];
    return perm;
}

}  // namespace

// Equal item counts let the two indexes be walked side by side, and equal group counts make the
// mismatch matrix square.
bool SetSplit::canAlign(const SetSplit& A, const SetSplit& B) {
    return A.setSize() == B.setSize() && A.size() == B.size();
}

// The group counts may differ here, as long as they match the mapping's dimensions. Every item
// needs a group in both splits, because its group in A is looked up in the mapping.
bool SetSplit::canPrintAlignment(const SetSplit& A, const SetSplit& B, const Mapping& alignAB) {
    if (A.setSize() != B.setSize() || A.size() != alignAB.dimA() || B.size() != alignAB.dimB())
        return false;
    for (int i = 0; i < A.setSize(); ++i)
        if (A.subsetIndex_[i] < 0 || B.subsetIndex_[i] < 0) return false;
    return true;
}

// Scores every permutation of the groups, which grows as k!, so larger counts go to
// alignHungarian. matched may be null; it receives -1 when the splits cannot be aligned.
Mapping SetSplit::alignStupid(const SetSplit& A, const SetSplit& B, int* matched) {
    if (!canAlign(A, B)) {
        if (matched) *matched = -1;
        return Mapping();
    }
    if (A.size() > kEnumeratedGroups) return alignHungarian(A, B, matched);
    const UMatrix<int> M = mismatchMatrix(A, B);
    VUN_CHECK_TEXT(M.notNull(), "A.notNull()");
    VUN_CHECK_TEXT(M.isSquare(), "A.isSquare()");
    const int k = M.rows();
    if (k == 0) {
        if (matched) *matched = A.setSize();
        return Mapping();
    }
    NumVector<int> perm = NumVector<int>::arProgression(0, k, 1);
    NumVector<int> best = perm;
    int bestScore = alignmentScore(perm, M);
    while (Mapping::nextPerm(perm)) {
        const int score = alignmentScore(perm, M);
        // The strict comparison keeps the first permutation met among equal scores.
        if (score < bestScore) {
            best = perm;
            bestScore = score;
        }
    }
    // An item whose two groups are not paired is counted twice, once for its group in A and once
    // for its group in B. With 6 items and a score of 4, two items mismatch and 4 match.
    if (matched) *matched = A.setSize() - bestScore / 2;
    return Mapping(best, 0);
}

// Gives the same kind of result as alignStupid, in time polynomial in the number of groups.
Mapping SetSplit::alignHungarian(const SetSplit& A, const SetSplit& B, int* matched) {
    if (!canAlign(A, B)) {
        if (matched) *matched = -1;
        return Mapping();
    }
    const UMatrix<int> M = mismatchMatrix(A, B);
    VUN_CHECK_TEXT(M.notNull(), "A.notNull()");
    VUN_CHECK_TEXT(M.isSquare(), "A.isSquare()");
    if (M.rows() == 0) {
        if (matched) *matched = A.setSize();
        return Mapping();
    }
    const NumVector<int> best = leastAssignment(M);
    if (matched) *matched = A.setSize() - alignmentScore(best, M) / 2;
    return Mapping(best, 0);
}

// Prints one line per item with its number and its groups in A and B, and a star when the mapping
// pairs these. offset shifts only the printed numbers: with 1, item 0 in groups 0 and 2 shows 1, 1
// and 3.
VunString SetSplit::printAlignment(const SetSplit& A, const SetSplit& B, const Mapping& alignAB,
                                   int offset) {
    if (!canPrintAlignment(A, B, alignAB)) return VunString();
    VunString out("");
    // Three ints of up to 11 characters, with spaces, mark, newline and terminator, need at most
    // 39.
    char line[64];
    for (int i = 0; i < A.setSize(); ++i) {
        const int a = A.subsetIndex_[i];
        const int b = B.subsetIndex_[i];
        std::snprintf(line, sizeof line, "%4d %2d %2d %c\n", i + offset, a + offset, b + offset,
                      alignAB.AtoB(a) == b ? '*' : ' ');
        out += line;
    }
    return out;
}

// ---- From script values ---------------------------------------------------------

namespace {

// The integers of an integer array minus one; an entry that cannot be an
// item number (below 1) gives -1.
NumVector<int> itemsFromOne(IarrayValue* array) {
    const int n = array->size(0, -1);
    NumVector<int> items(n);
    for (int i = 0; i < n; ++i) {
        const int x = array->item(i);
        // The test precedes the subtraction, so the lowest int cannot overflow. A -1 makes append
        // refuse the whole group.
        items.q(i) = x >= 1 ? x - 1 : -1;
    }
    return items;
}

}  // namespace

// Accepts an array of integer arrays, each listing the items of one group, or one integer array
// holding each item's group. The lists {1, 3} and {2} give the same split as {1, 2, 1}. Only the
// list form can leave items without a group. Null or any other type gives an empty split.
SetSplit makeSetSplit(Value* v) {
    if (v == nullptr) return SetSplit();
    if (v->type() == VTArray) {
        auto* array = static_cast<ArrayValue*>(v);
        if (array->getElementType() != VTIarray) return SetSplit();
        SetSplit split;
        const int n = array->size(0, -1);
        for (int pos = 1; pos <= n; ++pos) {
            const ValueRef item = ValueRef::adopt(array->at(pos, nullptr));
            // One unusable element discards the groups gathered so far; no partial split is
            // returned.
            if (!item || item->type() != VTIarray) return SetSplit();
            if (!split.append(itemsFromOne(static_cast<IarrayValue*>(item.get()))))
                return SetSplit();
        }
        return split;
    }
    if (v->type() == VTIarray) {
        auto* array = static_cast<IarrayValue*>(v);
        const int n = array->size(0, -1);
        // The address of the first element is taken only when there is one; a count of 0 returns
        // before the pointer is read.
        return SetSplit::fromSubsetIndexArray(n, n > 0 ? &array->storage().data[0] : nullptr, 1,
                                              true);
    }
    return SetSplit();
}
