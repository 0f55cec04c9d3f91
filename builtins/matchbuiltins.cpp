// Align of two partitions, Comp of two sorted arrays and the maximum-weight
// assignment of Match(max, weights) by the Hungarian method.
#include "builtins/matchbuiltins.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "arrays/basearrayvalues.h"
#include "arrays/collectionvalues.h"
#include "arrays/iarrayvalues.h"
#include "arrays/indexvalues.h"
#include "arrays/larrayvalues.h"
#include "arrays/matrixvalues.h"
#include "base/debug_env.h"
#include "base/hooks.h"
#include "base/vunbitset.h"
#include "sets/setsplit.h"
#include "values/callframe.h"
#include "values/intvalues.h"
#include "values/valuemakers.h"
#include "values/values.h"

namespace {

// The working state of one assignment: potentials, mates and the state of
// the phase under way.
class Hungarian {
public:
    explicit Hungarian(const UMatrix<double>& w)
        : w_(w),
          n_(w.rows()),
          m_(w.cols()),
          rowMate_(n_, -1),
          colMate_(m_, -1),
          predecessor_(m_, -1),
          u_(n_, 0.0),
          v_(m_, 0.0),
          slack_(m_, 0.0),
          visited_(n_, 0) {
        for (int i = 0; i < n_; ++i) {
            double best = -std::numeric_limits<double>::infinity();
            for (int j = 0; j < m_; ++j) best = w_(i, j) > best ? w_(i, j) : best;
            u_[i] = m_ > 0 ? best : 0.0;
        }
    }

    Mapping run() {
        for (int remaining = n_; remaining > 0; --remaining) phase();
        return Mapping(rowMate_, colMate_);
    }

private:
    // Grows the tree of tight edges from the free rows until it reaches a
    // free column, moving the potentials by the least slack when it stalls;
    // ends with one more row matched.
    void phase() {
        visited_ = VunBitSet(n_, 0);
        int* pred = predecessor_.refData();
        double* slack = slack_.refData();
        for (int j = 0; j < m_; ++j) {
            pred[j] = -1;
            slack[j] = std::numeric_limits<double>::infinity();
        }
        waiting_.clear();
        // Ascending, so that the highest free row is scanned first.
        for (int i = 0; i < n_; ++i)
            if (rowMate_[i] == -1) waiting_.push_back(i);
        for (;;) {
            while (!waiting_.empty()) {
                const int i = waiting_.back();
                waiting_.pop_back();
                if (scanRow(i)) return;
            }
            if (moveBySlack()) return;
        }
    }

    // Visits row `i`; true when a free column was reached and augmented.
    bool scanRow(int i) {
        visited_.qSetBit(i);
        int* pred = predecessor_.refData();
        double* slack = slack_.refData();
        for (int j = 0; j < m_; ++j) {
            if (j == rowMate_[i]) continue;
            const double s = u_[i] + v_[j] - w_(i, j);
            if (!(s < slack[j])) continue;
            slack[j] = s;
            pred[j] = i;
            if (s == 0 && reachColumn(j)) return true;
        }
        return false;
    }

    // A column whose slack became 0: a free one ends the phase, a matched
    // one sends its row to the waiting list.
    bool reachColumn(int j) {
        if (colMate_[j] == -1) {
            augmentHungarian(rowMate_, colMate_, predecessor_, j);
            return true;
        }
        waiting_.push_back(colMate_[j]);
        return false;
    }

    // Lowers the slack of the columns outside the tight set T by the least
    // of them, keeping u + v >= w; true when a free column became tight.
    bool moveBySlack() {
        const SubSet tight = selectEqualTo(slack_, 0.0);
        const VunBitSet& inT = tight.bitset();
        double* slack = slack_.refData();
        int least = -1;
        for (int j = 0; j < m_; ++j)
            if (!inT.at(j) && (least == -1 || slack[j] < slack[least])) least = j;
        // n <= m and finite weights always leave a free column outside T.
        VUN_CHECK(least != -1);
        const double delta = slack[least];
        for (int i = 0; i < n_; ++i)
            if (visited_.at(i)) u_[i] -= delta;
        for (int k = 0; k < tight.size(); ++k) v_[tight[k]] += delta;
        for (int j = 0; j < m_; ++j)
            if (!inT.at(j)) slack[j] -= delta;
        for (int j = 0; j < m_; ++j)
            if (!inT.at(j) && slack[j] == 0 && reachColumn(j)) return true;
        return false;
    }

