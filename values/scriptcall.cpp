// The call of a script function: builds the frame, binds the arguments,
// runs the body and takes the frame down again. Every stack the call pushes
// on is restored by ScriptCall's destructor, so refusals, failed bodies and
// exceptions leave the interpreter's stacks at the counts they had.
#include "base/hooks.h"
#include "base/vunmessages.h"
#include "values/classtable.h"
#include "values/functionvalues.h"
#include "values/logvalues.h"
#include "values/scriptframe.h"
#include "values/valuecontext.h"
#include "values/variablevalues.h"
#include "values/vunstack.h"

bool passedByKind(Value* v) {
    if (v->hasFlag(kFlagCollection | kFlagClassInstance)) return true;
    switch (v->type()) {
    case VTMatrix:
    case VTTable:
    case VTLink:
    case VTSelection: return true;
    case VTLogical: return static_cast<LogicalValue*>(v)->count() > 1;
    default: return false;
    }
}

Value* variableArgumentValue(Value* argument, const FunctionParam& param, Interpreter* I,
                             ValueContext* C) {
    if (unlinksWhenBound(argument->getValue(I))) argument->Unlink(I);
    Value* v = argument->getValue(I);
    if (v == nullptr) v = C->noValue;
    if (passedByKind(v) || (param.flags & kParamReference) != 0) {
        v->setFlag(kReferenceMarks);
    } else if (v->hasFlag(kFlagCopyOnAssign) && v != C->noValue) {
        // The marks of a call still running that took the value by
        // reference: this call takes it by value, so it gets a copy of its
        // own, which nothing writes back.
        if (Value* copy = v->makeFastCopy(I)) {
            v = copy;
            v->clearFlag(kReferenceMarks);
        }
    }
    return v;
}

void reportMissedArgument(const UserFunctionValue* f, const FunctionParam& param) {
    vun_wrer("mandatory argument '%s' is missed in function '%s()' call\n", param.name.cs(),
             f->name.cs());
}

void copyBackArgument(Value* argument, Value* v, Interpreter* I) {
    Value* current = argument->getValue(I);
    if (current != v && current != nullptr &&
        (current->getType(0) == v->getType(0) || v->type() == VTNull)) {
        argument->setValue(v, I);
        v->clearFlag(kFlagInPlace);
    }
}

void leaveClassChainOf(LocalVariableValue* variable, Value* value, Interpreter* I) {
    if (vunHooks().classDeleteObj == nullptr) return;
    void* cls = const_cast<void*>(classAt(I, value->type()));
    if (cls != nullptr) vunHooks().classDeleteObj(cls, variable, I);
}

bool popLocalSlots(const FunctionParam* locals, int nLocals, Interpreter* I, ValueContext* C) {
    bool quiet = true;
    for (int k = nLocals - 1; k >= 0; --k) {
        Value* v = C->localStack->pop();
        quiet &= leaveClassChain(locals[k].variable, v, I, C);
        quiet &= v->releaseQuietly();
    }
    return quiet;
}

// The frame of one call. The destructor pops what the call pushed and
// restores the frame base and top.
class ScriptCall {
public:
    ScriptCall(UserFunctionValue* f, Interpreter* I, ValueContext* C)
        : f_(f), I_(I), C_(C), records_(f), locals_(C_->localStack), saved_(C) {}

    ~ScriptCall() {
        saved_.restore();
        if (hiddenBase_) ++C_->frameBases->count;
        if (pushedBase_) C_->frameBases->pop();
        if (pushedThis_) C_->thisStack->pop()->release();
        if (pushedCall_) C_->callStack->pop();
    }
    ScriptCall(const ScriptCall&) = delete;
    ScriptCall& operator=(const ScriptCall&) = delete;

    Value* run(int n, Value** arguments);

private:
    void pushFrameBase(int base);
    bool bindArgument(int k, Value* argument);
    void writeBack(int n, Value** arguments);

    UserFunctionValue* f_;
    Interpreter* I_;
    ValueContext* C_;  // I_ as the value layer reads it
    // The records the frame is built from, as the call found them.
    FrameRecords records_;
    VunStack<Value*>* locals_;
    LocalStackMark saved_;
    int firstParam_ = 0;
    bool pushedCall_ = false;
    bool pushedBase_ = false;
    bool hiddenBase_ = false;
    bool pushedThis_ = false;
};

void ScriptCall::pushFrameBase(int base) {
    VunStack<int>* bases = C_->frameBases;
    if (bases->capacity - bases->count <= 2) throw EStackOverflow();
    bases->push(base);
    pushedBase_ = true;
}

// Forced inline into `run`'s loop: a call per argument costs about as much
// as binding it.
[[gnu::always_inline]] inline bool ScriptCall::bindArgument(int k, Value* argument) {
    const FunctionParam& param = records_.params[k];
    Value* v = boundArgument(f_, param, argument, I_, C_);
    if (v == nullptr) return false;
    // An untyped parameter takes any value: its type is not asked.
    const VType have = param.type != VTUnknown ? v->getType(0) : VTUnknown;
    if (have != VTUnknown && v->type() != VTNull && have != param.type) {
        void* converted = vunHooks().convertValue != nullptr
                              ? vunHooks().convertValue(v, param.type, I_)
                              : nullptr;
        if (converted == nullptr) {
            vun_wrer("wrong argument '%s' type ['%s' vs '%s'] in function '%s()' call\n",
                     param.name.cs(), classNameAt(I_, have).cs(), classNameAt(I_, param.type).cs(),
                     f_->name.cs());
            v->release();
            return false;
        }
        Value* c = static_cast<Value*>(converted);
        c->addRef();
        v->release();
        v = c;
    }
    locals_->push(v);
    takeInterceptMark(param.variable, v);
    return true;
}

