// The general element-wise operations of the array base: arithmetic through
// the operator functions, in-place arithmetic, comparison with another
// array or with one value (a selection of the elements that compare so),
// and membership of arrays.
#include "arrays/basearrayvalues.h"

#include <utility>
#include <vector>

#include "arrays/arrayhelpers.h"
#include "arrays/iarrayvalues.h"
#include "arrays/indexvalues.h"
#include "arrays/larrayvalues.h"
#include "arrays/rarrayvalues.h"
#include "arrays/tablevalues.h"
#include "base/vunmessages.h"
#include "values/intvalues.h"
#include "values/optable.h"
#include "values/realvalues.h"
#include "values/stringvalues.h"
#include "values/valuemakers.h"
#include "values/valueoperators.h"

namespace {

// The operator function that compares with `op` (an OpType number).
ElementOp comparisonFunction(int op) {
    switch (op) {
    case OpEq: return ::eq;
    case OpLs: return ::ls;
    case OpGt: return ::gt;
    case OpLse: return ::lse;
    case OpGte: return ::gte;
    case OpNeq: return ::neq;
    default: return ::match;
    }
}

// Whether a `compareKey` answer satisfies the comparison `op`.
bool keySelects(int op, int c) {
    switch (op) {
    case OpEq: return c == 0;
    case OpLs: return c < 0;
    case OpGt: return c > 0;
    case OpLse: return c <= 0;
    case OpGte: return c >= 0;
    default: return false;
    }
}

// Sets in `mask` the elements of `array` whose `compareKey` with `key`
// satisfies `op`. Integer and real arrays against a number loop over their
// storage with compareKey's own answers (integers exactly, a real on either
// side as reals, an unordered pair as equal); a null element's answer does
// not matter, the caller clears nulls after.
void selectByKey(BaseArrayValue* array, Value* key, int op, VunBitSet& mask) {
    const int n = array->size(0, -1);
    const VType kind = key->type();
    const bool number = kind == VTInteger || kind == VTReal;
    auto select = [&](const auto* values, auto k) {
        for (int p = 0; p < n; ++p) {
            if (keySelects(op, threeWay(static_cast<decltype(k)>(values[p]), k))) mask.qSetBit(p);
        }
    };
    const double real = kind == VTReal ? static_cast<RealValue*>(key)->value() : 0.0;
    if (number && array->type() == VTIarray) {
        const int* values = static_cast<IarrayValue*>(array)->storage().data;
        if (kind == VTInteger) {
            select(values, integerOperand(key));
        } else {
            select(values, real);
        }
    } else if (number && array->type() == VTRarray) {
        const double* values = static_cast<RarrayValue*>(array)->storage().data;
        select(values, kind == VTInteger ? static_cast<double>(integerOperand(key)) : real);
    } else {
        for (int p = 0; p < n; ++p) {
            if (keySelects(op, array->compareKey(p, key))) mask.qSetBit(p);
        }
    }
}

// The operand of position `p` (1-based): element p of an array `other`,
// else `other` itself.
ValueRef operandAt(Value* other, bool byElement, int p) {
    return byElement ? ValueRef::adopt(other->at(p, nullptr)) : ValueRef(other);
}

// How deep element-wise arithmetic is in collections held by collections:
// each level is a native call, so past kMaxOperationNesting the operation
// is refused (once, at the deepest level) rather than let overflow the
// stack.
constexpr int kMaxOperationNesting = 1000;
thread_local int operationNesting = 0;

// The walk of make_op and make_inplace_op: f(element p, operand p) for p =
// 1.. while both have one, each answer handed to `keep(p, answer)`; false
// when an element operation gives no value (or the operands are nested too
// deeply: its message given).
template <class Keep>
bool walkElements(BaseArrayValue* self, Value* other, ElementOp f, Keep keep) {
    if (operationNesting >= kMaxOperationNesting) {
        vun_wrer("value nested too deeply\n");
        return false;
    }
    const NestingLevel level(operationNesting);
    const bool byElement = other->isArray();
    const int n = self->size(0, -1);
    for (int p = 1; p <= n; ++p) {
        if (byElement && other->size(0, -1) < p) break;
        ValueRef element = ValueRef::adopt(self->at(p, nullptr));
        ValueRef operand = operandAt(other, byElement, p);
        if (!element || !operand) return false;
        ValueRef value(f(element.get(), operand.get(), nullptr));
        if (!value) return false;
        keep(p, value.get());
    }
    return true;
}

}  // namespace

