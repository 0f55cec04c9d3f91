// The operator functions and their attempt orders.
#include "values/valueoperators.h"

#include "base/vunmessages.h"
#include "values/classtable.h"
#include "values/logvalues.h"
#include "values/valuemakers.h"
#include "values/values.h"

namespace {

// The answer of an arithmetic or logical operator to a null right operand:
// a null carrying the left operand's type; null when there is none.
bool nullRight(Value* left, Value* right, Value** result) {
    if (left == nullptr || right == nullptr) {
        *result = nullptr;
        return true;
    }
    if (right->type() != VTNull) return false;
    *result = makeTypedNull(left->type());
    return true;
}

// Runs `op` on the operand `c` that `source->convert` answered: the source
// itself with a reference added, a new value with count 0, or a value that
// others hold, which comes without a reference (a class instance's
// conversion method may answer one of its fields, or a shared value). The
// operation may take and drop references of its own (an array walking its
// elements does), which would destroy a new value in its hands, so `c` is
// held while it runs; afterwards the reference convert gave, or the new
// value, is given up unless it is the answer, which keeps the count convert
// gave it. A value held by others is left as it was.
template <class Op>
Value* onConverted(Value* source, Value* c, Op op) {
    const bool heldByOthers = c != source && c->refCount() > 0;
    c->addRef();
    Value* r = op(c);
    c->setRefCount(c->refCount() - 1);
    if (r != c && !heldByOthers) c->release();
    return r;
}

// An operand's own add, sub, land or lor that refused the other with a
// message (a date given a real, an SQL table given a table without a
// condition) has judged the pair: retrying on converted or swapped operands
// would only repeat the message, or answer as if nothing had failed.
bool refusedWithMessage(unsigned long reportedBefore) {
    return vunErrorsReported() != reportedBefore;
}

// The last two attempts of add and sub: the right operand converted to the
// left's type, then the left converted to the right's.
template <class Op>
Value* withConversions(Value* left, Value* right, Interpreter* I, Op op) {
    if (Value* c = right->convert(left->type(), I)) {
        Value* r = onConverted(right, c, [&](Value* x) { return op(left, x); });
        if (r != nullptr) return r;
    }
    Value* c = left->convert(right->type(), I);
    if (c == nullptr) return nullptr;
    return onConverted(left, c, [&](Value* x) { return op(x, right); });
}

// The logical-value attempt of land and lor: both operands' logical forms.
template <class Op>
Value* viaLogicals(Value* left, Value* right, Op op) {
    Value* a = left->asLogicalValue(nullptr);
    Value* b = right->asLogicalValue(nullptr);
    Value* r = (a != nullptr && b != nullptr) ? op(a, b) : nullptr;
    dropTemporary(a, r);
    dropTemporary(b, r);
    return r;
}

// The type-order answer for two values no operation compared: null when
// either is untyped, else the shared logical of `test(weight(left),
// weight(right))`.
template <class Test>
Value* byTypeOrder(Value* left, Value* right, Test test) {
    if (left->type() == VTUnknown || right->type() == VTUnknown) return nullptr;
    return sharedLogical(test(getVTypeWeight(left->type()), getVTypeWeight(right->type())));
}

// True for a logical answer whose value is not 0.
bool isTrueLogical(Value* v) {
    return v != nullptr && v->type() == VTLogical && static_cast<LogicalValue*>(v)->bits() != 0;
}

// A yes-or-no reading of an answer, dropping it afterwards.
bool truthOf(Value* answer) {
    bool truth = isTrueLogical(answer);
    dropTemporary(answer, nullptr);
    return truth;
}

// gte and lse without the left operand's own form: both comparisons, then
// their `lor` when both answered.
Value* joinedComparison(Value* a, Value* b) {
    Value* r = (a != nullptr && b != nullptr) ? lor(a, b, nullptr) : nullptr;
    dropTemporary(a, r);
    dropTemporary(b, r);
    return r;
}

// A number on the left of a container of numbers: the container computes
// element by element, with the operands mirrored where they can be.
bool numberBeforeContainer(Value* left, Value* right) {
    return (left->type() == VTInteger || left->type() == VTReal) && isNumberContainer(right);
}

}  // namespace

