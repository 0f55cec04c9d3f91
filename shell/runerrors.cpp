// The messages of operations that fail because their operands do not fit.
// Every function builds its texts first and releases afterwards, so the
// operands are shown as they were when the operation failed; the release
// also happens when the text of a large operand runs out of memory.
#include "shell/runerrors.h"

#include <initializer_list>

#include "base/vunmessages.h"
#include "shell/valueprinters.h"
#include "values/values.h"

namespace {

// Releases the `n` values of an index list, the last first.
void releaseIndexes(int n, Value** indexes) {
    // Counting down from n gives the reverse order: for n = 3 it releases indexes[2], indexes[1],
    // then indexes[0]. An n of 0 or less releases nothing, and the array itself is not freed.
    while (n > 0) {
        Value* v = indexes[--n];
        if (v != nullptr) v->release();
    }
}

// Releases the operands in order (null ones are skipped) and the values of
// an index list, after them or before, when it goes out of scope, whether the message was
// written or its text ran out of memory.
class ReleasedAfter {
public:
    // Places the index list relative to the operands: after them (Last) or before them (First).
    enum class Indexes { Last, First };

    // Takes no references of its own: it takes charge of those the caller holds and gives up one
    // for each entry. The index array is kept by pointer, so it must stay in place until the
    // destructor has run.
    ReleasedAfter(std::initializer_list<Value*> values, int n = 0, Value** indexes = nullptr,
                  Indexes order = Indexes::Last)
        : n_(n), indexes_(indexes), order_(order) {
        // There is no bounds check here, so a caller may list at most three values, the size of
        // values_.
        for (Value* v : values) values_[count_++] = v;
    }
    // A destructor is noexcept by default, so an exception that escaped from a release here would
    // end the process.
    ~ReleasedAfter() {
        if (order_ == Indexes::First) releaseList();
        for (int i = 0; i < count_; ++i)
            if (values_[i] != nullptr) values_[i]->release();
        if (order_ == Indexes::Last) releaseList();
    }
    // A copy would release the same references a second time.
    ReleasedAfter(const ReleasedAfter&) = delete;
    ReleasedAfter& operator=(const ReleasedAfter&) = delete;

private:
    void releaseList() {
        // The list is null when the caller passed no indexes, or keeps them to release itself.
        if (indexes_ != nullptr) releaseIndexes(n_, indexes_);
    }

    Value* values_[3] = {};
    int count_ = 0;
    int n_;
    Value** indexes_;
    Indexes order_;
};

// The hint that tells how a temporary container is assigned to.
const char* temporaryHint(const Value* container) {
    if (container == nullptr) return "";
    if (container->type() == VTRarray) return ", use m[1,2]=.., assignment";
    if (container->type() == VTCollection) return ", use t[1,\"B\"]=.., or t.B[1]=.. assignments";
    return "";
}

}  // namespace

bool UnaryOpError(const char* op, Value* operand) {
    // The object needs its name: an unnamed temporary would be destroyed at the end of this
    // statement, before the message reads the operand. As a local, it releases after the message
    // and after the return value is set.
    const ReleasedAfter released({operand});
    vun_wrer("type mismatch in: %s%s\n", op, rvalue(operand).cs());
    return false;
}

bool BinaryOpError(const char* op, Value* left, Value* right) {
    // If left and right are the same value, it is released twice, once for each reference handed
    // over.
    const ReleasedAfter released({left, right});
    vun_wrer("type mismatch in: %s %s %s\n", rvalue(left).cs(), op, rvalue(right).cs());
    return false;
}

bool BinaryOpAssignError(const char* op, Value* target, Value* value) {
    const ReleasedAfter released({target, value});
    vun_wrer("type mismatch in: %s %s %s\n", lvalue(target).cs(), op, rvalue(value).cs());
    return false;
}

bool OpAssignIndexError(const char* op, Value* container, Value* index, Value* value) {
    const ReleasedAfter released({container, index, value});
    vun_wrer("type mismatch in: %s[%s] %s %s\n", lvalue(container).cs(), rvalue(index).cs(), op,
             rvalue(value).cs());
    return false;
}

