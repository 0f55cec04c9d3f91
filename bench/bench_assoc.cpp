// Speed of the associative containers: map lookups and changes, name-index
// searches and string-hash lookups at the sizes the system reaches.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/vunstring.h"
#include "containers/btree.h"
#include "containers/vunmap.h"
#include "containers/vunstringhash.h"

namespace {

// Key counts stay far below the seven digits that keyText pads to: the largest number asked for is
// 2 * 99999 + 1 = 199999.
constexpr int kMapKeys = 100000;

// Zero padding makes text order equal to numeric order for numbers from 0 to 9999999: 42 gives
// "key0000042", which sorts before "key0000100".
VunString keyText(int i) {
    char buf[24];
    const int n = std::snprintf(buf, sizeof buf, "key%07d", i);
    return VunString(buf, n);
}

// Even numbers are present; a miss looks up the odd number beside a key.
std::vector<int> lookupOrder(int n, bool hits) {
    std::vector<int> order(n);
    // For n = 3 this gives 0, 2, 4 as hits and 1, 3, 5 as misses, so a missing key falls between
    // present ones or just past the last.
    for (int i = 0; i < n; ++i) order[i] = 2 * i + (hits ? 0 : 1);
    // The fixed seed repeats the same order in each run, which keeps results comparable, while the
    // shuffle stops lookups from walking the keys in sequence.
    std::shuffle(order.begin(), order.end(), std::mt19937(42));
    return order;
}

// state.range(0): 1 looks up present keys, 0 absent ones.
void BM_VunMapFind_Int(benchmark::State& state) {
    VunMap<int, int> map;
    for (int i = 0; i < kMapKeys; ++i) map.insert(2 * i, i);
    const std::vector<int> order = lookupOrder(kMapKeys, state.range(0) != 0);
    size_t k = 0;
    for (auto _ : state) {
        // Without DoNotOptimize the compiler could drop a lookup whose result nobody uses.
        benchmark::DoNotOptimize(map.contains(order[k]));
        if (++k == order.size()) k = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VunMapFind_Int)->Arg(1)->Arg(0);

void BM_VunMapFind_String(benchmark::State& state) {
    VunMap<VunString, int> map;
    for (int i = 0; i < kMapKeys; ++i) map.insert(keyText(2 * i), i);
    std::vector<VunString> keys;
    // The key texts are made before the timed loop, so that formatting and string construction are
    // not measured with the lookup.
    for (int i : lookupOrder(kMapKeys, state.range(0) != 0)) keys.push_back(keyText(i));
    size_t k = 0;
    for (auto _ : state) {
        // Stored values run from 0 to 99999, so the default of -1 cannot be mistaken for one of
        // them.
        benchmark::DoNotOptimize(map.value(keys[k], -1));
        if (++k == keys.size()) k = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VunMapFind_String)->Arg(1)->Arg(0);

// Inserts then removes state.range(0) seeded random keys.
void BM_VunMapInsertRemove(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<int> keys(n);
    std::mt19937 rng(1216);
    // Draws can repeat, so the map may hold fewer than `n` keys and a later removal may find its
    // key already gone.
    for (int& key : keys) key = static_cast<int>(rng());
    std::vector<int> removals = keys;
    std::shuffle(removals.begin(), removals.end(), rng);
    for (auto _ : state) {
        // Each iteration starts from an empty map, so its construction and destruction are timed
        // too.
        VunMap<int, int> map;
        for (int key : keys) map.insert(key, key);
        for (int key : removals) map.remove(key);
        benchmark::DoNotOptimize(map.size());
    }
    // One insertion and one removal per key: 1000 keys count as 2000 items an iteration.
    state.SetItemsProcessed(state.iterations() * 2 * n);
}
BENCHMARK(BM_VunMapInsertRemove)->Arg(1000)->Arg(100000);

struct NamedObject {
    std::string name;
};

}  // namespace

// A specialization has to stand in a namespace enclosing its template, so the unnamed namespace is
// closed around it. It must also precede the first use of the tree with this element type.
template <>
struct BTreeKeyOf<NamedObject*> {
    // The pointer leads into the object's own string, so a name must not change while its object
    // is in the tree.
    static const char* name(NamedObject* const& object) { return object->name.c_str(); }
};

namespace {

// Searches 10^5 names; state.range(0): 1 present names, 0 absent ones.
void BM_BTreeSearch(benchmark::State& state) {
    // The tree gets raw pointers. The objects are declared first so that they outlive it, and each
    // is allocated separately so that growth of the vector does not move them.
    std::vector<std::unique_ptr<NamedObject>> objects;
    BTree<char const*, NamedObject*> tree;
    for (int i = 0; i < kMapKeys; ++i) {
        objects.push_back(std::make_unique<NamedObject>(NamedObject{keyText(2 * i).cs()}));
        // Names are made in ascending order, so `i` is also the object's place in sorted order.
        tree.Insert(objects.back().get(), i);
    }
    std::vector<std::string> names;
    for (int i : lookupOrder(kMapKeys, state.range(0) != 0)) names.emplace_back(keyText(i).cs());
    size_t k = 0;
    NamedObject* found = nullptr;
    int position = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tree.Search(names[k].c_str(), found, position));
        if (++k == names.size()) k = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BTreeSearch)->Arg(1)->Arg(0);

// state.range(0) keys in 100 buckets; every lookup hits.
void BM_StringHashFind(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    // The bucket count stays fixed while the keys grow: on average 100 keys a bucket for 10000
    // keys, and 1000 for 100000.
    VunStringHash<int> hash(100);
    for (int i = 0; i < n; ++i) hash.add(keyText(i), i, false);
    std::vector<VunString> keys;
    std::vector<int> order = lookupOrder(n, true);
    // This table holds the consecutive numbers 0 to n - 1, not just even ones. Halving undoes the
    // doubling in lookupOrder: 6 becomes key 3.
    for (int i : order) keys.push_back(keyText(i / 2));
    size_t k = 0;
    int value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(hash.find(keys[k], &value));
        if (++k == keys.size()) k = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StringHashFind)->Arg(10000)->Arg(100000);

}  // namespace