Value* add(Value* left, Value* right, Interpreter* I) {
    Value* r;
    if (nullRight(left, right, &r)) return r;
    const unsigned long reported = vunErrorsReported();
    if ((r = left->add(right)) != nullptr) return r;
    if ((r = left->_add(right)) != nullptr) return r;
    if (refusedWithMessage(reported)) return nullptr;
    return withConversions(left, right, I, [](Value* a, Value* b) { return a->add(b); });
}

Value* sub(Value* left, Value* right, Interpreter* I) {
    Value* r;
    if (nullRight(left, right, &r)) return r;
    const unsigned long reported = vunErrorsReported();
    if (numberBeforeContainer(left, right)) return scalarOnLeft('-', left, right, I);
    if ((r = left->sub(right)) != nullptr) return r;
    if ((r = left->_sub(right)) != nullptr) return r;
    if (refusedWithMessage(reported)) return nullptr;
    return withConversions(left, right, I, [](Value* a, Value* b) { return a->sub(b); });
}

Value* mul(Value* left, Value* right, Interpreter*) {
    Value* r;
    if (nullRight(left, right, &r)) return r;
    if ((r = left->mul(right)) != nullptr) return r;
    return left->_mul(right);
}

Value* dv(Value* left, Value* right, Interpreter* I) {
    Value* r;
    if (nullRight(left, right, &r)) return r;
    if (numberBeforeContainer(left, right)) return scalarOnLeft('/', left, right, I);
    return left->div(right);
}

Value* land(Value* left, Value* right, Interpreter*) {
    Value* r;
    if (nullRight(left, right, &r)) return r;
    const unsigned long reported = vunErrorsReported();
    if ((r = left->land(right)) != nullptr) return r;
    if (refusedWithMessage(reported)) return nullptr;
    if ((r = left->_and(right)) != nullptr) return r;
    return viaLogicals(left, right, [](Value* a, Value* b) { return a->land(b); });
}

Value* lor(Value* left, Value* right, Interpreter*) {
    Value* r;
    if (nullRight(left, right, &r)) return r;
    const unsigned long reported = vunErrorsReported();
    if ((r = left->lor(right)) != nullptr) return r;
    if (refusedWithMessage(reported)) return nullptr;
    if ((r = left->_or(right)) != nullptr) return r;
    return viaLogicals(left, right, [](Value* a, Value* b) { return a->lor(b); });
}

Value* bit_and(Value* left, Value* right, Interpreter*) { return left->bit_and(right); }
Value* bit_or(Value* left, Value* right, Interpreter*) { return left->bit_or(right); }
Value* shift_left(Value* left, Value* right, Interpreter*) { return left->shift_left(right); }
Value* shift_right(Value* left, Value* right, Interpreter*) { return left->shift_right(right); }

Value* eq(Value* left, Value* right, Interpreter*) {
    Value* r;
    if (numberBeforeContainer(left, right) && (r = right->eq(left)) != nullptr) return r;
    if ((r = left->eq(right)) != nullptr) return r;
    if ((r = right->eq(left)) != nullptr) return r;
    return byTypeOrder(left, right, [](int a, int b) { return a == b; });
}

Value* neq(Value* left, Value* right, Interpreter*) {
    if (numberBeforeContainer(left, right)) {
        if (Value* r = right->neq(left)) return r;
    }
    if (Value* r = left->neq(right)) return r;
    Value* equal = eq(left, right, nullptr);
    if (equal == nullptr) return nullptr;
    Value* r = lnot(equal, nullptr, nullptr);
    dropTemporary(equal, r);
    return r;
}

Value* ls(Value* left, Value* right, Interpreter*) {
    Value* r;
    if (numberBeforeContainer(left, right) && (r = right->gt(left)) != nullptr) return r;
    if ((r = left->ls(right)) != nullptr) return r;
    if ((r = right->gt(left)) != nullptr) return r;
    return byTypeOrder(left, right, [](int a, int b) { return a < b; });
}

Value* gt(Value* left, Value* right, Interpreter*) {
    Value* r;
    if (numberBeforeContainer(left, right) && (r = right->ls(left)) != nullptr) return r;
    if ((r = left->gt(right)) != nullptr) return r;
    if ((r = right->ls(left)) != nullptr) return r;
    return byTypeOrder(left, right, [](int a, int b) { return b < a; });
}

