// Show, string evaluation, "$" substitution and text conversion: the
// operations that connect running code with text.
#include "shell/interpreter.h"

#include <string>

#include "arrays/indexvalues.h"
#include "base/misc.h"
#include "language/liteparser.h"
#include "shell/vuncode.h"
#include "shell/vunio.h"
#include "values/intvalues.h"
#include "values/stringvalues.h"
#include "values/valuemakers.h"
#include "values/vunobjects.h"
#include "values/vunobjectvalue.h"

namespace {

// Show instruction flag: print nothing.
constexpr int kShowSuppressed = 0x2;

bool isVariable(const Value* v) {
    return v->type() == VTLocalVariable || v->type() == VTGlobalVariable;
}

// `shell.more`: on unless set to a zero or false value.
bool pagerOn(Interpreter* I) {
    VunObjectValue* variable = I->objects->existObject("shell.more", true);
    Value* v = variable != nullptr ? variable->getValue(I) : nullptr;
    if (v == nullptr) return true;
    if (v->type() != VTInteger && v->type() != VTLogical) return false;
    return integerOperand(v) != 0;
}

// Prints `v` on the console followed by a newline: a table in its default
// style with tabs between the columns, anything else through its show.
void printShown(Interpreter* I, Value* v) {
    // Rows selected from a table (an index answer, a filter) show as the
    // table they make.
    if (v->type() == VTSelection) {
        ValueRef data = ValueRef::adopt(static_cast<SelectionValue*>(v)->resolve_selection(I));
        if (data && data->type() == VTTable) return printShown(I, data.get());
    }
    if (pagerOn(I)) vunout.startMore();
    if (v->type() == VTTable) {
        v->write(vunout, "", nullptr, "\t", true, v->default_style());
    } else {
        v->show("", nullptr, nullptr, false);
    }
    vunout.write("\n", 1);
    vunout.flushRoutine(vunout.fd);
    if (pagerOn(I)) vunout.stopMore();
}

bool isScalar(const Value* v) {
    switch (v->type()) {
    case VTInteger:
    case VTString:
    case VTReal:
    case VTLogical: return true;
    default: return false;
    }
}

// The text "$" substitutes for the variable `variable`: the name of the
// object its string value names, the text of a scalar value, else the
// variable's own name.
VunString variableSubstText(Interpreter* I, Value* variable) {
    Value* v = variable->getValue(I);
    if (v != nullptr && v->type() == VTString) {
        const VunString text = v->asString(nullptr, nullptr);
        if (VunObjectValue* named = I->objects->atObj(text.cs(), false)) return named->name;
    }
    if (v != nullptr && isScalar(v)) return v->asString(nullptr, nullptr);
    return static_cast<VunObjectValue*>(variable)->name;
}

// Pushes the values of the parser's last evaluation in order and takes its
// references off it; with `resolveVariables` a variable is replaced by its
// value (the shared no-value for one without a value). The count pushed.
int pushParsed(Interpreter* I, Value** results, bool resolveVariables) {
    int n = 0;
    for (; results[n] != nullptr; ++n) {
        Value* v = results[n];
        Value* pushed = v;
        if (resolveVariables && isVariable(v)) {
            pushed = v->getValue(I);
            if (pushed == nullptr) pushed = I->noValue;
        }
        I->push(pushed);
        v->release();
        results[n] = nullptr;
    }
    return n;
}

int showValue(Interpreter* I, int flags) {
    Value* popped = I->valueStack->count > 0 ? I->pop() : nullptr;
    if (popped == nullptr) return I->vun_wrer("error in show\n");
    ValueRef held = ValueRef::adopt(popped);
    // A selection shows the data it selects itself; its getValue would be
    // a fresh copy nobody releases.
    Value* v = popped->type() == VTSelection ? popped : popped->getValue(I);
    // A value that getValue makes for the show (a preference's current
    // choice) belongs to nobody else.
    ValueRef made(v != nullptr && v != popped && v->refCount() == 0 ? v : nullptr);
    if (v == nullptr || v->type() == VTUnknown) {
        if (!isVariable(popped)) return 1;
        return I->vun_wrer("unknown word '%s'\n", static_cast<VunObjectValue*>(popped)->name.cs());
    }
    if (v->hasFlag(kShowOnceMark) || (flags & kShowSuppressed) != 0) {
        v->clearFlag(kShowOnceMark);
        return 1;
    }
    printShown(I, v);
    return 1;
}

int evalText(Interpreter* I) {
    ValueRef popped = ValueRef::adopt(I->valueStack->count > 0 ? I->pop() : nullptr);
    if (!popped || popped->type() != VTString)
        return I->vun_wrer("type mismatch in 'eval(string)'\n");
    const VunString text = static_cast<StringValue*>(popped.get())->text();
    VunString result;
    evalString(text.cs(), result, true, I);
    I->push(makeStringValue(result));
    return 1;
}

// Runs `text` as a statement through the run-buffer routine, as a buffer
// named "subst" on the same stacks; the instruction position is restored
// afterwards.
int runSubstStatement(Interpreter* I, const VunString& text) {
    // A run without the shell's run-buffer routine cannot compile the text.
    if (I->runBuffer == nullptr) return 0;
    const int depth = I->valueStack->count;
    const int savedPc = I->pc;
    // The routine takes the text over as a block of the C allocator.
    char* statement = _newStr(text.cs(), text.length());
    if (statement == nullptr) return 0;
    char name[] = "subst";
    const int status = I->runBuffer(I, nullptr, name, statement, -1, 0, nullptr);
    I->pc = savedPc;
    I->cursor = I->pc >= 0 && I->pc < I->code->size() ? &I->code->items[I->pc] : nullptr;
    VunStack<Value*>* stack = I->valueStack;
    const auto dropDownTo = [stack](int count) {
        while (stack->count > count) {
            if (Value* v = stack->pop()) v->release();
        }
    };
    if (status != 0) {
        // A failed text leaves nothing for the expression to take.
        dropDownTo(depth);
        return 0;
    }
    // The expression takes one value: that of the text's last statement.
    // Each earlier expression statement left its own, which would otherwise
    // become operands of what follows.
    if (stack->count > depth + 1) {
        Value* last = stack->pop();
        dropDownTo(depth);
        stack->push(last);  // the reference moves
    }
    // The expression still needs a value when the statement left none.
    if (stack->count == depth) I->push(I->noValue);
    return 1;
}

int substituteValue(Interpreter* I, bool resolveNames) {
    Value* popped = I->valueStack->count > 0 ? I->pop() : nullptr;
    if (popped == nullptr) return I->vun_wrer("empty string $\n");
    ValueRef held = ValueRef::adopt(popped);
    const VunString text = resolveNames && isVariable(popped) ? variableSubstText(I, popped)
                                                              : popped->asString(nullptr, nullptr);
    if (text.isEmpty()) return I->vun_wrer("empty string $\n");
    I->liteParser->Reset(text.cs(), false, nullptr);
    I->liteParser->lookUp = resolveNames ? 1 : 0;
    Value** results = I->liteParser->eval();
    if (results != nullptr && results[0] != nullptr) {
        pushParsed(I, results, true);
        return 1;
    }
    return runSubstStatement(I, text);
}

int substituteExpression(Interpreter* I) {
    Value* popped = I->valueStack->count > 0 ? I->pop() : nullptr;
    if (popped == nullptr) return I->vun_wrer("empty string $\n");
    ValueRef held = ValueRef::adopt(popped);
    // A selection shows the data it selects itself; its getValue would be
    // a fresh copy nobody releases.
    Value* v = popped->type() == VTSelection ? popped : popped->getValue(I);
    const VunString text = v != nullptr ? v->asString(nullptr, nullptr) : VunString("");
    if (text.isEmpty()) return I->vun_wrer("empty string $\n");
    I->liteParser->Reset(text.cs(), true, nullptr);
    Value** results = I->liteParser->eval();
    if (results == nullptr || results[0] == nullptr) {
        return I->vun_wrer("error in dollar substitution\n");
    }
    pushParsed(I, results, false);
    return 1;
}

int textOfValue(Interpreter* I) {
    ValueRef popped = ValueRef::adopt(I->pop());
    // A selection stands for a new value, which goes after the read.
    const ResolvedOperand v(popped.get(), I);
    I->push(makeStringValue(v ? v->asString(nullptr, nullptr) : VunString("")));
    return 1;
}

}  // namespace

int Interpreter::showOp(int opCode, int flags) {
    switch (opCode) {
    case OcShow: return showValue(this, flags);
    case OcEval: return evalText(this);
    // 126 and 128 substitute a value's text, 126 resolving names in it and
    // 128 taking them as text; 127 substitutes an expression's text.
    case OcSubstValue: return substituteValue(this, true);
    case OcSubstExpr: return substituteValue(this, false);
    case OcSubstValue2: return substituteExpression(this);
    default: return textOfValue(this);
    }
}
