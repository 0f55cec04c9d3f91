// The steps every call of a script function shares, for the value layer's
// call (scriptcall.cpp) and the plain call of the instruction loop: the
// intercept mark of a bound parameter, the unbound slots, the body's result
// and the class chains that a frame's variables leave. The common cases are
// inline, since both calls take them once per call.
#pragma once

#include "values/functionvalues.h"
#include "values/valuecontext.h"
#include "values/variablevalues.h"
#include "values/vunstack.h"

// The local stack as a call found it, which the call's frame puts back on
// every way out: what lies above its count is popped and released, its
// frame top and frame base are restored.
struct LocalStackMark {
    explicit LocalStackMark(ValueContext* C)
        : context(C),
          base(C->localStack->frameBase),
          top(C->localStack->entryCount),
          count(C->localStack->count) {}
    void restore() const { restore(context, base, top, count); }
    // Puts the local stack of `C` back to `count` elements, frame top `top`
    // and frame base `base`; the pointers to the cells that go stop acting
    // on them.
    static void restore(ValueContext* C, int base, int top, int count) {
        VunStack<Value*>* locals = C->localStack;
        if (!C->cellViews.empty()) endFrameCells(C, count);
        while (locals->count > count) locals->pop()->release();
        locals->entryCount = top;
        locals->frameBase = base;
    }

    ValueContext* context;
    int base;
    int top;
    int count;
};

// A parameter's `variable` (null for none) intercepts stores while its bound
// value `v` does.
inline void takeInterceptMark(LocalVariableValue* variable, const Value* v) {
    if (variable == nullptr) return;
    if (v->hasFlag(kFlagInterceptStore)) {
        variable->setFlag(kFlagInterceptStore);
    } else {
        variable->clearFlag(kFlagInterceptStore);
    }
}

// Whether an argument is a variable, which is read in the caller's context.
inline bool isVariableArgument(const Value* v) {
    return v->type() == VTLocalVariable || v->type() == VTGlobalVariable;
}

// The flags that mark a value passed by reference: assignments into the
// parameter's cell copy what they store, and the value changes in place.
inline constexpr unsigned kReferenceMarks = kFlagCopyOnAssign | kFlagInPlace;

// Whether `v` is passed by reference for its kind, whatever the parameter:
// a collection, a class instance, a matrix, table, link or selection, a
// logical value of more than one bit.
bool passedByKind(Value* v);

// Whether binding a variable that holds `held` makes the value its own first
// (an unlink, which copies it when others hold it too): not for a value that
// changes in place or a pointer.
inline bool unlinksWhenBound(const Value* held) {
    return held != nullptr && !held->hasFlag(kFlagInPlace | kFlagInPlaceAlways) &&
           held->type() != VTPointer;
}

// The value the variable `argument` gives `param`: made its own first unless
// it changes in place or is a pointer, the untyped value when it has none,
// marked as passed by reference when its kind or the parameter asks; a
// value another running call took by reference, passed here by value, is
// a new copy without the marks (no reference held yet). No reference added.
Value* variableArgumentValue(Value* argument, const FunctionParam& param, Interpreter* I,
                             ValueContext* C);

// Reports "mandatory argument '%s' is missed in function '%s()' call".
void reportMissedArgument(const UserFunctionValue* f, const FunctionParam& param);

// The value bound to `param` of `f` for `argument`, with one reference more,
// before any conversion to the parameter's type; null after the report of
// a missed argument (an untyped value for a parameter that is neither
// optional nor by reference).
inline Value* boundArgument(const UserFunctionValue* f, const FunctionParam& param, Value* argument,
                            Interpreter* I, ValueContext* C) {
    Value* v =
        isVariableArgument(argument) ? variableArgumentValue(argument, param, I, C) : argument;
    v->addRef();
    if (v->type() == VTUnknown && (param.flags & (kParamOptional | kParamReference)) == 0) {
        v->release();
        reportMissedArgument(f, param);
        return nullptr;
    }
    return v;
}

