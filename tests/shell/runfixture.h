// Fixture of the instruction-loop tests: code lists built by hand at the end
// of the shell's code list, a run of a range of it, and a look at the value
// stack afterwards; and TestValue, a counted value whose operations answer
// what a test tells them to (or refuse), for operations that only call
// Value virtuals.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/shell/interpreter_fixture.h"
#include "values/intvalues.h"
#include "values/preferencevalue.h"

// A value of a settable type code and subtype that counts its live
// instances and every operation asked of it. Each operation answers
// `answers[name]` when set, else this value itself; a refused operation
// (`refuse(name)`, or every one while `refuseAll`) answers null or false.
// `onCall`, when set, runs first with the operation's name: it may throw
// or re-enter the interpreter. Answers are borrowed: the test keeps them
// alive. Never give it the type code 'i' or 'l': the loop reads values of
// those types as integers.
class TestValue : public Value {
public:
    static constexpr VType kType = static_cast<VType>('T');
    static inline int live = 0;

    explicit TestValue(VType type = kType, int subtype = 0, unsigned flags = kOrdinaryFlags)
        : Value(type, flags) {
        setSubtype(subtype);
        ++live;
    }
    ~TestValue() override { --live; }

    void refuse(const char* op) { refused.insert(op); }
    int count(const std::string& op) const {
        auto it = calls.find(op);
        return it == calls.end() ? 0 : it->second;
    }

    std::map<std::string, Value*> answers;
    std::set<std::string> refused;
    bool refuseAll = false;
    std::map<std::string, int> calls;
    std::function<void(const char* op)> onCall;
    std::string text = "test";      // what asString answers
    std::string typeName = "test";  // what Type and FullType answer
    ValueRef stored;                // the last value setValue received

    // ---- binary operators and their reverse forms ----
    Value* eq(Value*) override { return ask("eq"); }
    Value* neq(Value*) override { return ask("neq"); }
    Value* gte(Value*) override { return ask("gte"); }
    Value* lse(Value*) override { return ask("lse"); }
    Value* ls(Value*) override { return ask("ls"); }
    Value* gt(Value*) override { return ask("gt"); }
    Value* add(Value*) override { return ask("add"); }
    Value* sub(Value*) override { return ask("sub"); }
    Value* mul(Value*) override { return ask("mul"); }
    Value* div(Value*) override { return ask("div"); }
    Value* land(Value*) override { return ask("land"); }
    Value* lor(Value*) override { return ask("lor"); }
    Value* shift_left(Value*) override { return ask("shift_left"); }
    Value* shift_right(Value*) override { return ask("shift_right"); }
    Value* bit_and(Value*) override { return ask("bit_and"); }
    Value* bit_or(Value*) override { return ask("bit_or"); }
    Value* in(Value*) override { return ask("in"); }
    Value* in_name(Value*) override { return ask("in_name"); }
    Value* append(Value*) override { return ask("append"); }
    Value* match(Value*) override { return ask("match"); }
    Value* nmatch(Value*) override { return ask("nmatch"); }
    Value* power(Value*) override { return ask("power"); }
    Value* _add(Value*) override { return ask("_add"); }
    Value* _sub(Value*) override { return ask("_sub"); }
    Value* _mul(Value*) override { return ask("_mul"); }
    Value* _div(Value*) override { return ask("_div"); }
    Value* _and(Value*) override { return ask("_and"); }
    Value* _or(Value*) override { return ask("_or"); }
    Value* _power(Value*) override { return ask("_power"); }
    Value* join(Value*, int, CollectionValue*, Interpreter*, bool) override { return ask("join"); }
    // ---- unary operators ----
    Value* neg() override { return ask("neg"); }
    Value* nnot() override { return ask("nnot"); }
    Value* bit_nnot() override { return ask("bit_nnot"); }
    // ---- compound assignments, steps, calls ----
    Value* addAssign(Value*, Interpreter*) override { return ask("addAssign"); }
    Value* subAssign(Value*, Interpreter*) override { return ask("subAssign"); }
    Value* mulAssign(Value*, Interpreter*) override { return ask("mulAssign"); }
    Value* divAssign(Value*, Interpreter*) override { return ask("divAssign"); }
    Value* inc(Interpreter*) override { return ask("inc"); }
    Value* run(int, Value**, Interpreter*) override { return ask("run"); }
    // ---- reading and storing ----
    void Unlink(Interpreter*) override { ask("Unlink"); }
    Value* getValue(Interpreter*) override { return ask("getValue"); }
    bool setValue(Value* v, Interpreter*) override {
        if (ask("setValue") == nullptr) return false;
        stored = ValueRef(v);
        return true;
    }
    Value* asLogicalValue(Interpreter*) override { return ask("asLogicalValue"); }
    Value* makeCopy() override {
        auto* copy = new TestValue(type(), subtype());
        copy->text = text;
        copy->typeName = typeName;
        return copy;
    }
    VunString asString(const char*, const char*) override { return VunString(text.c_str()); }
    VunString Type(int) override { return VunString(typeName.c_str()); }
    VunString FullType() override { return VunString(typeName.c_str()); }

private:
    Value* ask(const char* op) {
        ++calls[op];
        if (onCall) onCall(op);
        if (refuseAll || refused.count(op) != 0) return nullptr;
        auto it = answers.find(op);
        return it != answers.end() ? it->second : this;
    }
};