    const UMatrix<double>& w_;
    int n_;
    int m_;
    NumVector<int> rowMate_;
    NumVector<int> colMate_;
    NumVector<int> predecessor_;
    std::vector<double> u_;
    std::vector<double> v_;
    NumVector<double> slack_;
    VunBitSet visited_;
    std::vector<int> waiting_;
};

// Hands a held new value to the caller with the count it was made with.
Value* handOverNew(ValueRef& held) {
    Value* v = held.detach();
    v->setRefCount(v->refCount() - 1);
    return v;
}

// Adds the integer array of `entries` + 1 under `name`.
void addIndexArray(CollectionValue* list, const char* name, const NumVector<int>& entries) {
    ValueRef item(new IarrayValue(entries, 1));
    list->Insert(item.get(), name, -1, false);
}

// Adds a selection of `container` by the one-bit mask `mask` under `name`.
void addSelection(CollectionValue* list, const char* name, Value* container,
                  const VunBitSet& mask) {
    ValueRef index(new LarrayValue(mask));
    ValueRef item(
        new SelectionValue(container, SelectionValue::SliceIndex, index.get(), kOrdinaryFlags));
    list->Insert(item.get(), name, -1, false);
}

// The comparison of element `i` of `a` with element `j` of `b` (0-based):
// the arrays' own, or the integer `compare` gives; false when it gives none.
bool compareElements(BaseArrayValue* a, int i, BaseArrayValue* b, int j, Value* compare,
                     Interpreter* I, int& c) {
    if (compare == nullptr) {
        c = a->compareKey(i, b, j);
        return true;
    }
    ValueRef x = ValueRef::adopt(a->at(i + 1, I));
    ValueRef y = ValueRef::adopt(b->at(j + 1, I));
    if (!x || !y) return false;
    Value* args[] = {x.get(), y.get()};
    const VunHooks& hooks = vunHooks();
    ValueRef answer = ValueRef::adopt(
        hooks.callFunction != nullptr
            ? static_cast<Value*>(hooks.callFunction(compare, 2, reinterpret_cast<void**>(args), I))
            : compare->run(2, args, I));
    if (!answer || answer->type() != VTInteger) return false;
    c = static_cast<int>(integerOperand(answer.get()));
    return true;
}

// Whether `split` puts every one of its items in a group.
bool groupsEveryItem(const SetSplit& split) {
    const NumVector<int>& groupOf = split.groupOf();
    for (int i = 0; i < groupOf.size(); ++i)
        if (groupOf[i] < 0) return false;
    return true;
}

// Whether the groups of `v`, an array of integer arrays, could put every
// item it names in a group: no item number is above the number of items
// listed. A split that cannot is refused before it is built, since its
// item index would be sized by the largest number alone (2000000000 in one
// group asks for two billion entries). Any other value passes to the
// split's own checks.
bool namesOnlyListedItems(Value* v) {
    if (v == nullptr || v->type() != VTArray) return true;
    const int n = v->size(0, -1);
    std::vector<ValueRef> groups;
    int64_t listed = 0;
    for (int pos = 1; pos <= n; ++pos) {
        groups.push_back(ValueRef::adopt(v->at(pos, nullptr)));
        if (!groups.back() || groups.back()->type() != VTIarray) return true;
        listed += groups.back()->size(0, -1);
    }
    for (const ValueRef& group : groups) {
        auto* items = static_cast<IarrayValue*>(group.get());
        for (int i = 0, size = items->size(0, -1); i < size; ++i)
            if (items->item(i) > listed) return false;
    }
    return true;
}

// Adds `v` (a new value) under `name`.
void addItem(CollectionValue* list, const char* name, Value* v) {
    ValueRef item(v);
    list->Insert(item.get(), name, -1, false);
}

bool isVariable(const Value* v) {
    return v->type() == VTLocalVariable || v->type() == VTGlobalVariable;
}

}  // namespace

void augmentHungarian(NumVector<int>& rowMate, NumVector<int>& colMate,
                      const NumVector<int>& predecessor, int column) {
    int* rows = rowMate.refData();
    int* cols = colMate.refData();
    for (int j = column; j != -1;) {
        const int i = predecessor[j];
        cols[j] = i;
        const int next = rows[i];
        rows[i] = j;
        j = next;
    }
}

SubSet selectEqualTo(const GVector<double>& values, const double& x) {
    VunBitSet bits(values.size(), 0);
    for (int k = 0; k < values.size(); ++k)
        if (values[k] == x) bits.qSetBit(k);
    return SubSet(bits);
}