// The final value `v` of a parameter that is not by reference, marked as
// passed by reference, goes back to the variable `argument` when the
// variable now holds another value of the same type (or `v` is the null
// value).
void copyBackArgument(Value* argument, Value* v, Interpreter* I);

// Whether the variable `argument` takes back the final value `v` of a
// parameter that is not by reference: when the value it gave was passed by
// reference for its kind. The marks on `v` alone do not decide: a value
// keeps them while a running call that took it by reference needs them.
inline bool takesValueBack(Value* argument, const Value* v, Interpreter* I) {
    if (!v->hasFlag(kFlagCopyOnAssign) || !isVariableArgument(argument)) return false;
    Value* given = argument->getValue(I);
    return given != nullptr && passedByKind(given);
}

// The records a frame is built from and taken down by: the parameters and
// locals of its function as the call's start found them, which the
// function keeps while the call runs whatever it becomes meanwhile
// (`UserFunctionValue::retireRecords`).
struct FrameRecords {
    FrameRecords() = default;
    explicit FrameRecords(const UserFunctionValue* f)
        : params(f->params.data()),
          locals(f->locals.data()),
          nParams(f->paramCount()),
          nLocals(static_cast<int>(f->locals.size())) {}
    FrameRecords(const FunctionParam* params, const FunctionParam* locals, int nParams, int nLocals)
        : params(params), locals(locals), nParams(nParams), nLocals(nLocals) {}
    const FunctionParam* params = nullptr;
    const FunctionParam* locals = nullptr;
    int nParams = 0;
    int nLocals = 0;
};

// Pushes the untyped value for the parameters of `frame` from `n` on and
// for each of its locals, whose variables stop intercepting stores. `C` is
// `I` as the value layer reads it, here and below.
void pushUnboundSlots(const FrameRecords& frame, ValueContext* C, int n);

// `leaveClassChain` for a variable in a chain or current object of its class.
void leaveClassChainOf(LocalVariableValue* variable, Value* value, Interpreter* I);

// Whether `variable`, holding `value`, is in a current-object chain or the
// current object of its value's class, which it leaves with its frame.
inline bool hasClassChain(const LocalVariableValue* variable, const Value* value,
                          const ValueContext* C) {
    if (variable == nullptr || value == nullptr) return false;
    // A variable in no chain that is no class's current object has nothing
    // to leave: the common case, told without the class lookup.
    const int type = value->type();
    return variable->prevObject != nullptr || variable->nextObject != nullptr ||
           (type >= 0 && type < ValueContext::kClassSlots && C->currentObjects[type] == variable);
}

// Unlinks `variable` from the current-object chain of its value's class,
// as a frame's parameter or local leaves it: true when it had none to leave.
inline bool leaveClassChain(LocalVariableValue* variable, Value* value, Interpreter* I,
                            const ValueContext* C) {
    if (!hasClassChain(variable, value, C)) return true;
    leaveClassChainOf(variable, value, I);
    return false;
}

// Pops the `nLocals` locals of a frame, the last first, each leaving its
// class chain: true when only the counts of their values changed (none
// went and none left a chain).
bool popLocalSlots(const FunctionParam* locals, int nLocals, Interpreter* I, ValueContext* C);

// `takeBodyResult` for every case: a stopped run, nothing pushed, a local
// variable or a function pushed.
Value* takeAnyBodyResult(Interpreter* I, ValueContext* C, int valueCount);

// The result of a body that has run, with one reference for the caller:
// the untyped value when the run was stopped, else what the body pushed
// above `valueCount` (a new untyped value when nothing), a local variable
// replaced by its value, a nested function by a detached copy.
inline Value* takeBodyResult(Interpreter* I, ValueContext* C, int valueCount) {
    VunStack<Value*>* stack = C->valueStack;
    if (!C->stopFlag && stack->count > valueCount) {
        // A value that is neither a variable nor a function is the result.
        Value* top = stack->top();
        if (top != nullptr && top->type() != VTLocalVariable && top->type() != VTFunction) {
            --stack->count;
            return top;
        }
    }
    return takeAnyBodyResult(I, C, valueCount);
}
