// The pointer collection and the dictionary.
#include "base/collect.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "base/debug_env.h"
#include "base/memmanager.h"

// ---- TCollection -------------------------------------------------------------

TCollection::TCollection(int aLimit, int aDelta)
    : items(nullptr),
      sorted(0),
      count(0),
      limit(aLimit > 0 ? aLimit : 0),
      delta(aDelta),
      duplicates(0) {
    if (limit > 0) {
        items = static_cast<void**>(std::malloc(sizeof(void*) * static_cast<size_t>(limit)));
        if (items == nullptr) throw std::bad_alloc();
    }
}

TCollection::~TCollection() { std::free(items); }

void TCollection::Grow() {
    int step = delta != 0 ? delta : limit;
    if (step <= 0) step = 1;
    void** grown =
        static_cast<void**>(std::realloc(items, sizeof(void*) * static_cast<size_t>(limit + step)));
    if (grown == nullptr) throw std::bad_alloc();
    items = grown;
    limit += step;
}

void TCollection::reserve(int n) {
    if (n <= limit) return;
    void** grown = static_cast<void**>(std::realloc(items, sizeof(void*) * static_cast<size_t>(n)));
    if (grown == nullptr) throw std::bad_alloc();
    items = grown;
    limit = n;
}

int TCollection::Insert(void* p) { return InsertAt(count, p); }

int TCollection::InsertAt(int i, void* p) {
    if (sorted && Search(KeyOf(p), i) && !duplicates) return -1;
    if (i < 0 || i > count) return -1;
    if (count == limit) Grow();
    std::memmove(items + i + 1, items + i, sizeof(void*) * static_cast<size_t>(count - i));
    items[i] = p;
    ++count;
    return i;
}

void TCollection::removeAt(int i) {
    std::memmove(items + i, items + i + 1, sizeof(void*) * static_cast<size_t>(count - i - 1));
    --count;
}

void TCollection::Delete(int i) {
    if (i < 0 || i >= count) return;
    removeAt(i);
}

void TCollection::Free(int i) {
    if (i < 0 || i >= count) return;
    FreeItem(items[i]);
    Delete(i);
}

void** TCollection::At(int i) { return i >= 0 && i < count ? items + i : nullptr; }

void* TCollection::KeyOf(void* item) { return item; }

int TCollection::Compare(void* key1, void* key2) {
    const auto a = reinterpret_cast<uintptr_t>(key1);
    const auto b = reinterpret_cast<uintptr_t>(key2);
    return a < b ? -1 : a > b ? 1 : 0;
}

void TCollection::FreeItem(void*) {}

bool TCollection::Search(void* key, int& i) {
    if (!sorted) {
        for (i = 0; i < count; ++i)
            if (Compare(KeyOf(items[i]), key) == 0) return true;
        return false;
    }
    int lo = 0;
    int hi = count - 1;
    bool found = false;
    while (hi >= lo) {
        const int mid = (lo + hi) >> 1;
        const int c = Compare(KeyOf(items[mid]), key);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                found = true;
                if (!duplicates) lo = mid;
            }
        }
    }
    i = lo;
    return found;
}

void TCollection::Sort(int l, int r, bool b) {
    if (l < 0 || r >= count) return;
    sortRange(l, r, b);
}

// Quicksort with a middle pivot. The smaller part is sorted by recursion and
// the larger by the loop, so the depth stays logarithmic. The scans stop at
// the ends of the range: they rely on no item sorting before or after
// itself, which a comparison of values without an order breaks (two items
// that are neither equal nor ordered both compare as greater), and would
// then run off the list. Under a true order the ends are never reached.
void TCollection::sortRange(int l, int r, bool b) {
    while (l < r) {
        void* pivot = KeyOf(items[(l + r) >> 1]);
        int i = l;
        int j = r;
        do {
            while (i < r && Compare(KeyOf(items[i]), pivot) < 0) ++i;
            while (j > l && Compare(KeyOf(items[j]), pivot) > 0) --j;
            if (i < j) {
                std::swap(items[i], items[j]);
                ++i;
                --j;
            } else if (i == j) {
                ++i;
                --j;
            }
        } while (i <= j);
        if (j - l < r - i) {
            if (l < j) sortRange(l, j, b);
            l = i;
        } else {
            if (i < r) sortRange(i, r, b);
            r = j;
        }
    }
}

void TCollection::FreeAll() {
    while (count > 0) Free(0);
}

void TCollection::DeleteAll() {
    while (count > 0) Delete(0);
}