Mapping matchHungarian(const UMatrix<double>& w) { return Hungarian(w).run(); }

Value* fMatch_graph(int n, Value** arguments, Interpreter* I) {
    int word = 0;
    Value* weights = nullptr;
    if (n < 2 || !gefuar(0, arguments, 2, I, "wM", &word, &weights)) return wrarer("");
    const UMatrix<double> w = static_cast<MatrixValue*>(weights)->asMatrix();
    if (w.rows() > w.cols()) return wrarer("");
    for (int i = 0; i < w.rows(); ++i)
        for (int j = 0; j < w.cols(); ++j)
            if (!std::isfinite(w(i, j))) return wrarer("");
    const Mapping mapping = matchHungarian(w);
    ValueRef list(new CollectionValue(0, nullptr));
    auto* items = static_cast<CollectionValue*>(list.get());
    addIndexArray(items, "AtoB", mapping.AtoBVector());
    addIndexArray(items, "BtoA", mapping.BtoAVector());
    return handOverNew(list);
}

Value* fAlign_splits(int n, Value** arguments, Interpreter* I) {
    Value* first = nullptr;
    Value* second = nullptr;
    if (n < 2 || !gefuar(0, arguments, 2, I, "__", &first, &second)) return wrarer("");
    if (!namesOnlyListedItems(first) || !namesOnlyListedItems(second)) return wrarer("");
    const SetSplit a = makeSetSplit(first);
    const SetSplit b = makeSetSplit(second);
    // Splits that cannot be paired group by group are refused here, before
    // the pairing and the listing, which require them.
    if (a.isEmptySplit() || b.isEmptySplit() || !SetSplit::canAlign(a, b) || !groupsEveryItem(a) ||
        !groupsEveryItem(b))
        return wrarer("");
    int matched = 0;
    const Mapping mapping = SetSplit::alignStupid(a, b, &matched);
    const VunString nice = SetSplit::printAlignment(a, b, mapping, 1);
    if (mapping.isNull() || nice.isNull()) return wrarer("");
    ValueRef list(new CollectionValue(0, nullptr));
    auto* items = static_cast<CollectionValue*>(list.get());
    addIndexArray(items, "AtoB", mapping.AtoBVector());
    addIndexArray(items, "BtoA", mapping.BtoAVector());
    addItem(items, "matched", makeIntValue(matched));
    addItem(items, "nice", makeStringValue(nice));
    return handOverNew(list);
}

Value* fComp(int n, Value** arguments, Interpreter* I) {
    Value* valueA = nullptr;
    Value* valueB = nullptr;
    Value* compare = nullptr;
    if (n < 2 || n > 3) return wrarer("");
    // Variables as passed, noted before the extraction, which may replace a
    // view in the argument array by what it selects.
    Value* variableA = isVariable(arguments[0]) ? arguments[0] : nullptr;
    Value* variableB = isVariable(arguments[1]) ? arguments[1] : nullptr;
    if (!gefuar(0, arguments, 2, I, "NN", &valueA, &valueB)) return wrarer("");
    if (n == 3 && arguments[2]->type() != VTUnknown && !gefuar(2, arguments, 3, I, "f", &compare))
        return wrarer("");
    auto* a = static_cast<BaseArrayValue*>(valueA);
    auto* b = static_cast<BaseArrayValue*>(valueB);
    const int na = a->size(0, -1);
    const int nb = b->size(0, -1);
    VunBitSet inA(na, 0);
    VunBitSet inB(nb, 0);
    for (int i = 0, j = 0; i < na && j < nb;) {
        int c = 0;
        if (!compareElements(a, i, b, j, compare, I, c)) return nullptr;
        if (c == 0) {
            inA.qSetBit(i++);
            inB.qSetBit(j++);
        } else if (c < 0) {
            ++i;
        } else {
            ++j;
        }
    }
    Value* containerA = variableA != nullptr ? variableA : valueA;
    Value* containerB = variableA != nullptr && variableB != nullptr ? variableB : valueB;
    VunBitSet outA(inA);
    outA.invert();
    VunBitSet outB(inB);
    outB.invert();
    ValueRef list(new CollectionValue(0, nullptr));
    auto* items = static_cast<CollectionValue*>(list.get());
    addSelection(items, "AB", containerA, inA);
    addSelection(items, "BA", containerB, inB);
    addSelection(items, "A", containerA, outA);
    addSelection(items, "B", containerB, outB);
    return handOverNew(list);
}
