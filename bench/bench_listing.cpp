// Speed of the object lister: a global table of 10 000 variables and 50
// class objects listed in full, to an output sink that discards the lines.
// Every class line needs the instances of its type, which the lister
// gathers in one pass over the table.
#include <benchmark/benchmark.h>

#include <string>

#include "base/hooks.h"
#include "base/vunbitset.h"
#include "shell/interpreter.h"
#include "values/classvalues.h"
#include "values/foldervalue.h"
#include "values/intvalues.h"
#include "values/logvalues.h"
#include "values/objectlisting.h"
#include "values/realvalues.h"
#include "values/stringvalues.h"
#include "values/variablevalues.h"
#include "values/vunobjects.h"

namespace {

ClassValue* classTable[Interpreter::kClassSlots] = {};

// Fills `globals` with `classes` class objects (integer, real, string, then
// script class codes from 899 down) and `variables` globals whose values
// cycle through integers, reals and strings.
void fillWorld(IndexedVunObjects* globals, int variables, int classes) {
    const int builtin[] = {VTInteger, VTReal, VTString};
    for (int k = 0; k < classes; ++k) {
        const int code = k < 3 ? builtin[k] : 899 - k;
        const std::string name = "class" + std::to_string(k);
        globals->Insert(new ClassValue(name.c_str(), "cls", code, classTable));
    }
    for (int k = 0; k < variables; ++k) {
        const std::string name = "v" + std::to_string(k * 7919 % variables);
        Value* v = k % 3 == 0   ? static_cast<Value*>(new IntValue(k))
                   : k % 3 == 1 ? static_cast<Value*>(new RealValue(k * 0.5))
                                : static_cast<Value*>(new StringValue("text"));
        globals->Insert(new GlobalVariableValue(name.c_str(), v));
    }
}

void BM_ListObjects(benchmark::State& state) {
    HooksGuard guard;
    VunHooks& hooks = vunHooks();
    hooks.outWrite = [](const char*, size_t) {};
    hooks.switchOn = [](ShellSwitch) { return true; };
    hooks.shellClassTable = [] { return reinterpret_cast<void**>(classTable); };
    hooks.classTable = [](void*) { return reinterpret_cast<void**>(classTable); };
    installClassHooks(hooks);
    InitLogicalValues();
    IndexedVunObjects* globals = new IndexedVunObjects(nullptr);
    Interpreter interp(nullptr, globals, nullptr, nullptr);
    Current_Interpreter = &interp;
    fillWorld(globals, 10000, 50);
    VunBitSet all(Interpreter::kClassSlots, 1);
    for (auto _ : state) list(*globals, all, nullptr, nullptr, 0);
    state.SetItemsProcessed(state.iterations() * globals->count);
    Current_Interpreter = nullptr;
    delete globals;
    for (ClassValue*& cls : classTable) {
        if (cls != nullptr) cls->release();
        cls = nullptr;
    }
}
BENCHMARK(BM_ListObjects);

}  // namespace