void TCollection::DeleteFrom(int i) {
    if (i < 0) return;
    for (int n = count - i; n > 0; --n) Delete(i);
}

int TCollection::IndexOf(void* p) const {
    for (int i = 0; i < count; ++i)
        if (items[i] == p) return i;
    return -1;
}

void TCollection::ForEach(void (*fn)(void*)) {
    for (int i = 0; i < count; ++i) fn(items[i]);
}

// ---- TDictionary -------------------------------------------------------------

namespace {

// Every item of every collection has an entry, so entries come from a block
// pool rather than the C allocator, each block just an entry: nothing reads
// a freed entry, so its free-list link lives in it. Made on first use and
// never destroyed (a dictionary may die after the static objects), like the
// string headers.
MemoryManager& entryPool() {
    static MemoryManager* pool =
        new MemoryManager(500, sizeof(TDictItem), MemoryManager::Link::InObject);
    return *pool;
}

// The key an entry holds for `key`: the null string when there is no name,
// which allocates nothing and still reads as "".
VunString entryKey(const char* key) {
    return key != nullptr && *key != '\0' ? VunString(key) : VunString();
}

// A pooled entry under `key`, shared; an empty key is held as the null
// string.
TDictItem* newEntry(const VunString& key, void* value) {
    void* block = entryPool().getmem();
    if (block == nullptr) throw std::bad_alloc();
    return new (block) TDictItem(key.isEmpty() ? VunString() : key, value);
}

void freeEntry(TDictItem* e) {
    e->~TDictItem();
    entryPool().freemem(e);
}

// FNV-1a over the C text of a key, the bytes up to its first zero.
unsigned long long keyHash(const char* key) {
    unsigned long long h = 14695981039346656037ull;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(key); *p != 0; ++p)
        h = (h ^ *p) * 1099511628211ull;
    return h;
}

bool sameKey(const TDictItem* e, const char* key) {
    const char* text = e->key.cs();
    return text[0] == key[0] && std::strcmp(text, key) == 0;
}

}  // namespace

TDictionary::TDictionary() : TCollection(10, 0) {}

TDictionary::TDictionary(int reserve) : TCollection(reserve, 0) {}

TDictionary::~TDictionary() {
    for (int i = 0; i < count; ++i) freeEntry(entry(i));
    if (slots_ != nullptr) std::free(&head());
}

int TDictionary::Add(void* value, const char* key, int i) {
    return addShared(value, entryKey(key), i);
}

int TDictionary::addShared(void* value, const VunString& key, int i) {
    if (i == -1) i = count;
    // A refused position adds nothing, so the index never maps to an entry
    // outside the array.
    if (i < 0 || i > count) return -1;
    TDictItem* e = newEntry(key, value);
    const int p = InsertAt(i, e);
    e->position = p;
    if (p != count - 1) updateIndexes(p + 1);
    if (slots_ != nullptr) {
        if (!e->key.isEmpty()) indexEntry(e);
    } else if (count > kIndexThreshold) {
        buildIndex();
    }
    return p;
}

// Removes entry `i` from the array, renumbers the rest and deletes it.
void TDictionary::dropEntry(int i) {
    TDictItem* e = entry(i);
    TCollection::Delete(i);
    updateIndexes(i);
    freeEntry(e);
}

void TDictionary::Delete(int i) {
    if (i < 0 || i >= count) return;
    // The key's slot may hold a later entry with the same key; that entry
    // stays reachable.
    unindexEntry(entry(i));
    dropEntry(i);
}

void TDictionary::Delete(const char* key) {
    TDictItem* e = at(key);
    if (e == nullptr) return;
    unindexEntry(e);
    dropEntry(e->position);
}

void TDictionary::rekey(int i, const char* key) {
    VUN_CHECK(i >= 0 && i < count);
    TDictItem* e = entry(i);
    unindexEntry(e);
    e->key = entryKey(key);
    if (slots_ != nullptr && !e->key.isEmpty()) indexEntry(e);
}

TDictItem* TDictionary::find(const char* key) const {
    if (slots_ != nullptr) return slots_[slotOf(key)];
    // Without an index the last entry in order under the key answers, as
    // the index answers the entry filed last.
    for (int i = count - 1; i >= 0; --i) {
        const TDictItem* e = entry(i);
        if (e != nullptr && sameKey(e, key)) return const_cast<TDictItem*>(e);
    }
    return nullptr;
}

