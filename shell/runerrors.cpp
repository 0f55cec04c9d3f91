// The messages of operations that fail because their operands do not fit.
// Every function builds its texts first and releases afterwards, so the
// operands are shown as they were when the operation failed.
#include "shell/runerrors.h"

#include <initializer_list>

#include "base/vunmessages.h"
#include "shell/valueprinters.h"
#include "values/values.h"

namespace {

// Releases the operands in order (null ones are skipped); false.
bool releaseAll(std::initializer_list<Value*> values) {
    for (Value* v : values)
        if (v != nullptr) v->release();
    return false;
}

// Releases the `n` values of an index list, the last first.
void releaseIndexes(int n, Value** indexes) {
    while (n > 0) {
        Value* v = indexes[--n];
        if (v != nullptr) v->release();
    }
}

// The hint that tells how a temporary container is assigned to.
const char* temporaryHint(const Value* container) {
    if (container == nullptr) return "";
    if (container->type() == VTRarray) return ", use m[1,2]=.., assignment";
    if (container->type() == VTCollection) return ", use t[1,\"B\"]=.., or t.B[1]=.. assignments";
    return "";
}

}  // namespace

bool UnaryOpError(const char* op, Value* operand) {
    vun_wrer("type mismatch in: %s%s\n", op, rvalue(operand).cs());
    return releaseAll({operand});
}

bool BinaryOpError(const char* op, Value* left, Value* right) {
    vun_wrer("type mismatch in: %s %s %s\n", rvalue(left).cs(), op, rvalue(right).cs());
    return releaseAll({left, right});
}

bool BinaryOpAssignError(const char* op, Value* target, Value* value) {
    vun_wrer("type mismatch in: %s %s %s\n", lvalue(target).cs(), op, rvalue(value).cs());
    return releaseAll({target, value});
}

bool OpAssignIndexError(const char* op, Value* container, Value* index, Value* value) {
    vun_wrer("type mismatch in: %s[%s] %s %s\n", lvalue(container).cs(), rvalue(index).cs(), op,
             rvalue(value).cs());
    return releaseAll({container, index, value});
}

bool OpAssignMulIndexError(const char* op, Value* container, int n, Value** indexes,
                           Value* value) {
    vun_wrer("type mismatch in: %s[%s] %s %s\n", lvalue(container).cs(),
             index2str(n, indexes).cs(), op, rvalue(value).cs());
    return releaseAll({container, value});
}

bool OpAssignAttError(const char* op, Value* object, Value* attribute, Value* value) {
    vun_wrer("type mismatch in: %s::%s %s %s\n", lvalue(object).cs(), rvalue(attribute).cs(), op,
             rvalue(value).cs());
    return releaseAll({object, attribute, value});
}

bool GetIndexError(Value* container, Value* index) {
    vun_wrer("bad index expression: %s[%s]\n", lvalue(container).cs(), rvalue(index).cs());
    return releaseAll({container, index});
}

bool GetMulIndexError(Value* container, int n, Value** indexes) {
    vun_wrer("bad index expression: %s[%s]\n", lvalue(container).cs(),
             index2str(n, indexes).cs());
    releaseIndexes(n, indexes);
    return releaseAll({container});
}

bool SetIndexError(Value* container, Value* index, Value* value) {
    vun_wrer("wrong assignment: %s[%s]=%s\n", lvalue(container).cs(), rvalue(index).cs(),
             rvalue(value).cs());
    return releaseAll({container, index, value});
}

bool SetMulIndexError(Value* container, int n, Value** indexes, Value* value) {
    vun_wrer("wrong assignment: %s[%s]=%s\n", lvalue(container).cs(), index2str(n, indexes).cs(),
             rvalue(value).cs());
    releaseAll({container, value});
    releaseIndexes(n, indexes);
    return false;
}

bool SetTempIndexError(Value* container, Value* index, Value* value) {
    vun_wrer("wrong assignment to temporary or constant object: %s[%s]=%s %s\n",
             lvalue(container).cs(), rvalue(index).cs(), rvalue(value).cs(),
             temporaryHint(container));
    return releaseAll({container, index, value});
}

bool DeleteIndexError(Value* container, Value* index) {
    vun_wrer("error in: delete %s[%s]\n", lvalue(container).cs(), rvalue(index).cs());
    return releaseAll({container, index});
}

bool DeleteMulIndexError(Value* container, int n, Value** indexes) {
    vun_wrer("error in: delete %s[%s]\n", lvalue(container).cs(), index2str(n, indexes).cs());
    return releaseAll({container});
}

bool AssignError(Value* target, Value* value) {
    if (target != nullptr &&
        (target->type() == VTLocalVariable || target->type() == VTGlobalVariable)) {
        vun_wrer("wrong assignment: %s(%s)=%s\n", target->obj_name(false).cs(),
                 target->declaredType().cs(), rvalue(value).cs());
    } else {
        vun_wrer("wrong assignment: %s=%s\n", lvalue(target).cs(), rvalue(value).cs());
    }
    return releaseAll({target, value});
}

bool InlineError(const char* name, Value* operand) {
    vun_wrer("error while running: %s(%s)\n", name, rvalue(operand).cs());
    return releaseAll({operand});
}
