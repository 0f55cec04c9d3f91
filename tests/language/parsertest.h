// Test fixture for the compiler: a minimal shell (root folder over the
// global object table, class table, interpreter, the reserved words, a few
// classes, the shell's well-known commands and the built-ins "Unix" and
// "ExecSql"), a code list and a source list, the messages written while
// compiling, and helpers that compile a text with a fresh Parser and compare
// the instructions it emitted with table rows of (kind, OpCode, arg,
// operand).
#pragma once

#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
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
#include "values/foldervalue.h"
#include "values/functionvalues.h"
#include "values/intvalues.h"
#include "values/rwords.h"
#include "values/stringvalues.h"
#include "values/variablevalues.h"
#include "values/vunobjects.h"
#include "values/wordvalues.h"

namespace parsertest {

// A field of a row that is not compared.
inline constexpr int kAny = INT_MIN;

// One expected instruction. Pushes (kinds 0 to 2) compare kind, argument
// and operand; operations (kind 3) compare OpCode and argument (and the
// operand only when one is given).
struct Row {
    int kind;
    int op;               // OpCode of an operation; kAny for pushes
    int arg;              // kAny: not compared
    std::string operand;  // the operand as `describe` writes it; "*" any
};

// A push of the operand described, of `kind` (0 object, 1 value, 2 unresolved).
inline Row push(const std::string& operand, int kind = 0) { return {kind, kAny, kNoAddr, operand}; }
// An operation with its argument (unset by default).
inline Row op(int code, int arg = kNoAddr) { return {3, code, arg, "*"}; }
// An operation whatever its argument.
inline Row opAny(int code) { return {3, code, kAny, "*"}; }

// The operand as the rows write it: a named object (variables, functions,
// commands, classes, reserved words and the list markers "term" and
// "set_name") by its name; a string in double quotes; a null value "null";
// the untyped value "<none>"; integers, reals, logicals and ranges by their
// text; any other value as its type letter, ":" and its text.
inline std::string describe(Value* v) {
    if (v == nullptr) return "";
    if (v->type() == 0) return "<none>";
    if (v->type() == VTNull) return "null";
    if (auto* named = dynamic_cast<VunObjectValue*>(v)) return named->name.cs();
    if (v->type() == VTString)
        return std::string("\"") + static_cast<StringValue*>(v)->text().cs() + "\"";
    const std::string text = v->asString(nullptr, nullptr).cs();
    switch (v->type()) {
    case VTInteger:
    case VTReal:
    case VTLogical:
    case VTRange: return text;
    default: return std::string(1, static_cast<char>(v->type())) + ":" + text;
    }
}

// One instruction as a line of a failure report.
inline std::string describe(const VunInstr* instr) {
    char head[64];
    if (instr->kind == BcOperation)
        std::snprintf(head, sizeof head, "op %d arg %d", instr->opCode, instr->arg);
    else
        std::snprintf(head, sizeof head, "push kind %d arg %d", instr->kind, instr->arg);
    const bool hasOperand = instr->kind != BcOperation || instr->opCode == OcDeclType;
    return std::string(head) + (hasOperand ? " " + describe(instr->operand) : std::string());
}

class ParserFixture : public ::testing::Test {
protected:
    void SetUp() override {
        sink() = &messages;
        vunHooks().outWrite = [](const char* bytes, size_t length) {
            sink()->append(bytes, length);
        };
        vunHooks().outFlush = [] {};
        vunHooks().errorWriter = [](const void*, const char* format, va_list args) {
            char buffer[4096];
            std::vsnprintf(buffer, sizeof buffer, format, args);
            sink()->append(buffer);
            return 0;
        };
        vunHooks().rootFolder = [] {
            return Current_Shell != nullptr ? static_cast<void*>(Current_Shell->rootFolder)
                                            : nullptr;
        };
        vunHooks().currentFolder = [] {
            return Current_Shell != nullptr ? static_cast<void*>(Current_Shell->currentFolder)
                                            : nullptr;
        };
        vunHooks().shellClassTable = [] {
            return Current_Shell != nullptr ? reinterpret_cast<void**>(Current_Shell->classes)
                                            : nullptr;
        };
        vunHooks().classTable = [](void*) {
            return Current_Shell != nullptr ? reinterpret_cast<void**>(Current_Shell->classes)
                                            : nullptr;
        };
        makeShell();
    }

    void TearDown() override {
        parser.reset();
        Current_Shell = savedShell_;
        Current_Interpreter = savedInterpreter_;
        sink() = nullptr;
    }

    // ---- compiling ----

    // A fresh parser over `text` (name "stdin"), ready to parse; the shell's
    // strict option is taken from `strict`.
    Parser& prepare(const char* text, bool incomplete = false, bool show = false) {
        parser.reset();
        Source* source = Source::copyOf(text, VunString("stdin"));
        shell->sources->Insert(source);
        parser = std::make_unique<Parser>(source, shell->sources, shell->code, shell->objects,
                                          incomplete);
        parser->showFlag = show;
        return *parser;
    }