Value* BaseArrayValue::make_op(Value* other, ElementOp f) {
    ValueRef result(makeEmpty());
    if (!result) return nullptr;
    const bool done =
        walkElements(this, other, f, [&](int, Value* v) { result->Insert(v, "", -1, false); });
    return done ? handOver(result) : nullptr;
}

Value* BaseArrayValue::make_inplace_op(Value* other, ElementOp f) {
    sortedMark = 0;
    noteChange();
    const bool done = walkElements(this, other, f, [&](int p, Value* v) { set_at(p, v); });
    return done ? this : nullptr;
}

Value* maskSelection(Value* array, const VunBitSet& mask) {
    ValueRef index(new LarrayValue(mask));
    return new SelectionValue(array, SelectionValue::SliceIndex, index.get(), kOrdinaryFlags);
}

namespace {

// Whether an element match answered that the element matches. A string
// match answers the matched text, empty when the pattern does not occur;
// the match of an array with one value answers the selection of its
// matching elements; the other matches a logical value. An element pair
// that a match cannot compare (no answer) does not match either.
bool matchFound(Value* answer) {
    if (answer == nullptr || answer == sharedLogical(false)) return false;
    if (answer->type() == VTString) return !static_cast<StringValue*>(answer)->text().isEmpty();
    if (answer->type() == VTSelection || answer->isArray()) return answer->size(0, -1) > 0;
    return true;
}

}  // namespace

bool BaseArrayValue::allElementsCompare(Value* other, int op) {
    const ElementOp f = comparisonFunction(op);
    // A plain collection or array compared with an array by equality, an
    // order or a match answers through this same rule (CollectionValue::eq,
    // make_comp_op), so its elements are walked here instead of through f.
    // Inequality is not such a rule (it is "not equal" of the whole). A
    // match first resolves its operands, which a plain holder answers
    // itself: only then is the walk the same.
    const bool descends = op != OpNeq;
    struct Level {
        ValueRef self, other;
        int next, count;
    };
    const int n = size(0, -1);
    if (other->size(0, -1) != n) return false;
    // The levels below this one; a flat array needs none.
    Level top{ValueRef(this), ValueRef(other), 1, n};
    std::vector<Level> below;
    for (;;) {
        Level& level = below.empty() ? top : below.back();
        if (level.next > level.count) {
            if (below.empty()) return true;
            below.pop_back();
            continue;
        }
        const int p = level.next++;
        ValueRef element = ValueRef::adopt(level.self->at(p, nullptr));
        ValueRef operand = ValueRef::adopt(level.other->at(p, nullptr));
        if (!element || !operand) continue;
        if (descends && isPlainHolder(element.get()) && operand->isArray() &&
            (op != OpMatch || isPlainHolder(operand.get()))) {
            const int count = element->size(0, -1);
            if (operand->size(0, -1) != count) return false;
            below.push_back({std::move(element), std::move(operand), 1, count});
            continue;
        }
        ValueRef answer(f(element.get(), operand.get(), nullptr));
        if (op == OpMatch ? !matchFound(answer.get()) : answer.get() == sharedLogical(false))
            return false;
    }
}

Value* BaseArrayValue::make_comp_op(Value* other, int op) {
    const ElementOp f = comparisonFunction(op);
    const int n = size(0, -1);
    if (other->isArray()) return sharedLogical(allElementsCompare(other, op));
    // A null element compares with no value: it is selected only by a
    // comparison with null itself (`x == null`).
    const bool nullsOut = other->type() != VTNull && op != OpMatch;
    // A column of a table with an index on it lets the index answer.
    if (ownerTable() != nullptr && ownerTable()->type() == VTTable) {
        if (Value* r = static_cast<TableValue*>(ownerTable())->filter(tableColumn() - 1, op, other))
            return r;
    }
    VunBitSet mask(n, 0);
    if (op == OpMatch) {
        // A match with one value selects the elements it matches.
        for (int p = 1; p <= n; ++p) {
            ValueRef element = ValueRef::adopt(at(p, nullptr));
            if (!element) continue;
            ValueRef answer(f(element.get(), other, nullptr));
            if (answer.get() == sharedLogical(true)) mask.qSetBit(p - 1);
        }
    } else if (sortedMark != 0 && n > 0) {
        selectSorted(other, op, mask);
    } else {
        selectByKey(this, other, op, mask);
    }
    // Without a mask a typed array holds no null; other collections answer
    // isNull themselves.
    const bool typed = type() == VTIarray || type() == VTRarray || type() == VTSarray;
    if (nullsOut && (nullMask != nullptr || (hasFlag(kFlagCollection) && !typed)))
        for (int p = 0; p < n; ++p)
            if (isNull(p)) mask.qClearBit(p);
    return maskSelection(this, mask);
}