class RunFixture : public InterpreterFixture {
protected:
    void TearDown() override {
        clearStack();
        InterpreterFixture::TearDown();
    }

    // ---- building: each appends one instruction and answers its index ----
    // The index the next instruction will get.
    int next() const { return shell->code->size(); }
    int append(VunInstr* instr) { return shell->code->append(instr); }
    // Kind 0: pushes `v` itself; the record takes one reference.
    int pushValue(Value* v) {
        v->addRef();
        return append(new VunInstr(BcPushOperand, v));
    }
    int pushInt(int n) { return pushValue(new IntValue(n)); }
    int pushString(const char* text) { return pushValue(new StringValue(text)); }
    // Kind 1 (the variable's value) or 2 (the variable itself) of the
    // variable `variable`; the record takes one reference.
    int pushVar(Value* variable, ByteCodeType kind = BcPushValue) {
        variable->addRef();
        return append(new VunInstr(kind, variable));
    }
    // Kind 3: operation `code` with the argument (a jump target, a count).
    int op(OpCode code, int arg = kNoAddr) { return append(new VunInstr(code, arg)); }
    VunInstr* at(int index) const { return shell->code->at(index); }

    // The four error-action targets of an instruction; none by default.
    struct Targets {
        int cont = kNoAddr;
        int exit = kNoAddr;
        int tryAt = kNoAddr;
        int onError = kNoAddr;
    };
    void setTargets(int index, Targets t) {
        VunInstr* instr = at(index);
        instr->contAddr = t.cont;
        instr->exitAddr = t.exit;
        instr->tryAddr = t.tryAt;
        instr->errorAddr = t.onError;
    }

    // Registers `error.action` at the position of `word` in
    // "none|break|exit|quit". Once per test.
    void errorAction(const char* word) {
        static const char* const kWords[] = {"none", "break", "exit", "quit"};
        int position = 0;
        while (position < 3 && std::string(kWords[position]) != word) ++position;
        setting("error.action",
                new PreferenceValue("none|break|exit|quit", position, kOrdinaryFlags, nullptr));
    }

    // ---- running ----
    // Runs from `from` (to `to`, -1 none); the loop's result. The loop's
    // `pcOut` is left in `pcOut`.
    int run(int from = 0, int to = -1) { return I->runSubCode(from, to, pcOut); }
    int pcOut = -2;

    // ---- the value stack ----
    int depth() const { return I->valueStack->count; }
    // The value `below` places under the top (0: the top).
    Value* top(int below = 0) const {
        return I->valueStack->items[I->valueStack->count - 1 - below];
    }
    // The number of the integer `below` places under the top; fails the
    // test (answering 0) for a value that is not an integer.
    int topInt(int below = 0) const {
        Value* v = top(below);
        EXPECT_EQ(v->type(), VTInteger) << "not an integer";
        return v->type() == VTInteger ? static_cast<int>(integerOperand(v)) : 0;
    }
    // Every entry from the bottom as integer numbers.
    std::vector<long> ints() const {
        std::vector<long> numbers;
        for (int i = 0; i < depth(); ++i) {
            Value* v = I->valueStack->items[i];
            EXPECT_TRUE(v->type() == VTInteger || v->type() == VTLogical) << "entry " << i;
            numbers.push_back(integerOperand(v));
        }
        return numbers;
    }
    // Pops and releases every entry.
    void clearStack() { releaseAll(*I->valueStack); }

    // The line the error writer prints for `message` failing at an
    // instruction without a source position (one trailing newline of the
    // message dropped, the position part of the template removed).
    static std::string errorLine(std::string message) {
        if (!message.empty() && message.back() == '\n') message.pop_back();
        return " Error> " + message + " \n";
    }
};

// A RunFixture whose interpreter is the running one (the error functions
// and the value layer write through it, into the fixture's sink), and which
// checks at the end that every TestValue made during the test was released.
class CurrentRunFixture : public RunFixture {
protected:
    void SetUp() override {
        RunFixture::SetUp();
        makeCurrentKeepingOutput();
        liveAtStart_ = TestValue::live;
    }
    void TearDown() override {
        RunFixture::TearDown();
        EXPECT_EQ(TestValue::live, liveAtStart_) << "every test value released";
    }

private:
    int liveAtStart_ = 0;
};
