// The reads of the instruction loop's inline cases that the calls it runs
// in place share with it (shell/runsubcode.cpp, shell/loopcalls.cpp; the
// indexing operations test for plain integers too): plain integers, the
// values of pushed variables read without a virtual call, the integer sums
// of the sequences that add or subtract, and the integer results they make;
// the decoding of the test a function's body mostly begins with.
#pragma once

#include "shell/interpreter.h"
#include "shell/vuncode.h"
#include "values/intvalues.h"
#include "values/variablevalues.h"
#include "values/vunstack.h"

// A plain 32-bit integer: type 'i', subtype 0 (not 64-bit, not a character).
inline bool isPlainInt(const Value* v) { return v->hasPlainType(VTInteger); }
inline int plainInt(const Value* v) { return static_cast<const IntValue*>(v)->value(); }

// The fast integer forms of + (`op` OcAdd) and - (OcSub), which the
// sequences that add or subtract read without the general switch; false
// when the result does not fit 32 bits (the operator widens it).
inline bool fastSum(int op, int a, int b, long& number) {
    int result;
    if (op == OcSub) {
        if (__builtin_sub_overflow(a, b, &result)) return false;
        number = result;
        return true;
    }
    if (__builtin_add_overflow(a, b, &result)) return false;
    number = result;
    return true;
}

// The condition of the compare-and-set operations 30..34 on two integers.
inline bool fastCondition(int op, long a, long b) {
    switch (op) {
    case OcCondEq: return a == b;
    case OcCondLs: return a < b;
    case OcCondGt: return a > b;
    case OcCondLse: return a <= b;
    default: return a >= b;
    }
}

// What the cell `cell` of the running call's frame holds; null when it
// lies outside the running frame's stack.
inline Value* frameCellValue(Interpreter* I, int cell) {
    const VunStack<Value*>* locals = I->localStack;
    // 0 <= slot < count - frameBase in one 64-bit comparison: a negative
    // slot, taken as unsigned, lies above any frame's size, and a negative
    // size (a count under the base) holds no slot.
    const long slot = static_cast<unsigned>(cell);
    const long base = locals->frameBase;
    if (slot >= static_cast<long>(locals->count) - base) return nullptr;
    return locals->items[base + slot];
}

// What the local variable `local` of the running call holds; null when its
// slot lies outside the running frame's stack (its own cell's business).
inline Value* frameLocalValue(Interpreter* I, const LocalVariableValue* local) {
    return frameCellValue(I, local->slot);
}

// What `var` holds when it is a global or a local of the running call, read
// without a virtual call (the same as its `getValue`); null for other
// values and for a variable without a value.
inline Value* directValue(Interpreter* I, Value* var) {
    // Told first and laid out on the way: a local of the running frame
    // pushed next to a constant mostly takes a sequence of its own.
    if (var->type() == VTGlobalVariable) [[likely]]
        return static_cast<GlobalVariableValue*>(var)->heldValue();
    if (var->type() != VTLocalVariable) return nullptr;
    const auto* local = static_cast<LocalVariableValue*>(var);
    if (local->frameLevel != -1) return nullptr;
    return frameLocalValue(I, local);
}

// `v` when pushing it as a value needs nothing more: neither a link nor a
// reference; null for those and for null.
inline Value* plainValue(Value* v) {
    if (v == nullptr || v->type() == VTLink || v->hasFlag(kFlagReference)) return nullptr;
    return v;
}

// What `var` holds when pushing it as a value needs nothing more (see
// `plainValue`); null when `pushVariable` must decide.
inline Value* plainValueOf(Interpreter* I, Value* var) { return plainValue(directValue(I, var)); }

// What the inline case of a plain push (`isPlainPush`) pushes; null when
// it has none.
inline Value* inlinePushed(Interpreter* I, const VunInstr* instr) {
    if (instr->kind == BcPushOperand) return instr->operand;
    return plainValueOf(I, instr->operand);
}

// Whether the plain push `instr` pushes the value of a local variable of the
// running frame: its kind, its operand and the variable's level never
// change, so this holds for as long as the sequence read with it.
inline bool isFrameLocalPush(const VunInstr* instr) {
    return instr->kind != BcPushOperand && instr->operand != nullptr &&
           instr->operand->type() == VTLocalVariable &&
           static_cast<const LocalVariableValue*>(instr->operand)->frameLevel == -1;
}

// Whether the plain push `instr` pushes a constant plain integer: the
// operand of a push of the operand itself never changes, nor does the kind
// of an integer.
inline bool isIntConstantPush(const VunInstr* instr) {
    return instr->kind == BcPushOperand && instr->operand != nullptr && isPlainInt(instr->operand);
}

// `inlinePushed` for a push that `isFrameLocalPush`.
inline Value* frameLocalPushed(Interpreter* I, const VunInstr* instr) {
    return plainValue(frameLocalValue(I, static_cast<const LocalVariableValue*>(instr->operand)));
}

// What the frame cell `cell` holds when it is a plain integer that stands
// for no other value (no link either); null otherwise.
inline Value* frameCellInt(Interpreter* I, int cell) {
    Value* v = frameCellValue(I, cell);
    if (v == nullptr || !isPlainInt(v) || v->hasFlag(kFlagReference)) return nullptr;
    return v;
}

// `frameLocalPushed` when what it pushes is a plain integer, which is no
// link; null otherwise.
inline Value* frameLocalInt(Interpreter* I, const VunInstr* instr) {
    return frameCellInt(I, static_cast<const LocalVariableValue*>(instr->operand)->slot);
}

// The decoded entry of the test that starts at `at` among the `size`
// records of `items`, a compare-and-jump sequence marked "local" (its
// first record's `fusion`), for the calls run in the loop: a call's test
// (`kDecodedCallTest`) when its jump leads forward, else the record's own
// case (`kDecodedRecord`). The records where the run goes on from the
// test are read for it (their `fusion`) when they return or call.
DecodedInstr decodeCallTest(void* const* items, unsigned at, unsigned size);

inline Value* Interpreter::intResultHere(int n) {
    if (n >= 0 && n < kSmallInts) return smallInts[n];
    return newInt(n);
}
