// The messages of operations whose operands do not fit.
#include "shell/runerrors.h"

#include <initializer_list>

#include "base/vunmessages.h"
#include "values/values.h"

namespace {
bool releaseAll(std::initializer_list<Value*> values) {
    for (Value* v : values)
        if (v != nullptr) v->release();
    return false;
}
}  // namespace

bool UnaryOpError(const char*, Value* operand) { return releaseAll({operand}); }
bool BinaryOpError(const char*, Value* l, Value* r) { return releaseAll({l, r}); }
bool BinaryOpAssignError(const char*, Value* t, Value* v) { return releaseAll({t, v}); }
bool OpAssignIndexError(const char*, Value* c, Value* i, Value* v) { return releaseAll({c, i, v}); }
bool OpAssignMulIndexError(const char*, Value* c, int, Value**, Value* v) {
    return releaseAll({c, v});
}
bool OpAssignAttError(const char*, Value* o, Value* a, Value* v) { return releaseAll({o, a, v}); }
bool GetIndexError(Value* c, Value* i) { return releaseAll({c, i}); }
bool GetMulIndexError(Value* c, int n, Value** x) {
    while (n > 0) x[--n]->release();
    return releaseAll({c});
}
bool SetIndexError(Value* c, Value* i, Value* v) { return releaseAll({c, i, v}); }
bool SetMulIndexError(Value* c, int n, Value** x, Value* v) {
    releaseAll({c, v});
    while (n > 0) x[--n]->release();
    return false;
}
bool SetTempIndexError(Value* c, Value* i, Value* v) { return releaseAll({c, i, v}); }
bool DeleteIndexError(Value* c, Value* i) { return releaseAll({c, i}); }
bool DeleteMulIndexError(Value* c, int, Value**) { return releaseAll({c}); }
bool AssignError(Value* t, Value* v) { return releaseAll({t, v}); }
bool InlineError(const char*, Value* operand) { return releaseAll({operand}); }
