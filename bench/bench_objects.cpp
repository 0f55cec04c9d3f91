// Speed of the named-object paths of the interpreter: appending to a string
// held by a global variable (in place, amortised growth) and looking names up
// through nested folders.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "values/foldervalue.h"
#include "values/logvalues.h"
#include "values/stringvalues.h"
#include "values/variablevalues.h"
#include "values/vunobjects.h"

namespace {

// 100 000 appends of a short string to a global that holds its string
// alone: each append changes the held string in place.
void BM_GlobalAppendAssign(benchmark::State& state) {
    ValueRef piece(new StringValue("abc"));
    for (auto _ : state) {
        ValueRef start(new StringValue(""));
        GlobalVariableValue global("s", start.get());
        start = ValueRef();
        for (int i = 0; i < 100000; ++i)
            benchmark::DoNotOptimize(global.addAssign(piece.get(), nullptr));
        benchmark::DoNotOptimize(global.getValue(nullptr)->size(0, -1));
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_GlobalAppendAssign);

// A global table of `n` named objects and three folders nested under the
// root; names are looked up from the innermost folder, so every hit costs
// one tree search per folder on the way out.
void BM_LookupNested(benchmark::State& state) {
    const int n = 10000;
    InitLogicalValues();
    IndexedVunObjects* globals = new IndexedVunObjects(nullptr);
    FolderValue* root = new FolderValue("", globals, globals);
    root->addRef();
    globals->ownerFolder = root;
    std::vector<std::string> names;
    for (int k = 0; k < n; ++k) {
        names.push_back("name" + std::to_string(k * 7919 % n));
        globals->Insert(new VunObjectValue(names.back().c_str(), VTFunction));
    }
    FolderValue* parent = root;
    IndexedVunObjects* table = globals;
    for (const char* folderName : {"a", "b", "c"}) {
        FolderValue* folder = new FolderValue(folderName, parent, true);
        table->Insert(folder);
        parent = folder;
        table = folder->table;
    }
    size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table->atObj(names[k].c_str(), true));
        if (++k == names.size()) k = 0;
    }
    delete globals;
    root->release();
}
BENCHMARK(BM_LookupNested);

}  // namespace
