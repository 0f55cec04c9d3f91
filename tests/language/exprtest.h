// Shared helpers of the expression and operand tests: a shell with its
// global table, a compile of one text with a fresh Parser, the captured
// messages, and a one-line description of each emitted instruction, so that
// a test compares the emitted range with a table of such lines.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/hooks.h"
#include "language/parser.h"
#include "shell/interpreter.h"
#include "shell/sources.h"
#include "shell/vuncode.h"
#include "shell/vunsh.h"
#include "values/classvalues.h"
#include "values/functionvalues.h"
#include "values/intvalues.h"
#include "values/miscobjects.h"
#include "values/stringvalues.h"
#include "values/variablevalues.h"
#include "values/vunobjects.h"
#include "values/wordvalues.h"

namespace exprtest {

inline std::string& capturedOutput() {
    static std::string text;
    return text;
}

inline void captureWrite(const char* bytes, size_t length) {
    capturedOutput().append(bytes, length);
}

inline void captureFlush() {}

// The operand of a push as a short text: a variable or named object by its
// name, an integer in decimal, a string in double quotes, a range as
// "from:to", a reserved word as "#" and its number.
inline std::string operandText(Value* v) {
    if (v == nullptr) return "-";
    switch (v->type()) {
    case VTInteger:
        return std::to_string(static_cast<IntValue*>(v)->value());
    case VTString:
        return "\"" + std::string(static_cast<StringValue*>(v)->text().cs()) + "\"";
    case VTRange: {
        auto* r = static_cast<RangeValue*>(v);
        return std::to_string(r->start()) + ":" + std::to_string(r->end());
    }
    case VTRword:
        return "#" + std::to_string(static_cast<RWordValue*>(v)->id);
    case VTNull:
        return "null";
    case VTUnknown:
        return "untyped";
    default:
        break;
    }
    if (VunObjectValue* named = asNamedObject(v)) return named->name.cs();
    return std::string("type ") + static_cast<char>(v->type());
}

inline bool isJump(OpCode op) {
    return (op >= OcJump && op <= OcJumpIfFalse) || op == OcJumpIfCond || op == OcJumpIfNotCond;
}

// "push<kind> <operand>" for a push (" t" added for flag 0x20); "op <n>"
// for an operation, with " <arg>" when its argument is set, a jump's
// target as "-><index>" counted from `base`.
inline std::string describe(const VunInstr* instr, int base) {
    if (instr->kind <= BcPushVariable) {
        std::string text = "push" + std::to_string(instr->kind) + " " + operandText(instr->operand);
        if ((instr->flags & VunInstr::kTestEnd) != 0) text += " t";
        return text;
    }
    std::string text = "op " + std::to_string(instr->opCode);
    if (instr->arg == 0x7fffffff) return text;
    if (isJump(instr->opCode)) return text + " ->" + std::to_string(instr->arg - base);
    return text + " " + std::to_string(instr->arg);
}

// A shell of its own, a fresh parser per compile, output captured.
class ExprTest : public ::testing::Test {
protected:
    ExprTest() {
        vunHooks().outWrite = captureWrite;
        vunHooks().outFlush = captureFlush;
        capturedOutput().clear();
    }

    // Compiles `text` as a script named "stdin"; the parse status.
    int compile(const char* text, bool incomplete = false) {
        Source* source = Source::copyOf(text, VunString("stdin"));
        shell_.sources->Insert(source);
        parser_ = std::make_unique<Parser>(source, shell_.sources, shell_.code, shell_.objects,
                                           incomplete);
        parser_->showFlag = false;
        start_ = shell_.code->size();
        int start = 0;
        parser_->parse(start, 0);
        return parser_->status;
    }

    // The emitted range, one line each.
    std::vector<std::string> emitted() const {
        std::vector<std::string> lines;
        for (int i = start_; i < shell_.code->size(); ++i) lines.push_back(describe(shell_.code->at(i), start_));
        return lines;
    }

    VunInstr* instr(int i) const { return shell_.code->at(start_ + i); }
    int count() const { return shell_.code->size() - start_; }
    const std::string& output() const { return capturedOutput(); }

    // A global variable holding `v` (a new untyped value when null) in the
    // root table.
    GlobalVariableValue* global(const char* name, Value* v = nullptr) {
        auto* var = new GlobalVariableValue(name, v != nullptr ? v : new Value(kOrdinaryFlags));
        shell_.objects->Insert(var);
        return var;
    }

    HooksGuard hooks_;
    VUNShell shell_;
    std::unique_ptr<Parser> parser_;
    int start_ = 0;
};

}  // namespace exprtest
