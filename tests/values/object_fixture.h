// Test world of the named objects: a global table with its root folder and
// an interpreter, the shell's hooks (root and current folder, registration
// mask) and fake class services that record what they are asked.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "shell/interpreter.h"
#include "tests/values/value_test_support.h"
#include "values/foldervalue.h"
#include "values/logvalues.h"
#include "values/vunobjects.h"
#include "values/vunobjectvalue.h"

// A plain named object of any type code; counts its constructions and
// destructions and logs the names of the destroyed ones in order.
class CountedObject : public VunObjectValue {
public:
    static inline int made = 0;
    static inline int destroyed = 0;
    static inline std::vector<std::string>* deathLog = nullptr;

    CountedObject(const char* name, VType type, int plurals = 0)
        : VunObjectValue(name, type), plurals_(plurals) {
        ++made;
    }
    ~CountedObject() override {
        ++destroyed;
        if (deathLog != nullptr) deathLog->push_back(name.cs());
    }
    int hasPlurals() override { return plurals_; }

private:
    int plurals_;
};

// A callable that answers `answer` (with one reference for the caller) and
// records the arguments of each call.
class HandlerValue : public Value {
public:
    explicit HandlerValue(Value* answer) : Value(VTFunction, kOrdinaryFlags), answer(answer) {}
    Value* run(int n, Value** arguments, Interpreter*) override {
        calls.emplace_back(arguments, arguments + n);
        if (answer != nullptr) answer->addRef();
        return answer;
    }
    Value* answer;
    std::vector<std::vector<Value*>> calls;
};

class ObjectWorld : public testing::Test {
protected:
    void SetUp() override {
        world() = this;
        InitLogicalValues();
        vunHooks().switchOn = [](ShellSwitch) { return true; };
        globals = new IndexedVunObjects(nullptr);
        root = new FolderValue("", globals, globals);
        root->addRef();
        globals->ownerFolder = root;
        current = root;
        interp = new Interpreter(nullptr, globals, nullptr, nullptr);
        Current_Interpreter = interp;
        VunHooks& h = vunHooks();
        h.rootFolder = [] { return static_cast<void*>(world()->root); };
        h.currentFolder = [] { return static_cast<void*>(world()->current); };
        h.registrationMask = [] { return world()->mask; };
        h.classInsertObj = [](void* cls, void* object, void*) {
            world()->record("insert", cls, object);
            world()->currentOf[cls] = object;
        };
        h.classDeleteObj = [](void* cls, void* object, void*) {
            world()->record("delete", cls, object);
        };
        h.classGetCurrent = [](void* cls, void*) {
            auto it = world()->currentOf.find(cls);
            return it == world()->currentOf.end() ? nullptr : it->second;
        };
        h.classShortName = [](const void* cls) {
            return VunString(world()->shortNames[cls].c_str());
        };
        h.classAttributeText = [](const void* cls, const char* attribute) -> const char* {
            if (std::string(attribute) != "format") return nullptr;
            auto it = world()->formats.find(cls);
            return it == world()->formats.end() ? nullptr : it->second.c_str();
        };
        classes.addBuiltins();
        shortNames[classes.table()[VTInteger]] = "int";
    }

    void TearDown() override {
        delete globals;
        root->release();
        Current_Interpreter = nullptr;
        delete interp;
        world() = nullptr;
    }

    // "insert:<object name>" and the like, in call order.
    void record(const char* what, void*, void* object) {
        calls.push_back(std::string(what) + ":" + static_cast<VunObjectValue*>(object)->name.cs());
    }

    // A folder `name` made in `table` the way a script makes it.
    FolderValue* makeFolder(IndexedVunObjects* table, const char* name, FolderValue* parent) {
        FolderValue* folder = new FolderValue(name, parent, true);
        table->Insert(folder);
        return folder;
    }

    static ObjectWorld*& world() {
        static ObjectWorld* w = nullptr;
        return w;
    }

    MessageSink sink;
    FakeClassTable classes;
    IndexedVunObjects* globals = nullptr;
    FolderValue* root = nullptr;
    FolderValue* current = nullptr;
    Interpreter* interp = nullptr;
    unsigned mask = 0;
    std::vector<std::string> calls;
    std::map<const void*, void*> currentOf;
    std::map<const void*, std::string> shortNames;
    std::map<const void*, std::string> formats;
};