unsigned TDictionary::homeSlot(const char* key) const {
    // The high bits of a multiplicative mix spread keys that differ only in
    // their last bytes.
    return static_cast<unsigned>((keyHash(key) * 11400714819323198485ull) >> (64 - head().bits));
}

int TDictionary::slotOf(const char* key) const {
    const unsigned mask = (1u << head().bits) - 1;
    unsigned s = homeSlot(key);
    while (slots_[s] != nullptr && !sameKey(slots_[s], key)) s = (s + 1) & mask;
    return static_cast<int>(s);
}

void TDictionary::indexEntry(TDictItem* e) {
    // At most three quarters of the slots are used, so a search ends soon.
    if (4 * (head().used + 1) > 3 * (1 << head().bits)) growIndex();
    const int s = slotOf(e->key.cs());
    if (slots_[s] == nullptr) ++head().used;
    slots_[s] = e;
}

void TDictionary::unindexEntry(const TDictItem* e) {
    if (slots_ == nullptr || e->key.isEmpty()) return;
    int hole = slotOf(e->key.cs());
    if (slots_[hole] != e) return;
    // Deletion by backward shift: each later entry of the probe run whose
    // home slot does not lie between the hole and itself moves into the
    // hole, so no search stops early at it.
    const unsigned mask = (1u << head().bits) - 1;
    slots_[hole] = nullptr;
    --head().used;
    for (unsigned j = (static_cast<unsigned>(hole) + 1) & mask; slots_[j] != nullptr;
         j = (j + 1) & mask) {
        const unsigned home = homeSlot(slots_[j]->key.cs());
        // The distance from home to j against the distance from the hole to j.
        if (((j - home) & mask) >= ((j - static_cast<unsigned>(hole)) & mask)) {
            slots_[hole] = slots_[j];
            slots_[j] = nullptr;
            hole = static_cast<int>(j);
        }
    }
}

void TDictionary::buildIndex() {
    // The slots are made even when no entry has a name yet: their presence
    // says that the index is kept.
    growIndex();
    for (int i = 0; i < count; ++i) {
        TDictItem* e = entry(i);
        if (e != nullptr && !e->key.isEmpty()) indexEntry(e);
    }
}

void TDictionary::growIndex() {
    TDictItem** old = slots_;
    SlotTableHead* oldHead = old != nullptr ? &head() : nullptr;
    const int oldSize = old != nullptr ? 1 << oldHead->bits : 0;
    const int bits = old != nullptr ? oldHead->bits + 1 : 4;
    static_assert(sizeof(SlotTableHead) == sizeof(TDictItem*), "the head takes one slot's room");
    // One slot's room more, for the head in front of the slots.
    auto* block = static_cast<TDictItem**>(
        std::calloc((static_cast<size_t>(1) << bits) + 1, sizeof(TDictItem*)));
    if (block == nullptr) throw std::bad_alloc();
    slots_ = block + 1;
    head().bits = bits;
    head().used = oldHead != nullptr ? oldHead->used : 0;
    for (int k = 0; k < oldSize; ++k) {
        if (old[k] != nullptr) slots_[slotOf(old[k]->key.cs())] = old[k];
    }
    std::free(oldHead);
}

TDictItem* TDictionary::at(const char* key) const {
    if (key == nullptr || *key == '\0') return nullptr;
    return find(key);
}

TDictItem* TDictionary::at(const VunString& key) const {
    // As at(key.cs()): the text up to its first zero byte names the entry.
    if (key.isNull() || key.cs()[0] == '\0') return nullptr;
    return find(key.cs());
}

void* TDictionary::ValueAt(const char* key) const {
    const TDictItem* e = at(key);
    return e != nullptr ? e->value : nullptr;
}

int TDictionary::KeyIndex(const char* key) const {
    const TDictItem* e = at(key);
    return e != nullptr ? e->position : -1;
}

int TDictionary::KeyIndex(const VunString& key) const {
    const TDictItem* e = at(key);
    return e != nullptr ? e->position : -1;
}

void* TDictionary::ValueAt(int i) const {
    VUN_CHECK(i >= 0 && i < count);
    return entry(i)->value;
}

void TDictionary::setValueAt(int i, void* v) {
    VUN_CHECK(i >= 0 && i < count);
    entry(i)->value = v;
}

const char* TDictionary::KeyAt(int i) const {
    if (i < 0 || i >= count || items[i] == nullptr) return VunString::emptyStr;
    return entry(i)->key.cs();
}

void TDictionary::updateIndexes(int from, int) {
    for (int i = from < 0 ? 0 : from; i < count; ++i) entry(i)->position = i;
}