Value* gte(Value* left, Value* right, Interpreter* I) {
    if (numberBeforeContainer(left, right)) {
        if (Value* r = right->lse(left)) return r;
    }
    if (Value* r = left->gte(right)) return r;
    Value* greater = gt(left, right, I);
    Value* equal = eq(left, right, I);
    return joinedComparison(greater, equal);
}

Value* lse(Value* left, Value* right, Interpreter* I) {
    if (numberBeforeContainer(left, right)) {
        if (Value* r = right->gte(left)) return r;
    }
    if (Value* r = left->lse(right)) return r;
    Value* less = ls(left, right, I);
    Value* equal = eq(left, right, I);
    return joinedComparison(less, equal);
}

Value* lnot(Value* left, Value*, Interpreter*) {
    if (left == nullptr) return nullptr;
    if (Value* r = left->nnot()) return r;
    Value* logical = left->asLogicalValue(nullptr);
    if (logical == nullptr) return nullptr;
    Value* r = logical->nnot();
    dropTemporary(logical, r);
    return r;
}

Value* bit_not(Value* left, Value*, Interpreter*) {
    return left != nullptr ? left->bit_nnot() : nullptr;
}

Value* uminus(Value* left, Value*, Interpreter*) { return left != nullptr ? left->neg() : nullptr; }

namespace {

// An operator that acts on resolved values: `op` on both `getValue`
// answers, or null when either operand is missing or resolves to nothing
// (the operator then refuses instead of reaching through null). A resolved
// operand is held while `op` runs: it may be a variable's value that the
// call could replace, or a selection's data made for this call alone,
// which goes afterwards unless it is the answer or the answer holds it.
template <class Op>
Value* onResolved(Value* left, Value* right, Interpreter* I, Op op) {
    if (left == nullptr || right == nullptr) return nullptr;
    ResolvedOperand a(left, I);
    ResolvedOperand b(right, I);
    if (!a || !b) return nullptr;
    return b.keep(a.keep(op(a.get(), b.get())));
}

}  // namespace

Value* append(Value* left, Value* right, Interpreter* I) {
    return onResolved(left, right, I, [](Value* a, Value* b) { return a->append(b); });
}

Value* match(Value* left, Value* right, Interpreter* I) {
    return onResolved(left, right, I, [](Value* a, Value* b) { return a->match(b); });
}

Value* nmatch(Value* left, Value* right, Interpreter* I) {
    return onResolved(left, right, I, [](Value* a, Value* b) { return a->nmatch(b); });
}

Value* pwr(Value* left, Value* right, Interpreter* I) {
    return onResolved(left, right, I, [](Value* a, Value* b) {
        if (Value* r = a->power(b)) return r;
        return b->_power(a);
    });
}

Value* in(Value* first, Value* second, Interpreter* I) {
    return onResolved(first, second, I,
                      [](Value* container, Value* item) { return container->in(item); });
}

Value* join(Value* first, Value* second, Interpreter* I) {
    return onResolved(first, second, I,
                      [I](Value* a, Value* b) { return b->join(a, 485, nullptr, I, false); });
}

Value* appendCol(Value* left, Value* right, const char* name, const char* format, Interpreter* I) {
    return onResolved(left, right, I,
                      [=](Value* a, Value* b) { return a->appendCol(b, name, format); });
}

Value* sw_eq(Value* caseValue, Value* subject, Interpreter* I) {
    if (caseValue == nullptr || subject == nullptr) return nullptr;
    if (caseValue->isArray()) return caseValue->in(subject);
    return eq(caseValue, subject, I);
}

// The type-order fallback of eq, ls and gt answers null exactly when a type
// is 0, where these forms answer false; so they read the operator's answer.
bool eql(Value* left, Value* right, Interpreter* I) { return truthOf(eq(left, right, I)); }
bool lsl(Value* left, Value* right, Interpreter* I) { return truthOf(ls(left, right, I)); }
bool gtl(Value* left, Value* right, Interpreter* I) { return truthOf(gt(left, right, I)); }

bool inl(Value* container, Value* item, Interpreter* I) {
    if (container == nullptr || item == nullptr) return false;
    return truthOf(in(container, item, I));
}
