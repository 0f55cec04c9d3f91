// Test fixtures of the value core: a message sink over the hooks, a fake
// class table, and a probe value type that counts its constructions,
// destructions and the operations asked of it.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/hooks.h"
#include "values/classtable.h"
#include "values/values.h"

// Catches what the message writers send: script errors (vun_wrer) and the
// session output (WRER, print, show). Restores the hooks when destroyed.
class MessageSink {
public:
    MessageSink() {
        current() = this;
        vunHooks().errorWriter = [](const void*, const char* format, va_list args) {
            char buf[1024];
            std::vsnprintf(buf, sizeof buf, format, args);
            current()->errors += buf;
            return 0;
        };
        vunHooks().outWrite = [](const char* bytes, size_t n) { current()->out.append(bytes, n); };
        vunHooks().outFlush = [] {};
    }
    ~MessageSink() { current() = nullptr; }
    MessageSink(const MessageSink&) = delete;
    MessageSink& operator=(const MessageSink&) = delete;

    std::string errors;  // script errors
    std::string out;     // session output

private:
    static MessageSink*& current() {
        static MessageSink* sink = nullptr;
        return sink;
    }
    HooksGuard guard_;
};

// One class of the fake table.
struct FakeClass {
    std::string name;
    std::string format;
    std::vector<std::string> methods;
};

// A class table of 900 entries installed through the hooks, for the
// running interpreter and the shell alike. Restores the hooks when
// destroyed.
class FakeClassTable {
    // First member: saves the hooks before the constructor installs its own
    // and puts them back after everything else is gone.
    HooksGuard guard_;

public:
    FakeClassTable() {
        current() = this;
        vunHooks().classTable = [](void*) { return current()->slots_; };
        vunHooks().shellClassTable = [] { return current()->slots_; };
        vunHooks().className = [](const void* c) { return text(cls(c)->name); };
        vunHooks().classAttributeText = [](const void* c, const char* attribute) -> const char* {
            return std::string(attribute) == "format" ? cls(c)->format.c_str() : nullptr;
        };
        vunHooks().classMethodCount = [](const void* c) {
            return static_cast<int>(cls(c)->methods.size());
        };
        vunHooks().classMethodName = [](const void* c, int i) { return text(cls(c)->methods[i]); };
    }
    ~FakeClassTable() { current() = nullptr; }
    FakeClassTable(const FakeClassTable&) = delete;

    FakeClassTable& operator=(const FakeClassTable&) = delete;

    // Files a class at `code`.
    FakeClass& add(int code, const std::string& name, const std::string& format = "",
                   std::vector<std::string> methods = {}) {
        classes_.push_back(std::make_unique<FakeClass>(FakeClass{name, format, methods}));
        slots_[code] = classes_.back().get();
        return *classes_.back();
    }
    // Fills every free entry (with one shared class).
    void fill() {
        for (void*& s : slots_)
            if (s == nullptr) s = &filler_;
    }
    void clear(int code) { slots_[code] = nullptr; }
    ClassValue** table() { return reinterpret_cast<ClassValue**>(slots_); }

    // The built-in classes the value core's tests name.
    void addBuiltins() {
        add(VTUnknown, "unknown");
        add(VTInteger, "integer");
        add(VTLong, "long");
        add(VTReal, "real");
        add(VTString, "string");
        add(VTLogical, "logical");
        add(VTNull, "null");
    }

private:
    static FakeClassTable*& current() {
        static FakeClassTable* table = nullptr;
        return table;
    }
    static const FakeClass* cls(const void* c) { return static_cast<const FakeClass*>(c); }
    static VunString text(const std::string& s) {
        return VunString(s.data(), static_cast<int>(s.size()));
    }

    void* slots_[kClassTableSize] = {};
    std::vector<std::unique_ptr<FakeClass>> classes_;
    FakeClass filler_{"filler", "", {}};
};

// A value that records what is asked of it. Each operation counts its calls
// under its name and answers what `answers` holds for that name (null when
// nothing is set). Constructions and destructions are counted globally.
class ProbeValue : public Value {
public:
    static inline int made = 0;
    static inline int destroyed = 0;
    static int live() { return made - destroyed; }

    explicit ProbeValue(VType type = static_cast<VType>('X'), unsigned flags = kOrdinaryFlags)
        : Value(type, flags) {
        ++made;
    }
    ~ProbeValue() override { ++destroyed; }

    std::map<std::string, int> calls;
    std::map<std::string, Value*> answers;
    int items = 1;       // what size answers
    bool array = false;  // what isArray answers

    int count(const std::string& op) const {
        auto it = calls.find(op);
        return it == calls.end() ? 0 : it->second;
    }

    Value* eq(Value*) override { return ask("eq"); }
    Value* neq(Value*) override { return ask("neq"); }
    Value* ls(Value*) override { return ask("ls"); }
    Value* gt(Value*) override { return ask("gt"); }
    Value* gte(Value*) override { return ask("gte"); }
    Value* lse(Value*) override { return ask("lse"); }
    Value* add(Value*) override { return ask("add"); }
    Value* sub(Value*) override { return ask("sub"); }
    Value* mul(Value*) override { return ask("mul"); }
    Value* div(Value*) override { return ask("div"); }
    Value* _sub(Value*) override { return ask("_sub"); }
    Value* _div(Value*) override { return ask("_div"); }
    Value* in(Value*) override { return ask("in"); }
    Value* nnot() override { return ask("nnot"); }
    Value* power(Value*) override { return ask("power"); }
    Value* _power(Value*) override { return ask("_power"); }
    Value* join(Value*, int op, CollectionValue*, Interpreter*, bool) override {
        lastJoinOp = op;
        return ask("join");
    }
    bool isArray() override { return array; }
    int size(int, int) override { return items; }
    Value* makeCopy() override { return new ProbeValue(type(), kOrdinaryFlags); }

    int lastJoinOp = 0;

private:
    Value* ask(const char* op) {
        ++calls[op];
        auto it = answers.find(op);
        return it == answers.end() ? nullptr : it->second;
    }
};