    // Parses the prepared text; the status and range are kept.
    bool run() {
        ok = parser->parse(start, 0) != 0;
        status = parser->status;
        end = shell->code->size();
        return ok;
    }

    // Compiles `text` with a fresh parser.
    bool compile(const char* text, bool incomplete = false, bool show = false) {
        prepare(text, incomplete, show);
        return run();
    }

    // The parser with its first token read, for calling one compile
    // routine directly.
    Parser& prepareAtFirstToken(const char* text) {
        prepare(text);
        start = shell->code->size();
        EXPECT_NE(parser->getLexem(), nullptr);
        return *parser;
    }

    // The instructions emitted since the compile started.
    std::vector<VunInstr*> emitted() const {
        std::vector<VunInstr*> out;
        for (int i = start; i < shell->code->size(); ++i) out.push_back(shell->code->at(i));
        return out;
    }

    // The emitted instructions as report lines.
    std::string listing() const {
        std::string text;
        for (const VunInstr* instr : emitted()) text += "  " + describe(instr) + "\n";
        return text;
    }

    // Compares the emitted range with `rows`, whole.
    void expectCode(const std::vector<Row>& rows) {
        SCOPED_TRACE("emitted:\n" + listing());
        const std::vector<VunInstr*> code = emitted();
        ASSERT_EQ(code.size(), rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE("instruction " + std::to_string(i));
            const Row& row = rows[i];
            const VunInstr* instr = code[i];
            EXPECT_EQ(instr->kind, row.kind);
            if (row.kind == BcOperation) {
                EXPECT_EQ(instr->opCode, row.op);
            }
            if (row.arg != kAny) {
                EXPECT_EQ(instr->arg, row.arg);
            }
            if (row.operand != "*") {
                EXPECT_EQ(describe(instr->operand), row.operand);
            }
        }
    }

    // The index of the emitted instruction `i` in the code list.
    int at(int i) const { return start + i; }

    // ---- objects ----

    GlobalVariableValue* defineVariable(const char* name, Value* v = nullptr) {
        auto* variable =
            new GlobalVariableValue(name, v != nullptr ? v : new Value(kOrdinaryFlags));
        shell->objects->Insert(variable);
        return variable;
    }

    // A script function with a body range and the given parameters.
    UserFunctionValue* defineFunction(const char* name, const std::vector<const char*>& params) {
        auto* f = new UserFunctionValue(0, VunString(name));
        f->bodyEnd = 1;
        int slot = 0;
        for (const char* p : params)
            f->addParam(VunString(p), new LocalVariableValue(p, slot++, -1), 0, VType(0));
        shell->objects->Insert(f);
        return f;
    }

    ClassValue* defineClass(const char* name, const char* shortName, int typeCode) {
        auto* cls = new ClassValue(VunString(name), shortName, typeCode, shell->classes);
        shell->objects->Insert(cls);
        return cls;
    }

    CommandValue* defineCommand(const char* name) {
        auto* command = new CommandValue(VunString(name));
        shell->objects->Insert(command);
        return command;
    }

    BuildFunctionValue* defineBuiltin(const char* name) {
        auto* f = new BuildFunctionValue(VunString(name), nullptr);
        shell->objects->Insert(f);
        return f;
    }

    Value* lookup(const char* name) const { return shell->objects->atObj(name, false); }

    std::string messages;
    std::unique_ptr<VUNShell> shell;
    std::unique_ptr<Parser> parser;
    bool ok = false;
    int status = 0;
    int start = 0;
    int end = 0;

private:
    static std::string*& sink() {
        static std::string* current = nullptr;
        return current;
    }

    void makeShell();

    HooksGuard hooks_;
    VUNShell* savedShell_ = Current_Shell;
    Interpreter* savedInterpreter_ = Current_Interpreter;
};

inline void ParserFixture::makeShell() {
    shell = std::make_unique<VUNShell>();
    Current_Shell = shell.get();
    Current_Interpreter = shell->interpreter;
    for (int i = 0; i < kRwdStrCount - 1; ++i)
        shell->objects->Insert(new RWordValue(VunString(rwdStr[i]), i));
    defineClass("int", "int", VTInteger);
    defineClass("real", "rea", VTReal);
    defineClass("string", "str", VTString);
    defineClass("function", "fun", VTFunction);
    defineClass("alias", "ali", VTAlias);
    defineClass("class", "cls", VTClass);
    defineClass("macro", "mac", VTMacro);
    defineClass("module", "mod", VTModule);
    shell->deleteCommand = defineCommand("delete");
    shell->showCommand = defineCommand("show");
    shell->mkdirCommand = defineCommand("mkdir");
    shell->readCommand = defineCommand("read");
    shell->unixCommand = defineCommand("unix");
    shell->helpCommand = defineCommand("help");
    defineBuiltin("Unix");
    defineBuiltin("ExecSql");
}

}  // namespace parsertest