Value* ScriptCall::run(int n, Value** arguments) {
    const int nParams = records_.nParams;
    const int nLocals = records_.nLocals;
    int nCaptured = f_->captured != nullptr ? static_cast<int>(f_->captured->size()) : 0;
    locals_->reserve(nCaptured + nParams + nLocals);
    C_->callStack->reserve(2);
    if (n > nParams) {
        vun_wrer("wrong arguments in '%s()'\n", f_->name.cs());
        return nullptr;
    }
    VunStack<Value*>* running = C_->callStack;
    if (running->isEmpty() || running->top() != f_) {
        running->push(f_);
        pushedCall_ = true;
    }
    if (f_->parent != nullptr && f_->parent->bodyStart == TOPNN(running))
        pushFrameBase(locals_->frameBase);
    locals_->entryCount = locals_->count;
    if (f_->captured != nullptr) {
        pushFrameBase(locals_->count);
        for (Value* v : *f_->captured) {
            v->addRef();
            locals_->push(v);
        }
    }
    Value* bound = f_->linkedValue;
    if (bound != nullptr && (C_->thisStack->isEmpty() || C_->thisStack->top() != bound)) {
        bound->addRef();
        C_->thisStack->push(bound);
        pushedThis_ = true;
    }
    // Arguments that are variables are read in the caller's context.
    if (pushedBase_) {
        --C_->frameBases->count;
        hiddenBase_ = true;
    }
    firstParam_ = locals_->count;
    for (int k = 0; k < n; ++k) {
        if (!bindArgument(k, arguments[k])) return nullptr;
    }
    if (hiddenBase_) {
        ++C_->frameBases->count;
        hiddenBase_ = false;
    }
    if (n < nParams || nLocals > 0) pushUnboundSlots(records_, C_, n);
    locals_->entryCount = locals_->count;
    locals_->frameBase = firstParam_;
    int savedPc = C_->pc;
    int valueCount = C_->valueStack->count;
    const VunHooks& hooks = vunHooks();
    auto runner = hooks.runSubCode;
    int ok = runner != nullptr ? runner(I_, f_->bodyStart, f_->bodyEnd, f_->bodyStart) : 0;
    C_->pc = savedPc;
    Value* result = ok != 0 ? takeBodyResult(I_, C_, valueCount) : nullptr;
    locals_->entryCount = locals_->count;
    locals_->frameBase = saved_.base;
    writeBack(n, arguments);
    auto slot = hooks.codeSlot;
    C_->cursor = slot != nullptr ? slot(I_, C_->pc) : nullptr;
    return result;
}

void pushUnboundSlots(const FrameRecords& frame, ValueContext* C, int n) {
    for (int k = n; k < frame.nParams; ++k) {
        C->noValue->addRef();
        C->localStack->push(C->noValue);
    }
    for (int k = 0; k < frame.nLocals; ++k) {
        LocalVariableValue* const variable = frame.locals[k].variable;
        if (variable != nullptr) variable->clearFlag(kFlagInterceptStore);
        C->noValue->addRef();
        C->localStack->push(C->noValue);
    }
}

Value* takeAnyBodyResult(Interpreter* I, ValueContext* C, int valueCount) {
    Value* result = nullptr;
    if (C->stopFlag) {
        result = C->noValue;
        result->addRef();
    } else {
        // Only what the body itself pushed is its result.
        if (C->valueStack->count > valueCount) result = C->valueStack->pop();
        if (result == nullptr) {
            result = new Value(kOrdinaryFlags);
            result->addRef();
        }
    }
    if (result->type() == VTLocalVariable) {
        Value* value = result->getValue(I);
        if (value == nullptr) value = C->noValue;
        value->addRef();
        result->release();
        result = value;
    }
    if (result->type() == VTFunction && result->isUser() &&
        static_cast<UserFunctionValue*>(result)->parent != nullptr) {
        auto* copy =
            static_cast<UserFunctionValue*>(static_cast<UserFunctionValue*>(result)->MakeCopy());
        copy->addRef();
        copy->detachFromParent(I);
        result->release();
        result = copy;
    }
    return result;
}

// Pops the locals and parameters, writing reference arguments back. Inline:
// `run` is its only caller.
inline void ScriptCall::writeBack(int n, Value** arguments) {
    if (records_.nLocals > 0) popLocalSlots(records_.locals, records_.nLocals, I_, C_);
    for (int k = records_.nParams - 1; k >= 0; --k) {
        Value* v = locals_->pop();
        if (k < n) {
            const FunctionParam& param = records_.params[k];
            leaveClassChain(param.variable, v, I_, C_);
            Value* argument = arguments[k];
            if ((param.flags & kParamReference) != 0) {
                argument->setValue(v, I_);
                // The marks belong to this call: the caller's variable holds
                // an ordinary value again, which a later call by value
                // cannot change.
                if (!passedByKind(v)) v->clearFlag(kReferenceMarks);
            } else if (takesValueBack(argument, v, I_)) {
                copyBackArgument(argument, v, I_);
            }
        }
        v->release();
    }
}

Value* UserFunctionValue::run(int n, Value** arguments, Interpreter* I) {
    ValueContext* C = valueContext(I);
    C->cursor = nullptr;
    if (parentDeleted) {
        vun_wrer("parent of the function '%s' was deleted\n", name.cs());
        return nullptr;
    }
    if (bodyStart == kNoBody) {
        vun_wrer("function '%s' has no body\n", name.cs());
        return nullptr;
    }
    ScriptCall call(this, I, C);
    return call.run(n, arguments);
}