bool OpAssignMulIndexError(const char* op, Value* container, int n, Value** indexes, Value* value) {
    // The indexes are left out on purpose of this list: they are only read for the message, and
    // the caller still holds their references afterwards.
    const ReleasedAfter released({container, value});
    vun_wrer("type mismatch in: %s[%s] %s %s\n", lvalue(container).cs(), index2str(n, indexes).cs(),
             op, rvalue(value).cs());
    return false;
}

bool OpAssignAttError(const char* op, Value* object, Value* attribute, Value* value) {
    const ReleasedAfter released({object, attribute, value});
    vun_wrer("type mismatch in: %s::%s %s %s\n", lvalue(object).cs(), rvalue(attribute).cs(), op,
             rvalue(value).cs());
    return false;
}

bool GetIndexError(Value* container, Value* index) {
    const ReleasedAfter released({container, index});
    vun_wrer("bad index expression: %s[%s]\n", lvalue(container).cs(), rvalue(index).cs());
    return false;
}

bool GetMulIndexError(Value* container, int n, Value** indexes) {
    // With n = 2 the order is indexes[1], indexes[0], container.
    const ReleasedAfter released({container}, n, indexes, ReleasedAfter::Indexes::First);
    vun_wrer("bad index expression: %s[%s]\n", lvalue(container).cs(), index2str(n, indexes).cs());
    return false;
}

bool SetIndexError(Value* container, Value* index, Value* value) {
    const ReleasedAfter released({container, index, value});
    vun_wrer("wrong assignment: %s[%s]=%s\n", lvalue(container).cs(), rvalue(index).cs(),
             rvalue(value).cs());
    return false;
}

bool SetMulIndexError(Value* container, int n, Value** indexes, Value* value) {
    // With n = 2 the order is container, value, indexes[1], indexes[0].
    const ReleasedAfter released({container, value}, n, indexes);
    vun_wrer("wrong assignment: %s[%s]=%s\n", lvalue(container).cs(), index2str(n, indexes).cs(),
             rvalue(value).cs());
    return false;
}

bool SetTempIndexError(Value* container, Value* index, Value* value) {
    const ReleasedAfter released({container, index, value});
    vun_wrer("wrong assignment to temporary or constant object: %s[%s]=%s %s\n",
             lvalue(container).cs(), rvalue(index).cs(), rvalue(value).cs(),
             temporaryHint(container));
    return false;
}

bool DeleteIndexError(Value* container, Value* index) {
    const ReleasedAfter released({container, index});
    vun_wrer("error in: delete %s[%s]\n", lvalue(container).cs(), rvalue(index).cs());
    return false;
}

bool DeleteMulIndexError(Value* container, int n, Value** indexes) {
    // As in OpAssignMulIndexError, the caller must still release the indexes.
    const ReleasedAfter released({container});
    vun_wrer("error in: delete %s[%s]\n", lvalue(container).cs(), index2str(n, indexes).cs());
    return false;
}

bool AssignError(Value* target, Value* value) {
    const ReleasedAfter released({target, value});
    // The null test must come first, because type() is called through the pointer; a null target
    // takes the plain form below. A variable is shown with its declared type, so that a value of
    // the wrong type explains itself: a variable x declared as T gives "x(T)=" and then the value.
    if (target != nullptr &&
        (target->type() == VTLocalVariable || target->type() == VTGlobalVariable)) {
        vun_wrer("wrong assignment: %s(%s)=%s\n", target->obj_name(false).cs(),
                 target->declaredType().cs(), rvalue(value).cs());
    } else {
        vun_wrer("wrong assignment: %s=%s\n", lvalue(target).cs(), rvalue(value).cs());
    }
    return false;
}

bool InlineError(const char* name, Value* operand) {
    // Only the operand is released; name is plain text that stays with the caller.
    const ReleasedAfter released({operand});
    vun_wrer("error while running: %s(%s)\n", name, rvalue(operand).cs());
    return false;
}