void BaseArrayValue::selectSorted(Value* key, int op, VunBitSet& mask) {
    const int n = size(0, -1);
    int pos = 0;
    const bool found = Search(key, pos, true);
    int runEnd = pos;  // one past the run of elements equal to `key`
    if (found) {
        while (runEnd < n && compareKey(runEnd, key) == 0) ++runEnd;
    }
    // In the sort order "before" is less when ascending, greater when not.
    const bool ascending = sortedMark != 2;
    int from = 0;
    int to = 0;  // the selected positions from..to-1
    switch (op) {
    case OpEq:
        from = pos;
        to = runEnd;
        break;
    case OpLs:
    case OpGt:
        if ((op == OpLs) == ascending) {
            to = pos;
        } else {
            from = runEnd;
            to = n;
        }
        break;
    case OpLse:
    case OpGte:
        if ((op == OpLse) == ascending) {
            to = runEnd;
        } else {
            from = pos;
            to = n;
        }
        break;
    default: break;
    }
    for (int p = from; p < to; ++p) mask.qSetBit(p);
}

Value* BaseArrayValue::neq(Value* other) {
    if (other->isArray()) {
        Value* equal = eq(other);
        if (equal == nullptr) return nullptr;
        return sharedLogical(equal != sharedLogical(true));
    }
    const int n = size(0, -1);
    VunBitSet mask(n, 0);
    for (int p = 1; p <= n; ++p) {
        ValueRef element = ValueRef::adopt(at(p, nullptr));
        if (!element) return nullptr;
        ValueRef answer(::neq(element.get(), other, nullptr));
        if (!answer) return nullptr;
        if (answer->type() == VTLogical && answer.get() == sharedLogical(true)) mask.qSetBit(p - 1);
    }
    return maskSelection(this, mask);
}

Value* BaseArrayValue::in(Value* x) {
    if (x == nullptr) return nullptr;
    int pos = 0;
    if (!x->isArray()) return sharedLogical(Search(x, pos, false));
    auto* other = static_cast<BaseArrayValue*>(x);
    const int n = other->size(0, -1);
    VunBitSet mask(n, 0);
    if (sortedMark == 1 && other->sortedMark == 1) {
        // Both ascending: one walk over the two.
        const int m = size(0, -1);
        int i = 0;
        int j = 0;
        while (i < n && j < m) {
            const int c = other->compareKey(i, this, j);
            if (c < 0) {
                ++i;
            } else if (c > 0) {
                ++j;
            } else {
                mask.qSetBit(i++);
            }
        }
    } else {
        for (int i = 1; i <= n; ++i) {
            ValueRef element = ValueRef::adopt(other->at(i, nullptr));
            if (element && Search(element.get(), pos, false)) mask.qSetBit(i - 1);
        }
    }
    return maskSelection(other, mask);
}

// ---- the operators ---------------------------------------------------------------

Value* BaseArrayValue::add(Value* x) { return make_op(x, ::add); }
Value* BaseArrayValue::sub(Value* x) { return make_op(x, ::sub); }
Value* BaseArrayValue::mul(Value* x) { return make_op(x, ::mul); }
Value* BaseArrayValue::div(Value* x) { return make_op(x, ::dv); }
Value* BaseArrayValue::power(Value* x) { return make_op(x, ::pwr); }
Value* BaseArrayValue::eq(Value* x) { return make_comp_op(x, OpEq); }
Value* BaseArrayValue::ls(Value* x) { return make_comp_op(x, OpLs); }
Value* BaseArrayValue::gt(Value* x) { return make_comp_op(x, OpGt); }
Value* BaseArrayValue::lse(Value* x) { return make_comp_op(x, OpLse); }
Value* BaseArrayValue::gte(Value* x) { return make_comp_op(x, OpGte); }
Value* BaseArrayValue::match(Value* x) { return make_comp_op(x, OpMatch); }
Value* BaseArrayValue::addAssign(Value* x, Interpreter*) { return make_inplace_op(x, ::add); }
Value* BaseArrayValue::subAssign(Value* x, Interpreter*) { return make_inplace_op(x, ::sub); }
Value* BaseArrayValue::mulAssign(Value* x, Interpreter*) { return make_inplace_op(x, ::mul); }
Value* BaseArrayValue::divAssign(Value* x, Interpreter*) { return make_inplace_op(x, ::dv); }
Value* BaseArrayValue::andAssign(Value* x, Interpreter*) { return make_inplace_op(x, ::land); }
Value* BaseArrayValue::orAssign(Value* x, Interpreter*) { return make_inplace_op(x, ::lor); }
